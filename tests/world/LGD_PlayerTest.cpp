/*
 * Checks each hero's state in TGmxgPlayerItem, reached through Hero. It covers the experience
 * curve and its caps, level changes with their messages and learnt skills, and names that follow
 * the database. It also covers bonus clamping, equipment rules, battle command lists, class
 * changes, the save round trip with ids the database has lost, and battle setup. Map effects of
 * conditions and automatic action choice are checked too. The fixture sets the vocabulary terms
 * used in level-up messages and names skills 1 to 6. It gives hero 1 learnings at levels 1, 2, 3
 * and 5, then resets every hero so each starts from the database.
 */
#include "BattlerFixture.h"

namespace {

class PlayerTest : public BattlerFixture {
 protected:
  void SetUp() override {
    BattlerFixture::SetUp();
    DbVocabulary->SetTerm(TGmxVocabulary::vcLevel, "Lv");
    DbVocabulary->SetTerm(TGmxVocabulary::vcLevelUp, "up!");
    DbVocabulary->SetTerm(TGmxVocabulary::vcSkillLearned, " learnt");
    for (int32_t id = 1; id <= 6; ++id) SkillRec(id).Name = "Skill" + std::to_string(id);
    TGmxLearning& learn = DbPlayer->GetOrCreate(1).Learning;
    for (auto [level, skill] : {std::pair{1, 1}, {2, 2}, {3, 3}, {5, 4}}) {
      TGmxLearningItem& l = learn.Append();
      l.Level = level;
      l.SkillId = skill;
    }
    // The reset comes after the learnings are added, so hero 1 starts at level 1 already knowing
    // skill 1.
    GamePlayer->ResetAll();
  }
};

TEST_F(PlayerTest, ExperienceCurveAndItsCap) {
  TGmxgPlayerItem& h = Hero(1);
  // Levels 0 and 1 need no experience; levels 2, 3 and 4 need 55, 130 and 225. With this curve the
  // highest level is 99.
  const int32_t expect[] = {0, 0, 55, 130, 225};
  for (int32_t level = 0; level <= 4; ++level) EXPECT_EQ(h.GetExpForLevel(level), expect[level]) << level;
  EXPECT_EQ(h.GetMaxLevel(), 99);

  // This curve makes level 11 cost 10000000, above the 9999999 cap, so level 10 is the highest. A
  // gain of two thousand million then stops at level 10 with experience at the cap.
  DbPlayer->GetOrCreate(2).ExpCurve = {1000000, 0, 0};
  TGmxgPlayerItem& big = Hero(2);
  EXPECT_EQ(big.GetExpForLevel(11), 10000000);
  EXPECT_EQ(big.GetMaxLevel(), 10) << "the highest level within 9999999";
  big.AddExp(2000000000, false);
  EXPECT_EQ(big.Level, 10);
  EXPECT_EQ(big.Exp, 9999999);
  DbPlayer->GetOrCreate(2).ExpCurve = {0, 0, 0};
  // With an all-zero curve every level costs 0, even for a level argument of 2^40.
  EXPECT_EQ(big.GetExpForLevel(int64_t(1) << 40), 0) << "no curve: every level for nothing";
}

TEST_F(PlayerTest, LevelsUpWithTextsAndDownWithoutForgetting) {
  TGmxgPlayerItem& h = Hero(1);
  ASSERT_EQ(h.Level, 1);
  EXPECT_EQ(h.GetSkills(), std::vector<int32_t>{1});
  // 130 experience is exactly level 3's cost. The messages are one level line, one line for each
  // skill learnt at levels 2 and 3, and an empty string at the end.
  h.AddExp(130, true);
  EXPECT_EQ(h.Level, 3);
  EXPECT_EQ(GamePlayer->TakeMessages(),
            (std::vector<std::string>{"Hero1 Lv 3\001up!", "Skill2 learnt", "Skill3 learnt", ""}));
  EXPECT_EQ(h.GetSkills(), (std::vector<int32_t>{1, 2, 3}));

  // With false as the second argument no messages are queued. Experience is set to level 5's cost,
  // and skill 4, learnt at level 5, is now known.
  h.AddLevels(2, false);
  EXPECT_EQ(h.Level, 5);
  EXPECT_EQ(h.Exp, h.GetExpForLevel(5));
  EXPECT_TRUE(GamePlayer->Messages.empty());
  h.Hp = h.GetMaxHp();
  // This drops experience to level 4's cost. HP falls with the lower maximum, but skill 4 stays
  // known.
  h.LoseExp(h.Exp - h.GetExpForLevel(4));
  EXPECT_EQ(h.Level, 4);
  EXPECT_EQ(h.Hp, h.GetMaxHp()) << "HP lowered to the new maximum";
  EXPECT_TRUE(h.HasSkill(4)) << "nothing is forgotten";
  h.AddLevels(1, false);
  // Removing 98 levels from level 5 stops at level 1 with experience 0.
  h.RemoveLevels(98);
  EXPECT_EQ(h.Level, 1);
  EXPECT_EQ(h.Exp, 0);
}

TEST_F(PlayerTest, NamesFollowTheDatabaseWhileEqual) {
  TGmxgPlayerItem& h = Hero(1);
  // A name equal to the database's is stored as "\001" rather than as text. GetName then follows
  // later database renames, while a different name is stored and kept. Titles and charsets work
  // the same way: setting the database's sprite back empties CharsetName.
  h.SetName("Hero1");
  EXPECT_EQ(h.Name, "\001");
  DbPlayer->GetOrCreate(1).Name = "Renamed";
  EXPECT_EQ(h.GetName(), "Renamed");
  h.SetName("Zed");
  EXPECT_EQ(h.GetName(), "Zed");
  h.SetTitle("Title1");
  EXPECT_EQ(h.Title, "\001");
  h.SetCharset("Other", 2, true);
  EXPECT_EQ(h.GetCharsetTransparency(), 3);
  h.SetCharset(DbPlayer->GetOrCreate(1).Sprite, 0, false);
  EXPECT_TRUE(h.CharsetName.empty());
}

TEST_F(PlayerTest, ParameterBonusesAreClamped) {
  TGmxgPlayerItem& h = Hero(1);
  h.Hp = h.GetMaxHp();
  // The max HP bonus is clamped to -9999, the max HP itself never goes below 1, and current HP is
  // lowered to fit.
  h.ChangeParamBonus(0, -100000);
  EXPECT_EQ(h.MaxHpBonus, -9999);
  EXPECT_EQ(h.GetMaxHp(), 1);
  EXPECT_EQ(h.Hp, 1);
  // MP and attack bonuses are clamped to plus or minus 999, and base attack reads no more than
  // 999.
  h.ChangeParamBonus(1, 5000);
  EXPECT_EQ(h.MaxMpBonus, 999);
  h.ChangeParamBonus(1, -5000);
  EXPECT_EQ(h.MaxMpBonus, -999);
  h.ChangeParamBonus(2, 5000);
  EXPECT_EQ(h.AttackBonus, 999);
  EXPECT_EQ(h.GetBaseAttack(), 999);
  // Reducing by INT32_MIN leaves the bonus at 999.
  h.ReduceParamBonus(2, INT32_MIN);
  EXPECT_EQ(h.AttackBonus, 999);
}

TEST_F(PlayerTest, TwoHandedAndCursedEquipment) {
  TGmxgPlayerItem& h = Hero(1);
  // Weapon 2 is two-handed, and item 3 is the shield kind that goes in slot 1.
  Weapon(1, 5);
  Weapon(2, 9).TwoHanded = 1;
  ItemRec(3).Kind = 2;
  Weapon(4).TwoHanded = 1;
  ItemRec(4).Cursed = 1;
  GamePartyInfo->GainItem(3, 1);
  GamePartyInfo->GainItem(2, 1);
  h.Equip(1, 3);
  EXPECT_EQ(h.GetEquipment(1), 3);
  EXPECT_EQ(GamePartyInfo->GetItemCount(3), 0);
  // Equipping a two-handed weapon empties slot 1 and puts the shield back into the inventory.
  h.Equip(0, 2);
  EXPECT_EQ(h.GetEquipment(0), 2);
  EXPECT_EQ(h.GetEquipment(1), 0);
  EXPECT_EQ(GamePartyInfo->GetItemCount(3), 1) << "the shield went back";

  h.TwoWeapons = 1;
  // Weapons are raw-set so no inventory change or rule check happens. Cursed two-handed weapon 4
  // holds slot 1, so equipping slot 0 fails and weapon 1 stays in the inventory.
  h.SetEquipmentRaw(0, 0);
  h.SetEquipmentRaw(1, 4);
  GamePartyInfo->GainItem(1, 1);
  h.Equip(0, 1);
  EXPECT_EQ(h.GetEquipment(0), 0) << "a cursed two-handed weapon holds the other hand";
  EXPECT_EQ(GamePartyInfo->GetItemCount(1), 1);

  // CanEquip also refuses item 99, which does not exist, and slot 7. A cleared entry 0 in the
  // item's Heroes list excludes hero 1.
  EXPECT_FALSE(h.CanEquip(2, 1)) << "a weapon is no armour";
  EXPECT_FALSE(h.CanEquip(0, 99));
  EXPECT_FALSE(h.CanEquip(7, 1));
  ItemRec(1).Heroes.Set(0, 0);
  EXPECT_FALSE(h.CanEquip(0, 1)) << "not for this hero";
}

TEST_F(PlayerTest, UnequippingIntoAFullStackKeepsThePiece) {
  TGmxgPlayerItem& h = Hero(1);
  Weapon(1, 5);
  h.SetEquipmentRaw(0, 1);
  // With 99 already held, unequipping fails and the sword stays on. After one piece is lost,
  // unequipping brings the count back to 99.
  GamePartyInfo->GainItem(1, 99);
  h.Unequip(0);
  EXPECT_EQ(h.GetEquipment(0), 1);
  EXPECT_EQ(GamePartyInfo->GetItemCount(1), 99);
  GamePartyInfo->LoseItem(1, 1);
  h.Unequip(0);
  EXPECT_EQ(h.GetEquipment(0), 0);
  EXPECT_EQ(GamePartyInfo->GetItemCount(1), 99);
}

TEST_F(PlayerTest, ArmourGrantsItsConditions) {
  Cond(2).Persists = 1;
  TGmxItemItem& mail = ItemRec(6);
  mail.Kind = 3;
  mail.Chunk68 = 1;
  // Condition index 1 is condition 2, which persists. Worn in slot 2, the armour keeps condition 2
  // through RemoveCondition and CureAll; only taking it off clears it.
  mail.Conditions.Set(1, 1);
  TGmxgPlayerItem& h = Hero(1);
  GamePartyInfo->GainItem(6, 1);
  h.Equip(2, 6);
  EXPECT_TRUE(h.HasCondition(2));
  h.RemoveCondition(2);
  EXPECT_TRUE(h.HasCondition(2)) << "kept while the armour is worn";
  h.CureAll();
  EXPECT_TRUE(h.HasCondition(2));
  h.Unequip(2);
  EXPECT_FALSE(h.HasCondition(2));
}

TEST_F(PlayerTest, EquippableChoicesAndTheBattleItemList) {
  Weapon(1, 5);
  Weapon(2, 7);
  ItemRec(3).Kind = 2;
  TGmxItemItem& wand = Weapon(4, 1);
  wand.CastsSkill = 1;
  ItemRec(5).Kind = 6;
  for (int32_t id : {5, 3, 2, 1}) GamePartyInfo->GainItem(id, 98);
  TGmxgPlayerItem& h = Hero(1);
  // The choices are the held items that fit, in id order, with 0 for nothing at the end. Weapon 4
  // is not held, so slot 0 offers 1, 2 and 0. With TwoWeapons set, slot 1 offers weapons 1, 2 and
  // 0 instead of the shield.
  EXPECT_EQ(h.CountEquippable(0), 3) << "nothing, and the two weapons";
  EXPECT_EQ(h.GetEquippableAt(0, 1), 2);
  EXPECT_EQ(h.GetEquippableAt(0, 2), 0);
  EXPECT_EQ(h.CountEquippable(1), 2) << "nothing, and the shield";
  h.TwoWeapons = 1;
  EXPECT_EQ(h.CountEquippable(1), 3) << "a second hand takes weapons only";
  EXPECT_EQ(h.GetEquippableAt(1, 0), 1);

  h.SetEquipmentRaw(0, 4);
  GamePartyInfo->GainItem(4, 99);
  // The battle list shows every held item by id with its count; the equipped wand's 99 pieces
  // appear as 99. Reads past the end give 0.
  h.BuildBattleItemList();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < h.BattleItemCount(); ++i) got.emplace_back(h.GetBattleItemId(i), h.GetBattleItemCount(i));
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{1, 98}, {2, 98}, {3, 98}, {4, 99}, {5, 98}}));
  EXPECT_EQ(h.GetBattleItemId(5), 0);
}

