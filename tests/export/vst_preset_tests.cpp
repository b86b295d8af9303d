/*
 * Checks the preset writer and reader from both sides. Files written by VstPresetUtil are read
 * back through the Steinberg SDK, and files laid out by the SDK, or damaged by hand, are read
 * through VstPresetUtil, so the two implementations test each other. A component chunk is a 32-bit
 * byte count followed by the text, and the musical category travels in the XML of the meta-info
 * chunk. The last tests take the stream and component classes on their own and look at reference
 * counts, partial transfers and forwarding.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "export/VstPreset.h"
#include "preset_folder.h"
#include "public.sdk/source/vst/vstpresetfile.h"

using namespace Steinberg;

namespace
{
constexpr const char* classIdText = "{12345678-9ABC-DEF0-1234-56789abcdef0}";

// Gives the four bytes of the low 32 bits, lowest byte first: 5 becomes 05 00 00 00 and -3 becomes
// FD FF FF FF. The wide parameter takes text sizes as well as the negative counts used for damaged
// chunks.
std::string le32(int64_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

// What the SDK itself reads from a preset file.
struct SdkView
{
    // Copies what is needed out of the file during construction, so the view stays valid when the
    // test overwrites the file. If the file does not open, listed stays false and the vectors stay
    // empty, which is why the tests assert listed first.
    explicit SdkView(const std::filesystem::path& path)
    {
        IBStream* stream = Vst::FileStream::open(path.c_str(), "rb");
        if (!stream)
            return;
        Vst::PresetFile file(stream);
        listed = file.readChunkList();
        classId = file.getClassID();
        for (int32 i = 0; i < file.getEntryCount(); ++i)
        {
            const Vst::PresetFile::Entry& entry = file.at(i);
            // A chunk id is four characters without a terminator, so the length has to be given.
            ids.emplace_back(entry.id, 4);
            std::string bytes(static_cast<size_t>(entry.size), '\0');
            int32 done = 0;
            stream->seek(entry.offset, IBStream::kIBSeekSet);
            stream->read(bytes.data(), static_cast<int32>(entry.size), &done);
            // The string is cut to the bytes really read, so a chunk that runs past the end of the
            // file appears shorter instead of padded with zeros.
            chunks.push_back(bytes.substr(0, static_cast<size_t>(done)));
        }
        stream->release();
    }
    // Returns the first chunk with this id. The text "(none)" tells an absent chunk from one that
    // is present and empty.
    std::string chunk(const char* id) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return chunks[i];
        return "(none)";
    }

    bool listed = false;
    FUID classId;
    // Runs parallel to chunks: the same index names the id and its bytes, in the order of the
    // file's chunk list.
    std::vector<std::string> ids;
    std::vector<std::string> chunks;
};

struct Chunk
{
    Vst::ChunkType type;
    std::string bytes;
};

// A preset file laid out by the SDK's own writer, for files this program did not write.
void writeSdkPreset(const std::filesystem::path& path, const std::vector<Chunk>& chunks)
{
    IBStream* stream = Vst::FileStream::open(path.c_str(), "wb");
    // The ASSERT macros return without a value, so this helper has to be void. A failure here ends
    // the helper but not the test that called it.
    ASSERT_NE(stream, nullptr);
    {
        // The inner scope destroys the PresetFile before the stream is released, so nothing uses
        // the stream any more when the file is closed and the tests read it.
        Vst::PresetFile file(stream);
        ASSERT_TRUE(file.writeHeader());
        for (const Chunk& chunk : chunks)
            ASSERT_TRUE(file.writeChunk(chunk.bytes.data(), static_cast<int32>(chunk.bytes.size()), chunk.type));
        ASSERT_TRUE(file.writeChunkList());
    }
    stream->release();
}

// Builds one MusicalCategory attribute per entry, in the given order, and none for an empty list.
// Values go in without XML escaping, so callers must pass plain words.
std::string metaInfo(const std::vector<std::string>& categories)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaInfo>\n"
                      "<Attribute id=\"MediaType\" value=\"VstPreset\"/>\n";
    for (const std::string& category : categories)
        xml += "<Attribute id=\"MusicalCategory\" value=\"" + category + "\" type=\"string\" flags=\"\"/>\n";
    return xml + "</MetaInfo>\n";
}

class VstPresetTest : public ::testing::Test
{
protected:
    PresetFolder folder;
};
} // namespace

TEST_F(VstPresetTest, MetaInfoListsTheAttributesInOrderAndTheCategoryOnlyWhenGiven)
{
    // These lines are common to both cases. The ampersand in the plug-in name has to arrive as an
    // entity, or the XML would not parse.
    const std::string common =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MetaInfo>\n"
        "    <Attribute id=\"MediaType\" value=\"VstPreset\" type=\"string\" flags=\"writeProtected\"/>\n"
        "    <Attribute id=\"PlugInCategory\" value=\"Instrument|Synth\" type=\"string\" flags=\"writeProtected\"/>\n"
        "    <Attribute id=\"PlugInName\" value=\"Fuzz &amp; Co\" type=\"string\" flags=\"writeProtected\"/>\n"
        "    <Attribute id=\"PlugInVendor\" value=\"Morvalent\" type=\"string\" flags=\"writeProtected\"/>\n";
    const struct
    {
        std::string category;
        std::string expected;
    } cases[] = {
        {"", common + "</MetaInfo>\n"},
        {"Bass", common + "    <Attribute id=\"MusicalCategory\" value=\"Bass\" type=\"string\" flags=\"\"/>\n"
                          "</MetaInfo>\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.category);
        // The vendor is passed before the plug-in name, the reverse of their order in the XML. The
        // second case writes over the first file, so it also covers replacing an existing preset.
        ASSERT_TRUE(VstPresetUtil::WritePreset(folder.wide("p.vstpreset"), c.category, "Morvalent", "Fuzz & Co",
                                               classIdText, "<Preset/>"));
        const SdkView view(folder.path("p.vstpreset"));
        ASSERT_TRUE(view.listed);
        EXPECT_EQ(view.chunk("Info"), c.expected);
    }
}

TEST_F(VstPresetTest, ComponentStateIsTheCountThenTheTextAndReadsBack)
{
    // The texts cover an empty state, plain XML, and bytes that text handling could spoil: a line
    // feed, a two-byte letter and a zero.
    const std::string texts[] = {"", "<Preset name=\"Lead\"/>", std::string("two\nlines \xC3\xA9 and a zero \0 byte", 31)};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(VstPresetUtil::WritePreset(folder.wide("p.vstpreset"), "Keys", "Morvalent", "Synth",
                                               classIdText, text));
        const SdkView view(folder.path("p.vstpreset"));
        ASSERT_TRUE(view.listed);
        EXPECT_EQ(view.ids, (std::vector<std::string>{"Comp", "Info"})); // no controller state
        // The count is in bytes and leaves itself out. The Lead preset has 21 bytes, so its chunk
        // starts with 15 00 00 00, and an empty text gives a chunk of four zero bytes.
        EXPECT_EQ(view.chunk("Comp"), le32(static_cast<int64_t>(text.size())) + text);

        // A start value that no preset holds shows that the reader really replaced it.
        std::string category = "before";
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide("p.vstpreset"), &category), text);
        EXPECT_EQ(category, "Keys");
    }
    EXPECT_EQ(folder.listing(), "p.vstpreset;"); // no temporary file stays behind
}

TEST_F(VstPresetTest, AnEmptyOrMalformedClassIdGivesZerosAndTheFileIsWrittenAllTheSame)
{
    // The expected id comes from the SDK's own parser, so the writer's parsing is compared with a
    // second implementation.
    FUID expected;
    ASSERT_TRUE(expected.fromRegistryString(classIdText));
    const struct
    {
        const char* classId;
        FUID expected;
    } cases[] = {
        {classIdText, expected},
        {nullptr, FUID()},
        {"", FUID()},
        {"{12345678-9ABC-DEF0-1234-56789abcdef}", FUID()},  // one digit short
        {"{12345678-9ABC-DEF0-1234-56789abcdefg}", FUID()}, // not hexadecimal
        {"[12345678-9ABC-DEF0-1234-56789abcdef0]", FUID()},
        {"{12345678_9ABC-DEF0-1234-56789abcdef0}", FUID()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.classId ? c.classId : "(null)");
        ASSERT_TRUE(VstPresetUtil::WritePreset(folder.wide("p.vstpreset"), "", "V", "P", c.classId, "text"));
        const SdkView view(folder.path("p.vstpreset"));
        ASSERT_TRUE(view.listed);
        EXPECT_TRUE(view.classId == c.expected);
        // The state must be readable whatever became of the class id. Passing null for the
        // category is allowed and means the caller does not want it.
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide("p.vstpreset"), nullptr), "text");
    }
}

TEST_F(VstPresetTest, ReadsFilesLaidOutElsewhere)
{
    const std::string state = le32(5) + "hello";
    // The count decides how much text is taken. Count 2 before "abc" gives "ab", and count 3 gives
    // "abc". Count 4 gives an empty text rather than the three bytes there are, so a damaged state
    // is never returned in part. A missing or unusable category leaves the caller's string alone,
    // and of two categories the later one wins.
    const struct
    {
        const char* what;
        std::vector<Chunk> chunks;
        std::string text;
        std::string category; // "keep" when left untouched
    } cases[] = {
        {"the last of two categories", {{Vst::kComponentState, state}, {Vst::kMetaInfo, metaInfo({"Pad", "Lead"})}},
         "hello", "Lead"},
        {"no component state", {{Vst::kMetaInfo, metaInfo({"Pad"})}}, "", "Pad"},
        {"no meta-info", {{Vst::kComponentState, state}}, "hello", "keep"},
        {"meta-info without a category", {{Vst::kComponentState, state}, {Vst::kMetaInfo, metaInfo({})}}, "hello",
         "keep"},
        {"meta-info that does not parse", {{Vst::kComponentState, state}, {Vst::kMetaInfo, "<MetaInfo><Attr"}},
         "hello", "keep"},
        {"another root", {{Vst::kComponentState, state}, {Vst::kMetaInfo, "<Other><Attribute id=\"MusicalCategory\" value=\"X\"/></Other>"}},
         "hello", "keep"},
        {"a category without value", {{Vst::kComponentState, state}, {Vst::kMetaInfo, "<MetaInfo><Attribute id=\"MusicalCategory\"/></MetaInfo>"}},
         "hello", "keep"},
        {"a count the chunk holds exactly", {{Vst::kComponentState, le32(3) + "abc"}}, "abc", "keep"},
        {"bytes beyond the count", {{Vst::kComponentState, le32(2) + "abc"}}, "ab", "keep"},
        {"a count larger than the chunk", {{Vst::kComponentState, le32(4) + "abc"}}, "", "keep"},
        {"a huge count", {{Vst::kComponentState, le32(0x7fffffff) + "abc"}}, "", "keep"},
        {"a negative count", {{Vst::kComponentState, le32(-3) + "abc"}}, "", "keep"},
        {"a chunk too short for the count", {{Vst::kComponentState, "ab"}}, "", "keep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeSdkPreset(folder.path("x.vstpreset"), c.chunks);
        std::string category = "keep";
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide("x.vstpreset"), &category), c.text);
        EXPECT_EQ(category, c.category);
        // The second read passes no category string, so the null path goes through the same
        // layouts, including the broken ones.
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide("x.vstpreset"), nullptr), c.text);
    }
}

TEST_F(VstPresetTest, ChunksPointingOutsideTheFileReadAsNothing)
{
    // The component state is written last, so its entry is the last in the chunk list and the
    // offsets below, counted from the end of the file, hit it and not the meta-info.
    writeSdkPreset(folder.path("x.vstpreset"), {{Vst::kMetaInfo, metaInfo({"Pad"})}, {Vst::kComponentState, le32(1) + "a"}});
    const std::string good = folder.read("x.vstpreset");
    // The list ends with the last entry's offset and size (8 bytes each).
    const struct
    {
        const char* what;
        // Distance from the end of the file to the first byte of the field: 8 reaches the size, 16
        // the offset before it.
        size_t fromEnd;
        int64_t value;
    } cases[] = {
        {"size past the end", 8, 1000},
        {"negative size", 8, -5},
        {"offset past the end", 16, 1000},
        {"negative offset", 16, -5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the sound bytes, so just one field is wrong at a time.
        std::string damaged = good;
        // Writes the value over the field as eight bytes, lowest first: 1000 becomes E8 03 and six
        // zeros, and -5 becomes FB and seven FF. The cast to unsigned comes before the shift so
        // that it moves plain bits.
        for (int i = 0; i < 8; ++i)
            damaged[damaged.size() - c.fromEnd + static_cast<size_t>(i)] =
                static_cast<char>(static_cast<uint64_t>(c.value) >> (8 * i));
        folder.write("x.vstpreset", damaged);
        std::string category = "keep";
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide("x.vstpreset"), &category), "");
        EXPECT_EQ(category, "Pad"); // the meta-info chunk is still sound
    }
}

TEST_F(VstPresetTest, WhatIsNoPresetFileReadsAsEmptyText)
{
    folder.write("text.vstpreset", "<Preset/>");
    folder.write("empty.vstpreset", "");
    folder.write("header.vstpreset", "VST3");
    std::filesystem::create_directory(folder.path("folder.vstpreset"));
    // The names stand for text without a header, no bytes at all, a header cut off after four
    // bytes, a folder, and a name that was never created.
    for (const char* name : {"text.vstpreset", "empty.vstpreset", "header.vstpreset", "folder.vstpreset", "missing"})
    {
        SCOPED_TRACE(name);
        std::string category = "keep";
        EXPECT_EQ(VstPresetUtil::ReadPreset(folder.wide(name), &category), "");
        EXPECT_EQ(category, "keep");
    }
}

TEST_F(VstPresetTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    // Cleared first, so that the ENOENT below must come from this call and not from an earlier
    // one.
    errno = 0;
    EXPECT_FALSE(VstPresetUtil::WritePreset(folder.wide("missing/p.vstpreset"), "", "V", "P", classIdText, "t"));
    EXPECT_EQ(errno, ENOENT);

    // A folder in the way: the rename fails, and neither it nor a temporary file is left changed.
    std::filesystem::create_directory(folder.path("p.vstpreset"));
    // A file inside the blocking folder shows afterwards that the failed write did not replace or
    // empty the folder.
    folder.write("p.vstpreset/keep", "x");
    EXPECT_FALSE(VstPresetUtil::WritePreset(folder.wide("p.vstpreset"), "", "V", "P", classIdText, "t"));
    EXPECT_EQ(folder.listing(), "p.vstpreset;");
    EXPECT_EQ(folder.read("p.vstpreset/keep"), "x");
}

TEST_F(VstPresetTest, FileStreamMovesWholeCountsAndClosesItsFileOnTheLastRelease)
{
    folder.write("bytes", "abcd");
    FILE* file = std::fopen(folder.path("bytes").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The number is kept because the FILE pointer must not be used once the stream has closed it,
    // while fcntl can still ask about a descriptor number.
    const int descriptor = fileno(file);
    // Made with new because the object is counted: it starts with one reference and the last
    // release below ends it. It also takes over the FILE, so the test does not call fclose.
    auto* stream = new VstPresetUtil::FileStreamUtf8(file);

    char buffer[8] = {};
    int32 done = -1;
    EXPECT_EQ(stream->read(buffer, 3, &done), kResultOk);
    EXPECT_EQ(done, 3);
    // A short read reports failure and still says how many bytes it moved, so callers have to look
    // at both.
    EXPECT_EQ(stream->read(buffer, 3, &done), kResultFalse); // one byte left
    EXPECT_EQ(done, 1);
    EXPECT_EQ(stream->write(buffer, 2, &done), kResultFalse); // opened for reading
    EXPECT_EQ(done, 0);
    int64 position = -1;
    // One back from the end of four bytes is position 3.
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 3);
    // A failed seek must not move the stream, which the tell after it confirms by still giving 3.
    EXPECT_EQ(stream->seek(-10, IBStream::kIBSeekSet, &position), kResultFalse);
    EXPECT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 3);

    void* answer = nullptr;
    EXPECT_EQ(stream->queryInterface(IBStream::iid, &answer), kResultOk);
    EXPECT_EQ(answer, stream);
    EXPECT_EQ(stream->queryInterface(FUnknown::iid, &answer), kResultOk);
    EXPECT_EQ(answer, stream);
    // An interface the stream does not have must also clear the pointer, which still holds the
    // previous answer at this point.
    EXPECT_NE(stream->queryInterface(Vst::IComponent::iid, &answer), kResultOk);
    EXPECT_EQ(answer, nullptr);

    EXPECT_EQ(stream->release(), 2u); // the two answers above each took a reference
    EXPECT_EQ(stream->release(), 1u);
    // Asking for the descriptor flags succeeds as long as the descriptor is open, so one remaining
    // reference has to keep the file alive.
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(stream->release(), 0u);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1); // closed
}

namespace
{
// Notes what the proxy passes on, so the test can tell a forwarded call from one the proxy
// answered itself.
struct RecordingWriter : VstPresetUtil::IVstPresetWriter
{
    tresult getState(IBStream* stream, int32 givenMode) override
    {
        ++calls;
        lastStream = stream;
        mode = givenMode;
        // A value unlike kResultOk, so the test sees whether the proxy returns its writer's result
        // or one of its own.
        return 7;
    }
    int calls = 0;
    IBStream* lastStream = nullptr;
    // Starts at -1 because the proxy is built with mode 0, and a start value of 0 could not show
    // that the mode arrived.
    int32 mode = -1;
};
} // namespace

TEST_F(VstPresetTest, ProxyOnlyHandsOnItsWritersState)
{
    RecordingWriter writer;
    VstPresetUtil::Vst3PresetProxy proxy(&writer, 0);
    void* answer = nullptr;
    // The three ids must lead to one and the same pointer, the IComponent view of the proxy.
    for (const FUID* id : {&Vst::IComponent::iid, &IPluginBase::iid, &FUnknown::iid})
    {
        EXPECT_EQ(proxy.queryInterface(id->toTUID(), &answer), kResultOk);
        EXPECT_EQ(answer, static_cast<Vst::IComponent*>(&proxy));
    }
    EXPECT_NE(proxy.queryInterface(IBStream::iid, &answer), kResultOk);
    EXPECT_EQ(answer, nullptr);

    Vst::BusInfo bus{};
    Vst::RoutingInfo in{}, out{};
    TUID controller = {};
    // From here to terminate, the calls must succeed with no effect on the writer, and the bus
    // count of zero tells a caller that there is nothing to route.
    EXPECT_EQ(proxy.initialize(nullptr), kResultOk);
    EXPECT_EQ(proxy.getControllerClassId(controller), kResultOk);
    EXPECT_EQ(proxy.setIoMode(0), kResultOk);
    EXPECT_EQ(proxy.getBusCount(Vst::kAudio, Vst::kOutput), 0);
    EXPECT_EQ(proxy.getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ(proxy.getRoutingInfo(in, out), kResultOk);
    EXPECT_EQ(proxy.activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
    EXPECT_EQ(proxy.setActive(true), kResultOk);
    EXPECT_EQ(proxy.setState(nullptr), kResultOk);
    EXPECT_EQ(proxy.terminate(), kResultOk);
    EXPECT_EQ(writer.calls, 0);

    // The stream lives on the stack and is never released here. It needs no file, since the test
    // compares its address and does not read or write through it.
    VstPresetUtil::FileStreamUtf8 target(nullptr); // only passed along
    EXPECT_EQ(proxy.getState(&target), 7);
    EXPECT_EQ(writer.calls, 1);
    EXPECT_EQ(writer.lastStream, &target);
    EXPECT_EQ(writer.mode, 0);
}
