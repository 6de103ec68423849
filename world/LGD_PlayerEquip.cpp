// A hero's equipment, battle items, battle commands and class change.
#include "world/LGD_Player.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/DataBaseObj.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/RuntimeData.h"
#include "media/NimbusSheet.h"
#include "world/GR_Animation.h"
#include "platform/SysUtils.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

using namespace hero;

namespace {
// The slot an item kind belongs in (kind 1 weapon .. 5 accessory).
bool KindFits(int32_t slot, int32_t kind, bool twoWeapons) {
  // Slot 0 takes kind 1 and each later slot s takes kind s + 1, so slot 3 fits only kind 4; slot 1
  // also takes a weapon (kind 1) when the hero fights with two weapons.
  if (slot == 1) return kind == 2 || (twoWeapons && kind == 1);
  return kind == slot + 1;
}
}  // namespace

// True when an armour piece in slots 1 to 4 (slot 0 is not checked) has Chunk68 equal to 1 and
// flags condition id. Outside battle this counts only for conditions whose Persists is 1, so on
// the map equipment never holds a battle-only condition.
bool TGmxgPlayerItem::IsConditionKeptByEquipment(int32_t id) const {
  const TGmxStatusItem* st = Status(id);
  if (!(st && st->Persists == 1) && !InBattle()) return false;
  for (int32_t s = 1; s <= 4; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && it->IsArmour() && it->Chunk68 == 1 && it->GetConditionFlag(id)) return true;
  }
  return false;
}

// Re-adds every condition flagged by each worn armour piece whose Chunk68 is 1, across all slots;
// conditions whose Persists is not 1 are added only while InBattle, the same rule Equip and
// IsConditionKeptByEquipment use.
void TGmxgPlayerItem::ApplyEquipmentConditions() {
  int32_t conditions = GmxConditionCount();
  for (int32_t s = 0; s < SlotCount; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (!it || !it->IsArmour() || it->Chunk68 != 1) continue;
    for (int32_t c = 1; c <= conditions; ++c) {
      if (!it->GetConditionFlag(c)) continue;
      const TGmxStatusItem* st = Status(c);
      if (InBattle() || (st && st->Persists == 1)) AddCondition(c);
    }
  }
}

// --- equipment -----------------------------------------------------------------------------------

int32_t TGmxgPlayerItem::GetEquipment(int32_t slot) const {
  // Out-of-range slots read as 0, the empty slot.
  return slot >= 0 && slot < SlotCount ? Equipment[static_cast<size_t>(slot)] : 0;
}

bool TGmxgPlayerItem::CanEquip(int32_t slot, int32_t id) const {
  if (slot < 0 || slot >= SlotCount) return false;
  // Id 0 empties the slot and fits any valid slot.
  if (id == 0) return true;
  const TGmxItemItem* it = Item(id);
  if (!it || !IsItemAllowed(id)) return false;
  return KindFits(slot, it->Kind, TwoWeapons != 0);
}

// Counts how many slots hold id, so a two-weapon hero with the same weapon in both hands gets 2;
// ids of 0 or less return 0, so empty slots are never counted.
int32_t TGmxgPlayerItem::IsEquipped(int32_t id) const {
  if (id <= 0) return 0;
  return static_cast<int32_t>(std::count(Equipment.begin(), Equipment.end(), id));
}

namespace {
bool TwoHanded(int32_t id) {
  const TGmxItemItem* it = Item(id);
  return it && it->IsTwoHanded();
}
bool TwoHandedCursed(int32_t id) {
  const TGmxItemItem* it = Item(id);
  return it && it->IsTwoHanded() && it->Cursed;
}
}  // namespace

