#include "common/growable_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Each growth moves the values into new storage: across several of them,
// from every way in, the values and the length come through whole.
TEST(GrowableArray, GrowthKeepsTheValues) {
    GrowableArray<uint32_t> a;
    for (uint32_t k = 0; k < 1000; ++k)
        ASSERT_TRUE(a.push_back(k * 7));
    ASSERT_EQ(a.size(), 1000u);
    EXPECT_EQ(a.capacity(), 1024u);
    for (uint32_t k = 0; k < 1000; ++k)
        ASSERT_EQ(a[k], k * 7) << k;

    ASSERT_TRUE(a.reserve(5000));
    EXPECT_EQ(a.size(), 1000u);
    EXPECT_EQ(a[999], 999u * 7);
    ASSERT_TRUE(a.resize(6000));
    EXPECT_EQ(a[999], 999u * 7);
    EXPECT_EQ(a[5999], 0u);
    ASSERT_TRUE(a.insert(0, 42));
    EXPECT_EQ(a[0], 42u);
    EXPECT_EQ(a[1000], 999u * 7);
    EXPECT_EQ(a.size(), 6001u);
}

TEST(GrowableArray, AssignGrowsAnEmptyOrASmallerArray) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    GrowableArray<uint8_t> a;
    ASSERT_TRUE(a.assign(bytes, 3));
    EXPECT_EQ(a.size(), 3u);
    ASSERT_TRUE(a.assign(bytes, sizeof bytes));
    ASSERT_EQ(a.size(), sizeof bytes);
    for (size_t k = 0; k < sizeof bytes; ++k)
        EXPECT_EQ(a[k], bytes[k]);
    ASSERT_TRUE(a.assign(bytes, 0));
    EXPECT_TRUE(a.empty());
}

// A growth that cannot be had leaves the array as it was.
TEST(GrowableArray, AFailedGrowthKeepsTheArray) {
    GrowableArray<uint64_t> a;
    ASSERT_TRUE(a.push_back(5));
    ASSERT_TRUE(a.push_back(6));
    const uint64_t* before = a.data();
    EXPECT_FALSE(a.reserve(static_cast<size_t>(-1) / 4));
    EXPECT_EQ(a.data(), before);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], 5u);
    EXPECT_EQ(a[1], 6u);
}

}  // namespace
