/*
 * Holds each hero's state during play: name and graphic overrides, level and experience, skills,
 * equipment, conditions and battle commands. It also derives battle parameters from the class or
 * hero curves, the bonuses and the equipment. The lists are the working copy. PackBlocks writes
 * them into the byte blocks that DescribeField saves, and AfterLoad unpacks and range-checks them
 * after a load. A Name or Title equal to DefaultText, or an empty charset or face name, means the
 * database's own value is used. The auto-battle code rates skills and attacks to choose an action.
 * TGmxgPlayer keeps one item per database hero in database order and places the party for battle.
 */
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

TGmxgPlayer* GamePlayer = nullptr;

namespace hero {

// Gives null for id 0 or below, or with no item database, so an empty slot (0) never finds an
// item.
const TGmxItemItem* Item(int32_t id) { return id > 0 && DbItem ? DbItem->Find(id) : nullptr; }
const TGmxStatusItem* Status(int32_t id) { return DbStatus ? DbStatus->Find(id) : nullptr; }
// The sum is done in 64 bits and then narrowed, so adding two int32 values cannot wrap.
int32_t ClampInt(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(Clamp(v, low, high)); }

}  // namespace hero

using namespace hero;

namespace {
const TGmxSkillItem* Skill(int32_t id) { return id > 0 && DbSkill ? DbSkill->Find(id) : nullptr; }

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
int32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
void Put16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

const std::string& Term(int32_t id) {
  // A static empty string, so the returned reference stays valid when there is no vocabulary.
  static const std::string none;
  return DbVocabulary ? DbVocabulary->Term(id) : none;
}

std::vector<TGmxgMonsterItem*> TroopMembers() {
  std::vector<TGmxgMonsterItem*> v;
  for (int32_t i = 0; i < Troop().Count(); ++i) v.push_back(Troop().Items(i));
  return v;
}

// The first living monster gets a bonus in the skill and attack ratings below.
const TGmxgMonsterItem* FirstLivingMonster() {
  for (TGmxgMonsterItem* m : TroopMembers())
    if (m->IsAlive()) return m;
  return nullptr;
}
}  // namespace

TGmxgPlayerItem* GmxHero(int32_t id) { return Heroes().Find(id); }

// In party order. Slots whose hero id is not in the list are skipped, so the vector can be shorter
// than MemberCount and its indices can differ from party slots.
std::vector<TGmxgPlayerItem*> GmxPartyHeroes() {
  std::vector<TGmxgPlayerItem*> v;
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t s = 0; s < party.MemberCount; ++s)
    if (TGmxgPlayerItem* h = GmxHero(party.GetMember(s))) v.push_back(h);
  return v;
}

// Automatic placement is on only when the battle database exists and its Chunk6 is nonzero.
bool GmxBattleAutoPlacement() { return DbBattle && DbBattle->Chunk6 != 0; }

// --- hero ----------------------------------------------------------------------------------

const TGmxPlayerItem* TGmxgPlayerItem::Db() const { return DbPlayer ? DbPlayer->Find(Id) : nullptr; }

const TGmxHeroBase* TGmxgPlayerItem::ClassRecord() const {
  // Null for ClassId 0 or -1, or for a class the database lacks.
  return ClassId > 0 && DbJob ? DbJob->Find(ClassId) : nullptr;
}

const TGmxHeroBase* TGmxgPlayerItem::CurveSource() const {
  // A class's curves and learning list take precedence over the hero's own record.
  if (const TGmxHeroBase* c = ClassRecord()) return c;
  return Db();
}

int32_t TGmxgPlayerItem::GetDefaultClassId() const { return Db() ? Db()->ClassId : 0; }

// Resets the hero to its database defaults. The level is clamped to the reachable maximum, Exp is
// set to what that level needs, HP and MP come from the hero's curve at that level, skills of the
// record's learning list up to the level are learned, and each starting item is kept only if
// CanEquip accepts it.
void TGmxgPlayerItem::Clear() {
  TGmxgUnitItem::Clear();
  ClearFields();
  Name = Title = DefaultText;
  Skills.clear();
  FSavedSkills.clear();
  FClassChanging = false;
  BattleItems.clear();
  BattleCommands.fill(-1);
  Gauge = 0;
  Equipment.fill(0);
  Motion = {};
  const TGmxPlayerItem* db = Db();
  if (db) {
    TwoWeapons = db->Flags[0];
    LockEquipment = db->Flags[1];
    AutoBattle = db->Flags[2];
    StrongDefense = db->Flags[3];
    Level = Clamp(db->InitialLevel, 1, GetMaxLevel());
  }
  // Clamped at 0 because GetExpForLevel can return a negative value.
  Exp = std::max(0, GetExpForLevel(Level));
  Hp = db ? db->GetStat(0, Level) : 0;
  Mp = db ? db->GetStat(1, Level) : 0;
  if (db) {
    for (int32_t i = 0; i < db->Learning.Count(); ++i) {
      const TGmxLearningItem* l = db->Learning.Items(i);
      if (l->Level <= Level) LearnSkill(l->SkillId);
    }
    // A two-handed weapon leaves no room for the initial shield; the
    // database's own record stays as it is.
    int32_t weapon = db->GetEquipment(0), shield = db->GetEquipment(1);
    const TGmxItemItem* w = Item(weapon);
    const TGmxItemItem* s = Item(shield);
    // For example, if either the starting weapon or the starting shield is two-handed, slot 1
    // starts empty.
    bool dropShield = weapon && shield && ((w && w->IsTwoHanded()) || (s && s->IsTwoHanded()));
    for (int32_t slot = 0; slot < SlotCount; ++slot) {
      int32_t item = slot == 1 && dropShield ? 0 : db->GetEquipment(slot);
      Equipment[static_cast<size_t>(slot)] = CanEquip(slot, item) ? item : 0;
    }
    ApplyEquipmentConditions();
  }
  // Keeps the saved byte blocks in step with the lists built above.
  PackBlocks();
}

void TGmxgPlayerItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, false);
  f.DescribeString(2, Title, false);
  f.DescribeString(11, CharsetName, true);
  f.DescribeInt(12, CharsetIndex, 0);
  f.DescribeInt(13, CharsetTransparency, 0);
  f.DescribeString(21, FaceName, true);
  f.DescribeInt(22, FaceIndex, 0);
  f.DescribeIntAlways(31, Level, 1);
  f.DescribeIntAlways(32, Exp, 0);
  f.DescribeIntAlways(33, MaxHpBonus, 0);
  f.DescribeIntAlways(34, MaxMpBonus, 0);
  f.DescribeInt(41, AttackBonus, 0);
  f.DescribeInt(42, DefenseBonus, 0);
  f.DescribeInt(43, SpiritBonus, 0);
  f.DescribeInt(44, AgilityBonus, 0);
  f.DescribeIntAlways(51, FSkillCount, 0);
  // The skill and condition blocks hold 2 bytes per entry, so their sizes follow the counts; the
  // command block holds 4 bytes per command.
  f.DescribeGrowable(52, FSkillBytes, int64_t(FSkillCount) * 2);
  f.DescribeBlock(61, FEquipBytes.data(), static_cast<int32_t>(FEquipBytes.size()));
  f.DescribeIntAlways(71, Hp, 0);
  f.DescribeIntAlways(72, Mp, 0);
  f.DescribeBlock(80, FCommandBytes.data(), static_cast<int32_t>(FCommandBytes.size()));
  f.DescribeInt(81, FConditionCount, 0);
  f.DescribeGrowable(82, FConditionBytes, int64_t(FConditionCount) * 2);
  f.DescribeByte(83, CommandsOverridden, 0);
  // -1 and 0 both mean no class record, so the hero's own curves apply.
  f.DescribeInt(90, ClassId, -1);
  f.DescribeInt(91, Row, 0);
  f.DescribeByte(92, TwoWeapons, 0);
  f.DescribeByte(93, LockEquipment, 0);
  f.DescribeByte(94, AutoBattle, 0);
  f.DescribeByte(95, StrongDefense, 0);
  f.DescribeInt(96, BattleSpriteId, 0);
}

