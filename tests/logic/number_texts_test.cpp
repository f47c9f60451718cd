// Tests of the input reader and the two number writers.
#include "logic/number_texts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "big_reference.h"

namespace {

using logic::ExtendedFromInteger;
using logic::ExtendedSqrt;
using logic::GeneralFloatText;
using logic::IntegerText;
using logic::ParseInputNumber;

// The text is a std::string, not a char pointer, so that a case can hold a NUL byte; an empty
// expected value means the reader must refuse the text.
struct ReadCase {
  std::string text;
  std::optional<std::int32_t> expected;
};

// Readable names in test listings instead of a byte dump.
void PrintTo(const ReadCase& c, std::ostream* os) {
  // GoogleTest finds this overload through the namespace of ReadCase, so the two must stay in the
  // same one.
  static const char hex[] = "0123456789ABCDEF";
  *os << "[";
  // Cut to 40 bytes because some cases hold thousands of zeros. The bytes are taken as unsigned: a
  // negative char shifted right would index before the start of hex.
  for (unsigned char b : c.text.substr(0, 40)) {
    // The range starts above the space, so that blanks show up in a listing: "42 " is printed as
    // [42\x20].
    if (b >= 0x21 && b < 0x7F) {
      *os << static_cast<char>(b);
    } else {
      *os << "\\x" << hex[b >> 4] << hex[b & 15];
    }
  }
  *os << (c.text.size() > 40 ? "...]" : "]");
}

class ReadingTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadingTest, ReadsOrRefuses) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ParseInputNumber(c.text), c.expected) << "text: [" << c.text << "]";
}

const std::optional<std::int32_t> Fails = std::nullopt;

// Only spaces, and only leading ones, are skipped; a tab or a no-break space is refused like any
// other stray byte. One sign may follow, with the number directly after it. The no-break space
// literal is split because its hex escape would otherwise take in the digits 42.
INSTANTIATE_TEST_SUITE_P(
    BlanksAndSigns, ReadingTest,
    testing::Values(ReadCase{"42", 42}, ReadCase{"   42", 42}, ReadCase{"42 ", Fails},
                    ReadCase{"4 2", Fails}, ReadCase{"", Fails}, ReadCase{"   ", Fails},
                    ReadCase{"\t42", Fails},
                    ReadCase{"\xC2\xA0"
                             "42",
                             Fails},  // NBSP
                    ReadCase{"+7", 7}, ReadCase{"-7", -7}, ReadCase{"--7", Fails},
                    ReadCase{"+-7", Fails}, ReadCase{"- 7", Fails}, ReadCase{" -7", -7},
                    ReadCase{"-", Fails}, ReadCase{"+", Fails}, ReadCase{"  -", Fails}));

// Leading zeros add nothing to the magnitude, so no limit may be set on the text's length: 5000 of
// them before 2147483647 still read. The hexadecimal prefix takes exactly one zero, which is why
// 00x1 is refused.
INSTANTIATE_TEST_SUITE_P(
    LeadingZeros, ReadingTest,
    testing::Values(ReadCase{"007", 7}, ReadCase{"0", 0}, ReadCase{"-0", 0}, ReadCase{"+0", 0},
                    ReadCase{"00", 0}, ReadCase{"0 ", Fails}, ReadCase{"0-1", Fails},
                    ReadCase{"-007", -7},
                    ReadCase{std::string(5000, '0') + "2147483647", 2147483647},
                    ReadCase{"00x1", Fails}));