TEST_F(PlayerTest, ClearKeepsTheDatabaseInitialEquipment) {
  Weapon(2, 9).TwoHanded = 1;
  ItemRec(3).Kind = 2;
  TGmxPlayerItem& db = DbPlayer->GetOrCreate(3);
  // The database's two-handed weapon 2 leaves no room for shield 3. Clear equips only the weapon,
  // and the database record still names the shield.
  db.SetEquipment(0, 2);
  db.SetEquipment(1, 3);
  Hero(3).Clear();
  EXPECT_EQ(Hero(3).GetEquipment(0), 2);
  EXPECT_EQ(Hero(3).GetEquipment(1), 0);
  EXPECT_EQ(db.GetEquipment(1), 3);
}

TEST_F(PlayerTest, BattleCommandLists) {
  DbBattle->Commands.SetCount(8);
  // There are eight database commands, ids 0 to 7. The hero's list is full at six entries, and -1
  // marks an empty place.
  DbPlayer->GetOrCreate(1).Commands = {1, 2, 3, 4, 5, 6, -1};
  TGmxgPlayerItem& h = Hero(1);
  auto list = [&] {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 6; ++i) v.push_back(h.GetBattleCommand(i));
    return v;
  };
  // Adding to a full list changes nothing but still marks the list as overridden.
  h.ChangeBattleCommand(7, true);
  EXPECT_EQ(list(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6})) << "a full list takes no more";
  EXPECT_EQ(h.CommandsOverridden, 1);
  // Removing a command shifts the rest left and pads the end with -1, which makes room for 7. Id 9
  // lies beyond the database and is refused.
  h.ChangeBattleCommand(3, false);
  EXPECT_EQ(list(), (std::vector<int32_t>{1, 2, 4, 5, 6, -1}));
  h.ChangeBattleCommand(7, true);
  EXPECT_EQ(list(), (std::vector<int32_t>{1, 2, 4, 5, 6, 7}));
  h.ChangeBattleCommand(9, true);
  EXPECT_EQ(list(), (std::vector<int32_t>{1, 2, 4, 5, 6, 7})) << "beyond the database's commands";
  // Removing id 0 leaves a lone 0. A later add goes in ahead of that 0, and a read past six
  // entries gives -1.
  h.ChangeBattleCommand(0, false);
  EXPECT_EQ(list(), (std::vector<int32_t>{0, -1, -1, -1, -1, -1}));
  h.ChangeBattleCommand(2, true);
  EXPECT_EQ(list(), (std::vector<int32_t>{2, 0, -1, -1, -1, -1}));
  EXPECT_EQ(h.GetBattleCommand(6), -1);
}

