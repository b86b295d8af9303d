// The blob value type: owned bytes, copies, resizing and comparison.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "foundation/MpBlob.h"

namespace
{
TEST(MpBlob, StartsEmptyWithoutArray)
{
    const MpBlob blob;
    EXPECT_EQ(blob.getSize(), 0);
    EXPECT_EQ(blob.getData(), nullptr);
    EXPECT_EQ(blob, MpBlob());
    EXPECT_TRUE(blob.compare(nullptr, 0));
    // With size 0 the bytes do not matter, so a pointer to real text still equals the empty blob.
    EXPECT_TRUE(blob.compare("x", 0));
}

TEST(MpBlob, SetValueRawCopiesAndKeepsTheArrayForTheSameSize)
{
    MpBlob blob;
    char source[3] = {'a', 'b', 'c'};
    blob.setValueRaw(3, source);
    // Changing the source afterwards shows that the blob holds its own bytes.
    source[0] = 'z';
    EXPECT_TRUE(blob.compare("abc", 3));

    // Pointers taken from getData stay usable when the new value has the same size, which this
    // address check pins down.
    const char* array = blob.getData();
    blob.setValueRaw(3, "xyz");
    EXPECT_EQ(blob.getData(), array);
    EXPECT_TRUE(blob.compare("xyz", 3));

    blob.setValueRaw(0, nullptr);
    EXPECT_EQ(blob.getSize(), 0);
    EXPECT_EQ(blob, MpBlob());
}

TEST(MpBlob, SetValueRawFromItsOwnBytes)
{
    MpBlob blob;
    blob.setValueRaw(4, "abcd");
    // Bytes 1 and 2 of "abcd" must be copied before the old array goes, or the result would not be
    // "bc".
    blob.setValueRaw(2, blob.getData() + 1); // shrinks: source lies in the old array
    EXPECT_TRUE(blob.compare("bc", 2));
    blob.setValueRaw(2, blob.getData());
    EXPECT_TRUE(blob.compare("bc", 2));
}

TEST(MpBlob, CopiesAreDeepAndMovesLeaveEmpty)
{
    MpBlob a;
    a.setValueRaw(2, "hi");
    MpBlob b(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.getData(), b.getData());

    MpBlob c;
    c = a;
    c.getData()[0] = 'H';
    EXPECT_TRUE(a.compare("hi", 2));
    EXPECT_NE(a, c);
    // Assigning a blob to itself must keep its bytes; releasing the array before copying would
    // lose them.
    const MpBlob& itself = c;
    c = itself;
    EXPECT_TRUE(c.compare("Hi", 2));

    MpBlob d(std::move(c));
    EXPECT_TRUE(d.compare("Hi", 2));
    EXPECT_EQ(c.getSize(), 0);
    // A moved-from blob is empty but can still be assigned to.
    c = std::move(d);
    EXPECT_TRUE(c.compare("Hi", 2));
}

TEST(MpBlob, ResizeShrinksInPlaceAndGrowsIntoANewArray)
{
    MpBlob blob;
    blob.setValueRaw(4, "abcd");
    const char* array = blob.getData();
    blob.resize(2);
    EXPECT_EQ(blob.getData(), array);
    EXPECT_TRUE(blob.compare("ab", 2));

    blob.resize(8);
    EXPECT_EQ(blob.getSize(), 8);
    ASSERT_NE(blob.getData(), nullptr);
    // Fills all 8 bytes before comparing, so the test makes no demand on what growing leaves in
    // the array.
    std::memset(blob.getData(), 'q', 8);
    EXPECT_TRUE(blob.compare("qqqqqqqq", 8));

    // A negative size counts as 0.
    blob.resize(-5);
    EXPECT_EQ(blob.getSize(), 0);
    EXPECT_EQ(blob, MpBlob());
}

TEST(MpBlob, CompareNeedsEqualSizeAndBytes)
{
    MpBlob blob;
    blob.setValueRaw(3, "abc");
    EXPECT_TRUE(blob.compare("abc", 3));
    EXPECT_FALSE(blob.compare("abd", 3));
    // A matching prefix is not enough, since the sizes 3 and 2 differ.
    EXPECT_FALSE(blob.compare("ab", 2));
    EXPECT_FALSE(blob.compare("abc", 0));
    EXPECT_FALSE(blob.compare("abc", -3));
    MpBlob other;
    other.setValueRaw(3, "abd");
    EXPECT_TRUE(blob != other);
}
} // namespace
