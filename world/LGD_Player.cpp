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

TGmxgPlayer* GamePlayer = nullptr;

namespace {
const TGmxItemItem* Item(int32_t id) { return id > 0 && DbItem ? DbItem->Find(id) : nullptr; }
const TGmxSkillItem* Skill(int32_t id) { return id > 0 && DbSkill ? DbSkill->Find(id) : nullptr; }
const TGmxStatusItem* Status(int32_t id) { return DbStatus ? DbStatus->Find(id) : nullptr; }

int32_t ClampInt(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(Clamp(v, low, high)); }

int32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
void Put16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

const std::string& Term(int32_t id) {
  static const std::string none;
  return DbVocabulary ? DbVocabulary->Term(id) : none;
}

// The slot an item kind belongs in (kind 1 weapon .. 5 accessory).
bool KindFits(int32_t slot, int32_t kind, bool twoWeapons) {
  if (slot == 1) return kind == 2 || (twoWeapons && kind == 1);
  return kind == slot + 1;
}

std::vector<TGmxgMonsterItem*> Troop() {
  std::vector<TGmxgMonsterItem*> v;
  if (!GameMonster) return v;
  for (int32_t i = 0; i < GameMonster->Count(); ++i) v.push_back(GameMonster->Items(i));
  return v;
}

const TGmxgMonsterItem* FirstLivingMonster() {
  for (TGmxgMonsterItem* m : Troop())
    if (m->IsAlive()) return m;
  return nullptr;
}
}  // namespace

TGmxgPlayerItem* GmxHero(int32_t id) { return GamePlayer ? GamePlayer->Find(id) : nullptr; }

std::vector<TGmxgPlayerItem*> GmxPartyHeroes() {
  std::vector<TGmxgPlayerItem*> v;
  if (!GamePartyInfo || !GamePlayer) return v;
  for (int32_t s = 0; s < GamePartyInfo->MemberCount; ++s)
    if (TGmxgPlayerItem* h = GamePlayer->Find(GamePartyInfo->GetMember(s))) v.push_back(h);
  return v;
}

bool GmxBattleAutoPlacement() { return DbBattle && DbBattle->Chunk6 != 0; }

// --- hero ----------------------------------------------------------------------------------

TGmxgPlayerItem::TGmxgPlayerItem() {
  Name = Title = DefaultText;
  BattleCommands.fill(-1);
}

const TGmxPlayerItem* TGmxgPlayerItem::Db() const { return DbPlayer ? DbPlayer->Find(Id) : nullptr; }

const TGmxHeroBase* TGmxgPlayerItem::ClassRecord() const {
  return ClassId > 0 && DbJob ? DbJob->Find(ClassId) : nullptr;
}

const TGmxHeroBase* TGmxgPlayerItem::CurveSource() const {
  if (const TGmxHeroBase* c = ClassRecord()) return c;
  return Db();
}

int32_t TGmxgPlayerItem::GetDefaultClassId() const { return Db() ? Db()->ClassId : 0; }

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
  PreparedThisBattle = 0;
  Hand = 0;
  BoostedCommand = 0;
  CommandHitMultiplier = 1;
  CurrentCommand = 0;
  PoseFrame = PoseAnimationCounter = 0;
  Ranged = ArcFlight = 0;
  TargetMode = 0;
  SwingFrames = 20;
  Repeat = Hits = Done = TotalHits = 0;
  MovementKind = Afterimage = 0;
  ApproachX = ApproachY = 0;
  ActionType = atAttack;
  ItemSkillFlag = SkillByItem = BattleAuto = 0;
  ProjectileX.fill(0);
  ProjectileY.fill(0);
  const TGmxPlayerItem* db = Db();
  if (db) {
    TwoWeapons = db->Flags[0];
    LockEquipment = db->Flags[1];
    AutoBattle = db->Flags[2];
    StrongDefense = db->Flags[3];
    Level = Clamp(db->InitialLevel, 1, GetMaxLevel());
  }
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
    bool dropShield = weapon && shield && ((w && w->IsTwoHanded()) || (s && s->IsTwoHanded()));
    for (int32_t slot = 0; slot < SlotCount; ++slot) {
      int32_t item = slot == 1 && dropShield ? 0 : db->GetEquipment(slot);
      Equipment[static_cast<size_t>(slot)] = CanEquip(slot, item) ? item : 0;
    }
    ApplyEquipmentConditions();
  }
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
  f.DescribeGrowable(52, FSkillBytes, int64_t(FSkillCount) * 2);
  f.DescribeBlock(61, FEquipBytes.data(), static_cast<int32_t>(FEquipBytes.size()));
  f.DescribeIntAlways(71, Hp, 0);
  f.DescribeIntAlways(72, Mp, 0);
  f.DescribeBlock(80, FCommandBytes.data(), static_cast<int32_t>(FCommandBytes.size()));
  f.DescribeInt(81, FConditionCount, 0);
  f.DescribeGrowable(82, FConditionBytes, int64_t(FConditionCount) * 2);
  f.DescribeByte(83, CommandsOverridden, 0);
  f.DescribeInt(90, ClassId, -1);
  f.DescribeInt(91, Row, 0);
  f.DescribeByte(92, TwoWeapons, 0);
  f.DescribeByte(93, LockEquipment, 0);
  f.DescribeByte(94, AutoBattle, 0);
  f.DescribeByte(95, StrongDefense, 0);
  f.DescribeInt(96, BattleSpriteId, 0);
}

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
    for (size_t b = 0; b < 4; ++b) v |= uint32_t(FCommandBytes[c * 4 + b]) << (8 * b);
    BattleCommands[c] = static_cast<int32_t>(v);
  }
  size_t m = static_cast<size_t>(Clamp<int64_t>(FConditionCount, 0, int64_t(FConditionBytes.size() / 2)));
  m = std::min(m, static_cast<size_t>(std::max(0, GmxConditionCount())));
  Conditions.assign(m, 0);
  for (size_t i = 0; i < m; ++i) Conditions[i] = static_cast<int16_t>(Get16(&FConditionBytes[i * 2]));
}

void TGmxgPlayerItem::AfterLoad(TMemoryStream&) {
  UnpackBlocks();
  // A save from another state of the database: classes that are gone fall
  // back to the hero's own, values back into their ranges.
  if (ClassId != -1 && ClassId != 0 && !ClassRecord()) ClassId = -1;
  if (ClassId < -1) ClassId = -1;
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
  if (Name != DefaultText) return Name;
  return Db() ? Db()->Name : std::string();
}