TEST_F(PlayerTest, ClassChangeModes) {
  struct Case {
    int32_t statMode;
    int32_t maxHp, attack;
  } cases[] = {{0, 150, 25}, {1, 75, 12}, {2, 11, 11}, {3, 15, 15}};
  for (const Case& c : cases) {
    TGmxgPlayerItem& h = Hero(1);
    h.Clear();
    // Four added levels bring the hero to level 5 with max HP 150 and attack 25. Stat mode 0 keeps
    // those values, and mode 1 halves them with integer division (25 gives 12). Modes 2 and 3 give
    // 11 and 15. HP is cut only when the new maximum is lower.
    h.AddLevels(4, false);
    ASSERT_EQ(h.GetMaxHp(), 150);
    ASSERT_EQ(h.GetAttack(), 25);
    h.Hp = 150;
    h.ChangeClass(1, false, 0, c.statMode, false);
    EXPECT_EQ(h.Level, 5);
    EXPECT_EQ(h.GetMaxHp(), c.maxHp) << c.statMode;
    EXPECT_EQ(h.GetAttack(), c.attack) << c.statMode;
    EXPECT_EQ(h.Hp, std::min(150, c.maxHp));
    EXPECT_EQ(h.GetSkills(), (std::vector<int32_t>{1, 2, 3, 4})) << "skill mode 0 keeps the old list";
  }
  TGmxgPlayerItem& h = Hero(1);
  h.ChangeClass(9, false, 0, 0, false);
  EXPECT_EQ(h.ClassId, 1) << "a class the database lacks changes nothing";

  // Skill mode 1: the new class's learnings only, with their texts.
  TGmxLearningItem& l = DbJob->GetOrCreate(2).Learning.Append();
  l.Level = 1;
  l.SkillId = 6;
  GamePlayer->Messages.clear();
  // This also resets the level to 1. With skill mode 1 only class 2's learnings count, so skill 6
  // replaces the old list and queues its message.
  h.ChangeClass(2, true, 1, 0, true);
  EXPECT_EQ(h.Level, 1);
  EXPECT_EQ(h.GetSkills(), std::vector<int32_t>{6});
  EXPECT_EQ(GamePlayer->TakeMessages(), std::vector<std::string>{"Skill6 learnt"});
}

