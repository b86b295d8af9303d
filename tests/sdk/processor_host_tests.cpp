// File services offered to module code over whichever host face exists.

#include "sdk/processor_host.h"
#include "sdk_test_support.h"

#include <gtest/gtest.h>

namespace {

using sdk_test::FakeHost;

// A counted file object as a host's openUri hands it out.
class FakeFile final : public vorn::IProtectedFile2 {
public:
    int count = 1;  // the test's own reference
    bool answersFileId = true;

    // Clears the out pointer first, so a refused id leaves null. The file id is answered only
    // while answersFileId is set, IUnknown in either case.
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (!(iid == vorn::MP_IID_PROTECTED_FILE2 && answersFileId) && !(iid == vorn::api::IUnknown::guid))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::IProtectedFile2*>(this);
        // The reference counted here belongs to the caller, who has to release it.
        ++count;
        return 0;
    }
    std::int32_t addRef() override { return ++count; }
    // Only counts down and deletes nothing, since the tests keep the object on the stack.
    std::int32_t release() override { return --count; }
    vorn::ReturnCode read(void*, std::int64_t, std::int64_t*) override { return 0; }
    vorn::ReturnCode seek(std::int64_t, std::int32_t, std::int64_t*) override { return 0; }
    vorn::ReturnCode getSize(std::int64_t* size) override {
        *size = 0;
        return 0;
    }
};

TEST(ProcessorHostTest, ResolvesThroughTheUtf8FaceWhenTheHostHasIt) {
    FakeHost host;
    VornSdk::ProcessorHost files(host.face());
    EXPECT_EQ(files.resolveFilename(L"d\u00E9.wav"), "/bundle/d\xC3\xA9.wav");

    // The explicit length 6 keeps the zero byte and the slash after it; building from the literal
    // alone would end the string at "/cut".
    host.resolvedUtf8Prefix = std::string("/cut\0/", 6);
    EXPECT_EQ(files.resolveFilename(L"x"), "/cut");  // up to the first zero byte
    EXPECT_EQ(host.references, 0);
}

TEST(ProcessorHostTest, FallsBackToTheOlderWideFormInUtf8) {
    FakeHost host;
    host.offerFileSupport = false;
    VornSdk::ProcessorHost files(host.face());
    EXPECT_EQ(files.resolveFilename(L"d\u00E9.wav"), "/wide/d\xC3\xA9.wav");

    host.resolvedWidePrefix = std::wstring(600, L'a');  // the host cuts it to the buffer
    // The prefix alone overfills the buffer, so the x is lost in the cut and 499 characters
    // remain.
    EXPECT_EQ(files.resolveFilename(L"x"), std::string(499, 'a'));
    // Without a host the result is an empty string.
    EXPECT_EQ(VornSdk::ProcessorHost().resolveFilename(L"x"), "");
}

TEST(ProcessorHostTest, OpenUriGivesTheFileFaceAndKeepsNoOtherReference) {
    FakeHost host;
    FakeFile file;
    host.fileToOpen = &file;
    VornSdk::ProcessorHost files(host.face());
    {
        auto opened = files.openUri("/samples/a.wav");
        EXPECT_EQ(opened.get(), static_cast<vorn::IProtectedFile2*>(&file));
        EXPECT_EQ(host.lastOpenedUri, "/samples/a.wav");
        // One reference is the test's own, the other is held by opened; one more would mean
        // openUri kept what the host handed it.
        EXPECT_EQ(file.count, 2);
    }
    EXPECT_EQ(file.count, 1);

    // The host still opens the file, but the query for the file face fails, so the host's
    // reference has to be given back.
    file.answersFileId = false;
    EXPECT_FALSE(files.openUri("/samples/a.wav"));
    EXPECT_EQ(file.count, 1);

    host.fileToOpen = nullptr;
    EXPECT_FALSE(files.openUri("/missing.wav"));
    // The file is there to open again, but the host no longer offers the face that opens it.
    host.offerFileSupport = false;
    host.fileToOpen = &file;
    EXPECT_FALSE(files.openUri("/samples/a.wav"));
    EXPECT_EQ(file.count, 1);
    EXPECT_EQ(host.references, 0);
}

}  // namespace
