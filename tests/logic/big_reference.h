// Test reference: arbitrary-precision integers, sharing no code with the logic library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// Little-endian 32-bit limbs; slow and plain on purpose.
class Big {
 public:
  Big() = default;
  explicit Big(std::uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool IsZero() const { return limbs_.empty(); }
  int BitLength() const {
    if (limbs_.empty()) return 0;
    int n = static_cast<int>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++n;
    return n;
  }
  bool Bit(int i) const {
    const std::size_t limb = static_cast<std::size_t>(i / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (i % 32)) & 1u) != 0;
  }
  std::uint64_t Low64() const {
    std::uint64_t v = 0;
    if (limbs_.size() > 0) v |= limbs_[0];
    if (limbs_.size() > 1) v |= std::uint64_t{limbs_[1]} << 32;
    return v;
  }

  Big Shl(int bits) const {
    Big r;
    r.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
    std::uint32_t carry = 0;
    const int s = bits % 32;
    for (std::uint32_t l : limbs_) {
      r.limbs_.push_back(s == 0 ? l : (l << s) | carry);
      carry = s == 0 ? 0 : l >> (32 - s);
    }
    if (carry != 0) r.limbs_.push_back(carry);
    r.Trim();
    return r;
  }
  Big Shr(int bits) const {
    Big r;
    const std::size_t skip = static_cast<std::size_t>(bits / 32);
    const int s = bits % 32;
    for (std::size_t i = skip; i < limbs_.size(); ++i) {
      std::uint64_t v = limbs_[i] >> s;
      if (s != 0 && i + 1 < limbs_.size()) v |= std::uint64_t{limbs_[i + 1]} << (32 - s);
      r.limbs_.push_back(static_cast<std::uint32_t>(v));
    }
    r.Trim();
    return r;
  }
  // Low `bits` bits.
  Big Mask(int bits) const { return Sub(*this, Shr(bits).Shl(bits)); }