// Skills and equipment are stored as 16-bit little-endian values. Each battle command takes 4
// little-endian bytes, so -1 becomes FF FF FF FF.
void TGmxgPlayerItem::PackBlocks() {
  FSkillCount = static_cast<int32_t>(Skills.size());
  FSkillBytes.assign(Skills.size() * 2, 0);
  for (size_t i = 0; i < Skills.size(); ++i) Put16(&FSkillBytes[i * 2], Skills[i]);
  for (size_t s = 0; s < Equipment.size(); ++s) Put16(&FEquipBytes[s * 2], Equipment[s]);
  for (size_t c = 0; c < BattleCommands.size(); ++c) {
    uint32_t v = static_cast<uint32_t>(BattleCommands[c]);
    for (size_t b = 0; b < 4; ++b) FCommandBytes[c * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  FConditionCount = static_cast<int32_t>(Conditions.size());
  FConditionBytes.assign(Conditions.size() * 2, 0);
  for (size_t i = 0; i < Conditions.size(); ++i) Put16(&FConditionBytes[i * 2], static_cast<uint16_t>(Conditions[i]));
}

void TGmxgPlayerItem::UnpackBlocks() {
  // Skills the database still has, ascending, once each.
  size_t n = static_cast<size_t>(Clamp<int64_t>(FSkillCount, 0, int64_t(FSkillBytes.size() / 2)));
  Skills.clear();
  for (size_t i = 0; i < n; ++i) LearnSkill(Get16(&FSkillBytes[i * 2]));
  // Equipment the database no longer has is dropped.
  for (size_t s = 0; s < Equipment.size(); ++s) {
    int32_t id = Get16(&FEquipBytes[s * 2]);
    Equipment[s] = Item(id) ? id : 0;
  }
  for (size_t c = 0; c < BattleCommands.size(); ++c) {
    uint32_t v = 0;
    // The reverse of PackBlocks: four bytes FF give -1 again.
    for (size_t b = 0; b < 4; ++b) v |= uint32_t(FCommandBytes[c * 4 + b]) << (8 * b);
    BattleCommands[c] = static_cast<int32_t>(v);
  }
  size_t m = static_cast<size_t>(Clamp<int64_t>(FConditionCount, 0, int64_t(FConditionBytes.size() / 2)));
  // Also limited to the database's number of conditions.
  m = std::min(m, static_cast<size_t>(std::max(0, GmxConditionCount())));
  Conditions.assign(m, 0);
  for (size_t i = 0; i < m; ++i) Conditions[i] = static_cast<int16_t>(Get16(&FConditionBytes[i * 2]));
}

void TGmxgPlayerItem::AfterLoad(TMemoryStream&) {
  // The lists come first because the maxima checked below depend on the equipment.
  UnpackBlocks();
  // A save from another state of the database: classes that are gone fall
  // back to the hero's own, values back into their ranges.
  if (ClassId != -1 && ClassId != 0 && !ClassRecord()) ClassId = -1;
  if (ClassId < -1) ClassId = -1;
  // Level and the bonuses are clamped before HP and MP, whose maxima are computed from them.
  Level = Clamp(Level, 1, GetMaxLevel());
  Exp = Clamp(Exp, 0, MaxExp);
  MaxHpBonus = Clamp(MaxHpBonus, -9999, 9999);
  MaxMpBonus = Clamp(MaxMpBonus, -999, 999);
  AttackBonus = Clamp(AttackBonus, -999, 999);
  DefenseBonus = Clamp(DefenseBonus, -999, 999);
  SpiritBonus = Clamp(SpiritBonus, -999, 999);
  AgilityBonus = Clamp(AgilityBonus, -999, 999);
  Row = Row == 1 ? 1 : 0;
  Hp = Clamp(Hp, 0, GetMaxHp());
  Mp = Clamp(Mp, 0, GetMaxMp());
}

void TGmxgPlayerItem::BeforeSave() { PackBlocks(); }

// --- names and graphics ---------------------------------------------------------------------

std::string TGmxgPlayerItem::GetName() const {
  // DefaultText marks the database's name, so a database rename shows through.
  if (Name != DefaultText) return Name;
  return Db() ? Db()->Name : std::string();
}

std::string TGmxgPlayerItem::GetTitle() const {
  if (Title != DefaultText) return Title;
  return Db() ? Db()->Title : std::string();
}

// Storing the database's own name stores the marker instead, so the name keeps following the
// database.
void TGmxgPlayerItem::SetName(const std::string& s) { Name = Db() && s == Db()->Name ? DefaultText : s; }
void TGmxgPlayerItem::SetTitle(const std::string& s) { Title = Db() && s == Db()->Title ? DefaultText : s; }

std::string TGmxgPlayerItem::GetCharsetName() const {
  if (!CharsetName.empty()) return CharsetName;
  return Db() ? Db()->Sprite : std::string();
}
int32_t TGmxgPlayerItem::GetCharsetIndex() const {
  if (!CharsetName.empty()) return CharsetIndex;
  return Db() ? Db()->SpriteIndex : 0;
}
int32_t TGmxgPlayerItem::GetCharsetTransparency() const {
  if (!CharsetName.empty()) return CharsetTransparency;
  // Transparency is stored as 3 or 0, the same as SetCharset writes.
  return Db() && Db()->SpriteTransparent ? 3 : 0;
}

void TGmxgPlayerItem::SetCharset(const std::string& file, int32_t index, bool transparent) {
  const TGmxPlayerItem* db = Db();
  // Setting exactly the database's sprite, index and transparency clears the override.
  if (db && file == db->Sprite && index == db->SpriteIndex && transparent == (db->SpriteTransparent != 0)) {
    CharsetName.clear();
    CharsetIndex = CharsetTransparency = 0;
    return;
  }
  CharsetName = file;
  CharsetIndex = index;
  CharsetTransparency = transparent ? 3 : 0;
}

std::string TGmxgPlayerItem::GetFaceName() const {
  if (!FaceName.empty()) return FaceName;
  return Db() ? Db()->Face : std::string();
}
int32_t TGmxgPlayerItem::GetFaceIndex() const {
  if (!FaceName.empty()) return FaceIndex;
  return Db() ? Db()->FaceIndex : 0;
}

void TGmxgPlayerItem::SetFace(const std::string& file, int32_t index) {
  const TGmxPlayerItem* db = Db();
  if (db && file == db->Face && index == db->FaceIndex) {
    FaceName.clear();
    FaceIndex = 0;
    return;
  }
  FaceName = file;
  FaceIndex = index;
}

int32_t TGmxgPlayerItem::GetBattleSpriteId() const {
  if (BattleSpriteId != 0) return BattleSpriteId;
  return Db() ? Db()->BattlerSet : 0;
}

// --- levels -----------------------------------------------------------------------------------

int32_t TGmxgPlayerItem::GetExpForLevel(int64_t level) const {
  // Levels below 2 need no experience.
  if (level < 2) return 0;
  const TGmxHeroBase* src = CurveSource();
  double b = src ? src->ExpCurve[0] : 0, e = src ? src->ExpCurve[1] : 0, c = src ? src->ExpCurve[2] : 0;
  // r(i) = Trunc((L-1)*C + ((L-1)*B + s(i))) with s(i) = E*(i-1)*i/2, i = 2..L:
  // the sums stay whole numbers, so the first and last terms bound them
  // exactly and the cap is seen without walking every level.
  double l1 = double(level - 1);
  auto r = [&](double i) { return l1 * c + (l1 * b + e * (i - 1) * i / 2); };
  // For example, with B = 10, E = 4, C = 5 and level 3 (l1 = 2): r(3) = 2*5 + (2*10 + 4*2*3/2) =
  // 10 + 32 = 42.
  double first = r(2), last = r(double(level));
  // A sum past MaxExp returns ExpCap, which GetMaxLevel uses to stop below such a level.
  if (first > double(MaxExp) || last > double(MaxExp)) return ExpCap;
  if (last < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(Trunc(last));
}

// Scans down from the database maximum to the highest level whose requirement fits within MaxExp,
// so AddExp can always reach it.
int32_t TGmxgPlayerItem::GetMaxLevel() const {
  const TGmxPlayerItem* db = Db();
  // Levels past the curves' 99 cannot be reached.
  int32_t m = db ? Clamp(db->MaxLevelValue, 1, TGmxHeroBase::MaxLevel) : TGmxHeroBase::MaxLevel;
  for (int32_t l = m; l >= 1; --l)
    if (GetExpForLevel(l) <= MaxExp) return l;
  return 1;
}

void TGmxgPlayerItem::AddMessage(const std::string& line) {
  // Messages collect on the shared hero list until TakeMessages takes them.
  Heroes().Messages.push_back(line);
}

// Learns skills of levels above fromLevel up to toLevel, plus level-1 skills when alsoLevelOne is
// set. For example, going from 3 to 5 learns the level-4 and level-5 skills. Skills the skill
// database lacks are skipped.
void TGmxgPlayerItem::LearnLevelSkills(int32_t fromLevel, int32_t toLevel, bool alsoLevelOne, bool showMessages) {
  const TGmxHeroBase* src = CurveSource();
  if (!src) return;
  for (int32_t i = 0; i < src->Learning.Count(); ++i) {
    const TGmxLearningItem* l = src->Learning.Items(i);
    if (!((fromLevel < l->Level && l->Level <= toLevel) || (alsoLevelOne && l->Level == 1))) continue;
    if (!Skill(l->SkillId)) continue;
    LearnSkill(l->SkillId);
    if (showMessages) AddMessage(Skill(l->SkillId)->Name + Term(TGmxVocabulary::vcSkillLearned));
  }
}

void TGmxgPlayerItem::AddExp(int64_t n, bool showMessages) {
  // Exp is clamped first. The level then climbs while Exp reaches the next level's requirement,
  // but never past GetMaxLevel.
  Exp = ClampInt(int64_t(Exp) + n, 0, MaxExp);
  int32_t old = Level;
  int32_t top = GetMaxLevel();
  while (Level < top && Exp >= GetExpForLevel(int64_t(Level) + 1)) ++Level;
  // During a class change the skills are learned again even if the level stays the same.
  if (Level > old || FClassChanging) {
    if (showMessages) {
      char num[16];
      std::snprintf(num, sizeof num, "%d", Level);
      AddMessage(GetName() + " " + Term(TGmxVocabulary::vcLevel) + " " + num + "\001" + Term(TGmxVocabulary::vcLevelUp));
    }
    LearnLevelSkills(old, Level, FClassChanging, showMessages);
    if (showMessages) AddMessage(std::string());
  }
  // HP and MP never stay above the maxima after the change.
  LowerToMaxima();
}

void TGmxgPlayerItem::LoseExp(int64_t n) {
  // The level drops while Exp is below the current level's own requirement. Skills already learned
  // are kept.
  Exp = ClampInt(int64_t(Exp) - n, 0, MaxExp);
  while (Level > 1 && Exp < GetExpForLevel(Level)) --Level;
  LowerToMaxima();
}

void TGmxgPlayerItem::AddLevels(int64_t n, bool showMessages) {
  // Goes through AddExp so messages and skills follow. For example, Level 5 with n = 2 adds
  // GetExpForLevel(7) - Exp.
  AddExp(int64_t(GetExpForLevel(int64_t(Level) + n)) - Exp, showMessages);
}

void TGmxgPlayerItem::RemoveLevels(int64_t n) { LoseExp(int64_t(Exp) - GetExpForLevel(int64_t(Level) - n)); }

void TGmxgPlayerItem::LowerToMaxima() {
  Hp = std::min(Hp, GetMaxHp());
  Mp = std::min(Mp, GetMaxMp());
}

// Kinds 0..5 are max HP, max MP, attack, defense, spirit and agility, each kept within ±limit. Any
// other kind changes nothing.
void TGmxgPlayerItem::ChangeParamBonus(int32_t kind, int32_t n) {
  auto add = [n](int32_t& v, int32_t limit) { v = ClampInt(int64_t(v) + n, -limit, limit); };
  switch (kind) {
    case 0: add(MaxHpBonus, 9999); break;
    case 1: add(MaxMpBonus, 999); break;
    case 2: add(AttackBonus, 999); break;
    case 3: add(DefenseBonus, 999); break;
    case 4: add(SpiritBonus, 999); break;
    case 5: add(AgilityBonus, 999); break;
    default: return;
  }
  LowerToMaxima();
}

// --- skills -------------------------------------------------------------------------------------

int32_t TGmxgPlayerItem::GetSkill(int32_t i) const {
  return i >= 0 && i < SkillCount() ? Skills[static_cast<size_t>(i)] : 0;
}

void TGmxgPlayerItem::LearnSkill(int32_t id) {
  // Ids outside 1..0xFFFF are ignored so they fit the 16-bit skill block. Ids the skill database
  // lacks are ignored too, when that database exists.
  if (id < 1 || id > 0xFFFF || (DbSkill && !DbSkill->Find(id))) return;
  auto it = std::lower_bound(Skills.begin(), Skills.end(), id);
  // The sorted, duplicate-free order lets HasSkill and ForgetSkill use binary search.
  if (it == Skills.end() || *it != id) Skills.insert(it, id);
}

void TGmxgPlayerItem::ForgetSkill(int32_t id) {
  auto it = std::lower_bound(Skills.begin(), Skills.end(), id);
  if (it != Skills.end() && *it == id) Skills.erase(it);
}

bool TGmxgPlayerItem::HasSkill(int32_t id) const { return std::binary_search(Skills.begin(), Skills.end(), id); }

// --- parameters --------------------------------------------------------------------------------

int32_t TGmxgPlayerItem::GetCurve(int32_t stat) const {
  const TGmxHeroBase* src = CurveSource();
  return src ? src->GetStat(stat, Level) : 0;
}

const TGmxItemItem* TGmxgPlayerItem::EquippedItem(int32_t slot) const {
  return slot >= 0 && slot < SlotCount ? Item(Equipment[static_cast<size_t>(slot)]) : nullptr;
}

const TGmxItemItem* TGmxgPlayerItem::HandWeapon() const {
  // Motion.Hand 1 picks slot 1; any other value picks slot 0. The result is null unless that slot
  // holds a weapon.
  const TGmxItemItem* w = EquippedItem(Motion.Hand == 1 ? 1 : 0);
  return w && w->IsWeapon() ? w : nullptr;
}

namespace {
// Params 2..5; any other value reads Agility.
int32_t ItemParam(const TGmxItemItem& item, int32_t param) {
  switch (param) {
    case 2: return item.Attack;
    case 3: return item.Defense;
    case 4: return item.Spirit;
    default: return item.Agility;
  }
}
}  // namespace

int32_t TGmxgPlayerItem::EquipmentSum(int32_t param) const {
  int32_t sum = 0;
  for (int32_t s = 0; s < SlotCount; ++s)
    if (const TGmxItemItem* it = EquippedItem(s)) sum += ItemParam(*it, param);
  return sum;
}

int32_t TGmxgPlayerItem::BaseParam(int32_t stat, int32_t bonus) const {
  // The curve, the bonus and every equipped item's value, clamped to 1..999.
  return ClampInt(int64_t(GetCurve(stat)) + bonus + EquipmentSum(stat), 1, 999);
}

// Max HP is kept within 1..9999 and max MP within 0..999; equipment does not count toward either.
int32_t TGmxgPlayerItem::GetMaxHp() const { return ClampInt(int64_t(GetCurve(0)) + MaxHpBonus, 1, 9999); }
int32_t TGmxgPlayerItem::GetMaxMp() const { return ClampInt(int64_t(GetCurve(1)) + MaxMpBonus, 0, 999); }
int32_t TGmxgPlayerItem::GetBaseAttack() const { return BaseParam(2, AttackBonus); }
int32_t TGmxgPlayerItem::GetBaseDefense() const { return BaseParam(3, DefenseBonus); }
int32_t TGmxgPlayerItem::GetBaseSpirit() const { return BaseParam(4, SpiritBonus); }
int32_t TGmxgPlayerItem::GetBaseAgility() const { return BaseParam(5, AgilityBonus); }

namespace {
// The parameter of one hand: armour anywhere, the weapon of that hand only.
int64_t HandSum(const TGmxgPlayerItem& h, int32_t param) {
  int64_t sum = 0;
  for (int32_t s = 0; s < TGmxgPlayerItem::SlotCount; ++s) {
    const TGmxItemItem* it = Item(h.GetEquipment(s));
    if (!it) continue;
    // Slots 2 and up always count. In slots 0 and 1 armour counts, but a weapon counts only in the
    // active hand, so an off-hand weapon is left out.
    if (s >= 2 || it->IsArmour() || (it->IsWeapon() && s == (h.Motion.Hand == 1 ? 1 : 0))) sum += ItemParam(*it, param);
  }
  return sum;
}
}  // namespace

int32_t TGmxgPlayerItem::GetHandAttack() const {
  int64_t v = int64_t(GetCurve(2)) + AttackBuff + AttackBonus + HandSum(*this, 2);
  // Clamped to a quarter of the int range before halving or doubling so the result cannot wrap,
  // then to 1..9999.
  return Clamp(ApplyHalvingDoubling(ClampInt(v, INT32_MIN / 4, INT32_MAX / 4), 0), 1, 9999);
}

int32_t TGmxgPlayerItem::GetHandAgility() const {
  return ClampInt(int64_t(GetCurve(5)) + AgilityBuff + AgilityBonus + HandSum(*this, 5), 1, 999);
}

int32_t TGmxgPlayerItem::GetAttributeRank(int32_t a) const {
  const TGmxHeroBase* src = CurveSource();
  // Rank 2 without a curve source. Any equipped non-weapon with the attribute raises the rank by
  // one, once at most, and the result stays within 0..4.
  int32_t rank = src ? src->GetAttributeRank(a) : 2;
  for (int32_t s = 0; s < SlotCount; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && !it->IsWeapon() && it->GetAttributeFlag(a)) {
      ++rank;
      break;
    }
  }
  return Clamp(rank, 0, 4);
}

int32_t TGmxgPlayerItem::GetConditionRank(int32_t c) const {
  const TGmxHeroBase* src = CurveSource();
  return src ? src->GetConditionRank(c) : 2;
}

bool TGmxgPlayerItem::WeaponHasAttribute(int32_t a) const {
  for (int32_t s = 0; s < 2; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && it->IsWeapon() && it->GetAttributeFlag(a)) return true;
  }
  return false;
}

bool TGmxgPlayerItem::HandWeaponHasAttribute(int32_t a) const {
  const TGmxItemItem* w = HandWeapon();
  return w && w->GetAttributeFlag(a);
}

int32_t TGmxgPlayerItem::GetWeaponConditionChance(int32_t c) const {
  int32_t best = 0;
  for (int32_t s = 0; s < 2; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    // The highest chance among the weapons in both hands that carry the condition.
    if (it && it->IsWeapon() && it->GetConditionFlag(c)) best = std::max(best, it->ConditionChance);
  }
  return best;
}

int32_t TGmxgPlayerItem::GetHandWeaponConditionChance(int32_t c) const {
  const TGmxItemItem* w = HandWeapon();
  return w && w->GetConditionFlag(c) ? std::max(0, w->ConditionChance) : 0;
}

int32_t TGmxgPlayerItem::GetArmourConditionGuard(int32_t c) const {
  int32_t best = 0;
  for (int32_t s = 0; s < SlotCount; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    // Only armour with Chunk68 of 0 counts, and the best chance wins.
    if (it && it->IsArmour() && it->Chunk68 == 0 && it->GetConditionFlag(c)) best = std::max(best, it->ConditionChance);
  }
  return best;
}

double TGmxgPlayerItem::GetCriticalChance() const {
  const TGmxPlayerItem* db = Db();
  // A critical rate of 0 is no chance at all.
  double chance = db && db->CriticalHits && db->CriticalChance > 0 ? 100.0 / db->CriticalChance : 0.0;
  if (const TGmxItemItem* w = HandWeapon()) chance += w->CriticalBonus;
  return chance;
}

int32_t TGmxgPlayerItem::GetHitRate() const {
  const TGmxItemItem* w = HandWeapon();
  // 90 is used when there is no weapon in the active hand or its hit rate is -1.
  return !w || w->HitRate == -1 ? 90 : w->HitRate;
}

namespace {
template <typename Pred>
bool AnyEquipped(const TGmxgPlayerItem& h, Pred pred) {
  for (int32_t s = 0; s < TGmxgPlayerItem::SlotCount; ++s) {
    const TGmxItemItem* it = Item(h.GetEquipment(s));
    if (it && pred(*it)) return true;
  }
  return false;
}
}  // namespace

bool TGmxgPlayerItem::HasFirstStrike() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsWeapon() && i.StrikesFirst; });
}
bool TGmxgPlayerItem::HasAttackAll() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsWeapon() && i.HitsAll; });
}
bool TGmxgPlayerItem::HasDoubleAttack() const { return HandWeapon() && HandWeapon()->AttacksTwice; }
bool TGmxgPlayerItem::HasIgnoreEvasion() const { return HandWeapon() && HandWeapon()->IgnoresEvasion; }
int32_t TGmxgPlayerItem::GetWeaponMpCost() const { return HandWeapon() ? HandWeapon()->AttackMpCost : 0; }
bool TGmxgPlayerItem::HasCriticalGuard() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsArmour() && i.PreventsCritical; });
}
bool TGmxgPlayerItem::HasRaiseEvasion() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsArmour() && i.RaisesEvasion; });
}
bool TGmxgPlayerItem::HasHalfMpCost() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsArmour() && i.HalvesMp; });
}
bool TGmxgPlayerItem::HasNoTerrainDamage() const {
  return AnyEquipped(*this, [](const TGmxItemItem& i) { return i.IsArmour() && i.NoTerrainDamage; });
}

