// Loading module plug-in files through the real dynamic loader: the search in
// the module folder, the bundle layout, the entry point, and the program's own
// file. The fixture files lie in the "PlugIns" folder beside this program.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include "foundation/BundleInfo.h"
#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
// Normalised so that comparisons with the paths reported by the holder do not fail over "." or
// ".." elements.
const fs::path moduleFolder = fs::path(MORVALENT_TEST_MODULE_FOLDER).lexically_normal();

class ModuleLoading : public HomeSandbox
{
protected:
    void SetUp() override
    {
        // The sandbox must be in place before the check below. That check is fatal, so a wrong
        // module folder ends the setup and the test body is not run.
        HomeSandbox::SetUp();
        // The process-wide instance finds the fixture folder beside this program.
        ASSERT_EQ(fs::path(WStringToUtf8(BundleInfo::instance().getMvmFolder())), moduleFolder);
    }
};

TEST_F(ModuleLoading, RelativeNameLoadsTheFileInTheModuleFolder)
{
    PluginHolder holder(fs::path("Foo.mvm"));
    holder.load();
    ASSERT_NE(holder.handle(), 0) << holder.lastError();
    // Loading replaces the relative name by the full path of the file found in the module folder.
    EXPECT_EQ(holder.path(), moduleFolder / "Foo.mvm");
    EXPECT_TRUE(holder.lastError().empty());

    // The entry point is a function that hands its factory out through the pointer argument, so it
    // is called here to show that the symbol really works.
    const MP_GetFactoryFunc entry = holder.getFactory();
    ASSERT_NE(entry, nullptr) << holder.lastError();
    void* factory = nullptr;
    entry(&factory);
    EXPECT_NE(factory, nullptr);
}

TEST_F(ModuleLoading, RelativeBundleNameLoadsTheLibraryInsideTheBundle)
{
    PluginHolder holder(std::wstring(L"Bar.mvm"));
    holder.load();
    ASSERT_NE(holder.handle(), 0) << holder.lastError();
    EXPECT_EQ(holder.path(), moduleFolder / "Bar.mvm") << "the bundle folder stays the holder's path";
    EXPECT_NE(holder.getFactory(), nullptr);
}

// The same two steps as for relative names, without the search: Foo.mvm opens as a file, while
// Bar.mvm is a folder and is opened through the library inside it.
TEST_F(ModuleLoading, AbsolutePathsLoadAsTheyAreWithTheSameBundleFallback)
{
    for (const char* name : {"Foo.mvm", "Bar.mvm"})
    {
        PluginHolder holder(moduleFolder / name);
        holder.load();
        EXPECT_NE(holder.handle(), 0) << name << ": " << holder.lastError();
        EXPECT_EQ(holder.path(), moduleFolder / name);
    }
}

TEST_F(ModuleLoading, LoadAndUnloadAreIdempotentAndReloadSearchesAgain)
{
    PluginHolder holder(fs::path("Bar.mvm"));
    // Unloading before the first load must be harmless, so that cleanup code need not know whether
    // a load took place.
    holder.unload();
    EXPECT_EQ(holder.handle(), 0);
    EXPECT_EQ(holder.getFactory(), nullptr) << "getFactory never loads";

    holder.load();
    const long first = holder.handle();
    ASSERT_NE(first, 0);
    // A second load keeps the open library and its handle instead of opening the file again.
    holder.load();
    EXPECT_EQ(holder.handle(), first);

    holder.unload();
    EXPECT_EQ(holder.handle(), 0);
    EXPECT_EQ(holder.getFactory(), nullptr);
    holder.unload();
    EXPECT_EQ(holder.handle(), 0);

    // After the first load the holder's path is the bundle folder, not the library inside it, so a
    // reload must be able to find the library from there once more.
    holder.load();
    EXPECT_NE(holder.handle(), 0) << holder.lastError();
    EXPECT_EQ(holder.path(), moduleFolder / "Bar.mvm");
}