  friend int Compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  friend Big Add(const Big& a, const Big& b) {
    Big r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()); ++i) {
      carry += std::uint64_t{a.At(i)} + b.At(i);
      r.limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    if (carry != 0) r.limbs_.push_back(static_cast<std::uint32_t>(carry));
    r.Trim();
    return r;
  }
  // Requires a >= b.
  friend Big Sub(const Big& a, const Big& b) {
    Big r;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::int64_t v = std::int64_t{a.limbs_[i]} - b.At(i) - borrow;
      borrow = v < 0 ? 1 : 0;
      if (v < 0) v += std::int64_t{1} << 32;
      r.limbs_.push_back(static_cast<std::uint32_t>(v));
    }
    r.Trim();
    return r;
  }
  Big MulSmall(std::uint32_t m) const {
    Big r;
    std::uint64_t carry = 0;
    for (std::uint32_t l : limbs_) {
      carry += std::uint64_t{l} * m;
      r.limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    if (carry != 0) r.limbs_.push_back(static_cast<std::uint32_t>(carry));
    r.Trim();
    return r;
  }
  // Returns the remainder; *this becomes the quotient.
  std::uint32_t DivSmall(std::uint32_t d) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      rest = (rest << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(rest / d);
      rest %= d;
    }
    Trim();
    return static_cast<std::uint32_t>(rest);
  }
  std::string Decimal() const {
    if (IsZero()) return "0";
    Big v = *this;
    std::string s;
    while (!v.IsZero()) s.insert(s.begin(), static_cast<char>('0' + v.DivSmall(10)));
    return s;
  }

 private:
  std::uint32_t At(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// By shifted additions, one per set bit.
inline Big Square(const Big& v) {
  Big acc;
  for (int i = 0; i < v.BitLength(); ++i) {
    if (v.Bit(i)) acc = Add(acc, v.Shl(i));
  }
  return acc;
}

// floor(sqrt(n)) by bisection on the root: a different method from the library's.
inline Big FloorSqrt(const Big& n) {
  if (n.IsZero()) return Big{};
  Big low{0}, high = Big{1}.Shl(n.BitLength() / 2 + 1);  // high^2 > n
  while (Compare(Add(low, Big{1}), high) < 0) {
    const Big mid = Add(low, high).Shr(1);
    if (Compare(Square(mid), n) <= 0) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

// n = significand * 2^exponent with `bits` significant bits, nearest, ties to even.
struct Rounded {
  Big Significand;
  int Exponent;
};
inline Rounded RoundToBits(const Big& n, int bits, int exponent) {
  const int excess = n.BitLength() - bits;
  if (excess <= 0) return {n, exponent};
  Big kept = n.Shr(excess);
  const Big rest = n.Mask(excess);
  const int cmp = Compare(rest, Big{1}.Shl(excess - 1));
  if (cmp > 0 || (cmp == 0 && kept.Bit(0))) kept = Add(kept, Big{1});
  if (kept.BitLength() > bits) return {kept.Shr(1), exponent + excess + 1};
  return {kept, exponent + excess};
}

// significand * 2^exponent rounded to a whole number, nearest, ties to even.
inline Big RoundToInteger(const Big& significand, int exponent) {
  if (exponent >= 0) return significand.Shl(exponent);
  const int drop = -exponent;
  Big kept = significand.Shr(drop);
  const int cmp = Compare(significand.Mask(drop), Big{1}.Shl(drop - 1));
  if (cmp > 0 || (cmp == 0 && kept.Bit(0))) kept = Add(kept, Big{1});
  return kept;
}

// sqrt(n) rounded to a 64-bit significand: root = Significand * 2^Exponent.
inline Rounded Sqrt64(std::uint64_t n) {
  // Enough extra bits that the bit beyond the 64th, and whether anything follows it, are known.
  const int extra = 2 * 80;
  const Big scaled = Big{n}.Shl(extra);
  const Big root = FloorSqrt(scaled);  // sqrt(n) * 2^80, truncated
  const bool exact = Compare(Square(root), scaled) == 0;
  // A truncated root with a non-zero rest can never be a tie, so mark it sticky.
  const Big sticky = exact ? root.Shl(1) : Add(root.Shl(1), Big{1});
  return RoundToBits(sticky, 64, -81);
}

// The device's text for the square root of a whole number 0..99, with the two roundings
// done in plain integers: root to 64 bits, times 10^17 to 64 bits, to a whole number,
// then half-up to 15 digits by integer division.
inline std::string RootText(std::uint64_t n, const std::string& decimalSymbol) {
  if (n == 0) return "0";
  const Rounded root = Sqrt64(n);
  const Big scaled = root.Significand.MulSmall(1000000000u).MulSmall(100000000u);  // * 10^17
  const Rounded product = RoundToBits(scaled, 64, root.Exponent);
  Big y = RoundToInteger(product.Significand, product.Exponent);
  int exponent = 1;
  if (y.Decimal().size() > 18) {
    Big tenth = y;
    const std::uint32_t rest = tenth.DivSmall(10);
    if (rest > 5 || (rest == 5 && tenth.Bit(0))) tenth = Add(tenth, Big{1});
    y = tenth;
    ++exponent;
  }
  const std::uint32_t lastThree = y.DivSmall(1000);
  if (lastThree >= 500) y = Add(y, Big{1});
  std::string digits = y.Decimal();
  if (digits.size() > 15) {  // 999...9 carried out to 10^15
    digits = "1";
    ++exponent;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = digits.substr(0, static_cast<std::size_t>(exponent));
  while (static_cast<int>(text.size()) < exponent) text += '0';
  if (static_cast<int>(digits.size()) > exponent) {
    text += decimalSymbol + digits.substr(static_cast<std::size_t>(exponent));
  }
  return text;
}

}  // namespace reference