std::string TGmxgPlayerItem::GetTitle() const {
  if (Title != DefaultText) return Title;
  return Db() ? Db()->Title : std::string();
}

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
  return Db() && Db()->SpriteTransparent ? 3 : 0;
}

void TGmxgPlayerItem::SetCharset(const std::string& file, int32_t index, bool transparent) {
  const TGmxPlayerItem* db = Db();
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
  if (level < 2) return 0;
  const TGmxHeroBase* src = CurveSource();
  double b = src ? src->ExpCurve[0] : 0, e = src ? src->ExpCurve[1] : 0, c = src ? src->ExpCurve[2] : 0;
  // r(i) = Trunc((L-1)*C + ((L-1)*B + s(i))) with s(i) = E*(i-1)*i/2, i = 2..L:
  // the sums stay whole numbers, so the first and last terms bound them
  // exactly and the cap is seen without walking every level.
  double l1 = double(level - 1);
  auto r = [&](double i) { return l1 * c + (l1 * b + e * (i - 1) * i / 2); };
  double first = r(2), last = r(double(level));
  if (first > double(MaxExp) || last > double(MaxExp)) return ExpCap;
  if (last < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(Trunc(last));
}

int32_t TGmxgPlayerItem::GetMaxLevel() const {
  const TGmxPlayerItem* db = Db();
  // Levels past the curves' 99 cannot be reached.
  int32_t m = db ? Clamp(db->MaxLevelValue, 1, TGmxHeroBase::MaxLevel) : TGmxHeroBase::MaxLevel;
  for (int32_t l = m; l >= 1; --l)
    if (GetExpForLevel(l) <= MaxExp) return l;
  return 1;
}

void TGmxgPlayerItem::AddMessage(const std::string& line) {
  if (GamePlayer) GamePlayer->Messages.push_back(line);
}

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
  Exp = ClampInt(int64_t(Exp) + n, 0, MaxExp);
  int32_t old = Level;
  int32_t top = GetMaxLevel();
  while (Level < top && Exp >= GetExpForLevel(int64_t(Level) + 1)) ++Level;
  if (Level > old || FClassChanging) {
    if (showMessages) {
      char num[16];
      std::snprintf(num, sizeof num, "%d", Level);
      AddMessage(GetName() + " " + Term(TGmxVocabulary::vcLevel) + " " + num + "\001" + Term(TGmxVocabulary::vcLevelUp));
    }
    LearnLevelSkills(old, Level, FClassChanging, showMessages);
    if (showMessages) AddMessage(std::string());
  }
  LowerToMaxima();
}

void TGmxgPlayerItem::LoseExp(int64_t n) {
  Exp = ClampInt(int64_t(Exp) - n, 0, MaxExp);
  while (Level > 1 && Exp < GetExpForLevel(Level)) --Level;
  LowerToMaxima();
}

void TGmxgPlayerItem::AddLevels(int64_t n, bool showMessages) {
  AddExp(int64_t(GetExpForLevel(int64_t(Level) + n)) - Exp, showMessages);
}

void TGmxgPlayerItem::RemoveLevels(int64_t n) { LoseExp(int64_t(Exp) - GetExpForLevel(int64_t(Level) - n)); }

void TGmxgPlayerItem::LowerToMaxima() {
  Hp = std::min(Hp, GetMaxHp());
  Mp = std::min(Mp, GetMaxMp());
}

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
  if (id < 1 || id > 0xFFFF || (DbSkill && !DbSkill->Find(id))) return;
  auto it = std::lower_bound(Skills.begin(), Skills.end(), id);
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
  const TGmxItemItem* w = EquippedItem(Hand == 1 ? 1 : 0);
  return w && w->IsWeapon() ? w : nullptr;
}

namespace {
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
  return ClampInt(int64_t(GetCurve(stat)) + bonus + EquipmentSum(stat), 1, 999);
}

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
    if (s >= 2 || it->IsArmour() || (it->IsWeapon() && s == (h.Hand == 1 ? 1 : 0))) sum += ItemParam(*it, param);
  }
  return sum;
}
}  // namespace

int32_t TGmxgPlayerItem::GetHandAttack() const {
  int64_t v = int64_t(GetCurve(2)) + AttackBuff + AttackBonus + HandSum(*this, 2);
  return Clamp(ApplyHalvingDoubling(ClampInt(v, INT32_MIN / 4, INT32_MAX / 4), 0), 1, 9999);
}

int32_t TGmxgPlayerItem::GetHandAgility() const {
  return ClampInt(int64_t(GetCurve(5)) + AgilityBuff + AgilityBonus + HandSum(*this, 5), 1, 999);
}

int32_t TGmxgPlayerItem::GetAttributeRank(int32_t a) const {
  const TGmxHeroBase* src = CurveSource();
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

bool TGmxgPlayerItem::IsItemAllowed(int32_t id) const {
  const TGmxItemItem* it = Item(id);
  if (!it) return false;
  if (DbSystem && DbSystem->EquipByClass != 0) return it->Kind == 6 || it->IsUsableByClass(GetClassId() + 1) != 0;
  return it->IsUsableByHero(Id) != 0;
}

bool TGmxgPlayerItem::CanUseItem(int32_t id) const {
  if (id == 0 || !IsItemAllowed(id)) return false;
  return GamePartyInfo && GamePartyInfo->IsItemUsable(id);
}

int32_t TGmxgPlayerItem::CalcHandAttackDamage(const TGmxgUnitItem& target) const {
  return AttackDamageWith(GetHandAttack(), target, true);
}

void TGmxgPlayerItem::ApplyFieldConditionEffects() {
  int32_t steps = GamePartyInfo ? GamePartyInfo->Steps : 0;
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
        if (GameScreen) GameScreen->StartFlash(31, 10, 10, 20, 6, TGmxgScreen::fmOnce);
      }
    }
    if (s->MpMapPeriod > 0 && steps % s->MpMapPeriod == 0) {
      if (s->MpMapEffect == 1) {
        GainMp(s->MpMapAmount);
      } else if (s->MpMapEffect == 0) {
        SpendMp(s->MpMapAmount);
        if (GameScreen) GameScreen->StartFlash(31, 10, 10, 20, 6, TGmxgScreen::fmOnce);
      }
    }
  }
}

void TGmxgPlayerItem::CureAll() {
  TGmxgUnitItem::CureAll();
  ApplyEquipmentConditions();
  if (InBattle()) UpdatePoseFromConditions();
}

