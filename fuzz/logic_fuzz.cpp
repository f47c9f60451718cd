// Fuzz target: property checks on ParseInputNumber and ProcessInputs.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logic/number_texts.h"
#include "logic/processing_rule.h"

namespace {

// Aborting is what makes libFuzzer record the current input as a crash.
void Fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

std::optional<std::int64_t> ReadInt64(const std::string& text) {
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so "12x" gives no value, and neither does an empty text.
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

void CheckReading(std::string_view text) {
  const auto value = logic::ParseInputNumber(text);
  if (!value) return;
  const std::string written = logic::IntegerText(*value);
  // Optionals are compared, so a written text that no longer parses fails here as well as one that
  // gives another number.
  if (logic::ParseInputNumber(written) != value) Fail("IntegerText does not read back");
  // Leading spaces never change a reading.
  if (logic::ParseInputNumber("   " + std::string(text)) != value) Fail("leading spaces matter");
}

// A run of the first byte, long enough that anything worse than linear in the length runs
// into libFuzzer's -timeout.
void CheckLongText(std::string_view text) {
  if (text.empty()) return;
  std::string longText(1 << 16, text[0]);
  longText.append(text);
  const auto value = logic::ParseInputNumber(longText);
  // With a leading space the run only adds more spaces, so the reading must match, including when
  // neither text parses.
  if (text[0] == ' ' && value != logic::ParseInputNumber(text)) Fail("long leading spaces");
}

void CheckOutcome(logic::TRuleState& state, std::string_view in1, std::string_view in2,
                  std::string_view symbol) {
  const logic::TProcessOutcome o = logic::ProcessInputs(state, in1, in2, symbol);
  const bool filled = !o.Output1Text.empty() && !o.Output2Text.empty() && o.Caption1Text.empty() &&
                      o.Caption2Text.empty();
  const bool refused = o.Output1Text.empty() && o.Output2Text.empty() &&
                       (!o.Caption1Text.empty() || !o.Caption2Text.empty());
  // The two shapes exclude each other, so equality here means that both are false, such as one
  // output filled without the other.
  if (filled == refused) Fail("outcome has neither shape");
  if ((state.Input1Failed != 0) != !o.Caption1Text.empty()) Fail("flag 1 and caption 1 disagree");
  if ((state.Input2Failed != 0) != !o.Caption2Text.empty()) Fail("flag 2 and caption 2 disagree");
  if (!filled) return;
  const auto v1 = logic::ParseInputNumber(in1);
  const auto v2 = logic::ParseInputNumber(in2);
  // Input 2 has no lower bound: -5 is accepted and gives "-10". The emptiness tests come first
  // because they guard the dereferences.
  if (!v1 || !v2 || *v1 < 0 || *v1 >= 100 || *v2 >= 1000) Fail("accepted what is refused");
  // Widening precedes doubling because -2147483648 * 2 does not fit 32 bits. An unreadable output
  // gives nullopt, which also compares unequal.
  if (ReadInt64(o.Output1Text) != std::int64_t{*v2} * 2) Fail("output 1 is not twice input 2");
  const std::string& root = o.Output2Text;
  std::size_t digitCount = 0;
  // Only ASCII digits count, so the bytes of a multi-byte decimal symbol are ignored.
  for (char c : root) digitCount += (c >= '0' && c <= '9') ? 1 : 0;
  if (digitCount == 0 || digitCount > 16) Fail("output 2 has the wrong number of digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const symbols[] = {",", ".", "", "\xD9\xAB"};
  const std::string_view symbol = symbols[data[0] % 4];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\n');
  const std::string_view in1 = rest.substr(0, split);
  // Without a newline both inputs are the whole rest; "5\n7" gives "5" and "7".
  const std::string_view in2 = split == std::string_view::npos ? rest : rest.substr(split + 1);

  CheckReading(in1);
  CheckReading(in2);
  CheckLongText(in1);

  // Two presses on one state, so stale values take part.
  static logic::TRuleState state;
  CheckOutcome(state, in1, in2, symbol);
  CheckOutcome(state, in2, in1, symbol);
  // The top bit is independent of the symbol choice: 0x81 selects "." and also clears.
  if (data[0] & 0x80) logic::ClearState(state);
  return 0;
}
