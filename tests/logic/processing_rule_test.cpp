// Tests of the device's rule: outcomes, limits, stale values and clearing.
#include "logic/processing_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using logic::ClearState;
using logic::ProcessInputs;
using logic::TProcessOutcome;
using logic::TRuleState;

const std::string R1 = "Не могу обработать вход 1";
const std::string R2 = "Не могу обработать вход 2";

struct RuleCase {
  std::string in1, in2, out1, out2, cap1, cap2;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << "[" << c.in1 << "]_[" << c.in2 << "]"; }

class RuleTableTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleTableTest, GivesTheDevicesOutcome) {
  const RuleCase& c = GetParam();
  TRuleState state;
  const TProcessOutcome o = ProcessInputs(state, c.in1, c.in2, ",");
  EXPECT_EQ(o.Output1Text, c.out1);
  EXPECT_EQ(o.Output2Text, c.out2);
  EXPECT_EQ(o.Caption1Text, c.cap1);
  EXPECT_EQ(o.Caption2Text, c.cap2);
  EXPECT_EQ(state.Input1Failed, c.cap1.empty() ? 0 : 1);
  EXPECT_EQ(state.Input2Failed, c.cap2.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Accepted, RuleTableTest,
                         testing::Values(RuleCase{"4", "5", "10", "2", "", ""},
                                         RuleCase{"2", "-7", "-14", "1,4142135623731", "", ""},
                                         RuleCase{"99", "999", "1998", "9,9498743710662", "", ""},
                                         RuleCase{"0", "0", "0", "0", "", ""},
                                         RuleCase{"93", "1", "2", "9,64365076099296", "", ""},
                                         RuleCase{"$10", "x1F", "62", "4", "", ""},
                                         // Doubling is exact: no 32-bit wrap-around.
                                         RuleCase{"1", "-2147483648", "-4294967296", "1", "", ""},
                                         RuleCase{"1", "-1073741825", "-2147483650", "1", "", ""}));

INSTANTIATE_TEST_SUITE_P(
    Refused, RuleTableTest,
    testing::Values(
        RuleCase{"100", "5", "", "", R1, ""}, RuleCase{"4", "1000", "", "", "", R2},
        RuleCase{"привет", "5", "", "", R1, ""}, RuleCase{"", "", "", "", R1, R2},
        RuleCase{" 9", "9 ", "", "", "", R2}, RuleCase{"2147483648", "5", "", "", R1, ""},
        RuleCase{"$FFFFFFF", "1", "", "", R1, ""}, RuleCase{"100", "1000", "", "", R1, R2},
        // No real root: refused, never a floating-point error.
        RuleCase{"-1", "5", "", "", R1, ""}, RuleCase{"-2147483648", "5", "", "", R1, ""},
        RuleCase{"$FFFFFFFF", "5", "", "", R1, ""}, RuleCase{"-4", "abc", "", "", R1, R2}));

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
  EXPECT_EQ(o.Output1Text, "6");
  EXPECT_EQ(o.Output2Text, "4");
  EXPECT_EQ(ProcessInputs(state, "3", "3", ".").Output2Text, "1.73205080756888");
}

TEST(RuleTest, ClearStateResetsFlagsAndKeepsValues) {
  TRuleState state;
  ProcessInputs(state, "42", "500", ",");
  ProcessInputs(state, "no", "no", ",");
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
  const Boundary cases[] = {{"99", "999", false, false}, {"100", "999", true, false},
                            {"99", "1000", false, true}, {"0", "-2147483648", false, false},
                            {"-1", "0", true, false},    {"2147483647", "2147483647", true, true}};
  for (const Boundary& b : cases) {
    TRuleState state;
    const TProcessOutcome o = ProcessInputs(state, b.in1, b.in2, ",");
    EXPECT_EQ(!o.Caption1Text.empty(), b.refused1) << b.in1 << " " << b.in2;
    EXPECT_EQ(!o.Caption2Text.empty(), b.refused2) << b.in1 << " " << b.in2;
    EXPECT_EQ(o.Output1Text.empty(), b.refused1 || b.refused2);
    EXPECT_EQ(o.Output2Text.empty(), b.refused1 || b.refused2);
  }
}

}  // namespace
