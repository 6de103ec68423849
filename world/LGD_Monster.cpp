/*
 * Builds and runs the enemy side of a battle. A troop's members come from its database record, are
 * placed on screen by the battle condition and get their starting gauges from it. Each turn a
 * monster picks a weighted action from its rated action list. Each frame counts down its timers
 * and draws it from a plain or a mirrored picture. The troop sits in the GameMonster global, and
 * SetupTroop fills it before any member chooses or draws.
 */
#include "world/LGD_Monster.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/RuntimeData.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"
#include "world/GR_Animation.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

TGmxgMonster* GameMonster = nullptr;

namespace {
// Ids of 0 or below and a missing skill database both give nullptr, so callers treat them as no
// skill.
const TGmxSkillItem* Skill(int32_t id) { return id > 0 && DbSkill ? DbSkill->Find(id) : nullptr; }
}  // namespace

int32_t GmxRandomLivingHero() {
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  if (std::none_of(party.begin(), party.end(), [](const TGmxgPlayerItem* h) { return h->IsAlive(); })) return -1;
  // Party positions are drawn until a living hero comes up; one lives, so
  // the draw ends.
  int32_t size = PartyInfo().MemberCount;
  for (;;) {
    // Random draws from MemberCount, so a draw past the end of the party list counts as a miss and
    // is drawn again.
    int32_t i = Random(size);
    if (static_cast<size_t>(i) < party.size() && party[static_cast<size_t>(i)]->IsAlive()) return i;
  }
}

// --- one monster -------------------------------------------------------------------------------

TGmxgMonsterItem::TGmxgMonsterItem()
    : FSheet(std::make_unique<TNimbusSheet>()), FMirrored(std::make_unique<TNimbusSheet>()) {
  // FMirrored holds a horizontally flipped copy of the same picture, which Draw uses when Facing
  // is 1.
  FSheet->Transparent = FMirrored->Transparent = true;
  FSheet->AutoSize = FMirrored->AutoSize = true;
  // A new member clears as every record does, drawing its frame counter;
  // Setup clears and draws again, and seeded battles rely on both draws.
  Clear();
}

TGmxgMonsterItem::~TGmxgMonsterItem() = default;

void TGmxgMonsterItem::Clear() {
  TGmxgUnitItem::Clear();
  MonsterId = 0;
  Hp = Mp = 0;
  FSheet->FreeBuffer();
  FMirrored->FreeBuffer();
  FlashLevel = 0;
  FlashFrames = 0;
  BlinkTimer = 0;
  DeathFadeTimer = EscapeFadeTimer = 0;
  Gauge = 0;
  // Each new or cleared member gets its own starting frame count, so flying monsters do not bob in
  // step.
  FrameCounter = Random(64);
}

// nullptr when the monster database is missing or lacks MonsterId; every getter below falls back
// to a fixed value then.
const TGmxMonsterItem* TGmxgMonsterItem::Db() const { return DbMonster ? DbMonster->Find(MonsterId) : nullptr; }

void TGmxgMonsterItem::LoadPictures() {
  FSheet->FreeBuffer();
  FMirrored->FreeBuffer();
  const TGmxMonsterItem* db = Db();
  // Both sheets stay empty here, and Draw skips a sheet of zero size.
  if (!db || db->Sprite.empty()) return;
  // A picture that cannot be found or read leaves the monster unseen
  // rather than ending the battle.
  try {
    std::string file = FindPicture(db->Sprite, "Monster");
    FSheet->LoadFromFile(file, false);
    FMirrored->LoadFromFile(file, false);
  } catch (const Exception&) {
    FSheet->FreeBuffer();
    FMirrored->FreeBuffer();
    return;
  }
  FSheet->RotateHue(db->Hue);
  FMirrored->RotateHue(db->Hue);
  FMirrored->Mirror();
  FSheet->Transparent = FMirrored->Transparent = true;
}

