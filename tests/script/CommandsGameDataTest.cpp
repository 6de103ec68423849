/*
 * Tests the script commands that change game data: variables, switches, gold, items, timers, party
 * members, and the condition command. Each test seeds state through GameSystem and GamePartyInfo,
 * runs script text through the fixture's Run, and reads the result back with Var, Sw or the party
 * info. Several tests go through a table of cases and use SCOPED_TRACE, so a failure names the
 * case that broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptFixture.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"

using GameDataTest = ScriptFixture;

// Each case applies one operation to variable 1 alone. For example, {-7, 4, 2, -3} divides -7 by 2
// and truncates to -3. {5, 0, -12345678, -9999999} shows that a plain set is also clamped to the
// ±9999999 range.
TEST_F(GameDataTest, VariableArithmetic) {
  struct Case {
    int32_t before;
    int32_t op;  // 0 set, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder
    int32_t operand;
    int32_t after;
  };
  const Case cases[] = {
      {7, 4, 0, 7},                       // divided by 1
      {7, 5, 0, 0},                       // remainder by 1
      {9999999, 1, 1, 9999999},           // clamped
      {-9999999, 2, 5, -9999999},
      {9999999, 3, 9999999, 9999999},     // no overflow on the way
      {-9999999, 3, 9999999, -9999999},
      {-7, 4, 2, -3},                     // toward zero
      {-7, 5, 2, -1},                     // sign of the dividend
      {7, 5, -2, 1},
      {5, 0, -12345678, -9999999},
      {3, 2, 10, -7},
      {2, 9, 10, 2},                      // unknown operation: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " op " + std::to_string(c.op) + " " + std::to_string(c.operand));
    GameSystem->SetVariable(1, c.before);
    // The fields are target kind 0 with the range 1..1, then the operation, then operand kind 0 (a
    // constant) and its value.
    Run("0 10220 0 1 1 " + std::to_string(c.op) + " 0 " + std::to_string(c.operand));
    EXPECT_EQ(Var(1), c.after);
  }
}

TEST_F(GameDataTest, VariableTargetsAndOperands) {
  GameSystem->SetVariable(20, 4);     // indirect target: variable 4
  GameSystem->SetVariable(21, 22);    // variable 21 names variable 22
  GameSystem->SetVariable(22, -8);
  GamePartyInfo->GainItem(6, 3);
  GamePartyInfo->Gold = 77;
  Run(R"(
    0 10220 1 1 3 0 0 5        # variables 1..3 := 5
    0 10220 2 20 0 0 0 9       # variable of variable 20 (4) := 9
    0 10220 0 5 5 0 1 21       # variable 5 := variable 21
    0 10220 0 6 6 0 2 21       # variable 6 := variable (variable 21)
    0 10220 0 7 7 0 4 6 0      # items 6 held
    0 10220 0 8 8 0 6 10001 1  # party x
    0 10220 0 9 9 0 7 0        # gold
    0 10220 0 10 10 0 7 2      # party size
    0 10220 0 11 11 0 99 1     # unknown kind: 0
    0 10220 1 13 12 0 0 1      # a range that runs backward: nothing
  )");
  // want[i - 1] belongs to variable i. Variable 5 gets 22, the value held in variable 21. Variable
  // 6 follows that value to variable 22 and gets -8. Variable 8 gets 5, the party's x. Variables
  // 12 and 13 stay 0 because their range runs backward.
  const int32_t want[] = {5, 5, 5, 9, 22, -8, 3, 5, 77, 2, 0, 0, 0};
  for (int32_t i = 1; i <= 13; ++i) EXPECT_EQ(Var(i), want[i - 1]) << i;
}

TEST_F(GameDataTest, RandomOperandIsDrawnForEachVariable) {
  Run("0 10220 1 1 3 0 3 1000000 1");
  // Three independent draws from 1..1000000 are almost never all equal, so this fails only if one
  // draw was shared by the whole range.
  EXPECT_FALSE(Var(1) == Var(2) && Var(2) == Var(3));
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_GE(Var(i), 1);
    EXPECT_LE(Var(i), 1000000);
  }
  // With both bounds at 5, the draw can only give 5.
  Run("0 10220 0 4 4 0 3 5 5");
  EXPECT_EQ(Var(4), 5);
}

TEST_F(GameDataTest, Switches) {
  GameSystem->SetVariable(1, 7);
  GameSystem->SetSwitch(3, true);
  Run(R"(
    0 10210 1 2 4 2        # toggle 2..4
    0 10210 2 1 0 0        # switch of variable 1 (7) on
    0 10210 1 10 5 0       # 10..5: nothing
    0 10210 1 -5 1 0       # ids below 1 skipped
    0 10210 1 2147483000 2147483647 0  # beyond what the state keeps: skipped
  )");
  EXPECT_TRUE(Sw(1));
  EXPECT_TRUE(Sw(2));
  // Switch 3 started on, so the toggle over 2..4 turns it off while switches 2 and 4 come on.
  EXPECT_FALSE(Sw(3));
  EXPECT_TRUE(Sw(4));
  EXPECT_TRUE(Sw(7));
  for (int32_t i = 5; i <= 10; ++i) {
    if (i != 7) {
      EXPECT_FALSE(Sw(i)) << i;
    }
  }
  // The huge range must not grow the switch store past its cap.
  EXPECT_LE(GameSystem->SwitchCount, TGmxgSystem::MaxIds);
}

TEST_F(GameDataTest, GoldItemsTimersAndParty) {
  GameSystem->SetVariable(1, -50);
  // Refreshes is sampled here so that only this script's page refreshes are counted below.
  const int refreshes = Refreshes();
  Run(R"(
    0 10310 0 0 999990
    0 10310 0 0 20           # at most 999999
    0 10220 0 2 2 0 7 0
    0 10310 1 0 2000000      # at least 0
    0 10310 0 1 1            # a negative variable amount adds nothing below 0
    0 10310 0 7 500          # unknown value kind: 0
    0 10320 0 0 5 0 3
    0 10320 1 0 5 0 1
    0 10320 0 0 70000 0 1    # no such item id
    0 10230 0 0 90 0 0 1     # timer 2 := 90 s
    0 10230 1 0 0 1 0 1
    0 10330 0 0 3
    0 10330 1 0 9            # not a member
  )");
  // Variable 2 captured the gold right after 999990 + 20 was clamped. The later subtraction of
  // 2000000 leaves the gold at 0.
  EXPECT_EQ(Var(2), 999999);
  EXPECT_EQ(GamePartyInfo->Gold, 0);
  EXPECT_EQ(GamePartyInfo->GetItemCount(5), 2);
  EXPECT_EQ(GamePartyInfo->GetTimer2Seconds(), 90);
  EXPECT_EQ(GamePartyInfo->Timer2Running, 1);
  EXPECT_EQ(GamePartyInfo->Timer2Shown, 1);
  EXPECT_TRUE(GamePartyInfo->IsMember(3));
  // every command but gold chose the pages again
  EXPECT_EQ(Refreshes() - refreshes, 1 + 3 + 2 + 2);
  EXPECT_EQ(Screens.Field.GameOverChecks, 2);
}

TEST_F(GameDataTest, Conditions) {
  GameSystem->SetSwitch(1, true);
  GameSystem->SetVariable(1, 10);
  GameSystem->SetVariable(2, 10);
  GamePartyInfo->Gold = 300;
  GamePartyInfo->SetTimer(0, 30);
  GamePartyInfo->SetTimer(1, 5);
  GamePartyInfo->GainItem(4, 1);
  GamePartyInfo->AddMember(1);
  // Facing 3 is what makes the "6 10001 3" case hold and the "6 10001 2" case fail.
  GameParty->Facing = 3;
  struct Case {
    const char* line;
    bool holds;
  };
  const Case cases[] = {
      {"0 12010 0 1 0", true},        {"0 12010 0 1 1", false},       {"0 12010 0 2 1", true},
      {"0 12010 1 1 0 10 0", true},   {"0 12010 1 1 0 10 1", true},   {"0 12010 1 1 0 10 2", true},
      {"0 12010 1 1 0 10 3", false},  {"0 12010 1 1 0 10 4", false},  {"0 12010 1 1 0 10 5", false},
      {"0 12010 1 1 1 2 0", true},    {"0 12010 1 1 0 10 6", false},  {"0 12010 2 30 0", true},
      {"0 12010 2 29 1", false},      {"0 12010 3 300 0", true},      {"0 12010 3 299 1", false},
      {"0 12010 4 4 0", true},        {"0 12010 4 4 1", false},       {"0 12010 4 5 1", true},
      {"0 12010 5 1 0", true},        {"0 12010 5 3 0", false},       {"0 12010 5 1 1 : Hero1", true},
      {"0 12010 5 1 1 : hero1", false}, {"0 12010 5 1 2 2", true},    {"0 12010 5 1 2 3", false},
      {"0 12010 6 10001 3", true},    {"0 12010 6 10001 2", false},   {"0 12010 6 10001 7", false},
      {"0 12010 7 0", false},         {"0 12010 8", false},           {"0 12010 10 5 0", true},
      {"0 12010 10 4 1", false},      {"0 12010 11", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Switch 9 is cleared before each case, so a stale on from the previous case cannot pass.
    GameSystem->SetSwitch(9, false);
    // The switch-on line is nested under the condition, so switch 9 ends up on exactly when the
    // condition held.
    Run(std::string(c.line) + "\n1 10210 0 9 9 0\n0 22010\n");
    EXPECT_EQ(Sw(9), c.holds);
  }
}
