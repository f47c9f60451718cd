// The device's rule: read both inputs, apply the limits, build both outputs or refuse.
#include "logic/processing_rule.h"

#include "logic/number_texts.h"

namespace logic {

TProcessOutcome ProcessInputs(TRuleState& state, std::string_view input1, std::string_view input2,
                              std::string_view decimalSymbol) {
  TProcessOutcome outcome;
  state.Input1Failed = 0;
  state.Input2Failed = 0;

  // A failed reading keeps the previous value; its flag already refuses it below.
  if (const auto value = ParseInputNumber(input1)) {
    state.Input1Value = *value;
  } else {
    state.Input1Failed = 1;
  }
  if (const auto value = ParseInputNumber(input2)) {
    state.Input2Value = *value;
  } else {
    state.Input2Failed = 1;
  }

  // A negative input 1 has no real root: the device refuses it like any other input it
  // cannot process, rather than letting a floating-point error reach the pupil.
  if (state.Input1Value >= Input1Limit || state.Input1Value < 0) state.Input1Failed = 1;
  if (state.Input2Value >= Input2Limit) state.Input2Failed = 1;

  if (state.Input1Failed == 0 && state.Input2Failed == 0) {
    // Doubled in 64 bits: the device shows the true value, never a wrapped one.
    outcome.Output1Text = IntegerText(std::int64_t{state.Input2Value} * 2);
    const auto root = ExtendedSqrt(ExtendedFromInteger(state.Input1Value));
    outcome.Output2Text = GeneralFloatText(*root, decimalSymbol);
  }

  if (state.Input2Failed != 0) outcome.Caption2Text = Refusal2Caption;
  if (state.Input1Failed != 0) outcome.Caption1Text = Refusal1Caption;
  return outcome;
}

void ClearState(TRuleState& state) {
  state.Input1Failed = 0;
  state.Input2Failed = 0;
}

}  // namespace logic
