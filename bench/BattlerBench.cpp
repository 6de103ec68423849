// The battle's arithmetic: normal-attack damage and skill effects over
// 10 000 attacker and target pairs (heroes with weapons and armour, monsters
// with conditions and attribute ranks), and a full party's battle set-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "data/DataBaseObj.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// Every iteration of the attack and skill benchmarks walks all 10 000 pairs, so items processed
// are the iteration count times kPairs.
constexpr int kPairs = 10000;

// Holds everything the battle calls read through the Game* globals. The constructor points those
// globals at its members and the destructor clears them, so they are valid only while an Arena
// lives.
struct Arena {
  TGmxDataBase Data;
  TGmxgSystem System;
  // Published before the party info is made, which looks its members up.
  TGmxgOwned<TGmxgPlayer> Heroes{GamePlayer};
  TGmxgPartyInfo Party;
  TGmxgMonster Troop;
  // Raw pointers into Heroes and Troop, valid only as long as this Arena.
  std::vector<std::pair<TGmxgUnitItem*, TGmxgUnitItem*>> Pairs;

  Arena() {
    // Each section is sized first; the loops below then fill ids 1 up to the same count.
    DbStatus->SetCount(20);
    DbAttrib->SetCount(12);
    DbSkill->SetCount(8);
    DbItem->SetCount(20);
    DbPlayer->SetCount(4);
    DbMonster->SetCount(8);
    // Condition c=12 affects both attack and spirit (12 % 3 and 12 % 4 are 0), and ParamEffect
    // alternates 1, 0, 1, …
    for (int32_t c = 1; c <= 20; ++c) {
      TGmxStatusItem& s = DbStatus->GetOrCreate(c);
      s.Priority = 10 * c;
      s.AffectsAttack = c % 3 == 0;
      s.AffectsSpirit = c % 4 == 0;
      s.ParamEffect = c % 2;
    }
    for (int32_t a = 1; a <= 12; ++a) DbAttrib->GetOrCreate(a).Kind = a % 2;
    for (int32_t i = 1; i <= 20; ++i) {
      TGmxItemItem& it = DbItem->GetOrCreate(i);
      // Kind cycles 2, 3, 4, 5, 1. For example, item 7 has Kind 3, Attack 7, Defense 3 and
      // attribute 7, and item 12 marks attribute 0.
      it.Kind = static_cast<uint8_t>(1 + i % 5);
      it.Attack = i;
      it.Defense = i / 2;
      it.Attributes.Set(i % 12, 1);
    }
    for (int32_t s = 1; s <= 8; ++s) {
      TGmxSkillItem& k = DbSkill->GetOrCreate(s);
      // Each skill marks two attributes five apart; skill 8 sets attributes 8 and 1, and its Scope
      // is 3.
      k.Scope = static_cast<uint8_t>(s % 5);
      k.BaseEffect = 50 * s;
      k.AttackInfluence = s % 4;
      k.Attributes.Set(s % 12, 1);
      k.Attributes.Set((s + 5) % 12, 1);
    }
    for (int32_t h = 1; h <= 4; ++h) {
      TGmxPlayerItem& p = DbPlayer->GetOrCreate(h);
      for (int32_t level = 1; level <= 99; ++level)
        for (int32_t stat = 0; stat < 6; ++stat) p.SetStat(stat, level, 50 + level * (stat + 1));
      // Hero 3 (h % 3 == 0) gets items 1..5, heroes 1 and 4 get 6..10, and hero 2 gets 11..15.
      for (int32_t slot = 0; slot < 5; ++slot) p.SetEquipment(slot, 1 + slot + 5 * (h % 3));
      p.InitialLevel = 10 * h;
    }
    for (int32_t m = 1; m <= 8; ++m) {
      TGmxMonsterItem& r = DbMonster->GetOrCreate(m);
      r.Attack = 40 * m;
      r.Defense = 20 * m;
      r.MaxHp = 300 * m;
      r.AttributeRanks.Set(m % 12, static_cast<uint8_t>(m % 5), 2);
    }
    GameSystem = &System;
    GamePartyInfo = &Party;
    Heroes->ResetAll();
    GameMonster = &Troop;
    for (int32_t h = 1; h <= 4; ++h) Party.AddMember(h);
    for (int32_t m = 1; m <= 8; ++m) {
      TGmxgMonsterItem& t = Troop.GetOrCreate(m);
      t.Setup(m);
      // Monster m carries conditions m and m + 6; monster 8 has 8 and 14, both inside the 20
      // defined.
      t.SetCondition(m, 1);
      t.SetCondition(m + 6, 1);
    }
    // Pair i uses hero i % 4 and monster (i / 4) % 8. For i = 5 that is hero 1 and monster 1, and
    // because i is odd the hero attacks.
    for (int i = 0; i < kPairs; ++i) {
      TGmxgUnitItem* hero = Heroes->Items(i % 4);
      TGmxgUnitItem* monster = Troop.Items((i / 4) % 8);
      if (i % 2)
        Pairs.emplace_back(hero, monster);
      else
        Pairs.emplace_back(monster, hero);
    }
  }
  // The globals are cleared before the members they point to are destroyed.
  ~Arena() {
    GameSystem = nullptr;
    GamePartyInfo = nullptr;
    GameMonster = nullptr;
  }
};

void BM_CalcAttackDamage(benchmark::State& state) {
  Arena a;
  for (auto _ : state) {
    int64_t sum = 0;
    for (auto& [attacker, target] : a.Pairs) sum += attacker->CalcAttackDamage(*target);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CalcAttackDamage);

void BM_CalcSkillEffect(benchmark::State& state) {
  Arena a;
  for (auto _ : state) {
    int64_t sum = 0;
    // Reset each pass so every iteration uses the same skill sequence.
    int32_t skill = 1;
    for (auto& [user, target] : a.Pairs) {
      sum += user->CalcSkillEffect(skill, *target);
      // Cycles 1..8; 8 % 8 + 1 wraps back to 1.
      skill = skill % 8 + 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CalcSkillEffect);

void BM_PartySetupBattle(benchmark::State& state) {
  Arena a;
  TGmxgBattleSetup setup;
  for (auto _ : state) {
    // Cycles the condition through 0..4 so successive set-ups differ.
    setup.Condition = (setup.Condition + 1) % 5;
    a.Heroes->SetupBattle(setup);
    benchmark::DoNotOptimize(a.Heroes->Items(0)->Gauge);
  }
}
BENCHMARK(BM_PartySetupBattle);

}  // namespace