// Sets a slot without touching the party's inventory or conditions. If both hands end up filled
// and either item is two-handed, the other hand is cleared: setting slot 0 to a two-handed weapon
// while slot 1 holds a shield empties slot 1.
void TGmxgPlayerItem::SetEquipmentRaw(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= SlotCount) return;
  Equipment[static_cast<size_t>(slot)] = id;
  if (slot <= 1 && Equipment[0] && Equipment[1] && (TwoHanded(Equipment[0]) || TwoHanded(Equipment[1])))
    Equipment[static_cast<size_t>(1 - slot)] = 0;
}

// Swaps the slot's item with the inventory: the old piece returns to the party and the new one is
// taken out. Nothing is swapped when the item does not fit, is already there, or a cursed
// two-handed item holds the other hand.
void TGmxgPlayerItem::Equip(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= SlotCount) return;
  int32_t old = Equipment[static_cast<size_t>(slot)];
  if (CanEquip(slot, id) && id != old) {
    bool blocked = (slot == 0 && TwoHandedCursed(Equipment[1])) || (slot == 1 && TwoHandedCursed(Equipment[0]));
    // Refused rather than dropping the piece: a full stack of 99 cannot take it back.
    if (old && PartyInfo().GetItemCount(old) >= 99) blocked = true;
    if (!blocked) {
      if (old) PartyInfo().GainItem(old, 1);
      Equipment[static_cast<size_t>(slot)] = id;
      if (id) PartyInfo().LoseItem(id, 1);
      // The old piece's conditions are removed before the new piece's are added, so a condition
      // that both pieces grant stays on.
      int32_t conditions = GmxConditionCount();
      const TGmxItemItem* was = Item(old);
      if (was && was->IsArmour() && was->Chunk68 == 1)
        for (int32_t c = 1; c <= conditions; ++c)
          if (was->GetConditionFlag(c)) RemoveCondition(c);
      const TGmxItemItem* now = Item(id);
      if (now && now->IsArmour() && now->Chunk68 == 1)
        for (int32_t c = 1; c <= conditions; ++c) {
          const TGmxStatusItem* st = Status(c);
          if (now->GetConditionFlag(c) && ((st && st->Persists == 1) || InBattle())) AddCondition(c);
        }
    }
  }
  // Runs even when the swap was refused: if both hands are filled and either holds a two-handed
  // item, the other hand is emptied through Equip, which returns that piece to the inventory.
  // Example: a two-handed axe equipped in slot 0 over a shield in slot 1 sends the shield back to
  // the party.
  if (slot <= 1 && Equipment[0] && Equipment[1] && (TwoHanded(Equipment[0]) || TwoHanded(Equipment[1])))
    Equip(1 - slot, 0);
}

// An inventory item the equipment menu offers for a slot; a two-weapon
// hero's second hand takes weapons only.
bool TGmxgPlayerItem::IsEquippableFromInventory(int32_t slot, int32_t id) const {
  if (id == 0 || !CanEquip(slot, id)) return false;
  // With two weapons, slot 1 lists weapons only, although CanEquip would also let a kind 2 item
  // in.
  return !(slot == 1 && TwoWeapons) || DbItem->Find(id)->IsWeapon();
}

int32_t TGmxgPlayerItem::CountEquippable(int32_t slot) const {
  // Starts at 1, so the count is one more than the matching inventory entries that GetEquippableAt
  // indexes from 0; id 0 is never among them.
  int32_t n = 1;
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t i = 0; i < party.ItemCount; ++i) n += IsEquippableFromInventory(slot, party.GetItemIdAt(i));
  return n;
}

// The nth matching inventory entry in inventory order, counting from 0; a negative n or one past
// the last match gives 0.
int32_t TGmxgPlayerItem::GetEquippableAt(int32_t slot, int32_t n) const {
  if (n < 0) return 0;
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t i = 0; i < party.ItemCount; ++i) {
    int32_t id = party.GetItemIdAt(i);
    if (IsEquippableFromInventory(slot, id) && n-- == 0) return id;
  }
  return 0;
}

// --- battle items and commands -----------------------------------------------------------------------

