#pragma once

// A fixture that runs each test with HOME and XDG_DATA_HOME pointing into a
// fresh temporary folder and a stand-in password database, so that no test
// reads or writes the real home, and restores all of it afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "foundation/BundleInfo.h"

class HomeSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saveVariable("HOME", savedHome_);
        saveVariable("XDG_DATA_HOME", savedData_);
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setVariable("HOME", (root / "home").c_str());
        setVariable("XDG_DATA_HOME", (root / "data").c_str());
        passwordEntry() = std::nullopt;
        BundleInfo::setPasswordHomeLookup(&fakePasswordHome);
    }

    void TearDown() override
    {
        BundleInfo::setPasswordHomeLookup(nullptr);
        restoreVariable("HOME", savedHome_);
        restoreVariable("XDG_DATA_HOME", savedData_);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    /// Sets the variable; null unsets it.
    static void setVariable(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    /// The home folder the stand-in password database gives; nothing means no entry.
    static std::optional<std::string>& passwordEntry()
    {
        static std::optional<std::string> entry;
        return entry;
    }

    /// Writes the file, making its folders.
    static void writeFile(const std::filesystem::path& file, const std::string& content)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    /// The whole file; empty when it cannot be read.
    static std::string readFile(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;

private:
    static std::optional<std::string> fakePasswordHome() { return passwordEntry(); }

    static void saveVariable(const char* name, std::optional<std::string>& saved)
    {
        const char* value = std::getenv(name);
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restoreVariable(const char* name, const std::optional<std::string>& saved)
    {
        setVariable(name, saved ? saved->c_str() : nullptr);
    }

    std::optional<std::string> savedHome_;
    std::optional<std::string> savedData_;
};

/// The sandbox held by something that is not itself a test (a suite's fixture, a helper
/// object), whose owner calls SetUp and TearDown.
struct OwnedHomeSandbox : HomeSandbox
{
    void TestBody() override {}
    using HomeSandbox::readFile;
    using HomeSandbox::root;
    using HomeSandbox::SetUp;
    using HomeSandbox::TearDown;
    using HomeSandbox::writeFile;
};