// Clear runs first, so nothing from an earlier monster in this slot carries over; HP and MP start
// at the new monster's maximums.
void TGmxgMonsterItem::Setup(int32_t monsterId) {
  Clear();
  MonsterId = monsterId;
  Hp = GetMaxHp();
  Mp = GetMaxMp();
  LoadPictures();
}

void TGmxgMonsterItem::Transform(int32_t monsterId) {
  // An unknown id leaves the monster as it is, with no flash.
  if (!DbMonster || !DbMonster->Find(monsterId)) return;
  MonsterId = monsterId;
  // HP only shrinks to fit: 300 HP turning into a 200-HP monster keeps 200, while 50 HP stays 50.
  Hp = std::min(Hp, GetMaxHp());
  // MP fills up to the new monster's maximum and never passes it.
  Mp = GetMaxMp();
  LoadPictures();
  StartFlash(31, 31, 31, 31, 20);
}

void TGmxgMonsterItem::UpdateFrame() {
  UpdateFlashShake();
  if (BlinkTimer > 0) --BlinkTimer;
  if (DeathFadeTimer > 0) --DeathFadeTimer;
  if (EscapeFadeTimer > 0) --EscapeFadeTimer;
  // The popup timer drops 4 per frame and stops at 0: 6 goes to 2, then 0.
  if (PopupTimer > 0) PopupTimer = std::max(0, PopupTimer - 4);
  ++FrameCounter;
}

// Y is the picture's centre, so this sorts by its bottom edge; an escaping monster gets 1000
// added, which sorts it past every monster that is not escaping.
int32_t TGmxgMonsterItem::GetSortY() const { return Y + FSheet->Height() / 2 + (EscapeFadeTimer > 0 ? 1000 : 0); }

void TGmxgMonsterItem::Draw(TNimbusBoard& board, int32_t shakeX, int32_t shakeY) {
  // The blink hides the monster for 5 of every 10 timer values: 17 leaves 7, hidden; 13 leaves 3,
  // shown. A dead monster is drawn only while its death fade runs.
  if (!IsVisible() || (Hp == 0 && DeathFadeTimer == 0) || BlinkTimer % 10 > 4) return;
  const TGmxMonsterItem* db = Db();
  // The fades lower opacity as their timers drain: a death timer of 20 gives 140, and an escape
  // timer of 10 gives 120. A transparent monster scales further, so 255 becomes 160.
  int32_t alpha = DeathFadeTimer > 0 ? DeathFadeTimer * 7 : EscapeFadeTimer > 0 ? EscapeFadeTimer * 12 : 255;
  if (db && db->Transparent) alpha = alpha * 160 / 255;
  TNimbusSheet& sheet = Facing == 1 ? *FMirrored : *FSheet;
  if (sheet.Width() == 0 || sheet.Height() == 0) return;
  sheet.Opacity = alpha;
  sheet.Color1.SetFlash(FlashRed, FlashGreen, FlashBlue, static_cast<int>(Trunc(FlashLevel)), true);
  // The picture grows as the escape timer drains: 20 gives 1.0, 10 gives 1.5 and 1 gives 1.95.
  double zoom = EscapeFadeTimer > 0 ? (20 - EscapeFadeTimer) / 20.0 + 1 : 1.0;
  int32_t bob = db && db->Flying ? static_cast<int32_t>(Trunc(NimbusSin(FrameCounter % 256) * 4)) : 0;
  // Drawn with the sheet's centre at X, Y plus the shake offsets and the bob.
  board.DrawSheetZoomed(shakeX + X + ShakeOffset, shakeY + Y + bob, sheet, sheet.GetBoundsRect(), sheet.Width() / 2,
                        sheet.Height() / 2, zoom);
}

void TGmxgMonsterItem::DrawAnimation(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame) {
  DrawAnimationOver(board, graphic, frame, FSheet->Height() / 2);
}