// When the system equips by class, items of Kind 6 are always allowed and other items are checked
// against GetClassId() + 1. Otherwise the item must allow this hero's id.
bool TGmxgPlayerItem::IsItemAllowed(int32_t id) const {
  const TGmxItemItem* it = Item(id);
  if (!it) return false;
  if (DbSystem && DbSystem->EquipByClass != 0) return it->Kind == 6 || it->IsUsableByClass(GetClassId() + 1) != 0;
  return it->IsUsableByHero(Id) != 0;
}

bool TGmxgPlayerItem::CanUseItem(int32_t id) const {
  if (id == 0 || !IsItemAllowed(id)) return false;
  // The party's inventory has the final say on whether the item can be used.
  return PartyInfo().IsItemUsable(id);
}

int32_t TGmxgPlayerItem::CalcHandAttackDamage(const TGmxgUnitItem& target) const {
  return AttackDamageWith(GetHandAttack(), target, true);
}

// Run against the party's step count. A condition with period 5 acts at steps 10 and 15 but not
// 11. Effect 1 restores, effect 0 takes away and flashes the screen, and other effects do nothing.
void TGmxgPlayerItem::ApplyFieldConditionEffects() {
  int32_t steps = PartyInfo().Steps;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (!HasCondition(i)) continue;
    const TGmxStatusItem* s = Status(i);
    if (!s) continue;
    if (s->HpMapPeriod > 0 && steps % s->HpMapPeriod == 0) {
      if (s->HpMapEffect == 1) {
        Heal(s->HpMapAmount);
      } else if (s->HpMapEffect == 0) {
        Damage(s->HpMapAmount, false);
        ScreenEffects().StartFlash(31, 10, 10, 20, 6, TGmxgScreen::fmOnce);
      }
    }
    if (s->MpMapPeriod > 0 && steps % s->MpMapPeriod == 0) {
      if (s->MpMapEffect == 1) {
        GainMp(s->MpMapAmount);
      } else if (s->MpMapEffect == 0) {
        SpendMp(s->MpMapAmount);
        ScreenEffects().StartFlash(31, 10, 10, 20, 6, TGmxgScreen::fmOnce);
      }
    }
  }
}

