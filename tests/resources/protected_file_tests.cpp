// The reading objects handed to modules and how URIs open into them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "resources/ProtectedFile.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
/// Reads up to `size` bytes; the bytes read.
std::string readSome(vorn::IProtectedFile2& file, std::int64_t size)
{
    // The buffer is made as large as the request and then cut to the reported count. The count
    // starts at -1, so a read that succeeds without setting it does not pass for an empty read:
    // the resize would throw.
    std::string buffer(static_cast<size_t>(size), '\0');
    std::int64_t count = -1;
    EXPECT_EQ(file.read(buffer.data(), size, &count), 0);
    buffer.resize(static_cast<size_t>(count));
    return buffer;
}

std::int64_t sizeOf(vorn::IProtectedFile2& file)
{
    // Starts at -1 so that a size that was never written cannot be mistaken for an empty file.
    std::int64_t size = -1;
    EXPECT_EQ(file.getSize(&size), 0);
    return size;
}

TEST(MemoryFile, ReadsAreCutAtTheEnd)
{
    // These objects are reference counted and start with a count of one. They are created with new
    // and given up through release, which returns the count that is left; 0 means the object is
    // gone.
    auto* file = new ProtectedMemFile2("abcd");
    EXPECT_EQ(sizeOf(*file), 4);
    EXPECT_EQ(readSome(*file, 10), "abcd");
    EXPECT_EQ(readSome(*file, 10), "");
    // At the end of the data nothing is copied, so a null buffer is accepted, and the null count
    // shows that this output is optional.
    EXPECT_EQ(file->read(nullptr, 5, nullptr), 0);
    EXPECT_EQ(file->release(), 0);
}

TEST(MemoryFile, SeekTargetsBeforeTheStartKeepThePositionAndPastTheEndReadNothing)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        const char* name;
        std::int64_t firstPosition; // applied with whence 0 before the seek under test
        std::int64_t position;
        std::int32_t whence;
        std::int32_t result;
        // What a read of up to 8 bytes returns after the seek, which shows where the position
        // ended up.
        const char* nextRead;
    };
    // Whence 0 counts from the start, 1 from the current position and 2 from the end. A target
    // before the start is dropped but still returns 0: from position 2, moving by -5 would give
    // -3, so the position stays 2 and "cd" follows. The largest position plus itself must not
    // overflow into a negative target, which would leave the position alone instead of moving past
    // the end. An unknown whence returns -1 and moves nothing.
    const Case cases[] = {
        {"end", 0, 0, 2, 0, ""},
        {"start again", 4, 0, 0, 0, "abcd"},
        {"last byte from the start", 0, 3, 0, 0, "d"},
        {"last byte from the end", 0, -1, 2, 0, "d"},
        {"before the start stays", 2, -5, 1, 0, "cd"},
        {"before the start from the end stays", 1, -5, 2, 0, "bcd"},
        {"past the end", 0, 10, 0, 0, ""},
        {"forward from the position", 1, 2, 1, 0, "d"},
        {"no wrap past the largest position", kMax, kMax, 1, 0, ""},
        {"far before the start stays", 2, kMin, 1, 0, "cd"},
        {"unknown whence", 1, 0, 3, -1, "bcd"},
        {"negative whence", 1, 0, -1, -1, "bcd"},
    };
    for (const auto& c : cases)
    {
        auto* file = new ProtectedMemFile2("abcd");
        std::int64_t untouched = 42;
        ASSERT_EQ(file->seek(c.firstPosition, 0, nullptr), 0) << c.name;
        EXPECT_EQ(file->seek(c.position, c.whence, &untouched), c.result) << c.name;
        EXPECT_EQ(readSome(*file, 8), c.nextRead) << c.name;
        // The position output is not filled in by these seeks, so a caller cannot learn the new
        // position from it.
        EXPECT_EQ(untouched, 42) << c.name;
        file->release();
    }
}