// Hexadecimal digits give a 32-bit pattern read as two's complement, and a sign before the prefix
// then negates it: $FFFFFFFF is -1, so -$FFFFFFFF is 1, while -$80000000 wraps back to the
// minimum. The limit is on the value, not the digit count: $0FFFFFFFF reads, $100000000 does not.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ReadingTest,
    testing::Values(ReadCase{"$1F", 31}, ReadCase{"x1F", 31}, ReadCase{"X1f", 31},
                    ReadCase{"0x1F", 31}, ReadCase{"0X1F", 31}, ReadCase{"-$10", -16},
                    ReadCase{"+$10", 16}, ReadCase{"$", Fails}, ReadCase{"0x", Fails},
                    ReadCase{"-$", Fails}, ReadCase{"$G1", Fails}, ReadCase{"$1G", Fails},
                    ReadCase{"$ 1", Fails}, ReadCase{"$1 ", Fails}, ReadCase{"$-1", Fails},
                    ReadCase{"$$1", Fails}, ReadCase{"0$1", Fails}, ReadCase{"$abcdef", 0xABCDEF},
                    ReadCase{"$000000001", 1}, ReadCase{"$" + std::string(3000, '0') + "1F", 31},
                    ReadCase{"$FFFFFFFF", -1}, ReadCase{"$7FFFFFFF", 2147483647},
                    ReadCase{"$80000000", std::numeric_limits<std::int32_t>::min()},
                    ReadCase{"-$80000000", std::numeric_limits<std::int32_t>::min()},
                    ReadCase{"-$1", -1}, ReadCase{"-$FFFFFFFF", 1}, ReadCase{"$100000000", Fails},
                    ReadCase{"$0FFFFFFFF", -1}, ReadCase{"$FFFFFFFF0", Fails}));

// The lower bound reaches one further than the upper, so 2147483648 reads only with a minus. The
// last two cases catch a reader that wraps at 32 bits: it would take 4294967296 for 0 and
// 4294967301 for 5.
INSTANTIATE_TEST_SUITE_P(
    DecimalRange, ReadingTest,
    testing::Values(ReadCase{"2147483647", 2147483647}, ReadCase{"2147483648", Fails},
                    ReadCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    ReadCase{"-2147483649", Fails}, ReadCase{"+2147483647", 2147483647},
                    // The magnitude check comes before each digit: 214748364 may take one
                    // more digit, 214748365 may not.
                    ReadCase{"2147483640", 2147483640}, ReadCase{"2147483649", Fails},
                    ReadCase{"21474836500", Fails}, ReadCase{"99999999999999999999", Fails},
                    ReadCase{"4294967296", Fails}, ReadCase{"4294967301", Fails}));

// The case with a NUL passes its length, since otherwise the string would end at "4" and be
// accepted. Its literal is split so that the 2 is not read as part of an octal escape.
INSTANTIATE_TEST_SUITE_P(NotNumbers, ReadingTest,
                         testing::Values(ReadCase{"4,5", Fails}, ReadCase{"4.5", Fails},
                                         ReadCase{"1e3", Fails}, ReadCase{"привет", Fails},
                                         ReadCase{"４２", Fails},  // fullwidth digits
                                         ReadCase{"42\n", Fails},
                                         ReadCase{std::string("4\0"
                                                              "2",
                                                              3),
                                                  Fails},
                                         ReadCase{"0b101", Fails}, ReadCase{"12abc", Fails}));

