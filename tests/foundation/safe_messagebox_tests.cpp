// Message boxes of the lower layers reach the application's sink while it exists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SafeMessagebox.h"

namespace
{
struct Call
{
    std::wstring text;
    std::wstring caption;
    int style;
};

void record(void* context, const wchar_t* text, const wchar_t* caption, int style)
{
    // Building a std::wstring from a null pointer is undefined, so this sink relies on null text
    // and captions arriving as empty strings.
    static_cast<std::vector<Call>*>(context)->push_back({text, caption, style});
}

TEST(SafeMessagebox, ReachesTheSinkOnlyWhileOneIsInstalled)
{
    SafeMessagebox(nullptr, L"before", L"", 16); // dropped

    std::vector<Call> calls;
    setMessageBoxSink(&record, &calls);
    int window = 0;
    SafeMessagebox(&window, L"text", L"caption", 48);
    SafeMessagebox(nullptr, nullptr, nullptr, 0);
    // The sink holds the address of `calls`, a local. Left installed, it would let a later message
    // box write into a destroyed vector.
    setMessageBoxSink(nullptr);
    SafeMessagebox(nullptr, L"after", L"", 16);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, L"text");
    EXPECT_EQ(calls[0].caption, L"caption");
    EXPECT_EQ(calls[0].style, 48);
    EXPECT_EQ(calls[1].text, L"");
    EXPECT_EQ(calls[1].caption, L"");
}
} // namespace
