/*
 * Checks the party-wide record reached through GamePartyInfo. It covers gold limits, the item list
 * with its id order and per-piece uses, menu use of items that cast a skill, and the member list
 * with its averages and damage percent. It also covers the two countdown timers and the
 * battle-turn interval test. Each test writes fields straight into the fixture's world, calls one
 * method and compares the result.
 */
#include "WorldFixture.h"
#include "data/GmxConstants.h"

namespace {

using PartyInfoTest = WorldFixture;

TEST_F(PartyInfoTest, GoldStaysWithinItsLimits) {
  // Each case gains, then loses, and the result is held between 0 and 999999 without overflow. A
  // negative gain lowers the gold (10 - 30 gives 0). A negative loss raises it (500 + 100 gives
  // 600), and INT32_MIN as the loss leaves a full purse at 999999.
  struct Case { int32_t start, gain, lose, expect; } cases[] = {
      {0, 100, 0, 100},          {999990, 20, 0, 999999},       {50, 0, 80, 0},
      {10, -30, 0, 0},           {0, 2147483647, 0, 999999},    {999999, 0, -2147483647 - 1, 999999},
      {5, 0, 2147483647, 0},     {500, 0, -100, 600},
  };
  for (const Case& c : cases) {
    GamePartyInfo->Gold = c.start;
    GamePartyInfo->GainGold(c.gain);
    GamePartyInfo->LoseGold(c.lose);
    EXPECT_EQ(GamePartyInfo->Gold, c.expect) << c.start << " +" << c.gain << " -" << c.lose;
  }
}

TEST_F(PartyInfoTest, InventoryCountsOrderAndUses) {
  TGmxgPartyInfo& p = *GamePartyInfo;
  p.GainItem(7, 60);
  // 60 + 50 is capped at 99 pieces. Losing more than is held removes the entry, so ItemCount falls
  // to 0.
  p.GainItem(7, 50);
  EXPECT_EQ(p.GetItemCount(7), 99);
  p.LoseItem(7, 120);
  EXPECT_EQ(p.GetItemCount(7), 0);
  EXPECT_EQ(p.ItemCount, 0);

  p.GainItem(5, 1);
  p.GainItem(2, 1);
  p.GainItem(9, 1);
  // Id 0 and a count of 0 add nothing. The three other ids are kept sorted by id, and reads past
  // either end give 0.
  p.GainItem(0, 5);
  p.GainItem(4, 0);
  ASSERT_EQ(p.ItemCount, 3);
  EXPECT_EQ(p.GetItemIdAt(0), 2);
  EXPECT_EQ(p.GetItemIdAt(1), 5);
  EXPECT_EQ(p.GetItemIdAt(2), 9);
  EXPECT_EQ(p.GetItemIdAt(3), 0);
  EXPECT_EQ(p.GetItemCountAt(-1), 0);

  // Item 5 is used up after three uses per piece. The party now holds 2 of it, at index 1 of the
  // list 2, 5, 9.
  DbItem->GetOrCreate(5).Uses = 3;
  p.GainItem(5, 1);  // 2 pieces
  p.UseItem(5);
  p.UseItem(5);
  p.GainItem(5, 1);  // gaining keeps the uses made
  EXPECT_EQ(p.GetItemUsesAt(1), 2);
  p.UseItem(5);  // third use: one piece gone, uses reset
  EXPECT_EQ(p.GetItemCount(5), 2);
  EXPECT_EQ(p.GetItemUsesAt(1), 0);
  p.UseItem(5);
  p.LoseItem(5, 1);  // losing resets the uses
  EXPECT_EQ(p.GetItemUsesAt(1), 0);
}

TEST_F(PartyInfoTest, ItemsThatCastASkillInTheMenu) {
  // Casting within scopes 2-4 is usable; any other cast goes by the item's kind.
  DbSkill->SetCount(2);
  DbSkill->GetOrCreate(1).Scope = 0;
  DbSkill->GetOrCreate(2).Scope = 3;
  // Skill 1 has scope 0 and skill 2 has scope 3. Kind 6 is usable with skill 1 anyway, and kind 10
  // only while SwitchOnField is set.
  struct Case { int32_t kind, skill; uint8_t switchOnField; bool usable; } cases[] = {
      {1, 2, 0, true}, {1, 1, 0, false}, {6, 1, 0, true}, {10, 1, 1, true}, {10, 1, 0, false}};
  GameSystem->SceneNumber = scMenu;
  for (const Case& c : cases) {
    TGmxItemItem& item = DbItem->GetOrCreate(1);
    item.Kind = static_cast<uint8_t>(c.kind);
    item.CastsSkill = 1;
    item.SkillId = c.skill;
    item.SwitchOnField = c.switchOnField;
    EXPECT_EQ(GamePartyInfo->IsItemUsable(1), c.usable) << "kind " << c.kind << ", skill " << c.skill;
  }
  GameSystem->SceneNumber = scField;
}

TEST_F(PartyInfoTest, MembersAtMostFourAndNeverTwice) {
  TGmxgPartyInfo& p = *GamePartyInfo;
  // AddMember ignores hero 1, who is already in, and stops at four members, so hero 5 stays out.
  // Removing hero 2 then moves hero 3 into index 1.
  SetHeroCount(9);
  ASSERT_EQ(p.MemberCount, 2);  // the database's starting party
  p.AddMember(1);
  EXPECT_EQ(p.MemberCount, 2);
  p.AddMember(3);
  p.AddMember(4);
  p.AddMember(5);
  EXPECT_EQ(p.MemberCount, 4);
  EXPECT_FALSE(p.IsMember(5));
  p.RemoveMember(2);
  EXPECT_EQ(p.GetMember(1), 3);
  EXPECT_EQ(p.GetMember(3), 0);
  // Heroes 1, 3 and 4 remain, and the average uses integer division: 80 / 3 gives 26. With nobody
  // left, both averages fall back to 1 and the damage percent to 0.
  EXPECT_EQ(p.GetAverageAgility(), (10 + 30 + 40) / 3);
  p.RemoveMember(1);
  p.RemoveMember(3);
  p.RemoveMember(4);
  EXPECT_EQ(p.MemberCount, 0);
  EXPECT_EQ(p.GetAverageAgility(), 1);
  EXPECT_EQ(p.GetAverageLevel(), 1);
  EXPECT_EQ(p.GetDamagePercent(), 0);
}

TEST_F(PartyInfoTest, DamagePercentRoundsHalfToEven) {
  // Two heroes of 50 HP, no MP (counts as 1): 100 - round((2*H/100 + 0) * 100 / 3).
  EXPECT_EQ(GamePlayer->GetById(1).Hp, 50);
  EXPECT_EQ(GamePartyInfo->GetDamagePercent(), 100 - 67);
  GamePlayer->GetById(1).Hp = GamePlayer->GetById(2).Hp = 0;
  EXPECT_EQ(GamePartyInfo->GetDamagePercent(), 100);
}

TEST_F(PartyInfoTest, TimersCountDownAndStop) {
  TGmxgPartyInfo& p = *GamePartyInfo;
  // A timer of s seconds holds s * 60 + 59 frames, so 0 seconds is 59 frames and 2 seconds is 179.
  // A running timer stops once its frames read 0 whole seconds.
  p.SetTimer(0, 0);
  EXPECT_EQ(p.Timer1Frames, 59);
  p.StartTimer(0, true, false);
  p.UpdateTimers();
  EXPECT_EQ(p.GetTimer1Seconds(), 0);
  EXPECT_EQ(p.Timer1Running, 0);

  p.SetTimer(1, 2);
  EXPECT_EQ(p.Timer2Frames, 179);
  p.StartTimer(1, true, true);
  int before = EventLinks.Refreshes;
  // 60 updates take 179 frames to 119, crossing one second boundary and so causing one refresh. 59
  // more updates leave 60 frames, which still reads 1 second. The next update reaches 59 frames
  // and stops the timer.
  for (int i = 0; i < 60; ++i) p.UpdateTimers();
  EXPECT_EQ(p.Timer2Frames, 119);
  EXPECT_EQ(EventLinks.Refreshes - before, 1);  // one whole second passed
  for (int i = 0; i < 59; ++i) p.UpdateTimers();
  EXPECT_EQ(p.Timer2Running, 1);
  p.UpdateTimers();
  EXPECT_EQ(p.Timer2Running, 0);  // 59 frames left: reads 0 seconds
  EXPECT_EQ(p.Timer2Frames, 59);

  // Seconds are clamped: too many gives MaxTimerFrames, and a negative value gives 0 frames rather
  // than 59.
  p.SetTimer(0, 100000);
  EXPECT_EQ(p.Timer1Frames, TGmxgPartyInfo::MaxTimerFrames);
  p.SetTimer(0, -5);
  EXPECT_EQ(p.Timer1Frames, 0);
}

TEST_F(PartyInfoTest, TurnIntervals) {
  // With interval 3 from turn 2, the turn matches at 2, 5 and 8 but not before the start or in
  // between. Interval 0 matches only the start turn itself.
  struct Case { int32_t interval, start, turn; bool expect; } cases[] = {
      {3, 2, 2, true}, {3, 2, 5, true}, {3, 2, 8, true}, {3, 2, 0, false}, {3, 2, 3, false},
      {0, 4, 4, true}, {0, 4, 5, false},
  };
  for (const Case& c : cases) {
    GamePartyInfo->TurnCounter = c.turn;
    EXPECT_EQ(GamePartyInfo->IsTurn(c.interval, c.start), c.expect) << c.interval << "," << c.start << "@" << c.turn;
  }
}

}  // namespace
