/*
 * Holds the party's shared state: up to MaxMembers hero ids, an inventory kept sorted by item id
 * with counts and use tallies, gold, two countdown timers, battle tallies and turn and step
 * counters. Member and item ids are stored as little-endian 16-bit pairs in byte vectors, read and
 * written through Get16 and Put16. MemberCount and ItemCount tell how many entries are live. Each
 * member slot has a face sheet, reloaded whenever the member list shifts. When this object is
 * GamePartyInfo, resets and item changes notify the running page inputs so that map events
 * re-choose their pages.
 */
#include "world/LGD_PartyInfo.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "media/NimbusSheet.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

// The running party; PageInputsOf compares against it.
TGmxgPartyInfo* GamePartyInfo = nullptr;

namespace {
// Reads the i-th little-endian pair, so bytes {0x34, 0x12} at i=0 give 0x1234; an index past the
// end gives 0.
int32_t Get16(const std::vector<uint8_t>& v, size_t i) {
  return 2 * i + 1 < v.size() ? v[2 * i] | (v[2 * i + 1] << 8) : 0;
}
// The caller must have sized v to at least 2*i+2 bytes.
void Put16(std::vector<uint8_t>& v, size_t i, int32_t value) {
  v[2 * i] = static_cast<uint8_t>(value & 0xFF);
  v[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The running map's events choose their pages by the running party's items.
TGmxgPageInputs* PageInputsOf(const TGmxgPartyInfo* party) {
  // Any other instance gets nullptr, so its changes notify nothing.
  return party == GamePartyInfo ? RunningPageInputs() : nullptr;
}
}  // namespace

// The sheets are created for every slot before Clear runs, because Clear loads faces through
// AddMember.
TGmxgPartyInfo::TGmxgPartyInfo() {
  for (auto& f : FFaces) {
    f = std::make_unique<TNimbusSheet>();
    f->SetSize(48, 48);
    f->Transparent = true;
  }
  Clear();
}

TGmxgPartyInfo::~TGmxgPartyInfo() = default;

// Seeds the members from the database's starting party; AddMember drops unknown heroes, duplicates
// and any past MaxMembers.
void TGmxgPartyInfo::Clear() {
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->ChangedAll();
  ClearFields();
  for (auto& f : FFaces) f->Clear();
  const TGmxSystem& db = *DbSystem;
  for (int32_t i = 0; i < db.PartySize(); ++i) {
    int32_t hero = db.GetPartyMember(i);
    if (GmxHero(hero)) AddMember(hero);
  }
}

// Each count is described before the buffers sized from it: two bytes per member or item id, and
// one byte per item count or use tally.
void TGmxgPartyInfo::DescribeField(TCatalogFields& f) {
  f.DescribeIntAlways(1, MemberCount, 0);
  f.DescribeGrowable(2, Members, int64_t(MemberCount) * 2);
  f.DescribeIntAlways(11, ItemCount, 0);
  f.DescribeGrowable(12, ItemIds, int64_t(ItemCount) * 2);
  f.DescribeGrowable(13, ItemCounts, ItemCount);
  f.DescribeGrowable(14, ItemUses, ItemCount);
  f.DescribeInt(21, Gold, 0);
  f.DescribeInt(23, Timer1Frames, 0);
  f.DescribeByte(24, Timer1Running, 0);
  f.DescribeByte(25, Timer1Shown, 0);
  f.DescribeByte(26, Timer1InBattle, 0);
  f.DescribeInt(32, Battles, 0);
  f.DescribeInt(35, Victories, 0);
  f.DescribeInt(33, Defeats, 0);
  f.DescribeInt(34, Escapes, 0);
  f.DescribeInt(41, TurnCounter, 0);
  f.DescribeInt(42, Steps, 0);
  f.DescribeInt(27, Timer2Frames, 0);
  f.DescribeByte(28, Timer2Running, 0);
  f.DescribeByte(29, Timer2Shown, 0);
  f.DescribeByte(30, Timer2InBattle, 0);
}

// Faces are reloaded from the loaded members, and the map sprite is refreshed when the party
// character exists.
void TGmxgPartyInfo::LoadFromStream(TMemoryStream& stream) {
  TCatalogBaseItem::LoadFromStream(stream);
  for (int32_t s = 0; s < MaxMembers; ++s) LoadFace(s);
  if (GameParty) GameParty->RefreshSprite();
}

void TGmxgPartyInfo::AfterLoad(TMemoryStream&) {
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->ChangedAll();
  // Members: at most four, each a hero the game still has, none twice.
  int32_t n = Clamp<int32_t>(MemberCount, 0, static_cast<int32_t>(Members.size() / 2));
  std::vector<int32_t> kept;
  // Example: saved members 3, 3, 7, where 7 has no hero, keep only {3}, and MemberCount becomes 1.
  for (int32_t i = 0; i < n && kept.size() < MaxMembers; ++i) {
    int32_t hero = Get16(Members, static_cast<size_t>(i));
    if (GmxHero(hero) && std::find(kept.begin(), kept.end(), hero) == kept.end()) kept.push_back(hero);
  }
  MemberCount = static_cast<int32_t>(kept.size());
  Members.assign(kept.size() * 2, 0);
  for (size_t i = 0; i < kept.size(); ++i) Put16(Members, i, kept[i]);
  // Inventory: known ids, counts 1..99, ascending, one entry per id.
  size_t m = static_cast<size_t>(Clamp<int32_t>(ItemCount, 0, 0x7FFFFFFF));
  // m is limited by the shortest buffer, so a mismatched save never reads past any vector.
  m = std::min({m, ItemIds.size() / 2, ItemCounts.size(), ItemUses.size()});
  // Keying by id sorts the output ascending and merges duplicates: entries (5, count 60) and (5,
  // count 50) become one entry of 99, and the later entry's use tally wins.
  std::map<int32_t, std::pair<int32_t, int32_t>> items;
  for (size_t i = 0; i < m; ++i) {
    int32_t id = Get16(ItemIds, i), count = ItemCounts[i];
    if (id < 1 || count < 1 || !DbItem || !DbItem->Find(id)) continue;
    auto& e = items[id];
    e.first = std::min(99, e.first + count);
    e.second = ItemUses[i];
  }
  ItemCount = static_cast<int32_t>(items.size());
  ItemIds.assign(items.size() * 2, 0);
  ItemCounts.assign(items.size(), 0);
  ItemUses.assign(items.size(), 0);
  size_t i = 0;
  for (auto& [id, e] : items) {
    Put16(ItemIds, i, id);
    ItemCounts[i] = static_cast<uint8_t>(e.first);
    ItemUses[i] = static_cast<uint8_t>(e.second);
    ++i;
  }
  // Gold and both timers are clamped into their ranges.
  Gold = Clamp(Gold, 0, MaxGold);
  Timer1Frames = Clamp(Timer1Frames, 0, MaxTimerFrames);
  Timer2Frames = Clamp(Timer2Frames, 0, MaxTimerFrames);
}

// --- members ---------------------------------------------------------------------

int32_t TGmxgPartyInfo::GetMember(int32_t slot) const {
  // An out-of-range slot gives 0, an id AddMember never stores.
  if (slot < 0 || slot >= MemberCount) return 0;
  return Get16(Members, static_cast<size_t>(slot));
}

bool TGmxgPartyInfo::IsMember(int32_t hero) const {
  for (int32_t i = 0; i < MemberCount; ++i)
    if (GetMember(i) == hero) return true;
  return false;
}

void TGmxgPartyInfo::AddMember(int32_t hero) {
  // Ids must fit in 16 bits, and 0 is rejected.
  if (MemberCount >= MaxMembers || hero < 1 || hero > 0xFFFF || IsMember(hero)) return;
  Members.resize(static_cast<size_t>(MemberCount + 1) * 2);
  Put16(Members, static_cast<size_t>(MemberCount), hero);
  ++MemberCount;
  LoadFace(MemberCount - 1);
}

void TGmxgPartyInfo::RemoveMember(int32_t hero) {
  for (int32_t i = 0; i < MemberCount; ++i) {
    if (GetMember(i) != hero) continue;
    // The member's two bytes are erased and later members shift down, so faces are reloaded from i
    // onward and the freed last slot's sheet is cleared.
    Members.erase(Members.begin() + i * 2, Members.begin() + i * 2 + 2);
    --MemberCount;
    for (int32_t s = i; s < MemberCount; ++s) LoadFace(s);
    if (MemberCount < MaxMembers) FFaces[static_cast<size_t>(MemberCount)]->Clear();
    return;
  }
}

// A hero with an empty face name leaves the slot's sheet cleared.
void TGmxgPartyInfo::LoadFace(int32_t slot) {
  if (slot < 0 || slot >= MemberCount) return;
  TNimbusSheet& face = *FFaces[static_cast<size_t>(slot)];
  face.Clear();
  const TGmxgPlayerItem* hero = GmxHero(GetMember(slot));
  std::string name = hero ? hero->GetFaceName() : std::string();
  if (!name.empty()) LoadFaceCell(face, name, hero->GetFaceIndex());
}

TNimbusSheet* TGmxgPartyInfo::GetFaceSheet(int32_t slot) {
  // Any slot below MaxMembers gives a sheet, even an empty one.
  return slot >= 0 && slot < MaxMembers ? FFaces[static_cast<size_t>(slot)].get() : nullptr;
}

void TGmxgPartyInfo::DrawFace(TNimbusBoard& board, int32_t slot, int32_t x, int32_t y) {
  TNimbusSheet* face = GetFaceSheet(slot);
  if (face) board.DrawSheet(x, y, *face, face->GetBoundsRect());
}

// --- inventory -------------------------------------------------------------------

int32_t TGmxgPartyInfo::FindItem(int32_t id) const {
  // Linear search; gives -1 when the id is absent.
  for (int32_t i = 0; i < ItemCount; ++i)
    if (Get16(ItemIds, static_cast<size_t>(i)) == id) return i;
  return -1;
}

void TGmxgPartyInfo::GainItem(int32_t id, int32_t n) {
  // Only ids that pass this check notify the page inputs.
  if (id <= 0 || id > 0xFFFF || n <= 0) return;
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->Changed(TGmxgPageInputs::piItem, id);
  int32_t i = FindItem(id);
  // An existing entry's count is capped at 99; the 64-bit sum keeps a huge n from overflowing.
  if (i >= 0) {
    ItemCounts[static_cast<size_t>(i)] =
        static_cast<uint8_t>(std::min<int64_t>(99, int64_t(ItemCounts[static_cast<size_t>(i)]) + n));
    return;
  }
  // A new id goes before the first larger id, which keeps the order: ids {2, 9} gaining 5 put it
  // at position 1, with 0 uses.
  int32_t at = 0;
  while (at < ItemCount && Get16(ItemIds, static_cast<size_t>(at)) < id) ++at;
  ItemIds.insert(ItemIds.begin() + at * 2, 2, 0);
  Put16(ItemIds, static_cast<size_t>(at), id);
  ItemCounts.insert(ItemCounts.begin() + at, static_cast<uint8_t>(std::min(99, n)));
  ItemUses.insert(ItemUses.begin() + at, 0);
  ++ItemCount;
}

void TGmxgPartyInfo::LoseItem(int32_t id, int32_t n) {
  if (n <= 0) return;
  int32_t i = FindItem(id);
  if (i < 0) return;
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->Changed(TGmxgPageInputs::piItem, id);
  size_t k = static_cast<size_t>(i);
  // n is capped at 1000 before subtracting. A count of 5 losing 3 leaves 2, while losing 7 leaves
  // 0 and removes the entry. The use tally resets on any loss.
  int32_t left = std::max<int32_t>(0, ItemCounts[k] - std::min(n, 1000));
  ItemUses[k] = 0;
  if (left > 0) {
    ItemCounts[k] = static_cast<uint8_t>(left);
    return;
  }
  ItemIds.erase(ItemIds.begin() + i * 2, ItemIds.begin() + i * 2 + 2);
  ItemCounts.erase(ItemCounts.begin() + i);
  ItemUses.erase(ItemUses.begin() + i);
  --ItemCount;
}

// Counts one use of a multi-use item. Once the tally reaches the item's Uses, one unit is lost and
// LoseItem resets the tally. With Uses 3, the third call drops the count by one. Items without
// uses, or that cast a skill, are ignored.
void TGmxgPartyInfo::UseItem(int32_t id) {
  const TGmxItemItem* item = DbItem ? DbItem->Find(id) : nullptr;
  int32_t uses = item ? item->Uses : 0;
  if (uses <= 0 || item->CastsSkill) return;
  int32_t i = FindItem(id);
  if (i < 0) return;
  size_t k = static_cast<size_t>(i);
  ItemUses[k] = static_cast<uint8_t>(std::min(255, ItemUses[k] + 1));
  if (ItemUses[k] >= uses) LoseItem(id, 1);
}

int32_t TGmxgPartyInfo::GetItemCount(int32_t id) const {
  int32_t i = FindItem(id);
  return i < 0 ? 0 : ItemCounts[static_cast<size_t>(i)];
}

int32_t TGmxgPartyInfo::GetEquippedCount(int32_t id) const {
  int32_t n = 0;
  // Adds each party hero's IsEquipped result.
  for (const TGmxgPlayerItem* hero : GmxPartyHeroes()) n += hero->IsEquipped(id);
  return n;
}

// The position accessors give 0 outside 0..ItemCount-1.
int32_t TGmxgPartyInfo::GetItemIdAt(int32_t pos) const {
  return pos >= 0 && pos < ItemCount ? Get16(ItemIds, static_cast<size_t>(pos)) : 0;
}
int32_t TGmxgPartyInfo::GetItemCountAt(int32_t pos) const {
  return pos >= 0 && pos < ItemCount ? ItemCounts[static_cast<size_t>(pos)] : 0;
}
int32_t TGmxgPartyInfo::GetItemUsesAt(int32_t pos) const {
  return pos >= 0 && pos < ItemCount ? ItemUses[static_cast<size_t>(pos)] : 0;
}

// Usable only in the menu or battle scenes.
bool TGmxgPartyInfo::IsItemUsable(int32_t id) const {
  if (id <= 0) return false;
  int32_t scene = Sys().SceneNumber;
  if (scene != scMenu && scene != scBattle) return false;
  const TGmxItemItem* item = DbItem ? DbItem->Find(id) : nullptr;
  if (!item) return false;
  const TGmxSkillItem* skill = DbSkill ? DbSkill->Find(item->SkillId) : nullptr;
  // In battle, an item that casts a skill is always usable; otherwise its kind and that kind's
  // battle flags decide.
  if (scene == scBattle) {
    if (item->CastsSkill) return true;
    if (item->Kind == 6) return !item->OutsideBattleOnly;
    if (item->Kind == 10) return item->SwitchInBattle != 0;
    if (item->Kind == 9 && skill) return skill->IsNormal() || (skill->Kind == 3 && skill->SwitchInBattle);
    return false;
  }
  // A cast outside scopes 2-4 is judged by the item's kind like any other.
  if (item->CastsSkill && skill && skill->Scope >= 2 && skill->Scope <= 4) return true;
  if (item->Kind >= 6 && item->Kind <= 8) return true;
  if (item->Kind == 10) return item->SwitchOnField != 0;
  if (item->Kind != 9 || !skill) return false;
  switch (skill->Kind) {
    case 1: return GmxTeleportSkillUsable(true);
    case 2: return GmxEscapeSkillUsable(true);
    case 3: return skill->SwitchOnField != 0;
    default: break;
  }
  // The remaining field skills need a scope of at least 2 and must touch HP, MP or some condition.
  // At least one member who can act must also be allowed the item, by class (class id + 1) or by
  // hero id, as the database's EquipByClass chooses.
  if (skill->Scope < 2) return false;
  bool cures = skill->AffectsHp || skill->AffectsMp;
  for (int32_t c = 1; c <= skill->Conditions.Count && !cures; ++c) cures = skill->GetConditionFlag(c) != 0;
  if (!cures) return false;
  const bool byClass = DbSystem && DbSystem->EquipByClass != 0;
  for (int32_t k = 0; k < MemberCount; ++k) {
    const TGmxgPlayerItem* h = GmxHero(GetMember(k));
    if (!h || !h->CanAct()) continue;
    if (byClass ? item->IsUsableByClass(h->GetClassId() + 1) : item->IsUsableByHero(h->Id)) return true;
  }
  return false;
}

// --- gold ----------------------------------------------------------------------------

void TGmxgPartyInfo::GainGold(int32_t n) {
  Gold = static_cast<int32_t>(Clamp<int64_t>(int64_t(Gold) + n, 0, MaxGold));
}
void TGmxgPartyInfo::LoseGold(int32_t n) {
  Gold = static_cast<int32_t>(Clamp<int64_t>(int64_t(Gold) - n, 0, MaxGold));
}

// --- timers ------------------------------------------------------------------------------

void TGmxgPartyInfo::SetTimer(int32_t which, int32_t seconds) {
  // The 59 extra frames round up: 10 seconds gives 659 frames. Negative seconds clamp to 0.
  int32_t frames = static_cast<int32_t>(Clamp<int64_t>(int64_t(seconds) * 60 + 59, 0, MaxTimerFrames));
  (which == 0 ? Timer1Frames : Timer2Frames) = frames;
}

void TGmxgPartyInfo::StartTimer(int32_t which, bool shown, bool inBattle) {
  if (which == 0) {
    Timer1Running = 1;
    Timer1Shown = shown;
    Timer1InBattle = inBattle;
  } else {
    Timer2Running = 1;
    Timer2Shown = shown;
    Timer2InBattle = inBattle;
  }
}

void TGmxgPartyInfo::StopTimer(int32_t which) {
  if (which == 0)
    Timer1Running = Timer1Shown = Timer1InBattle = 0;
  else
    Timer2Running = Timer2Shown = Timer2InBattle = 0;
}

// Each running timer with frames left loses one frame per call. Entering a new second (frames % 60
// == 59) refreshes event pages. The timer stops once under 60 frames: SetTimer for 1 second gives
// 119 frames, and at 59 the pages refresh and it stops.
void TGmxgPartyInfo::UpdateTimers() {
  for (int32_t which = 0; which < 2; ++which) {
    int32_t& frames = which == 0 ? Timer1Frames : Timer2Frames;
    uint8_t running = which == 0 ? Timer1Running : Timer2Running;
    if (!running || frames <= 0) continue;
    --frames;
    if (frames % 60 == 59) EventLinks().RefreshPages();
    if (frames / 60 == 0) StopTimer(which);
  }
}

// With a == 0, only turn n matches; otherwise turn n and every a turns after it match: a=3, n=2
// gives 2, 5, 8.
bool TGmxgPartyInfo::IsTurn(int32_t a, int32_t n) const {
  if (a == 0) return TurnCounter == n;
  return TurnCounter >= n && TurnCounter % a == n % a;
}

// --- party figures -----------------------------------------------------------------------

int32_t TGmxgPartyInfo::GetAverageAgility() const {
  // An empty party gives 1, and a zero average also becomes 1.
  if (MemberCount <= 0) return 1;
  int64_t sum = 0;
  for (const TGmxgPlayerItem* hero : GmxPartyHeroes()) sum += hero->GetAgility();
  int32_t r = static_cast<int32_t>(sum / MemberCount);
  return r == 0 ? 1 : r;
}

int32_t TGmxgPartyInfo::GetAverageLevel() const {
  if (MemberCount <= 0) return 1;
  int64_t sum = 0;
  for (const TGmxgPlayerItem* hero : GmxPartyHeroes()) sum += hero->Level;
  int32_t r = static_cast<int32_t>(sum / MemberCount);
  return r == 0 ? 1 : r;
}

int32_t TGmxgPartyInfo::GetDamagePercent() const {
  // An empty party (no maximum HP to divide by) counts as unhurt.
  if (MemberCount <= 0) return 0;
  int64_t h = 0, hm = 0, mp = 0, mm = 0;
  for (const TGmxgPlayerItem* hero : GmxPartyHeroes()) {
    h += hero->Hp;
    hm += hero->GetMaxHp();
    mp += hero->Mp;
    mm += hero->GetMaxMp();
  }
  // Zero totals become 1, so the division below is defined.
  if (hm <= 0) hm = 1;
  if (mm <= 0) mm = 1;
  // HP weighs twice as much as MP: full HP with half MP gives (2 + 0.5) * 100 / 3 = 83.33, which
  // rounds to 83, so the result is 17.
  double v = (2.0 * double(h) / double(hm) + double(mp) / double(mm)) * 100.0 / 3.0;
  return static_cast<int32_t>(100 - Round(v));
}
