// Extended arithmetic: conversion from integers and a correctly rounded square root.
#include "logic/extended.h"

#include "logic/uint128.h"

namespace logic {

using detail::U128;

Extended ExtendedFromInteger(std::int64_t value) {
  Extended result;
  if (value == 0) return result;
  result.Negative = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN defined.
  const std::uint64_t magnitude =
      result.Negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const unsigned top = detail::BitLength(magnitude) - 1;
  result.Exponent = static_cast<std::int32_t>(top);
  result.Significand = magnitude << (63 - top);
  return result;
}

std::optional<Extended> ExtendedSqrt(const Extended& value) {
  if (value.IsZero()) return Extended{};
  if (value.Negative) return std::nullopt;

  // Place the significand in a 128-bit radicand with an even power of two left over,
  // so its integer root is exactly the 64-bit significand of the result.
  const unsigned shift = (value.Exponent % 2 != 0) ? 64 : 63;
  const U128 radicand = detail::ShiftLeft(U128{0, value.Significand}, shift);
  const auto [root, remainder] = detail::IntegerSqrt(radicand);

  Extended result;
  result.Exponent = 63 + (value.Exponent - 63 - static_cast<std::int32_t>(shift)) / 2;
  result.Significand = root;
  // sqrt(n) > root + 1/2 exactly when n - root^2 > root; an exact half cannot occur,
  // so there is never a tie to break.
  if (remainder > U128{0, root}) {
    if (root == UINT64_MAX) {
      result.Significand = std::uint64_t{1} << 63;
      ++result.Exponent;
    } else {
      ++result.Significand;
    }
  }
  return result;
}

}  // namespace logic
