// Extended: a binary floating-point value with a 64-bit significand, done in integer arithmetic.
#pragma once

#include <cstdint>
#include <optional>

namespace logic {

// value = (Negative ? -1 : 1) * Significand * 2^(Exponent - 63).
// A non-zero value keeps the top bit of Significand set, so 1 <= Significand / 2^63 < 2
// and Exponent is the power of two of the leading bit. Zero has Significand 0.
// Integer arithmetic keeps every result identical on any compiler and CPU, whatever
// its long double is (80-bit x87, plain double, or 128-bit quad).
struct Extended {
  bool Negative = false;
  std::int32_t Exponent = 0;
  std::uint64_t Significand = 0;

  bool IsZero() const { return Significand == 0; }
  friend bool operator==(const Extended&, const Extended&) = default;
};

// Exact: every 64-bit integer fits a 64-bit significand.
Extended ExtendedFromInteger(std::int64_t value);

// Square root rounded to a 64-bit significand, nearest with ties to even.
// A negative operand has no root: the result is empty rather than a trap or a NaN.
std::optional<Extended> ExtendedSqrt(const Extended& value);

}  // namespace logic