void TGmxgPlayerItem::CureAll() {
  TGmxgUnitItem::CureAll();
  // Conditions that come from equipment are applied again after the base cure.
  ApplyEquipmentConditions();
  if (InBattle()) UpdatePoseFromConditions();
}

int32_t TGmxgPlayerItem::PartyPosition() const {
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t s = 0; s < party.MemberCount; ++s)
    if (party.GetMember(s) == Id) return s;
  // 0 when the hero is not in the party.
  return 0;
}

// Condition 2 faces 1 if any present monster stands at or right of the hero. Conditions 3 and 4
// alternate by party index. Otherwise the hero faces 0 if any present monster stands at or left of
// it, else 1.
int32_t TGmxgPlayerItem::GetFacing(int32_t condition, int32_t k) const {
  std::vector<TGmxgMonsterItem*> troop = TroopMembers();
  if (condition == 2) {
    for (const TGmxgMonsterItem* m : troop)
      if (m->Present && m->X >= X) return 1;
    return 0;
  }
  if (condition == 3 || condition == 4) return k % 2;
  for (const TGmxgMonsterItem* m : troop)
    if (m->Present && m->X <= X) return 0;
  return 1;
}

double TGmxgPlayerItem::RateSkillOnTarget(int32_t skillId, const TGmxgUnitItem& t) const {
  const TGmxSkillItem* s = Skill(skillId);
  if (!s) return 0;
  int32_t maxMp = GetMaxMp();
  // The cost is either a percentage of max MP or a fixed amount.
  double cost = s->MpPercentMode ? double(int64_t(maxMp) * s->MpPercent / 100) : double(s->MpCost);
  if (s->Scope <= 1) {
    if (!t.IsAlive() || !s->AffectsHp) return 0;
    // A share of the target's remaining HP. For example, effect 30 against HP 60 gives 0.5. Cost
    // 10 with max MP 50 lowers it by 0.2 × 0.25 to 0.45. On the first living monster it becomes
    // 0.45 × 1.5 + 0.5 = 1.175. A finishing blow rates 1.5 before these steps.
    double r = double(std::min(CalcSkillEffect(skillId, t), t.Hp)) / t.Hp;
    if (r == 1) r = 1.5;
    if (maxMp > 0) r = std::max(r - cost / maxMp * 0.25, 0.0);
    if (&t == FirstLivingMonster()) r = r * 1.5 + 0.5;
    return r;
  }
  if (t.Hp > 0) {
    if (!s->AffectsHp) return 0;
    int32_t tMax = std::max(1, t.GetMaxHp());
    // For allies the rating is the share of missing HP the skill restores, relative to the
    // target's max HP.
    double r = double(std::min(CalcSkillEffect(skillId, t), tMax - t.Hp)) / tMax;
    if (maxMp > 0) r = std::max(r - cost / maxMp * 0.125, 0.0);
    return r;
  }
  // A fallen ally is rated only for skills that remove the death condition, at BaseEffect/1000 +
  // 1.
  return s->ConditionMode == 0 && s->GetConditionFlag(DeathCondition) ? s->BaseEffect / 1000.0 + 1 : 0;
}

