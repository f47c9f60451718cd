// Tests of the extended format: exact integer conversion and the rounded square root.
#include "logic/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "big_reference.h"

namespace {

using logic::Extended;
using logic::ExtendedFromInteger;
using logic::ExtendedSqrt;

// A nonzero value is Significand * 2^(Exponent - 63) with bit 63 set, which leaves one form to
// compare with: 99 takes seven bits, hence exponent 6 and a shift of 57.
TEST(ExtendedTest, IntegersAreExactAndNormalised) {
  EXPECT_TRUE(ExtendedFromInteger(0).IsZero());
  EXPECT_EQ(ExtendedFromInteger(1), (Extended{false, 0, 1ull << 63}));
  EXPECT_EQ(ExtendedFromInteger(-3), (Extended{true, 1, 3ull << 62}));
  EXPECT_EQ(ExtendedFromInteger(99), (Extended{false, 6, 99ull << 57}));
  // The magnitude 2^63 has no positive std::int64_t, so negating in the signed type would overflow
  // here.
  EXPECT_EQ(ExtendedFromInteger(std::numeric_limits<std::int64_t>::min()),
            (Extended{true, 63, 1ull << 63}));
  EXPECT_EQ(ExtendedFromInteger(std::numeric_limits<std::int64_t>::max()),
            (Extended{false, 62, (~0ull) << 1}));
}

TEST(ExtendedTest, NegativeHasNoRootAndZeroIsItsOwn) {
  EXPECT_FALSE(ExtendedSqrt(ExtendedFromInteger(-1)).has_value());
  EXPECT_FALSE(ExtendedSqrt(ExtendedFromInteger(std::numeric_limits<std::int64_t>::min())));
  ASSERT_TRUE(ExtendedSqrt(ExtendedFromInteger(0)).has_value());
  EXPECT_TRUE(ExtendedSqrt(ExtendedFromInteger(0))->IsZero());
}

// Root as significand * 2^exponent with the significand's top bit at 63.
void ExpectRootMatchesReference(std::uint64_t n) {
  const auto root = ExtendedSqrt(ExtendedFromInteger(static_cast<std::int64_t>(n)));
  ASSERT_TRUE(root.has_value());
  const reference::Rounded expected = reference::Sqrt64(n);
  EXPECT_EQ(root->Significand, expected.Significand.Low64()) << "sqrt " << n;
  // Exponent counts from the significand's top bit, the reference's from its lowest, hence the 63:
  // for sqrt 4 they are 1 and -62.
  EXPECT_EQ(root->Exponent - 63, expected.Exponent) << "sqrt " << n;
  EXPECT_FALSE(root->Negative);
}

TEST(ExtendedTest, RootsMatchABigIntegerReference) {
  std::vector<std::uint64_t> values;
  for (std::uint64_t n = 1; n <= 200; ++n) values.push_back(n);
  // Exact squares beside values one below a square, where a root rounded wrongly shows: 2147395600
  // is 46340^2.
  for (std::uint64_t n : {1ull << 31, (1ull << 31) - 1, 2147395600ull, 2147395599ull, 1ull << 62,
                          (1ull << 63) - 1, 4611686014132420609ull /* (2^31-1)^2 */}) {
    values.push_back(n);
  }
  std::mt19937_64 random(20261222);
  // Dropping 1 to 62 bits varies the magnitude and keeps the value below 2^63, so the helper's
  // signed cast cannot turn it negative. The fixed seed repeats the same values in each run.
  for (int i = 0; i < 100; ++i) values.push_back(random() >> (1 + random() % 62));
  for (std::uint64_t n : values) ExpectRootMatchesReference(n);
}

#if LDBL_MANT_DIG == 64
// The x87 unit rounds its square root to nearest in the same format.
TEST(ExtendedTest, RootsMatchX87LongDouble) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto n = static_cast<std::int64_t>(i < 1000 ? i : random() >> (1 + random() % 63));
    const long double expected = std::sqrt(static_cast<long double>(n));
    const auto root = ExtendedSqrt(ExtendedFromInteger(n));
    ASSERT_TRUE(root.has_value());
    // Nothing is rounded here: a 64-bit significand fits this long double whole, and ldexp changes
    // only the exponent.
    const long double actual =
        std::ldexp(static_cast<long double>(root->Significand), root->Exponent - 63);
    ASSERT_EQ(actual, expected) << "sqrt " << n;
  }
}
#endif

}  // namespace
