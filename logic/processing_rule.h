// The device's hidden rule: what one press of "Обработать" gives for two input texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logic {

inline constexpr std::int32_t Input1Limit = 100;
inline constexpr std::int32_t Input2Limit = 1000;

inline constexpr std::string_view Refusal1Caption = "Не могу обработать вход 1";
inline constexpr std::string_view Refusal2Caption = "Не могу обработать вход 2";

// The two values keep what was last read successfully, even across a clearing;
// the flags say which input the current processing refused (0 or 1).
struct TRuleState {
  std::int32_t Input1Value = 0;
  std::int32_t Input2Value = 0;
  int Input1Failed = 0;
  int Input2Failed = 0;
};

// Either both outputs filled and both captions empty, or both outputs empty and at
// least one caption filled.
struct TProcessOutcome {
  std::string Output1Text, Output2Text, Caption1Text, Caption2Text;
};

// Output 1 = twice input 2 (exact, never wraps); output 2 = square root of input 1.
// Input 1 is accepted from 0 to 99, input 2 up to 999; anything else is refused.
TProcessOutcome ProcessInputs(TRuleState& state, std::string_view input1, std::string_view input2,
                              std::string_view decimalSymbol);

// Resets the refusal flags; the stored values stay.
void ClearState(TRuleState& state);

}  // namespace logic