int32_t TGmxgMonsterItem::GetExpReward() const { return Db() ? Db()->Exp : 0; }
int32_t TGmxgMonsterItem::GetMoneyReward() const { return Db() ? Db()->Gold : 0; }
int32_t TGmxgMonsterItem::GetDropItem() const { return Db() ? Db()->DropItem : 0; }
int32_t TGmxgMonsterItem::GetDropChance() const { return Db() ? Db()->DropChance : 0; }

// Condition 2 gives 1 when any present hero stands at or left of the monster. Conditions 3 and 4
// alternate by order k (k = 0 gives 1, k = 1 gives 0). Otherwise a present hero at or right of it
// gives 0, else 1.
int32_t TGmxgMonsterItem::GetFacing(int32_t condition, int32_t k) const {
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  if (condition == 2) {
    for (const TGmxgPlayerItem* h : party)
      if (h->Present && h->X <= X) return 1;
    return 0;
  }
  if (condition == 3 || condition == 4) return (k + 1) % 2;
  for (const TGmxgPlayerItem* h : party)
    if (h->Present && h->X >= X) return 0;
  return 1;
}

std::string TGmxgMonsterItem::GetName() const { return Db() ? Db()->Name : std::string(); }
int32_t TGmxgMonsterItem::GetMaxHp() const { return Db() ? Db()->MaxHp : 0; }
int32_t TGmxgMonsterItem::GetMaxMp() const { return Db() ? Db()->MaxMp : 0; }
int32_t TGmxgMonsterItem::GetBaseAttack() const { return Db() ? Db()->Attack : 0; }
int32_t TGmxgMonsterItem::GetBaseDefense() const { return Db() ? Db()->Defense : 0; }
int32_t TGmxgMonsterItem::GetBaseSpirit() const { return Db() ? Db()->Spirit : 0; }
int32_t TGmxgMonsterItem::GetBaseAgility() const { return Db() ? Db()->Agility : 0; }
int32_t TGmxgMonsterItem::GetAttributeRank(int32_t a) const { return Db() ? Db()->GetAttributeRank(a) : 2; }
int32_t TGmxgMonsterItem::GetConditionRank(int32_t c) const { return Db() ? Db()->GetConditionRank(c) : 1; }

double TGmxgMonsterItem::GetCriticalChance() const {
  const TGmxMonsterItem* db = Db();
  // A critical rate of 0 is no chance at all.
  return db && db->CriticalHits && db->CriticalChance > 0 ? 100.0 / db->CriticalChance : 0.0;
}

int32_t TGmxgMonsterItem::GetHitRate() const { return Db() && Db()->OftenMisses ? 70 : 90; }

void TGmxgMonsterItem::ChooseAction() {
  Action.Reset();
  // Action stays reset, meaning no action, when the monster cannot act.
  if (!CanAct()) return;
  if (HasRestriction2() || ForcedTargetFlag) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    AimAtRandomHero();
    return;
  }
  if (HasRestriction3()) {
    Action.Kind = TGmxgUnitActItem::akBasic;
    Action.BasicKind = 0;
    Action.TargetKind = TGmxgUnitActItem::tkMonster;
    // Any troop slot may be drawn, present or not.
    Action.TargetIndex = Random(Troop().Count());
    return;
  }
  const TGmxMonsterItem* db = Db();
  if (!db) return;
  const TGmxMonsterAct& acts = db->Actions;
  std::vector<int32_t> weight(static_cast<size_t>(acts.Count()), 0);
  const int32_t top = WeighActions(acts, weight);
  // No action holds, or every holding one is rated 0 or below, so the action stays reset.
  if (top <= 0) return;
  // Only ratings within 9 of the best remain, the best weighing 10.
  for (int32_t& w : weight) w = w > 0 ? std::max(0, w + 10 - top) : 0;
  DropPointlessSkills(acts, weight);
  const int32_t pick = DrawAction(weight);
  if (pick >= 0) FillAction(*acts.Items(pick));
}