void TGmxgPlayerItem::BuildBattleItemList() {
  // Rebuilt from scratch: each inventory stack with its count, then each worn item with
  // CastsSkill, counted once per slot. Example: 2 of item 7 in the bag plus item 7 worn gives the
  // entry (7, 3).
  BattleItems.clear();
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t i = 0; i < party.ItemCount; ++i) AddBattleItem(party.GetItemIdAt(i), party.GetItemCountAt(i));
  for (int32_t s = 0; s < SlotCount; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && it->CastsSkill) AddBattleItem(it->Id, 1);
  }
}

void TGmxgPlayerItem::AddBattleItem(int32_t id, int32_t count) {
  // Keeps BattleItems sorted by id with one entry per id; a repeated id adds to the existing
  // count, capped at 99. Ids outside 1..0xFFFF and counts below 1 are ignored.
  if (id <= 0 || id > 0xFFFF || count <= 0) return;
  auto it = std::lower_bound(BattleItems.begin(), BattleItems.end(), id,
                             [](const auto& e, int32_t v) { return e.first < v; });
  if (it != BattleItems.end() && it->first == id)
    it->second = ClampInt(int64_t(it->second) + count, 0, 99);
  else
    BattleItems.insert(it, {id, std::min(count, 99)});
}

int32_t TGmxgPlayerItem::GetBattleItemId(int32_t i) const {
  return i >= 0 && i < BattleItemCount() ? BattleItems[static_cast<size_t>(i)].first : 0;
}
int32_t TGmxgPlayerItem::GetBattleItemCount(int32_t i) const {
  return i >= 0 && i < BattleItemCount() ? BattleItems[static_cast<size_t>(i)].second : 0;
}

// Six command slots; an index out of range, or no hero record, gives -1. Once CommandsOverridden
// is set, the hero's own list is used instead of the database's.
int32_t TGmxgPlayerItem::GetBattleCommand(int32_t i) const {
  if (i < 0 || i > 5) return -1;
  if (CommandsOverridden) return BattleCommands[static_cast<size_t>(i)];
  return Db() ? Db()->GetCommand(i) : -1;
}

void TGmxgPlayerItem::SetBattleCommand(int32_t i, int32_t id) {
  if (i >= 0 && i < 6) BattleCommands[static_cast<size_t>(i)] = id;
}

// Ids beyond the battle database's command count are ignored. The first change copies the
// database's commands, so later edits start from them.
void TGmxgPlayerItem::ChangeBattleCommand(int32_t id, bool add) {
  if (DbBattle && id > DbBattle->Commands.Count()) return;
  if (!CommandsOverridden) {
    if (const TGmxPlayerItem* db = Db()) BattleCommands = db->Commands;
    CommandsOverridden = 1;
  }
  auto& c = BattleCommands;
  // Adding puts id in the first slot below 1 and writes 0 after it; an id already present, or a
  // list with no free slot, leaves the list as it is.
  if (add) {
    for (size_t i = 0; i < 6; ++i) {
      if (c[i] == id) return;
      if (c[i] < 1) {
        c[i] = id;
        c[i + 1] = 0;
        return;
      }
    }
    return;
  }
  // Removing id 0 clears the list: every slot becomes -1 except slot 0, which becomes 0.
  if (id == 0) {
    c.fill(-1);
    c[0] = 0;
    return;
  }
  auto at = std::find(c.begin(), c.end(), id);
  if (at == c.end()) return;
  // Other removals shift the later commands one place left and free the last slot. Example: {1, 4,
  // 6, 0, -1, -1} minus 4 gives {1, 6, 0, -1, -1, -1}.
  for (auto p = at; p + 1 != c.end(); ++p) *p = *(p + 1);
  c.back() = -1;
}

