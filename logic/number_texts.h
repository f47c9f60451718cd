// Number texts of the device: reading an input as a whole number, writing whole and fractional
// results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logic/extended.h"

namespace logic {

// Reads a whole 32-bit number: leading spaces, one optional sign, decimal digits or a
// hexadecimal prefix ("$", "x", "0x") with hex digits, and nothing else up to the end.
// Texts are UTF-8; a byte outside ASCII is never a digit, sign or space. No value means the
// text is not a number the device reads.
std::optional<std::int32_t> ParseInputNumber(std::string_view text);

// Plain decimal: optional "-", no leading zeros, no separators.
std::string IntegerText(std::int64_t value);

// At most 15 significant digits, rounded the device's way: first to an 18-digit whole
// number, then half-up at the 16th digit. decimalSymbol is one UTF-8 character (empty
// means "."). Magnitudes from 1 to below 10^15 (and zero) are plain decimals, as the
// device shows them; below that down to 10^-4 they read "0<sym>000ddd", and other
// magnitudes between 1e-10 and 1e18 are written "d<sym>dddE+NN". Beyond those
// magnitudes std::domain_error is thrown.
std::string GeneralFloatText(const Extended& value, std::string_view decimalSymbol);

}  // namespace logic