TEST_F(ModuleLoading, FailuresLeaveNoHandleAndSayWhichFileAndStepFailed)
{
    PluginHolder empty(fs::path{});
    empty.load();
    EXPECT_EQ(empty.handle(), 0);

    PluginHolder missing(fs::path("Missing.mvm"));
    missing.load();
    EXPECT_EQ(missing.handle(), 0);
    // A failed load tries the plain file and then the library inside a bundle of that name. The
    // message must name both paths, the step that failed and the loader's own reason.
    const std::string& error = missing.lastError();
    EXPECT_NE(error.find((moduleFolder / "Missing.mvm").string()), std::string::npos) << error;
    EXPECT_NE(error.find("Missing.mvm/Contents/x86_64-linux/Missing.mvm"), std::string::npos) << error;
    EXPECT_NE(error.find("dlopen"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // This file opens but lacks the entry point. The handle stays valid, and the error comes from
    // getFactory and names the missing symbol.
    PluginHolder noEntry(fs::path("Plain.mvm"));
    noEntry.load();
    ASSERT_NE(noEntry.handle(), 0) << noEntry.lastError();
    EXPECT_EQ(noEntry.getFactory(), nullptr);
    EXPECT_NE(noEntry.lastError().find("MP_GetFactory"), std::string::npos) << noEntry.lastError();
}

TEST(DynamicLinking, LoaderWrappersKeepTheirResultConventions)
{
    using namespace vorn_dynamic_linking;
    // Starts at -1 so that the check for 0 proves a failed load resets the handle. Loading and
    // symbol lookup return 0 for success and 1 for failure.
    long handle = -1;
    std::string error;
    EXPECT_EQ(MP_DllLoad(&handle, Utf8ToWstring((moduleFolder / "Nope.mvm").string()).c_str(), &error), 1);
    EXPECT_EQ(handle, 0);
    EXPECT_FALSE(error.empty());

    // A bare name means the file of that name here, never one from the library path.
    EXPECT_EQ(MP_DllLoad(&handle, L"libc.so.6"), 1);
    EXPECT_EQ(handle, 0);

    ASSERT_EQ(MP_DllLoad(&handle, Utf8ToWstring((moduleFolder / "Foo.mvm").string()).c_str()), 0);
    void* symbol = nullptr;
    EXPECT_EQ(MP_DllSymbol(handle, "MP_GetFactory", &symbol), 0);
    EXPECT_NE(symbol, nullptr);
    EXPECT_EQ(MP_DllSymbol(handle, "NoSuchSymbol", &symbol, &error), 1);
    // The variable still held the address from the lookup before, so null shows that a failed
    // lookup clears it.
    EXPECT_EQ(symbol, nullptr);
    EXPECT_NE(error.find("NoSuchSymbol"), std::string::npos) << error;
    EXPECT_EQ(MP_DllUnload(handle), 1);
    // Unloading returns 1 here for a null handle just as it does for a real one.
    EXPECT_EQ(MP_DllUnload(0), 1);
}

TEST(DynamicLinking, ProgramFileIsFoundOnceAndSurvivesAChangeOfFolder)
{
    const std::wstring first = vorn_dynamic_linking::MP_GetDllFilename();
    EXPECT_EQ(fs::path(WStringToUtf8(first)), fs::weakly_canonical(MORVALENT_TEST_PROGRAM));

    // The current folder belongs to the whole process, so it is put back before the comparison and
    // later tests are not affected.
    const fs::path before = fs::current_path();
    fs::current_path("/");
    const std::wstring second = vorn_dynamic_linking::MP_GetDllFilename();
    fs::current_path(before);
    EXPECT_EQ(second, first);
}

TEST(DynamicLinking, CodeInAPluginFindsThePluginFileMadeAbsolute)
{
    const fs::path before = fs::current_path();
    fs::current_path(moduleFolder);
    long handle = 0;
    // The relative path matters: the loader may then report the file relative to the current
    // folder, and the code in the plug-in has to make it absolute.
    ASSERT_EQ(vorn_dynamic_linking::MP_DllLoad(&handle, L"./Foo.mvm"), 0);
    void* symbol = nullptr;
    ASSERT_EQ(vorn_dynamic_linking::MP_DllSymbol(handle, "fixture_own_file", &symbol), 0);
    const auto ownFile = reinterpret_cast<int32_t (*)(char*, int32_t)>(symbol);

    char first[4096];
    char second[4096];
    // The first call comes while the current folder is still the one used for loading. The second
    // comes after the change to "/" and must give the same text, which a fresh resolution of
    // "./Foo.mvm" would not.
    ownFile(first, sizeof first);
    fs::current_path("/");
    ownFile(second, sizeof second);
    fs::current_path(before);
    // Must follow the last call of ownFile, whose code lies in the library. The two names remain
    // usable because they were copied into local buffers.
    vorn_dynamic_linking::MP_DllUnload(handle);

    EXPECT_EQ(fs::path(first), moduleFolder / "Foo.mvm");
    EXPECT_STREQ(second, first);
}
} // namespace