// Rebuilds the hero for classId, and classId 0 goes back to the hero's own record. A real change
// unequips every slot and clears the skills. The class's flags, sprite and commands are copied,
// and the level is rebuilt. skillMode picks the skills: 0 restores the old list, 1 keeps only what
// the new levels taught, 2 adds the old list back. FClassChanging stays true for the whole change.
void TGmxgPlayerItem::ChangeClass(int32_t classId, bool levelToOne, int32_t skillMode, int32_t statMode,
                                  bool showMessages) {
  // A class the database does not have changes nothing.
  if (classId < 0 || (classId > 0 && !(DbJob && DbJob->Find(classId)))) return;
  int32_t oldLevel = Level;
  std::vector<int32_t> oldSkills = Skills;
  bool changed = classId != ClassId;
  FClassChanging = true;
  if (changed) {
    for (int32_t s = 0; s < SlotCount; ++s) Unequip(s);
    Skills.clear();
  }
  int32_t oldHp = Hp, oldMp = Mp;
  // Captured after unequipping, so the stats to keep do not include the removed equipment.
  std::array<int32_t, 6> old = {GetMaxHp(), GetMaxMp(), GetAttack(), GetDefense(), GetSpirit(), GetAgility()};

  ClassId = classId;
  const TGmxHeroBase* src = classId > 0 ? static_cast<const TGmxHeroBase*>(DbJob->Find(classId)) : Db();
  if (src) {
    TwoWeapons = src->Flags[0];
    LockEquipment = src->Flags[1];
    AutoBattle = src->Flags[2];
    StrongDefense = src->Flags[3];
    BattleSpriteId = src->BattlerSet;
    BattleCommands = src->Commands;
  }
  CommandsOverridden = 1;

  // Drops up to 98 levels before AddLevels climbs back to the old level, so the level-ups come
  // from the new class.
  RemoveLevels(98);
  if (!levelToOne) {
    AddLevels(int64_t(oldLevel) - 1, showMessages && skillMode > 0 && changed);
  } else if (skillMode > 0 && changed) {
    LearnLevelSkills(1, 1, true, showMessages);
  }

  if (skillMode == 0) {
    Skills = oldSkills;
  } else if (skillMode == 2) {
    for (int32_t s : oldSkills) LearnSkill(s);
  }

  // Bonuses are zeroed before the new stats are read, so now holds values without the old bonuses.
  // statMode 0 keeps the old stats, 1 keeps half of them, 2 sets each bonus to the class's level-1
  // stat minus GetCurve, and any other mode leaves the bonuses at 0. Example: old attack 120, new
  // 90: mode 0 gives a bonus of 30, mode 1 gives 60 - 90 = -30. Bonuses are clamped to ±9999 for
  // max HP and ±999 for the others.
  MaxHpBonus = MaxMpBonus = AttackBonus = DefenseBonus = SpiritBonus = AgilityBonus = 0;
  std::array<int32_t*, 6> bonus = {&MaxHpBonus, &MaxMpBonus, &AttackBonus, &DefenseBonus, &SpiritBonus, &AgilityBonus};
  std::array<int32_t, 6> now = {GetMaxHp(), GetMaxMp(), GetAttack(), GetDefense(), GetSpirit(), GetAgility()};
  for (size_t k = 0; k < 6; ++k) {
    int32_t limit = k == 0 ? 9999 : 999;
    int64_t v = 0;
    if (statMode == 0)
      v = int64_t(old[k]) - now[k];
    else if (statMode == 1)
      v = int64_t(old[k] / 2) - now[k];
    else if (statMode == 2)
      v = int64_t(src ? src->GetStat(static_cast<int32_t>(k), 1) : 0) - GetCurve(static_cast<int32_t>(k));
    *bonus[k] = ClampInt(v, -limit, limit);
  }
  // HP stays at least 1 and within the new maximum; MP stays within 0 and the new maximum.
  Hp = Clamp(oldHp, 1, GetMaxHp());
  Mp = Clamp(oldMp, 0, GetMaxMp());
  FClassChanging = false;
}
