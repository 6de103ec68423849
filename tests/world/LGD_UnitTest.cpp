/*
 * Tests battle rules on monster and hero battlers: how conditions change attack and spirit, skill
 * effect from attribute rates and variance, attack damage by row and battle condition, condition
 * priority, turn patterns, buff limits, HP and MP changes with their popups, restrictions and what
 * is removed at the battle's end, resistance ranks, and when skills and items may be used and what
 * their MP costs. Fighter rewrites database monster 1's stats and then sets up a new battler of
 * it. Tests that need fresh ids call GameMonster->Clear() first.
 */
#include "BattlerFixture.h"
#include "platform/SysUtils.h"
#include "tests/world/SystemSkin.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Teleport.h"

namespace {

using UnitTest = BattlerFixture;

// A monster battler of database monster 1 with the given parameters.
TGmxgMonsterItem& Fighter(int32_t attack, int32_t defense, int32_t spirit = 10) {
  TGmxMonsterItem& m = DbMonster->GetOrCreate(1);
  m.Attack = attack;
  m.Defense = defense;
  m.Spirit = spirit;
  m.MaxHp = 500;
  // The new id is Count() + 1, so each call adds a battler after the existing ones.
  TGmxgMonsterItem& f = GameMonster->GetOrCreate(GameMonster->Count() + 1);
  f.Setup(1);
  return f;
}

TEST_F(UnitTest, HalvingAndDoublingByConditions) {
  // 2 halves attack, 3 doubles it; 4 halves spirit, 5 doubles it, 6 flags
  // spirit with an effect that neither halves nor doubles.
  Cond(2).AffectsAttack = 1, Cond(2).ParamEffect = 0;
  Cond(3).AffectsAttack = 1, Cond(3).ParamEffect = 1;
  Cond(4).AffectsSpirit = 1, Cond(4).ParamEffect = 0;
  Cond(5).AffectsSpirit = 1, Cond(5).ParamEffect = 1;
  Cond(6).AffectsSpirit = 1, Cond(6).ParamEffect = 2;
  struct Case {
    std::vector<int32_t> held;
    int32_t attack, spirit;
  } cases[] = {
      {{}, 100, 100},     {{2}, 50, 100},     {{3}, 200, 100},    {{2, 3}, 100, 100},
      {{4}, 100, 50},     {{5}, 100, 200},    {{4, 5}, 100, 50},  {{6, 4}, 100, 50},
  };
  for (const Case& c : cases) {
    GameMonster->Clear();
    TGmxgMonsterItem& f = Fighter(100, 10, 100);
    for (int32_t id : c.held) f.SetCondition(id, 1);
    EXPECT_EQ(f.GetAttack(), c.attack) << c.held.size();
    EXPECT_EQ(f.GetSpirit(), c.spirit) << c.held.size();
  }
  // The lowest id decides, whatever the order the conditions came in.
  GameMonster->Clear();
  TGmxgMonsterItem& f = Fighter(1, 10, 100);
  f.SetCondition(6, 1);
  f.SetCondition(5, 1);
  // Conditions 6 and 5 give 200: 5, the lower id, doubles spirit. Halving an attack of 1 would
  // give 0, but the result is still 1.
  EXPECT_EQ(f.GetSpirit(), 200);
  f.SetCondition(2, 1);
  EXPECT_EQ(f.GetAttack(), 1) << "halving never goes below 1";
}

TEST_F(UnitTest, SkillEffectCombinesPhysicalAndMagicalRates) {
  Attr(1).Kind = 0;
  Attr(2).Kind = 1;
  TGmxSkillItem& s = SkillRec(1);
  s.Scope = 3;
  s.BaseEffect = 100;
  s.AttackInfluence = s.SpiritInfluence = s.Variance = 0;
  struct Case {
    int32_t physRate, magRate;
    bool phys, mag;
    // Expected values, traced: with both attributes the physical rate applies first, 100 * 150 /
    // 100 = 150, then the magical one, 200 * 150 / 100 = 300. A negative physical rate gives 100 *
    // -50 / 100 = -50 whatever the magical rate, one attribute alone gives its own rate, and none
    // leaves the base 100.
    int32_t expect;
  } cases[] = {
      {150, 200, true, true, 200 * (100 * 150 / 100) / 100},
      {-50, 200, true, true, 100 * -50 / 100},
      {150, 200, true, false, 150},
      {150, 200, false, true, 200},
      {150, 200, false, false, 100},
  };
  TGmxgMonsterItem& target = Fighter(10, 10);
  for (const Case& c : cases) {
    Attr(1).Rate[2] = c.physRate;
    Attr(2).Rate[2] = c.magRate;
    s.Attributes.Clear();
    if (c.phys) s.Attributes.Set(0, 1);
    if (c.mag) s.Attributes.Set(1, 1);
    EXPECT_EQ(target.CalcSkillEffect(1, target), c.expect) << c.physRate << "/" << c.magRate;
  }
}

TEST_F(UnitTest, AttackDamageByRowAndBattleCondition) {
  TGmxgMonsterItem& weak = Fighter(1, 999);
  // Attack 1 against defense 999 gives 0, not a negative value.
  EXPECT_EQ(weak.CalcAttackDamage(weak), 0) << "attack 1 against defense 999";

  TGmxgPlayerItem& hero = Hero(1);
  hero.AttackBonus = 200 - hero.GetBaseAttack();  // attack 200: 100 - defense 40 / 4 = 90
  TGmxgMonsterItem& m = Fighter(200, 40);
  struct Case {
    int32_t condition, row;
    int32_t heroHits, monsterHits;
  } cases[] = {
      {0, 0, 90 * 125 / 100, 90}, {0, 1, 90, 90 * 75 / 100}, {1, 0, 112, 90},
      {2, 1, 112, 90},            {2, 0, 90, 67},            {3, 0, 112, 67},
      {3, 1, 112, 67},            {4, 0, 90, 90},            {4, 1, 90, 90},
  };
  // Setting defense 40 makes the monster's attack of 200 hit the hero for the same base 90.
  hero.DefenseBonus = 40 - hero.GetBaseDefense();
  for (const Case& c : cases) {
    GameMonster->Setup.Condition = c.condition;
    hero.Row = c.row;
    EXPECT_EQ(hero.CalcAttackDamage(m), c.heroHits) << c.condition << " row " << c.row;
    EXPECT_EQ(m.CalcAttackDamage(hero), c.monsterHits) << c.condition << " row " << c.row;
  }
}

TEST_F(UnitTest, SkillVarianceDrawsOnceFromTheGenerator) {
  TGmxSkillItem& s = SkillRec(2);
  s.Scope = 0;
  s.BaseEffect = 100;
  s.AttackInfluence = s.SpiritInfluence = 0;
  s.Variance = 4;
  TGmxgMonsterItem& m = Fighter(10, 10);
  for (uint32_t seed : {1u, 77u, 123456u}) {
    RandSeed(seed);
    // Random(41) - 20 spreads the effect from 80 to 120 with the same seed that CalcSkillEffect
    // will use.
    int32_t expect = 100 + Random(41) - 20;  // h = 100 * 4 / 10
    RandSeed(seed);
    EXPECT_EQ(m.CalcSkillEffect(2, m), expect);
    // The seed after the call must equal the seed after exactly one Random draw, so the variance
    // draws once and nothing else draws.
    EXPECT_EQ(GetRandSeed(), [&] { RandSeed(seed); Random(1); return GetRandSeed(); }()) << "one draw only";
  }
  s.BaseEffect = 0;
  RandSeed(5);
  EXPECT_EQ(m.CalcSkillEffect(2, m), 0);
  EXPECT_EQ(GetRandSeed(), 5u) << "no draw for a zero effect";
}

TEST_F(UnitTest, StrongConditionDisplacesWeakOnes) {
  Cond(2).Priority = 50;
  Cond(3).Priority = 51;
  Cond(4).Priority = 60;
  TGmxgMonsterItem& m = Fighter(10, 10);
  m.AddCondition(2);
  m.AddCondition(3);
  m.AddCondition(4);
  // Adding 4, priority 60, removes 2, priority 50, but not 3, priority 51.
  EXPECT_FALSE(m.HasCondition(2));
  EXPECT_TRUE(m.HasCondition(3));
  EXPECT_TRUE(m.HasCondition(4));
  EXPECT_EQ(m.GetStrongestCondition(), 4);
  Cond(3).Priority = 60;
  EXPECT_EQ(m.GetStrongestCondition(), 4) << "ties go to the higher id";
  m.SortConditions();
  // SortConditions keeps the two held conditions, 4 before 3, and fills the other slots with 0.
  EXPECT_EQ(m.TopConditions, (std::array<int32_t, 5>{4, 3, 0, 0, 0}));
}

TEST_F(UnitTest, IsTurn) {
  struct Case {
    int32_t a, b;
    std::vector<int32_t> turns;  // of 0..10
  } cases[] = {{0, 3, {3}}, {2, 3, {3, 5, 7, 9}}, {3, 1, {1, 4, 7, 10}}, {1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
  TGmxgMonsterItem& m = Fighter(10, 10);
  for (const Case& c : cases) {
    std::vector<int32_t> got;
    for (m.TurnCount = 0; m.TurnCount <= 10; ++m.TurnCount)
      if (m.IsTurn(c.a, c.b)) got.push_back(m.TurnCount);
    EXPECT_EQ(got, c.turns) << c.a << "," << c.b;
  }
}

TEST_F(UnitTest, BuffsStayWithinHalfAndWholeBase) {
  TGmxgMonsterItem& m = Fighter(300, 10);
  // With base attack 300, a buff is capped at +300 (the whole base) and at -150 (half the base).
  // The return is the change made: from +300 down to -150 is -450.
  EXPECT_EQ(m.ChangeBuff(2, 5000), 300);
  EXPECT_EQ(m.AttackBuff, 300);
  EXPECT_EQ(m.ChangeBuff(2, -5000), -450);
  EXPECT_EQ(m.AttackBuff, -150);
  EXPECT_EQ(m.ReduceBuff(2, 10), 0);
  // Buff kind 7 changes nothing and returns 0. Attack is then 300 - 150 = 150.
  EXPECT_EQ(m.ChangeBuff(7, 10), 0);
  EXPECT_EQ(m.GetAttack(), 150);
}

// A popup's picture is made when it is first drawn: a number shown draws,
// a unit that never showed one draws nothing.
TEST_F(UnitTest, APopupDrawsItsNumberOnlyOnceShown) {
  TGmxSystemGraphic skinGraphic;
  skin::Build(skinGraphic);
  TNimbusBoard board;
  board.SetSize(120, 60);
  // Counts the non-zero pixels, so any drawing at all makes it positive.
  auto inked = [&board] {
    int n = 0;
    for (int y = 0; y < board.Height(); ++y)
      for (int x = 0; x < board.Width(); ++x) n += board.ScanLine(y)[x] != 0;
    return n;
  };
  TGmxgMonsterItem& quiet = Fighter(10, 10);
  // A running PopupTimer alone draws nothing when the battler never showed a number.
  quiet.X = 40, quiet.Y = 30, quiet.PopupTimer = 100;
  quiet.DrawPopup(board, skinGraphic, 0, 0);
  EXPECT_EQ(inked(), 0);
  TGmxgMonsterItem& hit = Fighter(10, 10);
  hit.X = 40, hit.Y = 30, hit.Hp = 10;
  hit.Damage(4, true);
  hit.PopupTimer = 100;
  hit.DrawPopup(board, skinGraphic, 0, 0);
  EXPECT_GT(inked(), 0);
}

TEST_F(UnitTest, HpChangesDeathAndPopups) {
  TGmxgMonsterItem& m = Fighter(10, 10);
  m.Hp = 10;
  // Trace on 500 max HP: 10 - 4 leaves 6. Damage that may not kill then takes only 5, leaving 1. A
  // lethal hit takes the last 1 and adds condition 1.
  EXPECT_EQ(m.Damage(4, true), 4);
  EXPECT_EQ(m.PopupTimer, 131);
  EXPECT_EQ(m.Damage(100, false), 5);
  EXPECT_EQ(m.Hp, 1);
  EXPECT_EQ(m.PopupTimer, 127);
  EXPECT_EQ(m.Damage(100, true), 1);
  EXPECT_TRUE(m.HasCondition(1));
  EXPECT_EQ(m.Heal(50), 0) << "nothing heals a battler at 0 HP";
  EXPECT_EQ(m.DamageNoKill(5), 0);
  m.RemoveCondition(1);
  // Removing condition 1 from a battler at 0 HP brings it back to 1 HP.
  EXPECT_EQ(m.Hp, 1) << "death removed at 0 HP leaves 1";
  m.PopupTimer = 0;
  // With no HP lost, PopupTimer stays 0.
  EXPECT_EQ(m.DamageQuiet(0, true), 0);
  EXPECT_EQ(m.PopupTimer, 0) << "no popup when HP did not fall";
  // Healing from 1 up to the 500 maximum restores 499.
  EXPECT_EQ(m.Heal(1000), 499);
  EXPECT_EQ(m.SpendMp(1000), 10);
  EXPECT_EQ(m.GainMp(1000), 10);
  EXPECT_EQ(m.GetHpColor(), 0);
  m.Hp = 125;
  // The colour is 0 at 1 HP after the heal above, and 4 at 125, a quarter of 500.
  EXPECT_EQ(m.GetHpColor(), 4);
}

// Damage that may not kill (a terrain, a condition on the map) leaves a
// living battler at 1 HP at least and a fallen one as it is.
TEST_F(UnitTest, DamageThatMayNotKillStopsAtOneAndLeavesTheFallenAtZero) {
  const struct {
    int32_t hp, damage;
    bool fallen;
    int32_t hpAfter, lost;
  } cases[] = {
      {10, 4, false, 6, 4}, {3, 5, false, 1, 2}, {1, 9, false, 1, 0}, {0, 5, true, 0, 0},
  };
  for (const auto& c : cases) {
    TGmxgMonsterItem& m = Fighter(10, 10);
    m.Hp = c.hp;
    if (c.fallen) m.AddCondition(1);
    EXPECT_EQ(m.DamageNoKill(c.damage), c.lost) << c.hp;
    EXPECT_EQ(m.Hp, c.hpAfter) << c.hp;
    EXPECT_EQ(m.HasCondition(1), c.fallen) << c.hp;
  }
}

TEST_F(UnitTest, ConditionsInBattleCancelTheAction) {
  Cond(2).Restriction = 1;
  Cond(2).WearOffChance = 0;
  Cond(3).Restriction = 1;
  Cond(3).WearOffChance = 30;
  TGmxgMonsterItem& m = Fighter(10, 10);
  // Scene 2 is the battle scene, in which a restricting condition cancels the chosen action and
  // the forced target and sets Pose 9.
  GameSystem->SceneNumber = 2;
  m.Action.Kind = TGmxgUnitActItem::akBasic;
  m.ForcedTargetFlag = 1;
  m.AddCondition(3);
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akNone);
  EXPECT_EQ(m.ForcedTargetFlag, 0);
  EXPECT_EQ(m.Pose, 9);
  EXPECT_FALSE(m.CanAct());
  EXPECT_FALSE(m.IsHelpless()) << "it may wear off";
  m.AddCondition(2);
  EXPECT_TRUE(m.IsHelpless());
  m.Gauge = 1000;
  m.AttackBuff = 3;
  // Condition 1 sets Pose 7 and zeroes the gauge and the buffs.
  m.AddCondition(1);
  EXPECT_EQ(m.Pose, 7);
  EXPECT_EQ(m.Gauge, 0);
  EXPECT_EQ(m.AttackBuff, 0);

  // The battle's end removes what does not persist, or may wear off.
  Cond(4).Persists = 1;
  Cond(5).Persists = 1;
  Cond(5).WearOffChance = 10;
  m.SetCondition(4, 1);
  m.SetCondition(5, 1);
  // At the battle's end, 4 persists and has no wear-off chance, so it stays; 5 persists but may
  // wear off, so it goes; 2 does not persist, so it goes.
  m.EndBattle();
  EXPECT_TRUE(m.HasCondition(4));
  EXPECT_FALSE(m.HasCondition(5));
  EXPECT_FALSE(m.HasCondition(2));
}

TEST_F(UnitTest, AttributeResistanceStaysWithinTheRanks) {
  TGmxMonsterItem& db = MonsterRec(1);
  db.AttributeRanks.Set(0, 0);
  db.AttributeRanks.Set(1, 4, 2);
  TGmxgMonsterItem& m = Fighter(10, 10);
  // Attribute 1 starts at rank 0 and attribute 2 at rank 4. Attribute 1 can be raised once, to 1,
  // and a second raise is refused; attribute 2 can be lowered to 3. Attribute 99 is refused.
  EXPECT_FALSE(m.LowerAttributeResistance(1)) << "rank 0 cannot go lower";
  EXPECT_TRUE(m.RaiseAttributeResistance(1));
  EXPECT_FALSE(m.RaiseAttributeResistance(1));
  EXPECT_EQ(m.GetEffectiveAttributeRank(1), 1);
  EXPECT_FALSE(m.RaiseAttributeResistance(2)) << "rank 4 cannot go higher";
  EXPECT_TRUE(m.LowerAttributeResistance(2));
  EXPECT_EQ(m.GetEffectiveAttributeRank(2), 3);
  EXPECT_FALSE(m.LowerAttributeResistance(99));
  EXPECT_EQ(m.GetAttributeShift(0), 0);
}

TEST_F(UnitTest, SkillUseByCostSealsAndScene) {
  TGmxSkillItem& s = SkillRec(3);
  s.MpCost = 5;
  s.AttackInfluence = 4;
  s.SpiritInfluence = 0;
  TGmxgMonsterItem& m = Fighter(10, 10);
  m.Mp = 4;
  GameSystem->SceneNumber = 2;
  EXPECT_FALSE(m.CanUseSkill(3));
  m.Mp = 5;
  EXPECT_TRUE(m.CanUseSkill(3));
  EXPECT_FALSE(m.CanUseSkill(0));
  EXPECT_FALSE(m.CanUseSkill(99));
  Cond(2).SealPhysical = 1;
  Cond(2).SealPhysicalLimit = 4;
  m.SetCondition(2, 1);
  // The skill's attack influence of 4 reaches a seal limit of 4, which blocks it; a limit of 5
  // lets it through.
  EXPECT_FALSE(m.CanUseSkill(3)) << "physical rating 4 reaches the seal";
  Cond(2).SealPhysicalLimit = 5;
  EXPECT_TRUE(m.CanUseSkill(3));

  // Percent costs and half-cost armour on a hero.
  TGmxgPlayerItem& h = Hero(1);
  s.MpPercentMode = 1;
  s.MpPercent = 50;
  // One MP short of the 50 percent cost blocks the skill. The ring in slot 4 halves the cost, so
  // the skill becomes usable.
  h.Mp = h.GetMaxMp() / 2 - 1;
  EXPECT_FALSE(h.CanUseSkill(3));
  TGmxItemItem& ring = ItemRec(5);
  ring.Kind = 5;
  ring.HalvesMp = 1;
  h.SetEquipmentRaw(4, 5);
  EXPECT_EQ(h.GetSkillMpCost(s), h.GetMaxMp() * 50 / 100 / 2);
  EXPECT_TRUE(h.CanUseSkill(3));

  // On the menu only ally skills that restore are usable.
  GameSystem->SceneNumber = 1;
  EXPECT_FALSE(h.CanUseSkill(3));
  s.Scope = 3;
  s.AffectsHp = 1;
  EXPECT_TRUE(h.CanUseSkill(3));
}

TEST_F(UnitTest, OneSkillMpCostForTheMenuItsPaymentAndTheBattle) {
  // Percent costs of the maximum MP halve downward, fixed costs upward.
  TGmxgPlayerItem& h = Hero(1);
  const int32_t maxMp = h.GetMaxMp();
  ASSERT_GT(maxMp, 0);
  TGmxItemItem& ring = ItemRec(5);
  ring.Kind = 5;
  ring.HalvesMp = 1;
  TGmxSkillItem& s = SkillRec(3);
  struct Case { bool percent; int32_t value; bool half; int32_t cost; } cases[] = {
      {false, 6, false, 6},  {false, 7, false, 7}, {false, 6, true, 3}, {false, 7, true, 4}, {false, 0, true, 0},
      {true, 50, false, maxMp * 50 / 100}, {true, 33, false, maxMp * 33 / 100},
      {true, 50, true, maxMp * 50 / 100 / 2}, {true, 33, true, maxMp * 33 / 100 / 2}};
  for (const Case& c : cases) {
    s.MpPercentMode = c.percent;
    s.MpPercent = c.percent ? c.value : 0;
    s.MpCost = c.percent ? 0 : c.value;
    h.SetEquipmentRaw(4, c.half ? 5 : 0);
    EXPECT_EQ(h.GetSkillMpCost(s), c.cost) << (c.percent ? "percent " : "fixed ") << c.value << (c.half ? " halved" : "");
  }
  // Empties slot 4 again so the ring does not stay equipped on hero 1.
  h.SetEquipmentRaw(4, 0);
}

TEST_F(UnitTest, TeleportAndEscapeSkillsOnTheMenu) {
  TGmxSkillItem& teleport = SkillRec(4);
  teleport.Kind = 1;
  TGmxSkillItem& escape = SkillRec(5);
  escape.Kind = 2;
  TGmxgPlayerItem& h = Hero(1);
  GameSystem->SceneNumber = 1;
  // Teleport needs a target and escape needs an escape point before either is usable on the menu.
  EXPECT_FALSE(h.CanUseSkill(4)) << "no target";
  EXPECT_FALSE(h.CanUseSkill(5)) << "no escape point";
  GameTeleport->SetTarget(3, 1, 1, false, 0);
  GameTeleport->SetTarget(0, 2, 2, false, 0);
  GameTeleport->GetEscapePoint().MapId = 3;
  EXPECT_TRUE(h.CanUseSkill(4));
  EXPECT_TRUE(h.CanUseSkill(5));
  // With TeleportAllowed cleared and the party in a vehicle, both skills are refused. In scene 2
  // escape is refused even on foot.
  GameSystem->TeleportAllowed = 0;
  GameParty->InVehicle = 1;
  EXPECT_FALSE(h.CanUseSkill(4));
  EXPECT_FALSE(h.CanUseSkill(5));
  GameSystem->SceneNumber = 2;
  GameParty->InVehicle = 0;
  EXPECT_FALSE(h.CanUseSkill(5)) << "not in battle";
}

TEST_F(UnitTest, TeleportAndEscapeItemsWorkAfloatButNotInTheAir) {
  // Skills 4 and 5 teleport and escape; items 6 and 7 cast them.
  SkillRec(4).Kind = 1;
  SkillRec(5).Kind = 2;
  for (int32_t id : {6, 7}) {
    TGmxItemItem& item = ItemRec(id);
    item.Kind = 9;
    // Item 6 casts skill 4 (teleport) and item 7 casts skill 5 (escape).
    item.SkillId = id - 2;
  }
  GameTeleport->SetTarget(3, 1, 1, false, 0);
  GameTeleport->SetTarget(0, 2, 2, false, 0);
  GameTeleport->GetEscapePoint().MapId = 3;
  GameSystem->SceneNumber = scMenu;
  const struct {
    const char* where;
    int32_t vehicle;
    bool skillUsable, itemUsable;
  } cases[] = {
      {"on foot", vhNone, true, true},
      {"in a boat", vhBoat, false, true},
      {"in a ship", vhShip, false, true},
      {"in the airship", vhAirship, false, false},
  };
  TGmxgPlayerItem& h = Hero(1);
  // In any vehicle both skills are refused, but the items still work in the boat and the ship, and
  // not in the airship.
  for (const auto& c : cases) {
    GameParty->InVehicle = c.vehicle != vhNone;
    GameParty->VehicleKind = c.vehicle;
    GameParty->Flying = c.vehicle == vhAirship;
    for (int32_t skill : {4, 5}) {
      EXPECT_EQ(h.CanUseSkill(skill), c.skillUsable) << c.where << ", skill " << skill;
      EXPECT_EQ(GamePartyInfo->IsItemUsable(skill + 2), c.itemUsable) << c.where << ", item " << skill + 2;
    }
  }
  // Puts the party back on foot and the scene back to the field, since these globals are set
  // directly rather than through the fixture.
  GameParty->InVehicle = GameParty->Flying = 0;
  GameParty->VehicleKind = vhNone;
  GameSystem->SceneNumber = scField;
}

}  // namespace
