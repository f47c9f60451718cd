// Portable unsigned 128-bit integer: just the operations the extended arithmetic needs.
#pragma once

#include <bit>
#include <cstdint>

namespace logic::detail {

// Written out in 64-bit halves rather than with __int128, which MSVC lacks; one path
// for every compiler keeps the results provably the same everywhere.
struct U128 {
  std::uint64_t Hi = 0;
  std::uint64_t Lo = 0;

  friend constexpr bool operator==(const U128&, const U128&) = default;
  friend constexpr bool operator<(const U128& a, const U128& b) {
    return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
  }
  friend constexpr bool operator>=(const U128& a, const U128& b) { return !(a < b); }
  friend constexpr bool operator>(const U128& a, const U128& b) { return b < a; }
};

constexpr U128 Add(U128 a, U128 b) {
  U128 r{a.Hi + b.Hi, a.Lo + b.Lo};
  r.Hi += r.Lo < a.Lo ? 1 : 0;
  return r;
}

constexpr U128 Sub(U128 a, U128 b) {
  U128 r{a.Hi - b.Hi, a.Lo - b.Lo};
  r.Hi -= a.Lo < b.Lo ? 1 : 0;
  return r;
}

constexpr U128 ShiftLeft(U128 a, unsigned n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {a.Lo << (n - 64), 0};
  return {(a.Hi << n) | (a.Lo >> (64 - n)), a.Lo << n};
}

constexpr U128 ShiftRight(U128 a, unsigned n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {0, a.Hi >> (n - 64)};
  return {a.Hi >> n, (a.Lo >> n) | (a.Hi << (64 - n))};
}

constexpr U128 Multiply64(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
}

// Number of significant bits; 0 for zero.
constexpr unsigned BitLength(std::uint64_t v) { return static_cast<unsigned>(std::bit_width(v)); }

constexpr unsigned BitLength(U128 v) { return v.Hi != 0 ? 64 + BitLength(v.Hi) : BitLength(v.Lo); }

// floor(sqrt(n)) for n < 2^128, with the remainder n - root^2.
struct RootAndRemainder {
  std::uint64_t Root;
  U128 Remainder;
};

constexpr RootAndRemainder IntegerSqrt(U128 n) {
  U128 root{};
  U128 bit = ShiftLeft(U128{0, 1}, 126);
  while (bit > n) bit = ShiftRight(bit, 2);
  while (!(bit == U128{})) {
    const U128 trial = Add(root, bit);
    if (n >= trial) {
      n = Sub(n, trial);
      root = Add(ShiftRight(root, 1), bit);
    } else {
      root = ShiftRight(root, 1);
    }
    bit = ShiftRight(bit, 2);
  }
  return {root.Lo, n};
}

}  // namespace logic::detail