TEST(ReadingObjects, AnswerTheirOwnIdAndTheRootIdOnly)
{
    auto* memory = new ProtectedMemFile2("x");
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(memory->queryInterface(vorn::MP_IID_PROTECTED_FILE2, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::IProtectedFile2*>(memory));
    EXPECT_EQ(memory->queryInterface(vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(memory->queryInterface(vorn::MP_IID_RETURNSTRING, &face), -2);
    // A refused query clears the pointer, which still held the face from the query before.
    EXPECT_EQ(face, nullptr);
    // One reference from new plus one for each of the two successful queries makes three, so three
    // releases count down 2, 1, 0. The refused query added none.
    EXPECT_EQ(memory->release(), 2);
    EXPECT_EQ(memory->release(), 1);
    EXPECT_EQ(memory->release(), 0);
}

class FileObjects : public HomeSandbox
{
protected:
    fs::path file(const std::string& name, const std::string& content)
    {
        writeFile(root / name, content);
        return root / name;
    }
};

TEST_F(FileObjects, OnlyRegularFilesOpen)
{
    // A FIFO named like a resource would block the GUI thread in the open.
    ASSERT_EQ(mkfifo((root / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(ProtectedFile2::open((root / "pipe.png").c_str()), nullptr);
    // A folder and a missing file give null as well, so callers need just one check.
    EXPECT_EQ(ProtectedFile2::open(root.c_str()), nullptr);
    EXPECT_EQ(ProtectedFile2::open((root / "missing.png").c_str()), nullptr);
}

TEST_F(FileObjects, FileFormReadsSeeksAndKeepsItsPositionWhileSizing)
{
    // The local variable is already in scope in its own initialiser and hides the helper of the
    // same name, hence the explicit this.
    ProtectedFile2* file = ProtectedFile2::open(this->file("text.bin", "hello world").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readSome(*file, 5), "hello");
    // Asked in the middle of reading: measuring the file must put the position back to 5, or the
    // next read would not give " wo".
    EXPECT_EQ(sizeOf(*file), 11);
    EXPECT_EQ(readSome(*file, 3), " wo");

    EXPECT_EQ(file->seek(-2, 2, nullptr), 0);
    EXPECT_EQ(readSome(*file, 8), "ld");
    EXPECT_EQ(readSome(*file, 8), "");
    EXPECT_EQ(file->seek(1, 0, nullptr), 0);
    // Position 1 plus 1 is 2, so the next three bytes are "llo" and the position becomes 5. The
    // later seek by -100 leaves it there, and the read after it gives " w".
    EXPECT_EQ(file->seek(1, 1, nullptr), 0);
    EXPECT_EQ(readSome(*file, 3), "llo");
    // A failed seek is not reported and moves nothing.
    EXPECT_EQ(file->seek(-100, 1, nullptr), 0);
    EXPECT_EQ(readSome(*file, 2), " w");
    EXPECT_EQ(file->seek(0, 7, nullptr), -1);
    // A negative size counts as nothing to read and succeeds even with a null buffer.
    EXPECT_EQ(file->read(nullptr, -4, nullptr), 0);

    void* face = nullptr;
    EXPECT_EQ(file->queryInterface(vorn::MP_IID_PROTECTED_FILE2, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::IProtectedFile2*>(file));
    EXPECT_EQ(file->release(), 1);
    EXPECT_EQ(file->release(), 0);
}

TEST_F(FileObjects, OlderFaceReadsAndClosesAndTheLastReleaseDoesNotCloseAgain)
{
    ProtectedFile2* object = ProtectedFile2::open(file("old.bin", "0123456789").c_str());
    ASSERT_NE(object, nullptr);
    // Both faces belong to one object with one open file and one count, so closing through the
    // older face also ends reading through the newer one.
    vorn::IProtectedFile* older = object;

    std::int32_t size = -1;
    EXPECT_EQ(older->getSize32(size), 0);
    EXPECT_EQ(size, 10);
    char buffer[4] = {};
    EXPECT_EQ(older->read(buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(older->close(), 0);

    // Closed: every operation fails cleanly.
    EXPECT_EQ(older->close(), -1);
    EXPECT_EQ(older->read(buffer, 4), -1);
    std::int64_t count = -1;
    EXPECT_EQ(object->read(buffer, 4, &count), -1);
    // A failed call resets its output to 0 instead of leaving the -1 from before; the sizes below
    // follow the same rule.
    EXPECT_EQ(count, 0);
    std::int64_t length = -1;
    EXPECT_EQ(object->getSize(&length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(older->getSize32(size), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(object->seek(0, 0, nullptr), -1);

    // Closing did not give up the reference, so the object still has to be released once.
    EXPECT_EQ(object->release(), 0);
}

TEST_F(FileObjects, Size32SaturatesForFilesOfTwoGigabytesAndMore)
{
    const fs::path big = file("big.bin", "");
    // The first size is the largest a signed 32-bit number holds. Cut to 32 bits, the second would
    // turn negative and the third would become 5, so each is reported as 0x7FFFFFFF instead.
    const std::int64_t sizes[] = {0x7FFFFFFFLL, 0x80000000LL, 0x100000005LL};
    for (const std::int64_t wanted : sizes)
    {
        // Sparse: no disk space is used.
        fs::resize_file(big, static_cast<std::uintmax_t>(wanted));
        ProtectedFile2* object = ProtectedFile2::open(big.c_str());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(sizeOf(*object), wanted);
        std::int32_t size = 0;
        EXPECT_EQ(object->getSize32(size), 0);
        EXPECT_EQ(size, 0x7FFFFFFF) << wanted;
        object->release();
    }
}

TEST_F(FileObjects, BaseFormOpensResourcesInMemoryAndEverythingElseAsFiles)
{
    VornResourceManager base;
    vorn::IProtectedFile2* out = nullptr;

    // A missing resource still opens successfully, as an empty object that must be released, so a
    // return of 0 does not prove that the resource exists.
    ASSERT_EQ(base.OpenUri("res://missing", &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(sizeOf(*out), 0);
    EXPECT_EQ(readSome(*out, 4), "");
    out->release();

    // The test program keeps its factory skins in its resource folder.
    ASSERT_EQ(base.OpenUri("res://skins/Blue/global.txt", &out), 0);
    EXPECT_EQ(readSome(*out, 16), "FONT_CATEGORY no");
    out->release();

    file("res:/inside", "plain");
    // The scheme stands in the middle of this path. Only a URI that begins with it is a resource,
    // so this one opens as a file; the doubled slash is harmless to the file system.
    const std::string containsScheme = (root / "res://inside").string();
    ASSERT_EQ(base.OpenUri(containsScheme.c_str(), &out), 0);
    EXPECT_EQ(readSome(*out, 8), "plain");
    out->release();

    // A made-up address that is not followed: it shows that a failed open sets the output to null.
    out = reinterpret_cast<vorn::IProtectedFile2*>(1);
    EXPECT_EQ(base.OpenUri((root / "nothing").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

class EditorOpening : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        // The manager and the resource manager refer to each other: the skin manager takes the
        // editor's address here, and the editor receives the skin manager on the next line. The
        // skins folder is known only once the manager exists, so the image folder is set last.
        skins = std::make_unique<SkinMgr>(Utf8ToWstring(MORVALENT_TEST_FACTORY_SKINS), &editor);
        editor.useSkinManager(skins.get());
        editor.resourceFolders[VornResourceType::Image] = skins->SkinFolder();
        folder = WStringToUtf8(skins->SkinFolder());
    }

    std::string contentOf(const std::string& uri)
    {
        vorn::IProtectedFile2* out = nullptr;
        EXPECT_EQ(editor.OpenUri(uri.c_str(), &out), 0) << uri;
        // Returning a marker text lets the caller's comparison fail instead of reading through a
        // null pointer.
        if (!out)
            return "(not opened)";
        std::string text = readSome(*out, 4096);
        out->release();
        return text;
    }

    // Declared before the skin manager so that it is destroyed after it, since the skin manager
    // was given its address.
    VornResourceManager_editor editor;
    std::unique_ptr<SkinMgr> skins;
    std::string folder;
};

TEST_F(EditorOpening, SkinFontFilesAreServedAsTheEffectiveCategories)
{
    const std::string blue = folder + "Blue/global.txt";
    const std::string effective = contentOf(blue);
    EXPECT_EQ(effective, skins->getEffectiveFontInfo(L"Blue"));
    // This is generated text, not the bytes on disk: categories are in name order and properties
    // in the writer's fixed order.
    EXPECT_EQ(effective, "\nFONT_CATEGORY \"big label\"\nfont-size 18\nfont-color #ff8000\nfont-weight bold\n"
                         "font-family \"Arial\" \n"
                         "\nFONT_CATEGORY \"normal\"\nfont-size 14\nfont-color #0000ff\ntext-align center\n"
                         "font-family \"Arial\" \n");

    // Other names, and other letter cases, come from disk.
    writeFile(folder + "Blue/Global.txt", "raw bytes");
    EXPECT_EQ(contentOf(folder + "Blue/Global.txt"), "raw bytes");
    std::string png;
    // The file is read directly for comparison. contentOf stops at 4096 bytes, so the check holds
    // only for an image no larger than that.
    FileToString(folder + "default/knob.png", png);
    EXPECT_EQ(contentOf(folder + "default/knob.png"), png);
}

TEST_F(EditorOpening, FontMetricsRequestsAreRefused)
{
    // The reserved name is recognised bare, after the resource scheme and as a file name within a
    // path.
    for (const char* uri : {"__fontMetrics", "res://__fontMetrics", "/x/skins/Blue/__fontMetrics.txt"})
    {
        // Another made-up address that is not followed. Unlike a file that cannot be opened, which
        // gives -1 and null, a refusal gives -2 and leaves the output as it was.
        auto* untouched = reinterpret_cast<vorn::IProtectedFile2*>(8);
        vorn::IProtectedFile2* out = untouched;
        EXPECT_EQ(editor.OpenUri(uri, &out), -2) << uri;
        EXPECT_EQ(out, untouched) << uri;
    }
}
} // namespace