bool TGmxgPlayerItem::IsConditionKeptByEquipment(int32_t id) const {
  const TGmxStatusItem* st = Status(id);
  if (!(st && st->Persists == 1) && !InBattle()) return false;
  for (int32_t s = 1; s <= 4; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && it->IsArmour() && it->Chunk68 == 1 && it->GetConditionFlag(id)) return true;
  }
  return false;
}

void TGmxgPlayerItem::UpdatePoseFromConditions() {
  if (HasCondition(DeathCondition))
    Pose = 7;
  else if (HasAnyCondition())
    Pose = 9;
  else
    Pose = PoseRequest == 1 || PoseRequest == 2 || PoseRequest == 13 ? PoseRequest : 15;
}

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
  return slot >= 0 && slot < SlotCount ? Equipment[static_cast<size_t>(slot)] : 0;
}

bool TGmxgPlayerItem::CanEquip(int32_t slot, int32_t id) const {
  if (slot < 0 || slot >= SlotCount) return false;
  if (id == 0) return true;
  const TGmxItemItem* it = Item(id);
  if (!it || !IsItemAllowed(id)) return false;
  return KindFits(slot, it->Kind, TwoWeapons != 0);
}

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

void TGmxgPlayerItem::SetEquipmentRaw(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= SlotCount) return;
  Equipment[static_cast<size_t>(slot)] = id;
  if (slot <= 1 && Equipment[0] && Equipment[1] && (TwoHanded(Equipment[0]) || TwoHanded(Equipment[1])))
    Equipment[static_cast<size_t>(1 - slot)] = 0;
}