TEST_F(PlayerTest, SaveRoundTripAndNeutralisedIds) {
  Weapon(1, 5);
  Cond(3).Persists = 1;
  Enter(1, 5, 5);
  {
    TGmxgPlayerItem& h = Hero(1);
    // Six levels on top of level 1 give level 7. Bonus index 4 is the spirit bonus.
    h.AddLevels(6, false);
    h.SetEquipmentRaw(0, 1);
    h.LearnSkill(5);
    h.SetName("Zed");
    h.SetCondition(3, 1);
    h.ChangeParamBonus(4, 7);
    h.Row = 1;
    h.Hp = 17;
    Hero(2).ClassId = 2;
  }
  Save->SaveSlot(1);
  GamePlayer->ResetAll();
  ASSERT_TRUE(Save->LoadSlot(1));
  {
    TGmxgPlayerItem& h = Hero(1);
    EXPECT_EQ(h.Level, 7);
    EXPECT_EQ(h.GetEquipment(0), 1);
    EXPECT_EQ(h.GetSkills(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(h.GetName(), "Zed");
    // Hero 2's name was never changed, so it is saved as "\001" and still follows the database.
    EXPECT_EQ(Hero(2).Name, "\001");
    EXPECT_TRUE(h.HasCondition(3));
    EXPECT_EQ(h.SpiritBonus, 7);
    EXPECT_EQ(h.Row, 1);
    EXPECT_EQ(h.Hp, 17);
    EXPECT_EQ(Hero(2).ClassId, 2);
    EXPECT_EQ(GamePlayer->Count(), 3);
  }
  // The database loses the sword, skill 5, class 2 and hero 3.
  DbItem->SetCount(0);
  DbSkill->SetCount(4);
  DbJob->SetCount(1);
  DbPlayer->Delete(3);
  ASSERT_TRUE(Save->LoadSlot(1));
  EXPECT_EQ(Hero(1).GetEquipment(0), 0);
  EXPECT_EQ(Hero(1).GetSkills(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Hero(2).ClassId, -1);
  EXPECT_EQ(GamePlayer->Count(), 2);
  EXPECT_THROW(GamePlayer->GetById(3), Exception);
}

TEST_F(PlayerTest, BattleSetUpPlacesAndFillsGauges) {
  Cond(2).Restriction = 1;
  TGmxgPlayerItem& a = Hero(1);
  TGmxgPlayerItem& b = Hero(2);
  a.Row = 1;
  b.Row = 0;
  // Condition 2 has restriction 1. Because no front member can act, hero 1 is moved to the front
  // row. Hero 1's gauge starts at half, while the helpless hero's gauge stays at 0.
  b.SetCondition(2, 1);  // the only front member is helpless
  TGmxgBattleSetup setup;
  GamePlayer->SetupBattle(setup);
  EXPECT_EQ(a.Row, 0);
  EXPECT_EQ(a.HomeX, 220 - 24);
  EXPECT_EQ(a.Y, 120);
  EXPECT_EQ(a.Gauge, BattleGaugeMax / 2);
  EXPECT_EQ(b.Gauge, 0) << "a helpless hero's gauge is left";

  struct Case {
    int32_t condition;
    bool firstStrike;
    int32_t homeX, gauge;
  } cases[] = {{0, true, 196, BattleGaugeMax}, {1, false, 196, BattleGaugeMax}, {2, false, 76, 0}, {4, false, 196, 0}};
  for (const Case& c : cases) {
    setup.Condition = c.condition;
    setup.FirstStrike = c.firstStrike;
    GamePlayer->SetupBattle(setup);
    EXPECT_EQ(a.HomeX, c.homeX) << c.condition;
    EXPECT_EQ(a.Gauge, c.gauge) << c.condition;
  }
}

// A hero that fell or cheered in the last battle, and was healed or hurt on
// the map since, stands as its conditions say when the next battle starts.
TEST_F(PlayerTest, ANewBattleStartsFromTheHerosConditionsNotTheLastPose) {
  const struct {
    uint8_t lastPose;
    int32_t condition;
    uint8_t pose;
  } cases[] = {{TGmxgPlayerItem::psDead, 0, TGmxgPlayerItem::psRest},
               {TGmxgPlayerItem::psVictory, 0, TGmxgPlayerItem::psRest},
               {TGmxgPlayerItem::psVictory, 2, 9},
               {TGmxgPlayerItem::psIdle, 1, TGmxgPlayerItem::psDead}};
  TGmxgPlayerItem& a = Hero(1);
  for (const auto& c : cases) {
    // Each case starts from a cured hero. The pose then depends only on the case's condition: none
    // gives the rest pose, 2 gives pose 9 and 1 gives the dead pose.
    a.CureAll();
    if (c.condition) a.AddCondition(c.condition);
    a.Pose = c.lastPose;
    GamePlayer->SetupBattle(TGmxgBattleSetup{});
    EXPECT_EQ(a.Pose, c.pose) << int(c.lastPose) << " " << c.condition;
  }
}

TEST_F(PlayerTest, ConditionsActOnTheMapEveryPeriodOfSteps) {
  TGmxStatusItem& poison = Cond(2);
  poison.HpMapEffect = 0;
  poison.HpMapPeriod = 2;
  poison.HpMapAmount = 200;
  TGmxStatusItem& calm = Cond(3);
  calm.MpMapEffect = 1;
  calm.MpMapPeriod = 3;
  calm.MpMapAmount = 4;
  TGmxgPlayerItem& h = Hero(1);
  h.SetCondition(2, 1);
  h.SetCondition(3, 1);
  h.Mp = 0;
  struct Case {
    int32_t steps, hp, mp;
  } cases[] = {{1, 110, 0}, {2, 1, 0}, {3, 1, 4}, {6, 1, 8}};
  for (const Case& c : cases) {
    GamePartyInfo->Steps = c.steps;
    h.ApplyFieldConditionEffects();
    EXPECT_EQ(h.Hp, c.hp) << c.steps << ": poison never kills on the map";
    EXPECT_EQ(h.Mp, c.mp) << c.steps;
  }
}

TEST_F(PlayerTest, FacingTowardTheTroop) {
  Troop(1, {1});
  Battle(1);
  GameMonster->GetByIndex(0).X = 100;
  TGmxgPlayerItem& h = Hero(1);
  struct Case {
    int32_t condition, heroX, k, facing;
  } cases[] = {{0, 200, 0, 0}, {0, 50, 0, 1}, {2, 50, 0, 1}, {2, 200, 0, 0}, {3, 200, 1, 1}, {4, 200, 2, 0}};
  for (const Case& c : cases) {
    h.X = c.heroX;
    EXPECT_EQ(h.GetFacing(c.condition, c.k), c.facing) << c.condition << " " << c.heroX;
  }
  TGmxgBattleSetup setup;
  setup.Condition = 2;
  GamePlayer->ResetPositions(setup);
  // Condition 2 puts the hero's home at 320 - 220 = 100, the monster's own x.
  EXPECT_EQ(h.HomeX, 320 - 220) << "no row offset, no minimum";
  EXPECT_EQ(h.Facing, 1) << "the monster stands at the same x";
}

TEST_F(PlayerTest, AutomaticActionChoice) {
  MonsterRec(1).MaxHp = 40;
  Troop(1, {1, 1});
  Battle(1);
  TGmxgPlayerItem& h = Hero(1);
  // With the first monster down, the basic attack goes to the living one at index 1.
  GameMonster->GetByIndex(0).Hp = 0;  // the first monster has fallen
  h.ChooseAction();
  EXPECT_EQ(h.Action.Kind, TGmxgUnitActItem::akBasic);
  EXPECT_EQ(h.Action.TargetKind, TGmxgUnitActItem::tkMonster);
  EXPECT_EQ(h.Action.TargetIndex, 1) << "the living monster";

  // With the troop gone, healing the hurt ally rates above attacking.
  GameMonster->GetByIndex(1).Hp = 0;
  TGmxSkillItem& heal = SkillRec(6);
  heal.Scope = 3;
  heal.AffectsHp = 1;
  heal.BaseEffect = 100;
  heal.SpiritInfluence = 0;
  h.LearnSkill(6);
  // Hero 2 at 10 HP makes the healing skill rate above an attack. It is cast on hero index 1.
  Hero(2).Hp = 10;
  h.ChooseAction();
  EXPECT_EQ(h.Action.Kind, TGmxgUnitActItem::akSkill);
  EXPECT_EQ(h.Action.SkillId, 6);
  EXPECT_EQ(h.Action.TargetKind, TGmxgUnitActItem::tkHero);
  EXPECT_EQ(h.Action.TargetIndex, 1);

  struct Case {
    uint8_t restriction;
    uint8_t kind, target;
  } cases[] = {{1, TGmxgUnitActItem::akNone, TGmxgUnitActItem::tkNone},
               {2, TGmxgUnitActItem::akBasic, TGmxgUnitActItem::tkMonster},
               {3, TGmxgUnitActItem::akBasic, TGmxgUnitActItem::tkHero}};
  // Restriction 1 leaves no action. Restriction 2 attacks a monster and restriction 3 attacks a
  // hero, and the target index stays within the two possible targets either way.
  for (const Case& c : cases) {
    Cond(2).Restriction = c.restriction;
    h.SetCondition(2, 1);
    h.ChooseAction();
    EXPECT_EQ(h.Action.Kind, c.kind) << int(c.restriction);
    EXPECT_EQ(h.Action.TargetKind, c.target) << int(c.restriction);
    EXPECT_LT(h.Action.TargetIndex, 2);
  }
}

}  // namespace
