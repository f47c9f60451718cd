// The device's own cases, from tests/device-cases.tsv, for the logic and window tests: two
// input texts, the outputs and captions the device shows for them with "," as the decimal symbol.
#pragma once

namespace devicecases {

// Written here by hand, not taken from the code under test.
inline constexpr const char* Refusal1 = "Не могу обработать вход 1";
inline constexpr const char* Refusal2 = "Не могу обработать вход 2";

struct TDeviceCase {
  const char* name;
  const char* input1;
  const char* input2;
  const char* output1;
  const char* output2;
  const char* caption1;
  const char* caption2;
};

// Made at configure time from tests/device-cases.tsv.
#include "device_cases_rows.inc"

}  // namespace devicecases