// A random living hero as the target; with none alive, no action.
void TGmxgMonsterItem::AimAtRandomHero() {
  int32_t hero = GmxRandomLivingHero();
  if (hero < 0) {
    Action.Reset();
    return;
  }
  Action.TargetKind = TGmxgUnitActItem::tkHero;
  Action.TargetIndex = hero;
}

bool TGmxgMonsterItem::ActionConditionHolds(const TGmxMonsterActItem& a) const {
  const int32_t lo = a.ConditionLow, hi = a.ConditionHigh;
  // Compared in 64 bits so the percentage products below cannot overflow.
  auto within = [lo, hi](int64_t v) { return lo <= v && v <= hi; };
  switch (a.ConditionKind) {
    case 0: return true;
    case 1: return Sys().GetSwitch(a.ConditionSwitch);
    case 2: return PartyInfo().IsTurn(lo, hi);
    case 3: return within(Troop().GetAliveCount());
    // A maximum of 0 makes a percentage condition false.
    case 4: return GetMaxHp() > 0 && within(int64_t(Hp) * 100 / GetMaxHp());
    case 5: return GetMaxMp() > 0 && within(int64_t(Mp) * 100 / GetMaxMp());
    case 6: return within(PartyInfo().GetAverageLevel());
    case 7: return within(PartyInfo().GetDamagePercent());
    default: return false;
  }
}

// An action keeps weight 0 when its condition fails, its skill cannot be used, or it transforms
// into a monster the database lacks. The result is the highest rating among the rest, or 0.
int32_t TGmxgMonsterItem::WeighActions(const TGmxMonsterAct& acts, std::vector<int32_t>& weight) {
  int32_t top = 0;
  for (int32_t i = 0; i < acts.Count(); ++i) {
    const TGmxMonsterActItem& a = *acts.Items(i);
    if (!ActionConditionHolds(a)) continue;
    if (a.Kind == 1 && !CanUseSkill(a.SkillId)) continue;
    if (a.Kind == 2 && !(DbMonster && DbMonster->Find(a.TransformId))) continue;
    weight[static_cast<size_t>(i)] = a.Rating;
    top = std::max(top, a.Rating);
  }
  return top;
}

// A skill for the monster itself or its allies that would change nothing
// on any of them is not worth a turn.
void TGmxgMonsterItem::DropPointlessSkills(const TGmxMonsterAct& acts, std::vector<int32_t>& weight) const {
  const int32_t troopSize = Troop().Count();
  for (int32_t i = 0; i < acts.Count(); ++i) {
    const TGmxMonsterActItem& a = *acts.Items(i);
    int32_t& w = weight[static_cast<size_t>(i)];
    const TGmxSkillItem* s = a.Kind == 1 ? Skill(a.SkillId) : nullptr;
    // Only skills that are normal and still weighted are tested; the rest keep their weight.
    if (!w || !s || !s->IsNormal()) continue;
    // Scope 2 aims at the monster's own slot (see AimSkill), so only this monster is checked;
    // scope 3 and above pass if any troop member would be affected.
    if (s->Scope == 2) {
      if (!IsSkillApplicable(a.SkillId)) w = 0;
    } else if (s->Scope >= 3) {
      bool any = false;
      for (int32_t m = 0; m < troopSize && !any; ++m) any = GameMonster->Items(m)->IsSkillApplicable(a.SkillId);
      if (!any) w = 0;
    }
  }
}

// -1 when nothing weighs.
int32_t TGmxgMonsterItem::DrawAction(const std::vector<int32_t>& weight) const {
  // The draw is a roulette: with weights 7, 10 and 5 the sum is 22, and r = 12 passes the first (r
  // becomes 5) and stops at index 1. A sum past int32 is capped.
  int64_t sum = 0;
  for (int32_t w : weight) sum += w;
  if (sum <= 0) return -1;
  int32_t r = Random(static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)));
  size_t pick = 0;
  for (; pick < weight.size(); ++pick) {
    if (r < weight[pick]) break;
    r -= weight[pick];
  }
  return pick < weight.size() ? static_cast<int32_t>(pick) : -1;
}

