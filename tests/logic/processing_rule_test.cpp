// Tests of the device's rule: outcomes, limits, stale values and clearing.
#include "logic/processing_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "device_cases.h"

// Found by GoogleTest next to the type: readable names in listings.
namespace devicecases {
void PrintTo(const TDeviceCase& c, std::ostream* os) { *os << c.name; }
}  // namespace devicecases

namespace {

using logic::ClearState;
using logic::ProcessInputs;
using logic::TProcessOutcome;
using logic::TRuleState;

const std::string R1 = devicecases::Refusal1;
const std::string R2 = devicecases::Refusal2;

using devicecases::TDeviceCase;

class RuleTableTest : public testing::TestWithParam<TDeviceCase> {};

// Every table row starts from its own default TRuleState, so no value or flag from one row can
// reach the next.
TEST_P(RuleTableTest, GivesTheDevicesOutcome) {
  const TDeviceCase& c = GetParam();
  TRuleState state;
  const TProcessOutcome o = ProcessInputs(state, c.input1, c.input2, ",");
  EXPECT_EQ(o.Output1Text, c.output1);
  EXPECT_EQ(o.Output2Text, c.output2);
  EXPECT_EQ(o.Caption1Text, c.caption1);
  EXPECT_EQ(o.Caption2Text, c.caption2);
  // The table has no column for the flags; they are derived from the expected captions. An empty
  // caption expects 0, and any text expects 1.
  EXPECT_EQ(state.Input1Failed, *c.caption1 == '\0' ? 0 : 1);
  EXPECT_EQ(state.Input2Failed, *c.caption2 == '\0' ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Accepted, RuleTableTest, testing::ValuesIn(devicecases::Accepted));
INSTANTIATE_TEST_SUITE_P(Refused, RuleTableTest, testing::ValuesIn(devicecases::Refused));

// The state outlives a call: an unreadable text sets the flag and the caption but leaves the
// number read before. After "150" and then "abc", Input1Value is still 150.
TEST(RuleTest, StaleValueAfterAFailedReadingChangesNothing) {
  TRuleState state;
  ProcessInputs(state, "150", "5", ",");
  EXPECT_EQ(state.Input1Value, 150);
  TProcessOutcome o = ProcessInputs(state, "abc", "5", ",");
  EXPECT_EQ(state.Input1Value, 150);  // kept from the last good reading
  EXPECT_EQ(o.Caption1Text, R1);
  EXPECT_TRUE(o.Output1Text.empty() && o.Output2Text.empty());

  // A stale value below the limit still refuses: the failed reading's flag decides.
  ProcessInputs(state, "9", "7", ",");
  // "x" leaves the 7 of the previous call in place. 7 is within input 2's limit, so only the flag
  // can account for this refusal.
  o = ProcessInputs(state, "9", "x", ",");
  EXPECT_EQ(state.Input2Value, 7);
  EXPECT_EQ(o.Caption2Text, R2);
  EXPECT_TRUE(o.Caption1Text.empty());
  EXPECT_TRUE(o.Output1Text.empty() && o.Output2Text.empty());
}

TEST(RuleTest, EachProcessingStartsWithFreshFlags) {
  TRuleState state;
  ProcessInputs(state, "", "", ",");
  EXPECT_EQ(state.Input1Failed, 1);
  EXPECT_EQ(state.Input2Failed, 1);
  const TProcessOutcome o = ProcessInputs(state, "16", "3", ".");
  EXPECT_EQ(state.Input1Failed, 0);
  EXPECT_EQ(state.Input2Failed, 0);
  // Output 1 is twice input 2 (2 x 3 = 6) and output 2 the square root of input 1 (16 gives 4).
  EXPECT_EQ(o.Output1Text, "6");
  EXPECT_EQ(o.Output2Text, "4");
  // The last argument is the decimal separator, seen only when the result has a fraction. The root
  // of 3 is written with 15 significant digits.
  EXPECT_EQ(ProcessInputs(state, "3", "3", ".").Output2Text, "1.73205080756888");
}

TEST(RuleTest, ClearStateResetsFlagsAndKeepsValues) {
  TRuleState state;
  ProcessInputs(state, "42", "500", ",");
  ProcessInputs(state, "no", "no", ",");
  // Asserted first, so that the zeros below come from ClearState and not from flags that were
  // never set.
  ASSERT_EQ(state.Input1Failed, 1);
  ClearState(state);
  EXPECT_EQ(state.Input1Failed, 0);
  EXPECT_EQ(state.Input2Failed, 0);
  EXPECT_EQ(state.Input1Value, 42);
  EXPECT_EQ(state.Input2Value, 500);
}

TEST(RuleTest, LimitBoundaries) {
  struct Boundary {
    const char* in1;
    const char* in2;
    bool refused1, refused2;
  };
  // Input 1 is accepted from 0 to 99. Input 2 has only an upper limit, 999, so even the lowest
  // 32-bit value passes.
  const Boundary cases[] = {{"99", "999", false, false}, {"100", "999", true, false},
                            {"99", "1000", false, true}, {"0", "-2147483648", false, false},
                            {"-1", "0", true, false},    {"2147483647", "2147483647", true, true}};
  for (const Boundary& b : cases) {
    TRuleState state;
    const TProcessOutcome o = ProcessInputs(state, b.in1, b.in2, ",");
    EXPECT_EQ(!o.Caption1Text.empty(), b.refused1) << b.in1 << " " << b.in2;
    EXPECT_EQ(!o.Caption2Text.empty(), b.refused2) << b.in1 << " " << b.in2;
    // One refused input is enough to empty both outputs, as with "100" and "999".
    EXPECT_EQ(o.Output1Text.empty(), b.refused1 || b.refused2);
    EXPECT_EQ(o.Output2Text.empty(), b.refused1 || b.refused2);
  }
}

}  // namespace
