/*
 * Checks finding modules in the open document by text and replacing one by its handle. A search
 * starts after the handle given, goes through the modules in reading order, and answers the next
 * match or -1. The fixture places four oscillators so that reading order differs from the order of
 * handles.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "document/CUG.h"

namespace
{
class ModuleSearch : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
        // Reading order: 12, 112, 5, 1203 (rows of 50 pixels, then left to right).
        open(writeDocument("find.morvalent", oscillator(12, 0, 0) + oscillator(112, 100, 0) + oscillator(5, 0, 100) +
                                                 oscillator(1203, 100, 100)));
    }
};
} // namespace

TEST_F(ModuleSearch, DigitsMatchHandlesAndThePastTheLastIsMinusOne)
{
    // Starting from -1 includes the first module. The digits may stand anywhere in the handle, so
    // "12" finds 12, 112 and 1203 and skips 5.
    EXPECT_EQ(app->FindNextModule(-1, L"12"), 12);
    EXPECT_EQ(app->FindNextModule(12, L"12"), 112);
    EXPECT_EQ(app->FindNextModule(112, L"12"), 1203);
    EXPECT_EQ(app->FindNextModule(1203, L"12"), -1);
    // Empty text matches each module, but the search does not wrap around after the last one.
    EXPECT_EQ(app->FindNextModule(1203, L""), -1);
}

TEST_F(ModuleSearch, NamesKindsAndIdsMatch)
{
    EXPECT_EQ(app->FindNextModule(-1, L""), 12);
    EXPECT_EQ(app->FindNextModule(12, L""), 112);
    EXPECT_EQ(app->FindNextModule(12, L"OSC"), 112);       // the kind's name, any case
    EXPECT_EQ(app->FindNextModule(-1, L"oscillator"), 12); // the id in full
    EXPECT_EQ(app->FindNextModule(-1, L"nothing"), -1);

    auto* module = dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(5));
    ASSERT_NE(module, nullptr);
    module->SetName(L"Bass Line");
    // Part of the name is enough, in any case. The match is also selected, as a side effect of the
    // search.
    EXPECT_EQ(app->FindNextModule(12, L"bass"), 5);
    EXPECT_TRUE(module->selected); // shown
    EXPECT_EQ(app->GetModuleName(5), L"Bass Line");
    EXPECT_EQ(app->GetModuleName(99), L"");
}

TEST_F(ModuleSearch, ReplacingNeedsAModule)
{
    // No module has handle 20, so the answer is -1 and not a new handle.
    EXPECT_EQ(app->ReplaceModule(20, L"Oscillator"), -1);
    // Starts at a value other than -1, so the check proves that the callback ran, and before the
    // call returned.
    int result = 0;
    app->ReplaceModuleAsync(99, L"Oscillator", [&](int handle) { result = handle; });
    EXPECT_EQ(result, -1);
    app->ReplaceModuleAsync(99, L"Oscillator", {}); // an empty callback is never called
}