// When no hero is alive for a hero-aimed basic action or skill, the action is reset and its
// switches are not set. Basic kinds other than 0, 1 and 5 and skills that are not normal get no
// target here.
void TGmxgMonsterItem::FillAction(const TGmxMonsterActItem& a) {
  Action.Kind = a.Kind;
  if (a.Kind == 0) {
    Action.BasicKind = a.Basic;
    if (a.Basic == 0 || a.Basic == 1) {
      AimAtRandomHero();
      if (Action.Kind == TGmxgUnitActItem::akNone) return;
    } else if (a.Basic == 5) {
      Action.TargetKind = TGmxgUnitActItem::tkAllHeroes;
    }
  } else if (a.Kind == 1) {
    Action.SkillId = a.SkillId;
    const TGmxSkillItem* s = Skill(a.SkillId);
    if (s && s->IsNormal()) {
      AimSkill(*s, a.SkillId);
      if (Action.Kind == TGmxgUnitActItem::akNone) return;
    }
  } else if (a.Kind == 2) {
    Action.TransformId = a.TransformId;
  }
  if (a.SwitchOnAfter) Action.SwitchOnId = a.SwitchOnId;
  if (a.SwitchOffAfter) Action.SwitchOffId = a.SwitchOffId;
}

void TGmxgMonsterItem::AimSkill(const TGmxSkillItem& s, int32_t skillId) {
  switch (s.Scope) {
    case 0: AimAtRandomHero(); break;
    case 1: Action.TargetKind = TGmxgUnitActItem::tkAllHeroes; break;
    case 2:
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      // Members are created with Id i + 1, so Id - 1 is this monster's own slot index.
      Action.TargetIndex = Id - 1;
      break;
    case 3: {
      Action.TargetKind = TGmxgUnitActItem::tkMonster;
      const int32_t troopSize = Troop().Count();
      // Up to 100 random slots are tried; if none takes the skill, TargetIndex keeps what Reset
      // left.
      for (int32_t tries = 0; tries < 100; ++tries) {
        int32_t m = Random(troopSize);
        if (Troop().Items(m) && Troop().Items(m)->IsSkillApplicable(skillId)) {
          Action.TargetIndex = m;
          break;
        }
      }
      break;
    }
    default: Action.TargetKind = TGmxgUnitActItem::tkAllMonsters; break;
  }
}

// --- the troop ---------------------------------------------------------------------------------

void TGmxgMonster::ClearTroop() {
  Clear();
  // Unlike SetupTroop, this also stops any animation that is playing.
  Animation.Stop();
  TroopId = 0;
  Setup = TGmxgBattleSetup{};
}