double TGmxgPlayerItem::RateSkill(int32_t skillId) {
  const TGmxSkillItem* s = Skill(skillId);
  // Unknown, unusable or non-normal skills rate 0.
  if (!s || !CanUseSkill(skillId) || !s->IsNormal()) return 0;
  double r = 0;
  // The single-target scopes (0 and 3) take the best target; the all-target scopes (1 and 4) add
  // every target's rating together.
  switch (s->Scope) {
    case 0:
      for (TGmxgMonsterItem* m : TroopMembers()) r = std::max(r, RateSkillOnTarget(skillId, *m));
      break;
    case 1:
      for (TGmxgMonsterItem* m : TroopMembers()) r += RateSkillOnTarget(skillId, *m);
      break;
    case 2: r = RateSkillOnTarget(skillId, *this); break;
    case 3:
      for (TGmxgPlayerItem* h : GmxPartyHeroes()) r = std::max(r, RateSkillOnTarget(skillId, *h));
      break;
    case 4:
      for (TGmxgPlayerItem* h : GmxPartyHeroes()) r += RateSkillOnTarget(skillId, *h);
      break;
    default: break;
  }
  // A positive rating gets a random fraction, Random(100)/100, added to it.
  if (r > 0) r += Random(100) / 100.0;
  return r;
}

