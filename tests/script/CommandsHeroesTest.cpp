/*
 * Tests the hero commands: HP changes for one hero or the whole party, damage by formula,
 * equipment changes, the battle weapon sheet, experience, levels and their texts, and names,
 * graphics, classes and battle commands. HeroCommandsTest adds a Hero accessor by id and Toughen,
 * which keeps hero 1 alive through repeated damage. The damage tests seed the random generator
 * twice with the same seed, once to predict the draw and once for the command, so the test and the
 * command get the same number.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/SysUtils.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "tests/script/ScriptFixture.h"
#include "tests/support/TestPictures.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"

namespace {

class HeroCommandsTest : public ScriptFixture {
 protected:
  TGmxgPlayerItem& Hero(int32_t id) { return GamePlayer->GetById(id); }
  // A tougher hero 1: 500 HP and the database's defense and spirit.
  void Toughen() {
    // Stat 0 is set at every level from 1 to 99, so the hero's current level does not matter.
    for (int32_t level = 1; level <= 99; ++level) DbPlayer->GetOrCreate(1).SetStat(0, level, 500);
    Hero(1).Hp = 500;
  }
};

TEST_F(HeroCommandsTest, WholePartyWithAnEmptyPartyDoesNothing) {
  GamePartyInfo->RemoveMember(1);
  GamePartyInfo->RemoveMember(2);
  const int before = Screens.Field.GameOverChecks;
  Run("0 10460 0 0 1 0 5 1");
  Run("0 10490 0 0");
  // With an empty party, neither whole-party command asks for a game-over check.
  EXPECT_EQ(Screens.Field.GameOverChecks, before);
  Run("0 10460 1 3 1 0 5 0");  // one hero, even outside the party
  EXPECT_EQ(Hero(3).Hp, 45);
  EXPECT_EQ(Screens.Field.GameOverChecks, before + 1);
  // Hero 99 has no record, so the command throws.
  EXPECT_THROW(Run("0 10460 1 99 1 0 5 0"), Exception);
}

TEST_F(HeroCommandsTest, DamageByFormula) {
  Toughen();
  const int32_t defense = Hero(1).GetDefense(), spirit = Hero(1).GetSpirit();
  struct Case {
    int32_t base, defenseFactor, spiritFactor, variance;
    int64_t expect;  // before the variance
  } cases[] = {
      {100, 0, 0, 0, 100},
      {100, 400, 800, 0, 100 - defense - spirit},
      {10, 4000, 0, 0, 0},
      {10, 4000, 0, 5, 0},
      {200, 0, 0, 5, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Hero(1).Hp = 500;
    RandSeed(99);
    // The expected damage is floored at 0 and then spread. For example, base 200 with variance 5
    // gives w = 200 * 5 / 10 = 100, and the draw Random(101) - 50 puts the damage between 150 and
    // 250.
    int64_t want = std::max<int64_t>(c.expect, 0);
    if (c.variance > 0) {
      // The floor of 1 keeps a draw in play even when the expected damage is 0. With w = 1, the
      // damage is then 0 or 1.
      int64_t w = std::max<int64_t>(1, want * c.variance / 10);
      want += Random(static_cast<int>(w + 1)) - w / 2;
    }
    RandSeed(99);
    // The trailing "1 4" makes the command store the dealt damage in variable 4.
    Run("0 10500 1 1 " + std::to_string(c.base) + " " + std::to_string(c.defenseFactor) + " " +
        std::to_string(c.spiritFactor) + " " + std::to_string(c.variance) + " 1 4");
    EXPECT_EQ(Var(4), want);
    EXPECT_EQ(Hero(1).Hp, 500 - want);
  }
}

// Damage 2 with variance 100 draws from -8 to 12: never below 0, so never
// a heal.
TEST_F(HeroCommandsTest, DamageByFormulaStaysAtLeastZeroAfterAWideVariance) {
  Toughen();
  int drawnBelowZero = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    RandSeed(seed);
    // This mirrors the command's spread: w = 2 * 100 / 10 = 20, so the draw is Random(21) - 10.
    const int32_t drawn = 2 + Random(21) - 10;
    drawnBelowZero += drawn < 0;
    Hero(1).Hp = 40;
    RandSeed(seed);
    Run("0 10500 1 1 2 0 0 100 1 4");
    EXPECT_EQ(Var(4), std::max(drawn, 0)) << seed;
    EXPECT_EQ(Hero(1).Hp, 40 - std::max(drawn, 0)) << seed;
  }
  // At least one seed must draw below zero; otherwise the floor at 0 was never exercised.
  EXPECT_GT(drawnBelowZero, 0);
}

TEST_F(HeroCommandsTest, EquipmentFillsTheSecondHandAndEmptiesAllSlots) {
  for (int32_t id : {1, 2}) {
    DbItem->GetOrCreate(id).Kind = 1;
    GamePartyInfo->GainItem(id, 1);
  }
  DbItem->GetOrCreate(3).Kind = 4;
  GamePartyInfo->GainItem(3, 1);
  // TwoWeapons lets the second weapon fill slot 1 instead of replacing the first.
  Hero(1).TwoWeapons = 1;
  Run(R"(
    0 10450 1 1 0 0 1    # weapon 1: first hand
    0 10450 1 1 0 0 2    # weapon 2: the empty second hand
    0 10450 1 1 0 0 3    # helmet
  )");
  EXPECT_EQ(Hero(1).GetEquipment(0), 1);
  EXPECT_EQ(Hero(1).GetEquipment(1), 2);
  EXPECT_EQ(Hero(1).GetEquipment(3), 3);
  Run("0 10450 1 1 1 5");
  for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(Hero(1).GetEquipment(s), 0) << s;
  // Emptying the slots returns weapon 2 to the inventory.
  EXPECT_EQ(GamePartyInfo->GetItemCount(2), 1);
}

TEST_F(HeroCommandsTest, AWeaponEquippedInBattleSwingsWithItsOwnSheet) {
  test::WritePictureFile(Folder / "BattleWeapon" / "Sword.png", test::GreyPicture(192, 64, 7));
  TGmxAnimation2Item& set = DbAnimation2->GetOrCreate(1);
  set.Weapons.GetOrCreate(1).Sprite = "Sword";
  TGmxItemItem& sword = DbItem->GetOrCreate(1);
  sword.Kind = 1;
  sword.BattleData.GetOrCreate(1).Chunk4 = 0;
  GamePartyInfo->GainItem(1, 1);
  Hero(1).SetBattleSpriteId(1);
  GameSystem->SceneNumber = scBattle;
  Run("0 10450 1 1 0 0 1");
  EXPECT_NE(Hero(1).WeaponSheet(0, false), nullptr);
  Run("0 10450 1 1 1 0");  // bare hands: nothing is reloaded, the old sheet stays
  EXPECT_NE(Hero(1).WeaponSheet(0, false), nullptr);
  // The field scene is restored after the battle-scene check.
  GameSystem->SceneNumber = scField;
}

TEST_F(HeroCommandsTest, ExperienceAndLevelsWithTheirTexts) {
  GameSystem->SetVariable(7, 3);
  Run("0 10420 1 1 0 1 7 1");  // three levels from variable 7, with texts
  EXPECT_EQ(Hero(1).Level, 5);
  // The texts went through the pool onto a page of the message window.
  ASSERT_FALSE(Screens.Messages.Lines.empty());
  EXPECT_EQ(Screens.Messages.Lines.front(), "Hero1  5\001");
  EXPECT_TRUE(Screens.Messages.Pool.empty());
  // The window is hidden and its lines cleared, so the next check sees only texts from the
  // experience command.
  Screens.Messages.Visible = false;
  Screens.Messages.Lines.clear();
  // The large loss takes both heroes down to level 1, and the final 0 sends no texts.
  Run("0 10410 0 0 1 0 1000000 0");  // the party loses experience
  EXPECT_EQ(Hero(1).Level, 1);
  EXPECT_EQ(Hero(2).Level, 1);
  EXPECT_TRUE(Screens.Messages.Lines.empty());
  Run("0 10430 1 2 0 0 0 7");  // +7 max HP bonus
  EXPECT_EQ(Hero(2).MaxHpBonus, 7);
  // The skill count is raised to 3 so that skill 3 exists for the 10440 line.
  DbSkill->SetCount(3);
  Run("0 10440 1 2 0 0 3");
  EXPECT_TRUE(Hero(2).HasSkill(3));
}

TEST_F(HeroCommandsTest, NamesGraphicsClassAndCommands) {
  Run(R"(
    0 10610 1 : Hero1
    0 10620 2 : Knight
    0 10630 1 2 1 : Runner
    0 1008 1 1 1 0 0 3 0
    0 1009 1 2 0 1
    0 1007 2 4 3
    0 1007 9 4 3
  )");
  EXPECT_EQ(Hero(1).Name, "\001");
  EXPECT_EQ(Hero(2).GetTitle(), "Knight");
  EXPECT_EQ(Hero(1).GetCharsetName(), "Runner");
  EXPECT_EQ(Hero(1).GetCharsetTransparency(), 3);
  // The party's sprite follows hero 1's new charset.
  EXPECT_EQ(GameParty->SpriteName(), "Runner");
  EXPECT_EQ(Hero(1).ClassId, 1);
  EXPECT_EQ(Hero(2).GetBattleCommand(0), 0);
  EXPECT_EQ(Hero(2).Motion.BoostedCommand, 4);
  EXPECT_EQ(Hero(2).Motion.CommandHitMultiplier, 3);
}

}  // namespace