void TGmxgMonster::SetupTroop(int32_t troopId, const TGmxgBattleSetup& setup) {
  Clear();
  TroopId = troopId;
  Setup = setup;
  Setup.ResultTarget = nullptr;  // the battle scene writes the result, not the troop
  const TGmxMonGroupItem* troop = DbMonGroup ? DbMonGroup->Find(troopId) : nullptr;
  // An unknown troop leaves the list empty.
  if (!troop) return;
  int32_t present = 0;
  for (int32_t i = 0; i < troop->Members.Count(); ++i) {
    const TGmxMonGroupMonsterItem& placed = *troop->Members.Items(i);
    TGmxgMonsterItem& m = GetOrCreate(i + 1);
    m.Setup(placed.MonsterId);
    // A monster the database no longer has stays out of the battle.
    if (!m.Db()) {
      m.Present = 0;
      continue;
    }
    m.Present = placed.Hidden ? 0 : 1;
    // The first member shown always appears; each later one then appears with a chance of 9 in 15.
    if (present > 0 && m.Present && troop->RandomAppearance) m.Present = Random(15) < 9;
    if (m.Present) ++present;
  }
  int32_t& c = Setup.Condition;
  int32_t partySize = PartyInfo().MemberCount;
  // Conditions 3 and 4 fall back to 1 and 2 when auto placement is off or their side has fewer
  // than two.
  if (c == 3 && (!GmxBattleAutoPlacement() || partySize < 2)) c = 1;
  if (c == 4 && (!GmxBattleAutoPlacement() || present < 2)) c = 2;

  int32_t k = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TGmxgMonsterItem& m = *Items(i);
    const TGmxMonGroupMonsterItem& placed = *troop->Members.Items(i);
    int32_t halfW = m.Sheet().Width() / 2, halfH = m.Sheet().Height() / 2;
    // Placement here uses the battle database by the number of members n (1 to 8) and the order k
    // among those present; a hidden member takes the slot count and the current k.
    if (troop->AutoPlacement || c > 2) {
      int32_t n = Clamp(m.Present ? present : Count(), 1, 8);
      int32_t at = Clamp(k, 0, 7);
      if (DbBattle) {
        m.X = DbBattle->GetMonsterX(c, Setup.Formation, Setup.TerrainId, n, at, halfW);
        m.Y = DbBattle->GetMonsterY(c, Setup.Formation, Setup.TerrainId, n, at) - halfH;
      }
    } else {
      // File positions are mirrored for condition 2: X 100 becomes 220.
      m.X = c == 2 ? 320 - placed.X : placed.X;
      m.Y = placed.Y;
    }
    // Keeps the picture between 0 and 230: with a half height of 40, Y stays in 40 to 190.
    m.Y = Clamp(m.Y, halfH, std::max(halfH, 230 - halfH));
    m.Facing = TGmxBattle::GetMonsterFacing(c, k);
    m.HomeX = m.X;
    m.HomeY = m.Y;
    if (!m.Present) {
      m.Gauge = 0;
      continue;
    }
    switch (c) {
      case 1:
      case 3: m.Gauge = 0; break;
      case 2:
      case 4: m.Gauge = BattleGaugeMax; break;
      // Condition 0 starts at zero with a first strike, otherwise at half the gauge.
      default: m.Gauge = c == 0 && Setup.FirstStrike ? 0 : BattleGaugeMax / 2; break;
    }
    ++k;
  }
}

void TGmxgMonster::UpdateFacing() {
  // k counts only present members, as in SetupTroop, so the alternating facings of conditions 3
  // and 4 match placement.
  int32_t k = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TGmxgMonsterItem& m = *Items(i);
    m.Facing = m.GetFacing(Setup.Condition, k);
    if (m.Present) ++k;
  }
}

void TGmxgMonster::ResetTurns() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->TurnCount = 0;
}

int32_t TGmxgMonster::GetAverageAgility() const {
  // Absent and dead members count too; an empty troop or an average of 0 gives 1.
  if (Count() == 0) return 1;
  int64_t sum = 0;
  for (int32_t i = 0; i < Count(); ++i) sum += Items(i)->GetAgility();
  int32_t r = static_cast<int32_t>(sum / Count());
  return r == 0 ? 1 : r;
}

int32_t TGmxgMonster::GetAliveCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += Items(i)->IsAlive();
  return n;
}

int32_t TGmxgMonster::GetPresentCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += Items(i)->Present != 0;
  return n;
}

void TGmxgMonster::Update() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->UpdateFrame();
  if (!Animation.Running()) return;  // the troop is gathered only while an animation plays
  std::vector<TGmxgUnitItem*> members;
  // Every member is passed, present or not; Step decides whom the animation touches.
  for (int32_t i = 0; i < Count(); ++i) members.push_back(Items(i));
  Animation.Step(members, true);
}