double TGmxgPlayerItem::RateAttackOnTarget(const TGmxgUnitItem& t) {
  if (!t.IsAlive()) return 0;
  // The same HP-share rating as the skills, with a 1.5 bonus for a finishing blow and for the
  // first living monster. A positive value is then scaled by 1.5 and gets a random fraction.
  double r = double(std::min(CalcAttackDamage(t), t.Hp)) / t.Hp;
  if (r == 1) r = 1.5;
  if (&t == FirstLivingMonster()) r = r * 1.5 + 0.5;
  if (r > 0) r = Random(100) / 100.0 + r * 1.5;
  return r;
}

double TGmxgPlayerItem::RateBestAttack() {
  double best = 0;
  for (TGmxgMonsterItem* m : TroopMembers()) best = std::max(best, RateAttackOnTarget(*m));
  return best;
}

void TGmxgPlayerItem::ChooseAction() {
  Action.Reset();
  if (!CanAct()) return;
  // Restriction 2 attacks any troop index and restriction 3 any party slot, chosen at random and
  // without rating.
  if (HasRestriction2() || HasRestriction3()) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    if (HasRestriction2()) {
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      Action.TargetIndex = Random(Troop().Count());
    } else {
      Action.TargetKind = TGmxgUnitActItem::tkHero;
      Action.TargetIndex = Random(PartyInfo().MemberCount);
    }
    return;
  }
  std::vector<double> ratings;
  double best = 0;
  for (int32_t s : Skills) {
    ratings.push_back(RateSkill(s));
    best = std::max(best, ratings.back());
  }
  double attack = RateBestAttack();
  // The best target by a rating: the first on ties, 0 when all rate 0.
  auto bestOf = [](const auto& list, auto rate) {
    int32_t at = 0;
    double top = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      double r = rate(*list[i]);
      if (r > top) {
        top = r;
        at = static_cast<int32_t>(i);
      }
    }
    return at;
  };
  // Ties go to the attack. Both ratings are at least 0, so with no usable skill the attack is
  // chosen.
  if (attack >= best) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    if (HasAttackAll()) {
      Action.TargetKind = TGmxgUnitActItem::tkAllMonsters;
    } else {
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      // The targets are rated again, with new random parts, so the target picked need not be the
      // one that gave the best rating above.
      Action.TargetIndex = bestOf(TroopMembers(), [this](const TGmxgUnitItem& m) { return RateAttackOnTarget(m); });
    }
    return;
  }
  size_t pick = 0;
  while (pick < ratings.size() && ratings[pick] != best) ++pick;
  int32_t skillId = Skills[pick];
  const TGmxSkillItem* s = Skill(skillId);
  Action.Kind = TGmxgUnitActItem::akSkill;
  Action.SkillId = skillId;
  switch (s ? s->Scope : 0) {
    case 0:
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      Action.TargetIndex =
          bestOf(TroopMembers(), [this, skillId](const TGmxgUnitItem& m) { return RateSkillOnTarget(skillId, m); });
      break;
    case 1: Action.TargetKind = TGmxgUnitActItem::tkAllMonsters; break;
    case 2:
      Action.TargetKind = TGmxgUnitActItem::tkHero;
      Action.TargetIndex = PartyPosition();
      break;
    case 3:
      Action.TargetKind = TGmxgUnitActItem::tkHero;
      Action.TargetIndex =
          bestOf(GmxPartyHeroes(), [this, skillId](const TGmxgUnitItem& h) { return RateSkillOnTarget(skillId, h); });
      break;
    default: Action.TargetKind = TGmxgUnitActItem::tkAllHeroes; break;
  }
}

