#pragma once

// A fixture that runs each test under a process locale with a decimal comma
// (C and C++ locales both), so that a test shows reading and writing numbers do
// not depend on it, and restores the locales afterwards. Skips where the locale
// is not installed.

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

class DecimalCommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (Debian package locales-all)";
        savedGlobal_ = std::locale::global(std::locale("de_DE.UTF-8"));
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override
    {
        std::locale::global(savedGlobal_);
        std::setlocale(LC_ALL, saved_.c_str());
    }

private:
    std::string saved_;
    std::locale savedGlobal_;
};