void TGmxgPlayerItem::Equip(int32_t slot, int32_t id) {
  if (slot < 0 || slot >= SlotCount) return;
  int32_t old = Equipment[static_cast<size_t>(slot)];
  if (CanEquip(slot, id) && id != old) {
    bool blocked = (slot == 0 && TwoHandedCursed(Equipment[1])) || (slot == 1 && TwoHandedCursed(Equipment[0]));
    // A full stack of 99 cannot take the piece back: it stays on the hero.
    if (old && GamePartyInfo && GamePartyInfo->GetItemCount(old) >= 99) blocked = true;
    if (!blocked) {
      if (old && GamePartyInfo) GamePartyInfo->GainItem(old, 1);
      Equipment[static_cast<size_t>(slot)] = id;
      if (id && GamePartyInfo) GamePartyInfo->LoseItem(id, 1);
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
  if (slot <= 1 && Equipment[0] && Equipment[1] && (TwoHanded(Equipment[0]) || TwoHanded(Equipment[1])))
    Equip(1 - slot, 0);
}

// An inventory item the equipment menu offers for a slot; a two-weapon
// hero's second hand takes weapons only.
bool TGmxgPlayerItem::IsEquippableFromInventory(int32_t slot, int32_t id) const {
  if (id == 0 || !CanEquip(slot, id)) return false;
  return !(slot == 1 && TwoWeapons) || DbItem->Find(id)->IsWeapon();
}

int32_t TGmxgPlayerItem::CountEquippable(int32_t slot) const {
  int32_t n = 1;
  if (!GamePartyInfo) return n;
  for (int32_t i = 0; i < GamePartyInfo->ItemCount; ++i) n += IsEquippableFromInventory(slot, GamePartyInfo->GetItemIdAt(i));
  return n;
}

int32_t TGmxgPlayerItem::GetEquippableAt(int32_t slot, int32_t n) const {
  if (!GamePartyInfo || n < 0) return 0;
  for (int32_t i = 0; i < GamePartyInfo->ItemCount; ++i) {
    int32_t id = GamePartyInfo->GetItemIdAt(i);
    if (IsEquippableFromInventory(slot, id) && n-- == 0) return id;
  }
  return 0;
}

// --- battle items and commands -----------------------------------------------------------------------

void TGmxgPlayerItem::BuildBattleItemList() {
  BattleItems.clear();
  if (GamePartyInfo)
    for (int32_t i = 0; i < GamePartyInfo->ItemCount; ++i)
      AddBattleItem(GamePartyInfo->GetItemIdAt(i), GamePartyInfo->GetItemCountAt(i));
  for (int32_t s = 0; s < SlotCount; ++s) {
    const TGmxItemItem* it = EquippedItem(s);
    if (it && it->CastsSkill) AddBattleItem(it->Id, 1);
  }
}

void TGmxgPlayerItem::AddBattleItem(int32_t id, int32_t count) {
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

int32_t TGmxgPlayerItem::GetBattleCommand(int32_t i) const {
  if (i < 0 || i > 5) return -1;
  if (CommandsOverridden) return BattleCommands[static_cast<size_t>(i)];
  return Db() ? Db()->GetCommand(i) : -1;
}

void TGmxgPlayerItem::SetBattleCommand(int32_t i, int32_t id) {
  if (i >= 0 && i < 6) BattleCommands[static_cast<size_t>(i)] = id;
}

void TGmxgPlayerItem::ChangeBattleCommand(int32_t id, bool add) {
  if (DbBattle && id > DbBattle->Commands.Count()) return;
  if (!CommandsOverridden) {
    if (const TGmxPlayerItem* db = Db()) BattleCommands = db->Commands;
    CommandsOverridden = 1;
  }
  auto& c = BattleCommands;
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
  if (id == 0) {
    c.fill(-1);
    c[0] = 0;
    return;
  }
  auto at = std::find(c.begin(), c.end(), id);
  if (at == c.end()) return;
  for (auto p = at; p + 1 != c.end(); ++p) *p = *(p + 1);
  c.back() = -1;
}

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
  Hp = Clamp(oldHp, 1, GetMaxHp());
  Mp = Clamp(oldMp, 0, GetMaxMp());
  FClassChanging = false;
}

// --- battle -----------------------------------------------------------------------------------------

void TGmxgPlayerItem::PrepareBattle(bool battleAuto) {
  BlinkTimer = 0;
  PopupTimer = 0;
  PoseRequest = 0;
  BoostedCommand = 0;
  CommandHitMultiplier = 1;
  if (PreparedThisBattle) return;
  PreparedThisBattle = 1;
  BattleAuto = battleAuto || AutoBattle ? 1 : 0;
  RequestedRow = Row;
  FlashLevel = 0;
  FlashFrames = 0;
  LoadBattleSprites();
}

int32_t TGmxgPlayerItem::PartyPosition() const {
  if (!GamePartyInfo) return 0;
  for (int32_t s = 0; s < GamePartyInfo->MemberCount; ++s)
    if (GamePartyInfo->GetMember(s) == Id) return s;
  return 0;
}

int32_t TGmxgPlayerItem::GetFacing(int32_t condition, int32_t k) const {
  std::vector<TGmxgMonsterItem*> troop = Troop();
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
  double cost = s->MpPercentMode ? double(int64_t(maxMp) * s->MpPercent / 100) : double(s->MpCost);
  if (s->Scope <= 1) {
    if (!t.IsAlive() || !s->AffectsHp) return 0;
    double r = double(std::min(CalcSkillEffect(skillId, t), t.Hp)) / t.Hp;
    if (r == 1) r = 1.5;
    if (maxMp > 0) r = std::max(r - cost / maxMp * 0.25, 0.0);
    if (&t == FirstLivingMonster()) r = r * 1.5 + 0.5;
    return r;
  }
  if (t.Hp > 0) {
    if (!s->AffectsHp) return 0;
    int32_t tMax = std::max(1, t.GetMaxHp());
    double r = double(std::min(CalcSkillEffect(skillId, t), tMax - t.Hp)) / tMax;
    if (maxMp > 0) r = std::max(r - cost / maxMp * 0.125, 0.0);
    return r;
  }
  return s->ConditionMode == 0 && s->GetConditionFlag(DeathCondition) ? s->BaseEffect / 1000.0 + 1 : 0;
}

double TGmxgPlayerItem::RateSkill(int32_t skillId) {
  const TGmxSkillItem* s = Skill(skillId);
  if (!s || !CanUseSkill(skillId) || !s->IsNormal()) return 0;
  double r = 0;
  switch (s->Scope) {
    case 0:
      for (TGmxgMonsterItem* m : Troop()) r = std::max(r, RateSkillOnTarget(skillId, *m));
      break;
    case 1:
      for (TGmxgMonsterItem* m : Troop()) r += RateSkillOnTarget(skillId, *m);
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
  if (r > 0) r += Random(100) / 100.0;
  return r;
}

double TGmxgPlayerItem::RateAttackOnTarget(const TGmxgUnitItem& t) {
  if (!t.IsAlive()) return 0;
  double r = double(std::min(CalcAttackDamage(t), t.Hp)) / t.Hp;
  if (r == 1) r = 1.5;
  if (&t == FirstLivingMonster()) r = r * 1.5 + 0.5;
  if (r > 0) r = Random(100) / 100.0 + r * 1.5;
  return r;
}

double TGmxgPlayerItem::RateBestAttack() {
  double best = 0;
  for (TGmxgMonsterItem* m : Troop()) best = std::max(best, RateAttackOnTarget(*m));
  return best;
}

void TGmxgPlayerItem::ChooseAction() {
  Action.Reset();
  if (!CanAct()) return;
  if (HasRestriction2() || HasRestriction3()) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    if (HasRestriction2()) {
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      Action.TargetIndex = Random(GameMonster ? GameMonster->Count() : 0);
    } else {
      Action.TargetKind = TGmxgUnitActItem::tkHero;
      Action.TargetIndex = Random(GamePartyInfo ? GamePartyInfo->MemberCount : 0);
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
  if (attack >= best) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    if (HasAttackAll()) {
      Action.TargetKind = TGmxgUnitActItem::tkAllMonsters;
    } else {
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      Action.TargetIndex = bestOf(Troop(), [this](const TGmxgUnitItem& m) { return RateAttackOnTarget(m); });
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
          bestOf(Troop(), [this, skillId](const TGmxgUnitItem& m) { return RateSkillOnTarget(skillId, m); });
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

TGmxgPlayer::TGmxgPlayer() : TCatalogOf(SGmxNoPlayer) { ResetAll(); }

void TGmxgPlayer::ResetAll() {
  Clear();
  Animation.Stop();
  Messages.clear();
  int32_t n = DbPlayer ? DbPlayer->Count() : 0;
  for (int32_t i = 0; i < n; ++i) GetOrCreate(DbPlayer->Items(i)->Id).Clear();
}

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
    h.PreparedThisBattle = 0;
    h.PrepareBattle(setup.AutoBattle);
    PlaceMember(h, setup, k, count, true);
    h.HomeX = std::max(h.HomeX, 24);
    h.X = h.HomeX;
    h.Y = h.HomeY;
    h.Facing = setup.Condition == 3 ? k % 2 : 0;
  }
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
  for (int32_t i = 0; i < Count(); ++i) Items(i)->TurnCount = 0;
}

struct TGmxgPlayerItem::TBattleSprites {
  std::array<TNimbusSheet, TGmxAnimation2Item::PoseCount> Poses, MirroredPoses;
  std::array<TNimbusSheet, 4> Weapons, MirroredWeapons;
  TGmxAnimationGraphic PoseAnimation;
  bool PoseAnimationMirrored = false;
};

TGmxgPlayerItem::~TGmxgPlayerItem() = default;

// --- the battle sprite's pose and the action motion ------------------------------------------------

TGmxgBattleActions* GameBattleActions = nullptr;

namespace {
TGmxgBattleActions& Actions() {
  if (!GameBattleActions) throw Exception("GameBattleActions is not set");
  return *GameBattleActions;
}

// Frames of a step to or from the approach point (the counter moves by 2).
constexpr int32_t StepLength = 25;

bool AnimationsRunning() {
  return (GamePlayer && GamePlayer->Animation.Running()) || (GameMonster && GameMonster->Animation.Running());
}

std::vector<TGmxgUnitItem*> SideMembers(bool party) {
  std::vector<TGmxgUnitItem*> v;
  if (party) {
    for (TGmxgPlayerItem* h : GmxPartyHeroes()) v.push_back(h);
  } else if (GameMonster) {
    for (int32_t i = 0; i < GameMonster->Count(); ++i) v.push_back(&GameMonster->GetByIndex(i));
  }
  return v;
}

bool AnyAlive(const std::vector<TGmxgUnitItem*>& side) {
  return std::any_of(side.begin(), side.end(), [](const TGmxgUnitItem* b) { return b->IsAlive(); });
}
}  // namespace

void TGmxgPlayer::Update() {
  // The party is gathered only while an animation plays.
  if (Animation.Running()) Animation.Step(SideMembers(true), false);
}

const TGmxCBADataItem* TGmxgPlayerItem::HandRecord() const {
  const TGmxItemItem* w = HandWeapon();
  return w ? w->BattleData.Find(Id) : nullptr;
}

const TGmxCBADataItem* TGmxgPlayerItem::SkillRecord() const {
  const TGmxSkillItem* sk = DbSkill ? DbSkill->Find(Action.SkillId) : nullptr;
  return sk ? sk->BattleData.Find(Id) : nullptr;
}

int32_t TGmxgPlayerItem::GetPoseEntry(int32_t pose) const {
  switch (pose) {
    case psFirstHand: return Facing == 1 ? 2 : 1;
    case psSecondHand: return Facing == 1 ? 1 : 2;
    case 3: return 1;
    case psSkillBack:
    case psApproach: return 8;
    case psSkill: {
      if (ItemSkillFlag) return 0;
      const TGmxCBADataItem* r = SkillRecord();
      return r ? std::clamp(r->Chunk14, 0, 31) : 3;
    }
    case psItem: return 11;
    case psDead: return 4;
    case psDamaged: return 5;
    case psCondition: {
      const TGmxStatusItem* st = DbStatus ? DbStatus->Find(GetStrongestCondition()) : nullptr;
      return st ? std::clamp(st->BattlePose, 0, 31) : 6;
    }
    case psDefend: return 7;
    case psStepBack:
    case psRunning: return 9;
    case psVictory: return 10;
    default: return 0;
  }
}

bool TGmxgPlayerItem::SecondWeapon() const {
  const TGmxItemItem* w = EquippedItem(1);
  return w && w->IsWeapon();
}

bool TGmxgPlayerItem::SelectHand(int32_t hand) {
  Hand = hand == 1 ? 1 : 0;
  const TGmxItemItem* w = HandWeapon();
  if (!w) {
    // A bare hand: nothing of an earlier battle's weapon stays.
    Ranged = ArcFlight = 0;
    Repeat = TargetMode = 0;
  } else {
    const TGmxCBADataItem* r = w->BattleData.Find(Id);
    Ranged = r && r->Chunk8 ? 1 : 0;
    const int32_t speed = r ? std::clamp(r->Chunk12, 0, 2) : 0;
    SwingFrames = 40 * (speed + 1);
    Repeat = r ? std::max(0, r->Chunk7) : 0;
    ArcFlight = w->ProjectileArc != 0;
    TargetMode = std::clamp(w->ProjectileTargets, 0, 3);
    if ((TargetMode == 1 || TargetMode == 2) && !w->HitsAll) TargetMode = 0;
    if (Action.TargetKind == TGmxgUnitActItem::tkMonster || Action.TargetKind == TGmxgUnitActItem::tkAllMonsters)
      Action.TargetKind = w->HitsAll ? TGmxgUnitActItem::tkAllMonsters : TGmxgUnitActItem::tkMonster;
  }
  return (Hand == 0 && w) || !EquippedItem(1);
}

int32_t TGmxgPlayerItem::HandAnimation() const {
  if (const TGmxCBADataItem* r = HandRecord()) return r->Chunk13;
  const TGmxPlayerItem* db = Db();
  return db ? db->AttackAnimation : 0;
}

void TGmxgPlayerItem::PlayActionAnimation(int32_t animation) {
  const int32_t facing = GetDrawFacing(false);
  switch (Action.TargetKind) {
    case TGmxgUnitActItem::tkHero:
      if (GamePlayer) GamePlayer->StartAnimation(animation, facing, Action.TargetIndex);
      break;
    case TGmxgUnitActItem::tkAllHeroes:
      if (GamePlayer) GamePlayer->StartAnimation(animation, facing, -1);
      break;
    case TGmxgUnitActItem::tkMonster:
      if (GameMonster) GameMonster->StartAnimation(animation, facing, Action.TargetIndex);
      break;
    case TGmxgUnitActItem::tkAllMonsters:
      if (GameMonster) GameMonster->StartAnimation(animation, facing, -1);
      break;
    default:
      // A hero's action without a target plays over the screen.
      if (GamePlayer) GamePlayer->StartAnimation(animation, facing, -2);
      break;
  }
}

void TGmxgPlayerItem::SpendSkillMp() {
  // A skill that an item invokes costs no MP (the action's kind is gone by now).
  if (SkillByItem) return;
  if (const TGmxSkillItem* s = DbSkill ? DbSkill->Find(Action.SkillId) : nullptr) SpendMp(GetSkillMpCost(*s));
}

namespace {
// A hit's targets: `one` for the single target when it exists, `each` for
// every member of the side of an all-target action.
template <class One, class Each>
void StrikeTargets(const TGmxgUnitActItem& act, One&& one, Each&& each) {
  const uint8_t kind = act.TargetKind;
  if (kind < TGmxgUnitActItem::tkHero || kind > TGmxgUnitActItem::tkAllMonsters) return;
  const std::vector<TGmxgUnitItem*> side =
      SideMembers(kind == TGmxgUnitActItem::tkHero || kind == TGmxgUnitActItem::tkAllHeroes);
  if (kind == TGmxgUnitActItem::tkHero || kind == TGmxgUnitActItem::tkMonster) {
    const int32_t i = act.TargetIndex;
    if (i >= 0 && i < static_cast<int32_t>(side.size())) one(*side[static_cast<size_t>(i)]);
    return;
  }
  for (TGmxgUnitItem* t : side) each(*t);
}
}  // namespace

void TGmxgPlayerItem::ExecuteAction() {
  if (ActionType != atAttack) {
    SpendSkillMp();
    Actions().PlaySkillAnimation(*this);
    return;
  }
  int32_t cost = GetWeaponMpCost();
  if (HasHalfMpCost()) cost = (cost + 1) / 2;
  if (cost > 0) SpendMp(cost);
  auto once = [this](TGmxgUnitItem& t) { Actions().AttackOnce(*this, t); };
  StrikeTargets(Action, once, [&](TGmxgUnitItem& t) {
    if (t.IsAlive()) once(t);
  });
}

void TGmxgPlayerItem::ExecuteActionAlt() {
  if (ActionType != atAttack) {
    SpendSkillMp();
    Actions().ApplySkill(*this);
    return;
  }
  StrikeTargets(
      Action, [this](TGmxgUnitItem& t) { Actions().AttackOnce(*this, t); },
      [this](TGmxgUnitItem& t) { Actions().AttackTarget(*this, t); });
}

void TGmxgPlayerItem::BeginSwing() {
  FrameCounter = 0;
  PoseAnimationCounter = 0;
  Hits = Done = 0;
  if (ActionType != atAttack) {
    Pose = psSkill;
    return;
  }
  Pose = SelectHand(0) ? psFirstHand : (SelectHand(1), psSecondHand);
  if (!Ranged) PlayActionAnimation(HandAnimation());
}

void TGmxgPlayerItem::PlaceOnPath(int32_t k) {
  const int32_t jump = MovementKind == 2 ? Trunc(NimbusSin(k * 128 / StepLength) * 16) : 0;
  X = HomeX + k * (ApproachX - HomeX) / StepLength;
  Y = HomeY + (ApproachY - HomeY) * k / StepLength - jump;
}

bool TGmxgPlayerItem::StepForward() {
  const int32_t k = FrameCounter;
  if (k < StepLength) {
    PlaceOnPath(k);
    return false;
  }
  if (k < StepLength + 1) return false;
  X = ApproachX;
  Y = ApproachY;
  FrameCounter = 0;
  PoseAnimationCounter = 0;
  return true;
}

bool TGmxgPlayerItem::StepBack() {
  const int32_t k = FrameCounter;
  if (k < 2 * StepLength) {
    PlaceOnPath(std::max(0, 2 * StepLength - k));
    return false;
  }
  X = HomeX;
  Y = HomeY;
  return true;
}

void TGmxgPlayerItem::MoveProjectiles() {
  const int32_t swing = std::max(1, SwingFrames);
  PoseFrame = (FrameCounter / swing) % 3;
  if (FrameCounter >= swing) return;
  std::vector<TGmxgUnitItem*> troop = SideMembers(false);
  std::vector<std::pair<int32_t, int32_t>> aims;
  if (TargetMode == 1) {
    int64_t sx = 0, sy = 0;
    for (TGmxgUnitItem* m : troop)
      if (m->Present) sx += m->X, sy += m->Y;
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(troop.size()));
    aims.emplace_back(static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n));
  } else if (TargetMode == 2) {
    for (TGmxgUnitItem* m : troop) aims.emplace_back(m->X, m->Y);
  } else if (Action.TargetIndex >= 0 && Action.TargetIndex < static_cast<int32_t>(troop.size())) {
    const TGmxgUnitItem* t = troop[static_cast<size_t>(Action.TargetIndex)];
    aims.emplace_back(t->X, t->Y);
  }
  for (size_t i = 0; i < aims.size() && i < ProjectileX.size(); ++i) {
    const auto [tx, ty] = aims[i];
    if (!ArcFlight) {
      ProjectileX[i] = X + (tx - X) * FrameCounter / swing;
      ProjectileY[i] = Y + (ty - Y) * FrameCounter / swing;
      continue;
    }
    const int32_t mx = (X + tx) / 2, my = (Y + ty) / 2;
    const double r = std::hypot(double(tx - X), double(ty - Y)) / 2;
    const int32_t a = FrameCounter * 255 / swing;
    const int32_t dx = Trunc(NimbusCos(a) * r);
    ProjectileX[i] = tx < X ? mx + dx : mx - dx;
    ProjectileY[i] = my - Trunc(r * NimbusSin(a) * 0.5);
  }
}

bool TGmxgPlayerItem::AdvanceAttack() {
  const bool party = Action.TargetKind == TGmxgUnitActItem::tkHero || Action.TargetKind == TGmxgUnitActItem::tkAllHeroes;
  const std::vector<TGmxgUnitItem*> side = SideMembers(party);
  if (!AnyAlive(side)) return true;
  int32_t m = 1;
  if (BoostedCommand == CurrentCommand && DbBattle) {
    const TGmxBattleCMDItem* c = DbBattle->Commands.Find(CurrentCommand);
    if (c && c->Kind <= 2) m = CommandHitMultiplier;
  }
  const bool skill = ActionType != atAttack;
  if (skill) {
    TotalHits = m * Repeat;
    if (FrameCounter == 2 && Done < TotalHits) Actions().StartSkillAnimation(*this);
  } else {
    TotalHits = m * (Repeat + 1);
    if (HasDoubleAttack()) TotalHits *= 2;
  }
  bool arrived = true;
  if (!skill && Ranged) {
    if (TargetMode == 3) {
      const int32_t size = static_cast<int32_t>(side.size());
      TotalHits *= size;
      // Each hit aims at the next standing member in turn.
      for (int32_t k = 0; k < size; ++k) {
        const int32_t at = (Hits + k) % size;
        if (side[static_cast<size_t>(at)]->IsAlive()) {
          Action.TargetIndex = at;
          break;
        }
      }
      if (Hits >= TotalHits && FrameCounter < 3) return true;
    }
    MoveProjectiles();
    arrived = FrameCounter >= SwingFrames;
    const int32_t swingFrame = ArcFlight ? SwingFrames / 2 : SwingFrames;
    if (FrameCounter == swingFrame) PlayActionAnimation(HandAnimation());
  }
  if (FrameCounter <= 59 || AnimationsRunning() || !arrived) return false;
  if (skill) {
    // A reflected skill lands once its replay on the user's side is over.
    if (Actions().ReflectSkill(*this)) return false;
    PoseRequest = psSkill;
    ExecuteActionAlt();
  } else {
    ExecuteAction();
    Actions().CheckTarget(*this);
  }
  ++Done;
  if (IsHelpless()) return true;
  ++Hits;
  FrameCounter = 0;
  if (Hits >= TotalHits) {
    if (skill) PoseRequest = psRest;
    return true;
  }
  if (!skill && !Ranged) PlayActionAnimation(HandAnimation());
  return false;
}

bool TGmxgPlayerItem::IsPoseAnimationDone() {
  // A pose shown as a battle animation ends with its animation.
  const TGmxAnimationItem* a = EntryAnimation(GetPoseEntry(Pose));
  const bool done = a ? PoseAnimationCounter >= 2 * a->FrameCount() - 2 : FrameCounter >= 60;
  if (!done) return false;
  FrameCounter = 0;
  return true;
}

bool TGmxgPlayerItem::InActionMotion() const {
  auto motion = [](uint8_t p) {
    return p == psApproach || p == psFirstHand || p == psSecondHand || p == psSkill || p == psSkillBack ||
           p == psStepBack || p == psItem;
  };
  const bool returns = PoseRequest == psFirstHand || PoseRequest == psSecondHand || PoseRequest == psSkill ||
                       PoseRequest == psStepBack;
  return motion(Pose) || (Pose == psDamaged && returns);
}

void TGmxgPlayerItem::UpdateBattler(const TGmxgBattleFrame& frame) {
  if (!Present) return;
  UpdateFlashShake();
  if (frame.EventsRunning) return;
  if (PopupTimer > 0) PopupTimer = std::max(0, PopupTimer - 4);
  FrameCounter += 2;
  if (frame.Victory) {
    if (GetStrongestCondition() != DeathCondition) Pose = psVictory;
  } else {
    if (RequestedRow != Row) {
      const int32_t condition = GameMonster ? GameMonster->Setup.Condition : 0;
      int32_t dx = RequestedRow != 0 ? 24 : -24;
      if (Facing == 1 && condition != 2 && condition != 4) dx = -dx;
      X += dx;
      HomeX += dx;
      Row = RequestedRow;
    }
    switch (Pose) {
      case psItem:
        if (IsPoseAnimationDone()) Pose = psRest;
        break;
      case psRowChange:
        Pose = psRest;
        break;
      case psDamaged:
        if (IsPoseAnimationDone()) {
          const bool kept = PoseRequest == psFirstHand || PoseRequest == psSecondHand || PoseRequest == psSkill ||
                            PoseRequest == psStepBack;
          Pose = kept ? PoseRequest : static_cast<uint8_t>(psRest);
        }
        break;
      case psRest:
      case psNothing:
        Pose = HasAnyCondition() ? psCondition : Action.BasicKind == 2 ? psDefend : psIdle;
        break;
      case psRunning:
        if (frame.Running) X += Facing == 1 ? -6 : 6;
        break;
      case psApproach:
        if (MovementKind == 0 || StepForward()) BeginSwing();
        break;
      case psFirstHand:
      case psSecondHand:
      case psSkill:
        if (!AdvanceAttack()) break;
        if (Pose == psFirstHand && ActionType == atAttack && SecondWeapon() && !IsHelpless()) {
          FrameCounter = PoseAnimationCounter = 0;
          Hits = Done = 0;
          SelectHand(1);
          Pose = psSecondHand;
          if (!Ranged) PlayActionAnimation(HandAnimation());
          break;
        }
        if (MovementKind == 0) {
          Pose = psRest;
        } else {
          Pose = (MovementKind == 1 || MovementKind == 2) && ActionType != atAttack ? psSkillBack : psStepBack;
          FrameCounter = StepLength;
        }
        Actions().RunBattleEvents(*this, 2);
        break;
      case psSkillBack:
      case psStepBack:
        if (StepBack()) Pose = psRest;
        break;
      default:
        break;
    }
  }
  const int32_t period = [this] {
    const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
    return set && set->Chunk2 > 0 ? set->Chunk2 : 20;
  }();
  const int32_t step = FrameCounter / 20;
  if (Pose == psFirstHand || Pose == psSecondHand) {
    if (!(Ranged && ActionType == atAttack)) PoseFrame = std::min(2, FrameCounter / period);
  } else if (Pose == psDamaged) {
    PoseFrame = std::min(2, step % 4);
  } else if (Pose == psDefend) {
    PoseFrame = std::min(2, step);
  } else {
    static constexpr int32_t cycle[4] = {0, 1, 2, 1};
    PoseFrame = cycle[step % 4];
  }
  ++PoseAnimationCounter;
  if (const TGmxAnimationItem* a = PoseAnimationRecord()) {
    const int32_t end = 2 * a->FrameCount();
    const bool holds = Pose == psFirstHand || Pose == psSecondHand || Pose == psSkill || Pose == psDead ||
                       Pose == psDefend;
    if (PoseAnimationCounter >= end) PoseAnimationCounter = holds ? std::max(0, end - 1) : 0;
    if (PoseAnimationCounter % 2 == 1) BindPoseAnimation(a).PlayTiming(PoseAnimationCounter / 2);
  }
}

TGmxAnimationGraphic& TGmxgPlayerItem::BindPoseAnimation(const TGmxAnimationItem* a) {
  if (!FSprites) FSprites = std::make_unique<TBattleSprites>();
  TGmxAnimationGraphic& g = FSprites->PoseAnimation;
  if (g.Animation() != a || FSprites->PoseAnimationMirrored != (Facing == 1)) {
    g.SetAnimation(a, Facing == 1, false);
    FSprites->PoseAnimationMirrored = Facing == 1;
  }
  return g;
}

const TGmxAnimationItem* TGmxgPlayerItem::PoseAnimationRecord() const {
  if (Pose == psFirstHand || Pose == psSecondHand) {
    const TGmxCBADataItem* r = HandRecord();
    if (r && r->Chunk3 != 0) return DbAnimation ? DbAnimation->Find(r->Chunk13) : nullptr;
  }
  return EntryAnimation(GetPoseEntry(Pose));
}

const TGmxAnimationItem* TGmxgPlayerItem::EntryAnimation(int32_t entry) const {
  const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
  const TGmxBattleMyCharacterItem* e = set ? set->Poses.Items(entry) : nullptr;
  return e && e->Chunk4 && DbAnimation ? DbAnimation->Find(e->Chunk5) : nullptr;
}

// --- the battle sprites ---------------------------------------------------------------------------

namespace {
// `frames` cells of `size` pixels from row `row` of a picture; a picture that
// is missing or cannot be read leaves the sheet empty rather than ending
// the battle.
void LoadStrip(TNimbusSheet& sheet, TNimbusSheet& mirrored, const std::string& name, const std::string& folder,
               int32_t row, int32_t size) {
  for (TNimbusSheet* s : {&sheet, &mirrored}) {
    s->AutoSize = false;
    s->SetSize(0, 0);
  }
  if (name.empty() || row < 0) return;
  try {
    const std::string file = FindPicture(name, folder);
    if (file.empty()) return;
    for (TNimbusSheet* s : {&sheet, &mirrored}) {
      s->SetSize(3 * size, size);
      s->LoadFromFileAt(file, TPoint{0, row * size}, true);
      s->Transparent = true;
    }
  } catch (const std::exception&) {
    sheet.SetSize(0, 0);
    mirrored.SetSize(0, 0);
    return;
  }
  // The frames change places before the mirror, so they keep their order.
  for (int32_t y = 0; y < size; ++y) {
    uint8_t* line = mirrored.ScanLine(y);
    std::swap_ranges(line, line + size, line + 2 * size);
  }
  mirrored.Mirror();
}
}  // namespace

void TGmxgPlayerItem::LoadBattleSprites() {
  ApplyEquipmentConditions();
  // Whatever pose the last battle left (fallen, cheering) gives way to the
  // hero's conditions now.
  UpdatePoseFromConditions();
  if (!FSprites) FSprites = std::make_unique<TBattleSprites>();
  TBattleSprites& sp = *FSprites;
  const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
  for (int32_t e = 0; e < TGmxAnimation2Item::PoseCount; ++e) {
    const TGmxBattleMyCharacterItem* p = set ? set->Poses.Items(e) : nullptr;
    const bool sheet = p && !p->Chunk4;
    LoadStrip(sp.Poses[e], sp.MirroredPoses[e], sheet ? p->Sprite : std::string(), "BattleCharSet",
              sheet ? p->Index : -1, 48);
  }
  for (int32_t hand = 0; hand < 2; ++hand) {
    const TGmxItemItem* w = EquippedItem(hand);
    const TGmxCBADataItem* r = w && w->IsWeapon() ? w->BattleData.Find(Id) : nullptr;
    auto weapon = [&](int32_t index) { return set && index >= 0 ? set->Weapons.Items(index) : nullptr; };
    const TGmxCBAWeaponItem* body = r ? weapon(r->Chunk4) : nullptr;
    const TGmxCBAWeaponItem* shot = r && r->Chunk8 ? weapon(r->Chunk9) : nullptr;
    const size_t k = static_cast<size_t>(2 * hand);
    LoadStrip(sp.Weapons[k], sp.MirroredWeapons[k], body ? body->Sprite : std::string(), "BattleWeapon",
              body ? body->Index : -1, 64);
    LoadStrip(sp.Weapons[k + 1], sp.MirroredWeapons[k + 1], shot ? shot->Sprite : std::string(), "BattleWeapon",
              shot ? shot->Index : -1, 64);
  }
}

TNimbusSheet* TGmxgPlayerItem::PoseSheet(int32_t entry, bool mirrored) const {
  if (!FSprites || entry < 0 || entry >= TGmxAnimation2Item::PoseCount) return nullptr;
  TNimbusSheet& s = mirrored ? FSprites->MirroredPoses[static_cast<size_t>(entry)] : FSprites->Poses[static_cast<size_t>(entry)];
  return s.Width() > 0 ? &s : nullptr;
}

TNimbusSheet* TGmxgPlayerItem::WeaponSheet(int32_t index, bool mirrored) const {
  if (!FSprites || index < 0 || index >= 4) return nullptr;
  TNimbusSheet& s = mirrored ? FSprites->MirroredWeapons[static_cast<size_t>(index)] : FSprites->Weapons[static_cast<size_t>(index)];
  return s.Width() > 0 ? &s : nullptr;
}

void TGmxgPlayerItem::DrawBattler(TNimbusBoard& board, int32_t shakeX, int32_t shakeY) {
  if (!Present || BlinkTimer % 10 > 4) return;
  const int32_t x = X + shakeX + ShakeOffset, y = Y + shakeY;
  const bool mirrored = Facing == 1;
  const int32_t flash = static_cast<int32_t>(Trunc(FlashLevel));
  const int32_t entry = GetPoseEntry(Pose);
  auto drawPoseAnimation = [&](const TGmxAnimationItem* a) {
    BindPoseAnimation(a).DrawFrameEx(board, x, y, PoseAnimationCounter / 2, FlashRed, FlashGreen, FlashBlue,
                                     FlashLevel, a->Chunk3 != 0);
  };
  if (const TGmxAnimationItem* a = EntryAnimation(entry)) {
    drawPoseAnimation(a);
    return;
  }
  TNimbusSheet* body = PoseSheet(entry, mirrored);
  auto drawWeapon = [&] {
    if (Pose != psFirstHand && Pose != psSecondHand) return;
    const TGmxCBADataItem* r = HandRecord();
    if (r && r->Chunk3 != 0) {
      if (const TGmxAnimationItem* a = PoseAnimationRecord()) drawPoseAnimation(a);
      return;
    }
    if (TNimbusSheet* w = WeaponSheet(Hand == 1 ? 2 : 0, mirrored)) {
      w->Color1.SetFlash(FlashRed, FlashGreen, FlashBlue, flash, true);
      board.DrawSheet(x - 32, y - 32, *w, Bounds(64 * PoseFrame, 0, 64, 64));
    }
  };
  const bool weaponInFront = (Pose == psSecondHand && Facing == 0) || (Pose == psFirstHand && Facing == 1);
  if (!weaponInFront) drawWeapon();
  if (body) {
    body->Color1.SetFlash(FlashRed, FlashGreen, FlashBlue, flash, true);
    if (GameScreen)
      body->Color2.SetTone(Clamp(GameScreen->GetTintRed(), 0, 200), Clamp(GameScreen->GetTintGreen(), 0, 200),
                           Clamp(GameScreen->GetTintBlue(), 0, 200), Clamp(GameScreen->GetTintSaturation(), 0, 200),
                           true);
    const TRect cell = Bounds(48 * PoseFrame, 0, 48, 48);
    const bool moving = Pose == psApproach || Pose == psStepBack || Pose == psSkillBack;
    if (Afterimage == 1 && moving) {
      static constexpr int32_t alphas[3] = {64, 128, 192};
      for (size_t i = 0; i < Trail.size(); ++i) {
        const auto next = i + 1 < Trail.size() ? Trail[i + 1] : std::pair{x, y};
        if (Trail[i].first == next.first || Trail[i].second == next.second) continue;
        body->Opacity = alphas[i];
        board.DrawSheet(Trail[i].first - 24, Trail[i].second - 24, *body, cell);
      }
      Trail = {Trail[1], Trail[2], std::pair{x, y}};
    }
    body->Opacity = 255;
    board.DrawSheet(x - 24, y - 24, *body, cell);
  }
  if (weaponInFront) drawWeapon();
  // Projectiles fly only in a ranged swing (the counter runs on in other poses).
  const bool swing = Pose == psFirstHand || Pose == psSecondHand;
  if (swing && Ranged && ActionType == atAttack && FrameCounter > 1 && FrameCounter < SwingFrames &&
      !HasRestriction3()) {
    if (TNimbusSheet* p = WeaponSheet(Hand == 1 ? 3 : 1, mirrored)) {
      const int32_t n = TargetMode == 2 && GameMonster ? std::min<int32_t>(GameMonster->GetAliveCount(), 8) : 1;
      for (int32_t i = 0; i < n; ++i)
        board.DrawSheet(ProjectileX[static_cast<size_t>(i)] - 32, ProjectileY[static_cast<size_t>(i)] - 32, *p,
                        Bounds(64 * PoseFrame, 0, 64, 64));
    }
  }
}

void TGmxgPlayerItem::DrawAnimation(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame) {
  DrawAnimationOver(board, graphic, frame, 24);
}
