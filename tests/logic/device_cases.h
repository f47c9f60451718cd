// The device's own cases, written once for the logic tests and the window tests: two input
// texts, the outputs and captions the device shows for them with "," as the decimal symbol.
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

inline constexpr TDeviceCase Accepted[] = {
    {"4 5", "4", "5", "10", "2", "", ""},
    {"2 -7", "2", "-7", "-14", "1,4142135623731", "", ""},
    {"99 999", "99", "999", "1998", "9,9498743710662", "", ""},
    {"0 0", "0", "0", "0", "0", "", ""},
    {"93 1", "93", "1", "2", "9,64365076099296", "", ""},
    {"hex", "$10", "x1F", "62", "4", "", ""},
    // Doubling is exact: no 32-bit wrap-around.
    {"doubled -2^31", "1", "-2147483648", "-4294967296", "1", "", ""},
    {"doubled below -2^30", "1", "-1073741825", "-2147483650", "1", "", ""},
};

inline constexpr TDeviceCase Refused[] = {
    {"100 5", "100", "5", "", "", Refusal1, ""},
    {"4 1000", "4", "1000", "", "", "", Refusal2},
    {"word", "привет", "5", "", "", Refusal1, ""},
    {"both empty", "", "", "", "", Refusal1, Refusal2},
    {"spaces", " 9", "9 ", "", "", "", Refusal2},
    {"2^31", "2147483648", "5", "", "", Refusal1, ""},
    {"hex above 99", "$FFFFFFF", "1", "", "", Refusal1, ""},
    {"both at the limit", "100", "1000", "", "", Refusal1, Refusal2},
    // No real root: refused, never a floating-point error.
    {"negative input 1", "-1", "5", "", "", Refusal1, ""},
    {"-2^31", "-2147483648", "5", "", "", Refusal1, ""},
    {"hex -1", "$FFFFFFFF", "5", "", "", Refusal1, ""},
    {"negative and a word", "-4", "abc", "", "", Refusal1, Refusal2},
    {"both unreadable", "abc", "1e3", "", "", Refusal1, Refusal2},
};

}  // namespace devicecases