// --- the list of heroes ----------------------------------------------------------------------------

TGmxgPlayer::TGmxgPlayer() : TCatalogOf(SGmxNoPlayer) {
  FNewItemsCleared = false;  // a hero's defaults come from its database record
  ResetAll();
}

// Leaves exactly one cleared hero for each database record.
void TGmxgPlayer::ResetAll() {
  Clear();
  Animation.Stop();
  Messages.clear();
  int32_t n = DbPlayer ? DbPlayer->Count() : 0;
  for (int32_t i = 0; i < n; ++i) GetOrCreate(DbPlayer->Items(i)->Id).Clear();
}

// Reorders the loaded heroes into database order. A hero in the save but not in the database is
// dropped. A database hero missing from the save gets a new, cleared item. With duplicate ids the
// last one loaded wins.
void TGmxgPlayer::LoadFromStream(TMemoryStream& stream) {
  TCatalog::LoadFromStream(stream);
  std::vector<std::unique_ptr<TCatalogItem>> loaded = std::move(FItems);
  FItems.clear();
  std::map<int32_t, std::unique_ptr<TCatalogItem>> byId;
  for (auto& item : loaded) byId[item->Id] = std::move(item);
  int32_t n = DbPlayer ? DbPlayer->Count() : 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t id = DbPlayer->Items(i)->Id;
    auto it = byId.find(id);
    if (it != byId.end()) {
      FItems.push_back(std::move(it->second));
    } else {
      FItems.push_back(NewItem(id));
      FItems.back()->Clear();
    }
  }
}

std::vector<std::string> TGmxgPlayer::TakeMessages() {
  std::vector<std::string> v(Messages.begin(), Messages.end());
  Messages.clear();
  return v;
}

// Row 0 is set back by 24 when rowOffset is set. The count is limited to 1..8 and the index to
// 0..7. Without automatic placement, the hero record's battle position is used (or 220, 120), and
// condition 2 mirrors x. For example, x = 220 and a = 24 give 76 under condition 2 and 196
// otherwise.
void TGmxgPlayer::PlaceMember(TGmxgPlayerItem& h, const TGmxgBattleSetup& setup, int32_t k, int32_t count,
                              bool rowOffset) {
  int32_t c = setup.Condition;
  int32_t a = rowOffset && h.Row == 0 ? 24 : 0;
  int32_t n = Clamp(count, 1, 8), at = Clamp(k, 0, 7);
  if (GmxBattleAutoPlacement() && DbBattle) {
    h.HomeX = DbBattle->GetHeroX(c, setup.Formation, setup.TerrainId, n, at, a);
    h.HomeY = DbBattle->GetHeroY(c, setup.Formation, setup.TerrainId, n, at) - 24;
  } else {
    int32_t x = h.Db() ? h.Db()->BattleX : 220;
    h.HomeX = c == 2 ? 320 - a - x : x - a;
    h.HomeY = h.Db() ? h.Db()->BattleY : 120;
  }
}

// If no front-row hero can act, the whole party moves to the front row before placement.
void TGmxgPlayer::SetupBattle(const TGmxgBattleSetup& setup) {
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  bool frontCanAct = false;
  for (TGmxgPlayerItem* h : party)
    if (h->Row == 0 && !h->IsHelpless()) frontCanAct = true;
  if (!frontCanAct)
    for (TGmxgPlayerItem* h : party) h->Row = 0;
  int32_t count = static_cast<int32_t>(party.size());
  for (int32_t k = 0; k < count; ++k) {
    TGmxgPlayerItem& h = *party[static_cast<size_t>(k)];
    h.Motion.PreparedThisBattle = 0;
    h.PrepareBattle(setup.AutoBattle);
    PlaceMember(h, setup, k, count, true);
    // No hero stands closer than 24 to the left edge.
    h.HomeX = std::max(h.HomeX, 24);
    h.X = h.HomeX;
    h.Y = h.HomeY;
    h.Facing = setup.Condition == 3 ? k % 2 : 0;
  }
  // Starting gauges: full under conditions 1 and 3, empty under 2 and 4. Under condition 0 the
  // gauge is full with a first strike (from the setup or a weapon) and half otherwise. Helpless
  // heroes keep the gauge they have.
  for (TGmxgPlayerItem* h : party) {
    if (h->IsHelpless()) continue;
    switch (setup.Condition) {
      case 1:
      case 3: h->Gauge = BattleGaugeMax; break;
      case 2:
      case 4: h->Gauge = 0; break;
      default:
        h->Gauge = setup.Condition == 0 && (setup.FirstStrike || h->HasFirstStrike()) ? BattleGaugeMax
                                                                                       : BattleGaugeMax / 2;
        break;
    }
  }
}

// The row offset applies here only under automatic placement, facing comes from GetFacing, and
// only the last member is prepared again.
void TGmxgPlayer::ResetPositions(const TGmxgBattleSetup& setup) {
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  int32_t count = static_cast<int32_t>(party.size());
  for (int32_t k = 0; k < count; ++k) {
    TGmxgPlayerItem& h = *party[static_cast<size_t>(k)];
    PlaceMember(h, setup, k, count, GmxBattleAutoPlacement());
    h.X = h.HomeX;
    h.Y = h.HomeY;
    h.Facing = h.GetFacing(setup.Condition, k);
    if (k == count - 1) h.PrepareBattle(setup.AutoBattle);
  }
}

void TGmxgPlayer::UpdateFacing(int32_t condition) {
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  for (size_t k = 0; k < party.size(); ++k) party[k]->Facing = party[k]->GetFacing(condition, static_cast<int32_t>(k));
}

void TGmxgPlayer::ResetTurns() {
  // Clears every hero's turn count, in the party or not.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->TurnCount = 0;
}
