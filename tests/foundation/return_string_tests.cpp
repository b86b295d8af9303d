/*
 * Checks that ReturnString copies a counted run of bytes, keeps it readable as a C string, and
 * leaves its lifetime to the declaring scope.
 */
#include "foundation/return_string.h"

#include <gtest/gtest.h>

namespace {

TEST(ReturnString, SetDataCopiesTheGivenBytes) {
    vorn::ReturnString text;
    vorn::api::IString& result = text;
    EXPECT_EQ(result.setData("abcdef", 3), 0);
    EXPECT_STREQ(result.getData(), "abc");
    EXPECT_EQ(result.getSize(), 3);

    EXPECT_EQ(result.setData("a\0b", 3), 0);  // bytes, not a C string
    EXPECT_EQ(result.getSize(), 3);
}

TEST(ReturnString, SizeBelowOneEmptiesIt) {
    for (int size : {0, -1}) {
        vorn::ReturnString text;
        text.setData("abc", 3);
        EXPECT_EQ(text.setData("abc", size), 0);
        EXPECT_EQ(text.getSize(), 0);
        EXPECT_STREQ(text.getData(), "");
    }
}

TEST(ReturnString, OwnedByItsDeclarerNotByReferences) {
    vorn::ReturnString text;
    // The count reads 1 after every call, so a surplus release cannot delete an object on the
    // stack.
    EXPECT_EQ(text.addRef(), 1);
    EXPECT_EQ(text.release(), 1);
    EXPECT_EQ(text.release(), 1);
}

}  // namespace
