// A world with a real database for the battlers: conditions, attributes,
// skills, items, heroes, classes, monsters and a troop, all at hand to set.
#pragma once

#include "WorldFixture.h"
#include "data/DataBaseObj.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Player.h"

class BattlerFixture : public WorldFixture {
 protected:
  // Calls WorldFixture::SetUp first so the database tables exist, then sizes every table before
  // any GetOrCreate. Heroes 1 to 3 and jobs 1 and 2 are filled for levels 1 to 99, and the party
  // is reset only after those records are filled.
  void SetUp() override {
    WorldFixture::SetUp();
    DbStatus->SetCount(8);
    DbAttrib->SetCount(4);
    DbSkill->SetCount(6);
    DbItem->SetCount(10);
    DbPlayer->SetCount(3);
    DbJob->SetCount(2);
    DbMonster->SetCount(4);
    DbMonGroup->SetCount(2);
    for (int32_t id = 1; id <= 3; ++id) {
      TGmxPlayerItem& h = DbPlayer->GetOrCreate(id);
      h.Name = "Hero" + std::to_string(id);
      h.Title = "Title" + std::to_string(id);
      for (int32_t level = 1; level <= 99; ++level) {
        // Worked numbers: level 1 gives 110 HP and level 99 gives 1090. MP and stats 2 to 5 at
        // level 5 are all 25.
        h.SetStat(0, level, 100 + level * 10);  // max HP
        h.SetStat(1, level, 20 + level);        // max MP
        for (int32_t stat = 2; stat < 6; ++stat) h.SetStat(stat, level, 20 + level);
      }
      h.ExpCurve = {30, 20, 5};
    }
    for (int32_t id = 1; id <= 2; ++id) {
      TGmxJobItem& j = DbJob->GetOrCreate(id);
      for (int32_t level = 1; level <= 99; ++level)
        for (int32_t stat = 0; stat < 6; ++stat) j.SetStat(stat, level, 10 * id + level);
      j.ExpCurve = {30, 20, 5};
    }
    GameSystem->SceneNumber = 0;
    GamePlayer->ResetAll();
  }

  TGmxStatusItem& Cond(int32_t id) { return DbStatus->GetOrCreate(id); }
  TGmxAttribItem& Attr(int32_t id) { return DbAttrib->GetOrCreate(id); }
  TGmxSkillItem& SkillRec(int32_t id) { return DbSkill->GetOrCreate(id); }
  TGmxItemItem& ItemRec(int32_t id) { return DbItem->GetOrCreate(id); }
  // A skill that takes exactly `power` HP, whoever casts it.
  TGmxSkillItem& FixedHpSkill(int32_t id, int32_t power) {
    TGmxSkillItem& s = SkillRec(id);
    s.AffectsHp = 1;
    s.BaseEffect = power;
    s.Variance = 0;
    s.AttackInfluence = s.SpiritInfluence = 0;
    return s;
  }
  TGmxMonsterItem& MonsterRec(int32_t id) { return DbMonster->GetOrCreate(id); }
  TGmxgPlayerItem& Hero(int32_t id) { return GamePlayer->GetById(id); }

  // Sets Kind to 1 and the given attack on item record id, leaving its other fields as they were.
  TGmxItemItem& Weapon(int32_t id, int32_t attack = 0) {
    TGmxItemItem& i = ItemRec(id);
    i.Kind = 1;
    i.Attack = attack;
    return i;
  }
  // A troop of the given monsters, placed by hand at (x, 100).
  TGmxMonGroupItem& Troop(int32_t id, std::initializer_list<int32_t> monsters) {
    TGmxMonGroupItem& t = DbMonGroup->GetOrCreate(id);
    // Clearing first means that calling Troop again with the same id replaces the members instead
    // of adding to them.
    t.Members.Clear();
    // Members sit 40 pixels apart starting at x 40: three monsters land at x 40, 80 and 120.
    int32_t x = 40;
    for (int32_t m : monsters) {
      TGmxMonGroupMonsterItem& member = t.Members.Append();
      member.MonsterId = m;
      member.X = x;
      member.Y = 100;
      x += 40;
    }
    return t;
  }
  void Battle(int32_t troop, int32_t condition = 0) {
    // The scene number is set to 2 before the troop is set up, and the condition reaches
    // SetupTroop through the setup record.
    GameSystem->SceneNumber = 2;
    TGmxgBattleSetup setup;
    setup.Condition = condition;
    GameMonster->SetupTroop(troop, setup);
  }
};