TEST(IntegerTextTest, WritesPlainDecimal) {
  // The writer takes 64 bits because a doubled 32-bit input can reach -4294967296. The 64-bit
  // minimum has no positive counterpart, so it checks that the sign is handled without overflow.
  const std::pair<std::int64_t, const char*> cases[] = {
      {-14, "-14"},
      {1998, "1998"},
      {0, "0"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {-4294967296LL, "-4294967296"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(IntegerText(value), text);
}

TEST(IntegerTextTest, ReadsBackEveryBoundary) {
  // The values stay within 32 bits, beyond which the reader refuses. A refusal would fail the
  // comparison too, as an empty optional equals no number.
  for (std::int64_t v : {-2147483648LL, -1LL, 0LL, 1LL, 99LL, 2147483647LL}) {
    EXPECT_EQ(ParseInputNumber(IntegerText(v)), v);
  }
}

// The optional is dereferenced unchecked, so n must not be negative.
std::string Root(std::int64_t n, std::string_view symbol) {
  return GeneralFloatText(*ExtendedSqrt(ExtendedFromInteger(n)), symbol);
}

TEST(GeneralFloatTextTest, KnownRoots) {
  // Texts carry at most 15 significant digits, without trailing zeros. Two roundings lead there:
  // the root times 10^17 to a whole number, then its last three digits dropped, half up. For 2
  // that is 141421356237309505, then 141421356237310. For 93 the last three digits are just under
  // 500 until the first rounding lifts them to 500.
  const std::pair<int, const char*> cases[] = {
      {0, "0"},
      {4, "2"},
      {81, "9"},
      {2, "1,4142135623731"},  // the carry turns the 15th digit into a dropped 0
      {3, "1,73205080756888"},
      {10, "3,16227766016838"},
      {11, "3,3166247903554"},
      {50, "7,07106781186548"},
      {99, "9,9498743710662"},
      {18, "4,24264068711929"},  // a 53-bit root would end in 8
      {93, "9,64365076099296"},  // a single rounding of the exact root would end in 5
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(Root(n, ","), text) << "sqrt " << n;
  EXPECT_EQ(Root(2, "."), "1.4142135623731");
  EXPECT_EQ(Root(2, ""), "1.4142135623731");
  // The separator is two bytes in UTF-8, so the symbol has to be inserted as a text, not as one
  // character. The literal is split to end the hex escape before the digits.
  EXPECT_EQ(Root(3, "\xD9\xAB"),
            "1\xD9\xAB"
            "73205080756888");  // Arabic decimal separator
}

TEST(GeneralFloatTextTest, EveryRootOfTheDeviceMatchesAnIndependentReference) {
  // Inputs 0 to 99 are the whole range the device accepts for its root, so this check is
  // exhaustive.
  for (std::uint64_t n = 0; n < 100; ++n) {
    EXPECT_EQ(Root(static_cast<std::int64_t>(n), ","), reference::RootText(n, ",")) << "sqrt " << n;
    EXPECT_EQ(Root(static_cast<std::int64_t>(n), "."), reference::RootText(n, ".")) << "sqrt " << n;
  }
}

#if LDBL_MANT_DIG == 64
// Where long double is the x87 format, the hardware performs the same two roundings.
TEST(GeneralFloatTextTest, MatchesX87ExtendedArithmetic) {
  // Starts at 1 because stripping zeros from the text "0" would leave it empty, and back() must
  // not be called then.
  for (int n = 1; n < 100; ++n) {
    // The product is rounded to 64 bits and nearbyint then rounds to a whole number, ties to even
    // in the default mode. Roots from 1 to below 10 give 18 digits here, so dividing by 1000
    // leaves 15.
    const long double scaled = std::nearbyint(std::sqrt(static_cast<long double>(n)) * 1e17L);
    auto y = static_cast<std::uint64_t>(scaled);
    const std::uint64_t rounded = y / 1000 + (y % 1000 >= 500 ? 1 : 0);
    std::string digits = std::to_string(rounded);
    while (digits.back() == '0') digits.pop_back();
    // A root below 10 has one digit before the separator.
    const std::string expected =
        digits.size() > 1 ? digits.substr(0, 1) + "," + digits.substr(1) : digits;
    EXPECT_EQ(Root(n, ","), expected) << "sqrt " << n;
  }
}
#endif

TEST(GeneralFloatTextTest, WholeAndFractionalLayouts) {
  // Zeros that belong to a whole number stay, as in 10. Past 15 digits the text is rounded and
  // takes an exponent: 123456789012345678 keeps 123456789012345, and the dropped 678 raises the
  // last digit to 6.
  const std::pair<std::int64_t, const char*> integers[] = {
      {1, "1"},
      {-1, "-1"},
      {10, "10"},
      {1998, "1998"},
      {999999999999999LL, "999999999999999"},
      // 16 nines round up to 10^16, which leaves the plain layout.
      {9999999999999999LL, "1E+16"},
      {123456789012345678LL, "1,23456789012346E+17"}};
  for (const auto& [value, text] : integers) {
    EXPECT_EQ(GeneralFloatText(ExtendedFromInteger(value), ","), text) << value;
  }
  // sqrt(2)/2^8, below 1, and beyond the supported magnitudes.
  logic::Extended small = *ExtendedSqrt(ExtendedFromInteger(2));
  // Lowering the exponent divides by 2^8 and leaves the significand normalised. The 15th digit of
  // the result is a 0 and is dropped, so 14 remain after the leading zeros.
  small.Exponent -= 8;
  EXPECT_EQ(GeneralFloatText(small, ","), "0,0055242717280199");
  // This comes on top of the 8 above, 2^108 in all. Magnitudes too small or too large must throw,
  // not yield a wrong text.
  small.Exponent -= 100;
  EXPECT_THROW(GeneralFloatText(small, ","), std::domain_error);
  EXPECT_THROW(GeneralFloatText(ExtendedFromInteger(std::numeric_limits<std::int64_t>::max()), ","),
               std::domain_error);
}

}  // namespace
