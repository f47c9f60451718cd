// Number texts: the input reader, the integer writer and the 15-digit fraction writer.
#include "logic/number_texts.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "logic/uint128.h"

namespace logic {
namespace {

// The digit's value in any radix up to 16, or 16 for a character that is none.
unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 16;
}

constexpr std::uint64_t PowerOf10(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

constexpr std::array<std::uint64_t, 28> MakePowersOf5() {
  std::array<std::uint64_t, 28> table{};
  std::uint64_t p = 1;
  for (auto& v : table) {
    v = p;
    p *= 5;
  }
  return table;
}
// 5^27 is the largest power of five below 2^64, so 10^k = 5^k * 2^k is exact up to k = 27.
constexpr auto PowersOf5 = MakePowersOf5();
constexpr int MaxExactScale = 27;

// Rounds v / 2^shift to a whole number, nearest with ties to even.
std::uint64_t ShiftRoundEven(std::uint64_t v, unsigned shift) {
  if (shift == 0) return v;
  if (shift > 64) return 0;
  if (shift == 64) return v > (std::uint64_t{1} << 63) ? 1 : 0;
  const std::uint64_t kept = v >> shift;
  const std::uint64_t rest = v & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return (rest > half || (rest == half && (kept & 1) != 0)) ? kept + 1 : kept;
}

// |value| * 10^scale, first rounded to a 64-bit significand, then to a whole number,
// both nearest with ties to even (the two roundings an extended-precision multiply and
// a round-to-integer give).
std::uint64_t ScaleToInteger(const Extended& value, int scale) {
  const detail::U128 product = detail::Multiply64(value.Significand, PowersOf5[scale]);
  // product * 2^(Exponent - 63 + scale) is the exact scaled value.
  int exponent = value.Exponent - 63 + scale;
  std::uint64_t significand;
  const unsigned length = detail::BitLength(product);
  if (length > 64) {
    const unsigned shift = length - 64;
    const detail::U128 kept = detail::ShiftRight(product, shift);
    const detail::U128 rest = detail::Sub(product, detail::ShiftLeft(kept, shift));
    const detail::U128 half = detail::ShiftLeft(detail::U128{0, 1}, shift - 1);
    significand = kept.Lo;
    exponent += static_cast<int>(shift);
    if (rest > half || (rest == half && (significand & 1) != 0)) {
      if (significand == UINT64_MAX) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
      } else {
        ++significand;
      }
    }
  } else {
    significand = product.Lo;
  }
  // The significand fills 64 bits and the scaled value stays below 2 * 10^18 < 2^61, so
  // it is always shifted right.
  if (exponent >= 0) throw std::domain_error("GeneralFloatText: scaled value out of range");
  return ShiftRoundEven(significand, static_cast<unsigned>(-exponent));
}

void AppendExponent(std::string& out, int exponent) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

}  // namespace

std::optional<std::int32_t> ParseInputNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) return std::nullopt;
  unsigned radix = 10;
  if (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X') {
    radix = 16;
    ++pos;
  } else if (text[pos] == '0') {
    ++pos;
    if (pos == text.size()) return 0;
    if (text[pos] == 'x' || text[pos] == 'X') {
      radix = 16;
      ++pos;
    }
  }
  // A prefix needs a digit after it; a lone "0" has been read already.
  if (pos == text.size()) return std::nullopt;
  // Checked before each digit, so the value never leaves 32 bits: 214748364 * 10 + 9 and
  // 0x0FFFFFFF * 16 + 15 both fit.
  const std::uint32_t limit = radix == 10 ? 214748364u : 0x0FFFFFFFu;
  std::uint32_t value = 0;
  for (; pos < text.size(); ++pos) {
    const unsigned digit = DigitValue(text[pos]);
    if (digit >= radix || value > limit) return std::nullopt;
    value = value * radix + digit;
  }
  // A decimal reading is a magnitude; a hexadecimal one is the 32-bit pattern itself.
  if (radix == 10 && value > 2147483647u + (negative ? 1u : 0u)) return std::nullopt;
  // The sign negates in two's complement, so -2147483648 and -$80000000 both fit.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::string IntegerText(std::int64_t value) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string GeneralFloatText(const Extended& value, std::string_view decimalSymbol) {
  if (value.IsZero()) return "0";
  if (decimalSymbol.empty()) decimalSymbol = ".";

  // Decimal exponent estimate: value = 0.d1d2... * 10^E; 19728 / 2^16 is just below
  // log10(2), so the estimate is never too low for values of 1 and above.
  int exponent = static_cast<int>((static_cast<std::int64_t>(value.Exponent) * 19728) >> 16) + 1;
  int scale = 18 - exponent;
  if (scale < 0 || scale > MaxExactScale) {
    throw std::domain_error("GeneralFloatText: magnitude outside 1e-10 to 1e18");
  }
  std::uint64_t digits18 = ScaleToInteger(value, scale);
  // Below 1 the estimate may be one too high; scale once more so that 18 digits are kept.
  while (digits18 < PowerOf10(17) && scale < MaxExactScale) {
    ++scale;
    --exponent;
    digits18 = ScaleToInteger(value, scale);
  }
  if (digits18 >= PowerOf10(18)) {
    const std::uint64_t tenth = digits18 / 10, rest = digits18 % 10;
    digits18 = (rest > 5 || (rest == 5 && (tenth & 1) != 0)) ? tenth + 1 : tenth;
    ++exponent;
  }

  std::array<char, 18> digits;
  for (int i = 17; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + digits18 % 10);
    digits18 /= 10;
  }
  // Half-up at the 16th digit, carrying through a run of nines.
  int count = 15;
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && digits[i] == '9') {
      digits[i] = '0';
      --i;
    }
    if (i < 0) {
      digits[0] = '1';
      count = 1;
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  std::string out;
  out.reserve(24);
  if (value.Negative) out += '-';
  if (exponent >= 1 && exponent <= 15) {
    for (int i = 0; i < exponent; ++i) out += i < count ? digits[i] : '0';
    if (count > exponent) {
      out += decimalSymbol;
      out.append(digits.data() + exponent, static_cast<std::size_t>(count - exponent));
    }
  } else if (exponent <= 0 && exponent >= -3) {
    out += '0';
    out += decimalSymbol;
    out.append(static_cast<std::size_t>(-exponent), '0');
    out.append(digits.data(), static_cast<std::size_t>(count));
  } else {
    out += digits[0];
    if (count > 1) {
      out += decimalSymbol;
      out.append(digits.data() + 1, static_cast<std::size_t>(count - 1));
    }
    AppendExponent(out, exponent - 1);
  }
  return out;
}

}  // namespace logic
