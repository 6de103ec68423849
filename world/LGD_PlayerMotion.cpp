/*
 * Animates a hero in battle and draws it. Each UpdateBattler call adds 2 to FrameCounter and moves
 * Pose through a cycle of approach, one swing per hand or a skill pose, step back and rest.
 * AdvanceAttack paces the hits and calls ExecuteAction or ExecuteActionAlt, which hand each target
 * to the global battle actions object. MakeBattleSprites cuts the pose and weapon strips, with
 * mirrored copies for a hero facing 1, into a TBattleSprites the hero owns and creates on first
 * use. DrawBattler draws either a pose's battle animation or its sheet, with the weapon and any
 * projectiles, and PrepareBattle loads the sprites on its first call while PreparedThisBattle is
 * clear.
 */
#include "world/LGD_PlayerMotion.h"

#include "world/LGD_Player.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "data/DataBaseObj.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/RuntimeData.h"
#include "media/NimbusSheet.h"
#include "media/PictureFormats.h"
#include "world/GR_Animation.h"
#include "platform/SysUtils.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "world/Wired.h"

// --- the battle sprite's pose and the action motion ------------------------------------------------

TGmxgBattleActions* GameBattleActions = nullptr;

// Weapon sheets sit at index 2 * hand for the swung weapon and 2 * hand + 1 for its projectile;
// each normal sheet has a mirrored twin, drawn when the hero faces 1.
struct TGmxgPlayerItem::TBattleSprites {
  std::array<TNimbusSheet, TGmxAnimation2Item::PoseCount> Poses, MirroredPoses;
  std::array<TNimbusSheet, 4> Weapons, MirroredWeapons;
  TGmxAnimationGraphic PoseAnimation;
  // The facing PoseAnimation was last bound for, so a turn rebinds it.
  bool PoseAnimationMirrored = false;
  // The picture and row of each pose, then of each weapon sheet: the
  // sheets are cut again only when one of them changes.
  struct TSource {
    std::string Name;
    int32_t Row = -1;
    bool operator==(const TSource&) const = default;
  };
  using TSources = std::array<TSource, TGmxAnimation2Item::PoseCount + 4>;
  // Empty before the first cut and while cutting, so an interrupted cut never matches and is done
  // again.
  std::optional<TSources> Made;
};

// Made and destroyed here, where the battle sprites' type is complete.
TGmxgPlayerItem::TGmxgPlayerItem() {
  Name = Title = DefaultText;
  // -1 marks an empty command slot, as ChangeBattleCommand's removals do.
  BattleCommands.fill(-1);
}

TGmxgPlayerItem::~TGmxgPlayerItem() = default;

namespace {
TGmxgBattleActions& Actions() {
  return GmxgWired(GameBattleActions, "GameBattleActions");
}

// Frames of a step to or from the approach point (the counter moves by 2).
constexpr int32_t StepLength = 25;

// Both sides' animations must end before AdvanceAttack lands the next hit.
bool AnimationsRunning() {
  return Heroes().Animation.Running() || Troop().Animation.Running();
}

// No member is filtered out, fallen or absent, so positions in the vector match
// Action.TargetIndex; callers check IsAlive or Present themselves.
std::vector<TGmxgUnitItem*> SideMembers(bool party) {
  std::vector<TGmxgUnitItem*> v;
  if (party) {
    for (TGmxgPlayerItem* h : GmxPartyHeroes()) v.push_back(h);
  } else {
    TGmxgMonster& troop = Troop();
    for (int32_t i = 0; i < troop.Count(); ++i) v.push_back(&troop.GetByIndex(i));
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

// Null when no weapon is in hand or the weapon has no record keyed by this hero's Id.
const TGmxCBADataItem* TGmxgPlayerItem::HandRecord() const {
  const TGmxItemItem* w = HandWeapon();
  return w ? w->BattleData.Find(Id) : nullptr;
}

const TGmxCBADataItem* TGmxgPlayerItem::SkillRecord() const {
  const TGmxSkillItem* sk = DbSkill ? DbSkill->Find(Action.SkillId) : nullptr;
  return sk ? sk->BattleData.Find(Id) : nullptr;
}

// Maps a pose to an entry of the hero's battle sprite set. The two hand poses swap entries 1 and 2
// when Facing is 1. A skill uses the skill record's Chunk14 (0..31; 3 with no record; 0 when an
// item invoked it). The condition pose uses the strongest condition's BattlePose (0..31, default
// 6).
int32_t TGmxgPlayerItem::GetPoseEntry(int32_t pose) const {
  switch (pose) {
    case psFirstHand: return Facing == 1 ? 2 : 1;
    case psSecondHand: return Facing == 1 ? 1 : 2;
    case 3: return 1;
    case psSkillBack:
    case psApproach: return 8;
    case psSkill: {
      if (Motion.ItemSkillFlag) return 0;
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

// Loads Motion from the weapon's record for this hero. Chunk12, clamped to 0..2, sets SwingFrames
// to 40, 80 or 120 counter steps, which is 20, 40 or 60 updates, since the counter moves by 2.
// Returns true when the first hand can swing: hand 0 holds a weapon, or slot 1 is empty. Example:
// a bare slot 0 with a sword in slot 1 returns false, and BeginSwing turns to the second hand.
bool TGmxgPlayerItem::SelectHand(int32_t hand) {
  Motion.Hand = hand == 1 ? 1 : 0;
  const TGmxItemItem* w = HandWeapon();
  if (!w) {
    // A bare hand strikes twice (Repeat 1) and keeps nothing of an earlier weapon.
    Motion.Ranged = Motion.ArcFlight = 0;
    Motion.TargetMode = 0;
    Motion.Repeat = 1;
  } else {
    const TGmxCBADataItem* r = w->BattleData.Find(Id);
    Motion.Ranged = r && r->Chunk8 ? 1 : 0;
    const int32_t speed = r ? std::clamp(r->Chunk12, 0, 2) : 0;
    Motion.SwingFrames = 40 * (speed + 1);
    Motion.Repeat = r ? std::max(0, r->Chunk7) : 0;
    Motion.ArcFlight = w->ProjectileArc != 0;
    Motion.TargetMode = std::clamp(w->ProjectileTargets, 0, 3);
    // Modes 1 and 2 spread the projectiles over the troop, so they need a weapon that hits all;
    // otherwise mode 0 aims at one target.
    if ((Motion.TargetMode == 1 || Motion.TargetMode == 2) && !w->HitsAll) Motion.TargetMode = 0;
    // A monster target is widened or narrowed to match the weapon's reach; hero targets stay as
    // they are.
    if (Action.TargetKind == TGmxgUnitActItem::tkMonster || Action.TargetKind == TGmxgUnitActItem::tkAllMonsters)
      Action.TargetKind = w->HitsAll ? TGmxgUnitActItem::tkAllMonsters : TGmxgUnitActItem::tkMonster;
  }
  return (Motion.Hand == 0 && w) || !EquippedItem(1);
}

// The weapon record's Chunk13, or the hero's AttackAnimation when bare-handed or without a record.
int32_t TGmxgPlayerItem::HandAnimation() const {
  if (const TGmxCBADataItem* r = HandRecord()) return r->Chunk13;
  const TGmxPlayerItem* db = Db();
  return db ? db->AttackAnimation : 0;
}

void TGmxgPlayerItem::PlayActionAnimation(int32_t animation) {
  const int32_t facing = GetDrawFacing(false);
  // All-target kinds pass index -1.
  switch (Action.TargetKind) {
    case TGmxgUnitActItem::tkHero:
      Heroes().StartAnimation(animation, facing, Action.TargetIndex);
      break;
    case TGmxgUnitActItem::tkAllHeroes:
      Heroes().StartAnimation(animation, facing, -1);
      break;
    case TGmxgUnitActItem::tkMonster:
      Troop().StartAnimation(animation, facing, Action.TargetIndex);
      break;
    case TGmxgUnitActItem::tkAllMonsters:
      Troop().StartAnimation(animation, facing, -1);
      break;
    default:
      // A hero's action without a target plays over the screen.
      Heroes().StartAnimation(animation, facing, -2);
      break;
  }
}

void TGmxgPlayerItem::SpendSkillMp() {
  // A skill that an item invokes costs no MP (the action's kind is gone by now).
  if (Motion.SkillByItem) return;
  if (const TGmxSkillItem* s = DbSkill ? DbSkill->Find(Action.SkillId) : nullptr) SpendMp(GetSkillMpCost(*s));
}

namespace {
// A hit's targets: `one` for the single target when it exists, `each` for
// every member of the side of an all-target action.
template <class One, class Each>
void StrikeTargets(const TGmxgUnitActItem& act, One&& one, Each&& each) {
  // Kinds outside tkHero..tkAllMonsters strike nothing, and a single target whose index is outside
  // its side is skipped.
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
  if (Motion.ActionType != atAttack) {
    SpendSkillMp();
    Actions().PlaySkillAnimation(*this);
    return;
  }
  // With the half-cost trait, weapon MP is halved rounding up: 5 becomes 3, and 1 stays 1.
  int32_t cost = GetWeaponMpCost();
  if (HasHalfMpCost()) cost = (cost + 1) / 2;
  if (cost > 0) SpendMp(cost);
  auto once = [this](TGmxgUnitItem& t) { Actions().AttackOnce(*this, t); };
  // An all-target attack skips fallen members; a single target is struck without the IsAlive
  // check.
  StrikeTargets(Action, once, [&](TGmxgUnitItem& t) {
    if (t.IsAlive()) once(t);
  });
}

// The hit AdvanceAttack uses for skills; for attacks, each member of an all-target side goes to
// AttackTarget with no IsAlive check here.
void TGmxgPlayerItem::ExecuteActionAlt() {
  if (Motion.ActionType != atAttack) {
    SpendSkillMp();
    Actions().ApplySkill(*this);
    return;
  }
  StrikeTargets(
      Action, [this](TGmxgUnitItem& t) { Actions().AttackOnce(*this, t); },
      [this](TGmxgUnitItem& t) { Actions().AttackTarget(*this, t); });
}

// Starts a swing or skill pose from frame 0 with no hits counted.
void TGmxgPlayerItem::BeginSwing() {
  FrameCounter = 0;
  Motion.PoseAnimationCounter = 0;
  Motion.Hits = Motion.Done = 0;
  if (Motion.ActionType != atAttack) {
    Pose = psSkill;
    return;
  }
  // The comma runs SelectHand(1) for its Motion setup and then yields psSecondHand.
  Pose = SelectHand(0) ? psFirstHand : (SelectHand(1), psSecondHand);
  // A melee swing plays its animation now; AdvanceAttack plays a ranged swing's animation during
  // the flight.
  if (!Motion.Ranged) PlayActionAnimation(HandAnimation());
}

void TGmxgPlayerItem::PlaceOnPath(int32_t k) {
  // Position k of 25 on the line from home to the approach point; MovementKind 2 lifts Y by
  // NimbusSin scaled by 16 as a hop. Example: HomeX 200, ApproachX 100, k 10 gives X = 200 + 10 *
  // -100 / 25 = 160.
  const int32_t jump = Motion.MovementKind == 2 ? Trunc(NimbusSin(k * 128 / StepLength) * 16) : 0;
  X = HomeX + k * (Motion.ApproachX - HomeX) / StepLength;
  Y = HomeY + (Motion.ApproachY - HomeY) * k / StepLength - jump;
}

// Below 25 the hero moves along the path and at 25 it holds. From 26 it snaps to the approach
// point, zeroes both counters for the swing and reports arrival.
bool TGmxgPlayerItem::StepForward() {
  const int32_t k = FrameCounter;
  if (k < StepLength) {
    PlaceOnPath(k);
    return false;
  }
  if (k < StepLength + 1) return false;
  X = Motion.ApproachX;
  Y = Motion.ApproachY;
  FrameCounter = 0;
  Motion.PoseAnimationCounter = 0;
  return true;
}

// UpdateBattler starts the counter at 25, so k = 25, 27 ... 49 maps to path positions 25, 23 ...
// 1, walking back from the approach point; from 50 the hero stands at home and the step is done.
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
  // PoseFrame is 0 during the flight and then changes every SwingFrames counter steps; projectiles
  // move only until the swing ends.
  const int32_t swing = std::max(1, Motion.SwingFrames);
  Motion.PoseFrame = (FrameCounter / swing) % 3;
  if (FrameCounter >= swing) return;
  std::vector<TGmxgUnitItem*> troop = SideMembers(false);
  std::vector<std::pair<int32_t, int32_t>> aims;
  // Mode 1 sends one projectile to a single point computed from the present members' positions.
  // Mode 2 sends one to each member, and any other mode sends one to the action's target when its
  // index is valid.
  if (Motion.TargetMode == 1) {
    int64_t sx = 0, sy = 0;
    for (TGmxgUnitItem* m : troop)
      if (m->Present) sx += m->X, sy += m->Y;
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(troop.size()));
    aims.emplace_back(static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n));
  } else if (Motion.TargetMode == 2) {
    for (TGmxgUnitItem* m : troop) aims.emplace_back(m->X, m->Y);
  } else if (Action.TargetIndex >= 0 && Action.TargetIndex < static_cast<int32_t>(troop.size())) {
    const TGmxgUnitItem* t = troop[static_cast<size_t>(Action.TargetIndex)];
    aims.emplace_back(t->X, t->Y);
  }
  for (size_t i = 0; i < aims.size() && i < Motion.ProjectileX.size(); ++i) {
    const auto [tx, ty] = aims[i];
    // A straight flight moves linearly: from X 100 to 300 over a swing of 40, counter 20 puts it
    // at 200.
    if (!Motion.ArcFlight) {
      Motion.ProjectileX[i] = X + (tx - X) * FrameCounter / swing;
      Motion.ProjectileY[i] = Y + (ty - Y) * FrameCounter / swing;
      continue;
    }
    // An arc follows a half circle centred between hero and target, with radius half their
    // distance and its height halved. The angle runs 0 to 255 in NimbusCos and NimbusSin units
    // over the swing, and dx flips with the side the target is on.
    const int32_t mx = (X + tx) / 2, my = (Y + ty) / 2;
    const double r = std::hypot(double(tx - X), double(ty - Y)) / 2;
    const int32_t a = FrameCounter * 255 / swing;
    const int32_t dx = Trunc(NimbusCos(a) * r);
    Motion.ProjectileX[i] = tx < X ? mx + dx : mx - dx;
    Motion.ProjectileY[i] = my - Trunc(r * NimbusSin(a) * 0.5);
  }
}

// Returns true when the action is over; a side with nobody alive ends it at once. A hit lands only
// after the counter passes 59, no animation is running and any projectile has arrived, and each
// landed hit restarts the counter. Attacks total m * (Repeat + 1) hits, doubled by double attack;
// skills total m * Repeat. m is CommandHitMultiplier only for the boosted command with Kind at
// most 2. Example: Repeat 1 and multiplier 2 give 4 hits, or 8 with double attack.
bool TGmxgPlayerItem::AdvanceAttack() {
  const bool party = Action.TargetKind == TGmxgUnitActItem::tkHero || Action.TargetKind == TGmxgUnitActItem::tkAllHeroes;
  const std::vector<TGmxgUnitItem*> side = SideMembers(party);
  if (!AnyAlive(side)) return true;
  int32_t m = 1;
  if (Motion.BoostedCommand == Motion.CurrentCommand && DbBattle) {
    const TGmxBattleCMDItem* c = DbBattle->Commands.Find(Motion.CurrentCommand);
    if (c && c->Kind <= 2) m = Motion.CommandHitMultiplier;
  }
  const bool skill = Motion.ActionType != atAttack;
  if (skill) {
    Motion.TotalHits = m * Motion.Repeat;
    // The skill animation starts at counter 2 of each hit while hits remain.
    if (FrameCounter == 2 && Motion.Done < Motion.TotalHits) Actions().StartSkillAnimation(*this);
  } else {
    Motion.TotalHits = m * (Motion.Repeat + 1);
    if (HasDoubleAttack()) Motion.TotalHits *= 2;
  }
  bool arrived = true;
  if (!skill && Motion.Ranged) {
    // Mode 3 strikes every member in turn, so the total grows by the side's size.
    if (Motion.TargetMode == 3) {
      const int32_t size = static_cast<int32_t>(side.size());
      Motion.TotalHits *= size;
      // Each hit aims at the next standing member in turn.
      for (int32_t k = 0; k < size; ++k) {
        const int32_t at = (Motion.Hits + k) % size;
        if (side[static_cast<size_t>(at)]->IsAlive()) {
          Action.TargetIndex = at;
          break;
        }
      }
      // Once every hit has landed, the action stops at the start of the next cycle instead of
      // flying again.
      if (Motion.Hits >= Motion.TotalHits && FrameCounter < 3) return true;
    }
    MoveProjectiles();
    arrived = FrameCounter >= Motion.SwingFrames;
    // An arcing shot plays the hit animation halfway through the flight, a straight one on
    // arrival.
    const int32_t swingFrame = Motion.ArcFlight ? Motion.SwingFrames / 2 : Motion.SwingFrames;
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
  ++Motion.Done;
  // A hero that is helpless after the hit stops at once; Done has counted the hit, Hits has not.
  if (IsHelpless()) return true;
  ++Motion.Hits;
  FrameCounter = 0;
  if (Motion.Hits >= Motion.TotalHits) {
    if (skill) PoseRequest = psRest;
    return true;
  }
  // A melee weapon replays its animation for the next hit; ranged ones play it during the flight.
  if (!skill && !Motion.Ranged) PlayActionAnimation(HandAnimation());
  return false;
}

bool TGmxgPlayerItem::IsPoseAnimationDone() {
  // A pose shown as a battle animation ends with its animation.
  const TGmxAnimationItem* a = EntryAnimation(GetPoseEntry(Pose));
  // PoseAnimationCounter grows by 1 per update and shows frame counter / 2, so the animation is
  // over at 2 * FrameCount - 2. Without an animation the pose lasts until the counter reaches 60,
  // which is 30 updates.
  const bool done = a ? Motion.PoseAnimationCounter >= 2 * a->FrameCount() - 2 : FrameCounter >= 60;
  if (!done) return false;
  FrameCounter = 0;
  return true;
}

// True in the moving, swinging and skill poses, and in the damaged pose when the request behind it
// will resume a swing, skill or step back.
bool TGmxgPlayerItem::InActionMotion() const {
  auto motion = [](uint8_t p) {
    return p == psApproach || p == psFirstHand || p == psSecondHand || p == psSkill || p == psSkillBack ||
           p == psStepBack || p == psItem;
  };
  const bool returns = PoseRequest == psFirstHand || PoseRequest == psSecondHand || PoseRequest == psSkill ||
                       PoseRequest == psStepBack;
  return motion(Pose) || (Pose == psDamaged && returns);
}

// Runs once per battle update. Flash and shake still run while battle events play, but poses and
// counters wait. Afterwards PoseFrame and the pose animation advance for whatever pose the switch
// left.
void TGmxgPlayerItem::UpdateBattler(const TGmxgBattleFrame& frame) {
  if (!Present) return;
  UpdateFlashShake();
  if (frame.EventsRunning) return;
  // The popup timer counts down by 4 and stops at 0.
  if (PopupTimer > 0) PopupTimer = std::max(0, PopupTimer - 4);
  FrameCounter += 2;
  if (frame.Victory) {
    if (GetStrongestCondition() != DeathCondition) Pose = psVictory;
  } else {
    // A row change shifts both the drawn and the home position by 24 pixels; the direction flips
    // for a hero facing 1 unless the troop's setup condition is 2 or 4.
    if (RequestedRow != Row) {
      const int32_t condition = Troop().Setup.Condition;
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
          // A hit taken mid-action resumes the interrupted swing, skill or step back; otherwise
          // the hero rests.
          Pose = kept ? PoseRequest : static_cast<uint8_t>(psRest);
        }
        break;
      case psRest:
      case psNothing:
        // Rest turns into the condition pose, the defend pose when the basic action kind is 2, or
        // idle.
        Pose = HasAnyCondition() ? psCondition : Action.BasicKind == 2 ? psDefend : psIdle;
        break;
      case psRunning:
        // A running hero moves 6 pixels per update, leftward when facing 1.
        if (frame.Running) X += Facing == 1 ? -6 : 6;
        break;
      case psApproach:
        // MovementKind 0 swings in place; the other kinds walk to the approach point first.
        if (Motion.MovementKind == 0 || StepForward()) BeginSwing();
        break;
      case psFirstHand:
      case psSecondHand:
      case psSkill:
        if (!AdvanceAttack()) break;
        // After the first hand's hits, a second weapon starts its own swing from zero.
        if (Pose == psFirstHand && Motion.ActionType == atAttack && SecondWeapon() && !IsHelpless()) {
          FrameCounter = Motion.PoseAnimationCounter = 0;
          Motion.Hits = Motion.Done = 0;
          SelectHand(1);
          Pose = psSecondHand;
          if (!Motion.Ranged) PlayActionAnimation(HandAnimation());
          break;
        }
        if (Motion.MovementKind == 0) {
          Pose = psRest;
        } else {
          const bool stepped = Motion.MovementKind == 1 || Motion.MovementKind == 2;
          Pose = stepped && Motion.ActionType != atAttack ? psSkillBack : psStepBack;
          // Counter 25 starts StepBack at the approach point; after a skill, MovementKind 1 and 2
          // use the skill's return pose.
          FrameCounter = StepLength;
        }
        // Battle events run once the action's hits are over, before any step back.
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
  // Hand-pose frames change every Chunk2 counter steps of the hero's sprite set (20 when unset);
  // other poses change every 20.
  const int32_t period = [this] {
    const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
    return set && set->Chunk2 > 0 ? set->Chunk2 : 20;
  }();
  const int32_t step = FrameCounter / 20;
  if (Pose == psFirstHand || Pose == psSecondHand) {
    // A ranged attack's frame is set by MoveProjectiles instead.
    if (!(Motion.Ranged && Motion.ActionType == atAttack)) Motion.PoseFrame = std::min(2, FrameCounter / period);
  } else if (Pose == psDamaged) {
    // Damaged cycles 0, 1, 2, 2 in 20-step steps; defend rises to 2 and stays; other poses rock 0,
    // 1, 2, 1.
    Motion.PoseFrame = std::min(2, step % 4);
  } else if (Pose == psDefend) {
    Motion.PoseFrame = std::min(2, step);
  } else {
    static constexpr int32_t cycle[4] = {0, 1, 2, 1};
    Motion.PoseFrame = cycle[step % 4];
  }
  ++Motion.PoseAnimationCounter;
  if (const TGmxAnimationItem* a = PoseAnimationRecord()) {
    const int32_t end = 2 * a->FrameCount();
    const bool holds = Pose == psFirstHand || Pose == psSecondHand || Pose == psSkill || Pose == psDead ||
                       Pose == psDefend;
    // At the end, the action, dead and defend poses hold the last frame (end - 1), while others
    // loop from 0. Timing runs only on odd counts, once per animation frame, at counter / 2.
    if (Motion.PoseAnimationCounter >= end) Motion.PoseAnimationCounter = holds ? std::max(0, end - 1) : 0;
    if (Motion.PoseAnimationCounter % 2 == 1) BindPoseAnimation(a).PlayTiming(Motion.PoseAnimationCounter / 2);
  }
}

// Creates the sprites on first use, so poses can animate before MakeBattleSprites runs, and
// rebinds only when the animation or the facing has changed.
TGmxAnimationGraphic& TGmxgPlayerItem::BindPoseAnimation(const TGmxAnimationItem* a) {
  if (!FSprites) FSprites = std::make_unique<TBattleSprites>();
  TGmxAnimationGraphic& g = FSprites->PoseAnimation;
  if (g.Animation() != a || FSprites->PoseAnimationMirrored != (Facing == 1)) {
    g.SetAnimation(a, Facing == 1, false);
    FSprites->PoseAnimationMirrored = Facing == 1;
  }
  return g;
}

// A hand pose whose weapon record has Chunk3 set shows the record's Chunk13 animation in place of
// the weapon sheet.
const TGmxAnimationItem* TGmxgPlayerItem::PoseAnimationRecord() const {
  if (Pose == psFirstHand || Pose == psSecondHand) {
    const TGmxCBADataItem* r = HandRecord();
    if (r && r->Chunk3 != 0) return DbAnimation ? DbAnimation->Find(r->Chunk13) : nullptr;
  }
  return EntryAnimation(GetPoseEntry(Pose));
}

// An entry with Chunk4 set is drawn as battle animation Chunk5; otherwise the result is null and
// the entry's sheet is used.
const TGmxAnimationItem* TGmxgPlayerItem::EntryAnimation(int32_t entry) const {
  const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
  const TGmxBattleMyCharacterItem* e = set ? set->Poses.Items(entry) : nullptr;
  return e && e->Chunk4 && DbAnimation ? DbAnimation->Find(e->Chunk5) : nullptr;
}

// --- the battle sprites ---------------------------------------------------------------------------

namespace {
// The pictures one loading reads, each found and decoded once, and the
// mirrored strips cut from them: a hero's poses are mostly the same few rows
// of one or two files, and finding a file by name (letter case aside, game
// folder then package) or mirroring a strip costs more than copying it.
class TDecodedPictures {
 public:
  // nullptr when the picture is in neither folder; raises as decoding does.
  const TBitmap* Get(const std::string& name, const std::string& folder) {
    auto found = FPaths.find({folder, name});
    // Misses are stored too, as an empty path, so a missing picture is searched once per loading.
    if (found == FPaths.end()) found = FPaths.emplace(std::pair{folder, name}, FindPicture(name, folder)).first;
    const std::string& file = found->second;
    if (file.empty()) return nullptr;
    auto it = FFiles.find(file);
    // Each file is decoded once, however many names or folders lead to it.
    if (it == FFiles.end()) {
      TBitmap bitmap;
      LoadGraphicFile(bitmap, file);
      it = FFiles.emplace(file, std::move(bitmap)).first;
    }
    return &it->second;
  }
  // The mirrored sheet of the same strip made earlier in this loading, if any;
  // the sheets stay where they are until the loading ends.
  const TNimbusSheet*& Mirrored(const std::string& name, const std::string& folder, int32_t row, int32_t size) {
    // A reference into the map, null until LoadStrip records the first mirrored sheet for that
    // strip.
    return FMirrored[{folder, name, row, size}];
  }

 private:
  std::map<std::pair<std::string, std::string>, std::string> FPaths;
  std::map<std::string, TBitmap> FFiles;
  std::map<std::tuple<std::string, std::string, int32_t, int32_t>, const TNimbusSheet*> FMirrored;
};

// `frames` cells of `size` pixels from row `row` of a picture; a picture that
// is missing or cannot be read leaves the sheet empty rather than ending
// the battle.
void LoadStrip(TDecodedPictures& pictures, TNimbusSheet& sheet, TNimbusSheet& mirrored, const std::string& name,
               const std::string& folder, int32_t row, int32_t size) {
  // Both sheets are emptied first, so every early return or failure leaves them empty.
  for (TNimbusSheet* s : {&sheet, &mirrored}) {
    s->AutoSize = false;
    s->SetSize(0, 0);
  }
  if (name.empty() || row < 0) return;
  try {
    const TBitmap* bitmap = pictures.Get(name, folder);
    if (!bitmap) return;
    for (TNimbusSheet* s : {&sheet, &mirrored}) {
      // Three frames of size by size pixels, side by side.
      s->SetSize(3 * size, size);
      s->Clear();
      s->Transparent = true;
    }
    sheet.AssignBitmap(*bitmap, CellOrigin(row, 1, size));
  } catch (const std::exception&) {
    sheet.SetSize(0, 0);
    mirrored.SetSize(0, 0);
    return;
  }
  // The mirror needs the source's palette whether its pixels are copied or flipped.
  mirrored.Palette = sheet.Palette;
  mirrored.UpdatePalette();
  const TNimbusSheet*& earlier = pictures.Mirrored(name, folder, row, size);
  if (earlier) {
    // One byte per pixel: 3 * size * size bytes is the whole strip.
    std::copy_n(earlier->Pixels(), size_t(3 * size) * size_t(size), mirrored.Pixels());
    return;
  }
  // Each frame mirrored in its own place, so the frames keep their order.
  for (int32_t y = 0; y < size; ++y) {
    const uint8_t* from = sheet.ScanLine(y);
    uint8_t* to = mirrored.ScanLine(y);
    // With size 48, the columns 48f..48f+47 of frame f are reversed into the same columns of the
    // mirror, so frame 0 stays first.
    for (int32_t f = 0; f < 3; ++f) std::reverse_copy(from + f * size, from + (f + 1) * size, to + f * size);
  }
  // Later strips from the same picture, folder, row and size copy this mirror.
  earlier = &mirrored;
}
}  // namespace

void TGmxgPlayerItem::LoadBattleSprites() {
  // Equipment conditions are applied first so the pose check sees them.
  ApplyEquipmentConditions();
  // Whatever pose the last battle left (fallen, cheering) gives way to the
  // hero's conditions now.
  UpdatePoseFromConditions();
  MakeBattleSprites();
}

// Collects where every sheet comes from and cuts nothing if that list matches the last cut. Pose
// entries shown as battle animations (Chunk4 set) get no sheet. Each hand's weapon adds its swung
// sheet (record Chunk4) and, for ranged weapons, its projectile (Chunk9).
void TGmxgPlayerItem::MakeBattleSprites() {
  if (!FSprites) FSprites = std::make_unique<TBattleSprites>();
  TBattleSprites& sp = *FSprites;
  const TGmxAnimation2Item* set = DbAnimation2 ? DbAnimation2->Find(GetBattleSpriteId()) : nullptr;
  TBattleSprites::TSources sources;
  constexpr size_t poses = TGmxAnimation2Item::PoseCount;
  for (size_t e = 0; e < poses; ++e) {
    const TGmxBattleMyCharacterItem* p = set ? set->Poses.Items(static_cast<int32_t>(e)) : nullptr;
    if (p && !p->Chunk4) sources[e] = {p->Sprite, p->Index};
  }
  for (int32_t hand = 0; hand < 2; ++hand) {
    const TGmxItemItem* w = EquippedItem(hand);
    const TGmxCBADataItem* r = w && w->IsWeapon() ? w->BattleData.Find(Id) : nullptr;
    auto weapon = [&](int32_t index) { return set && index >= 0 ? set->Weapons.Items(index) : nullptr; };
    const TGmxCBAWeaponItem* body = r ? weapon(r->Chunk4) : nullptr;
    const TGmxCBAWeaponItem* shot = r && r->Chunk8 ? weapon(r->Chunk9) : nullptr;
    const size_t k = poses + static_cast<size_t>(2 * hand);
    if (body) sources[k] = {body->Sprite, body->Index};
    if (shot) sources[k + 1] = {shot->Sprite, shot->Index};
  }
  if (sp.Made == sources) return;
  sp.Made.reset();  // until every sheet is cut
  // One cache per call, so decoded pictures are freed when the cut ends.
  TDecodedPictures pictures;
  for (size_t e = 0; e < poses; ++e)
    LoadStrip(pictures, sp.Poses[e], sp.MirroredPoses[e], sources[e].Name, "BattleCharSet", sources[e].Row, 48);
  for (size_t k = 0; k < 4; ++k)
    LoadStrip(pictures, sp.Weapons[k], sp.MirroredWeapons[k], sources[poses + k].Name, "BattleWeapon",
              sources[poses + k].Row, 64);
  sp.Made = sources;
}

TNimbusSheet* TGmxgPlayerItem::PoseSheet(int32_t entry, bool mirrored) const {
  // Null for an index outside the poses, before any sprites exist, or for a strip that was left
  // empty.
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
  // BlinkTimer hides the hero when its value mod 10 is 5 to 9.
  if (!Present || Motion.BlinkTimer % 10 > 4) return;
  const int32_t x = X + shakeX + ShakeOffset, y = Y + shakeY;
  const bool mirrored = Facing == 1;
  const int32_t flash = static_cast<int32_t>(Trunc(FlashLevel));
  const int32_t entry = GetPoseEntry(Pose);
  auto drawPoseAnimation = [&](const TGmxAnimationItem* a) {
    BindPoseAnimation(a).DrawFrameEx(board, x, y, Motion.PoseAnimationCounter / 2, FlashRed, FlashGreen, FlashBlue,
                                     FlashLevel, a->Chunk3 != 0);
  };
  // A pose shown as a battle animation draws only that animation.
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
    if (TNimbusSheet* w = WeaponSheet(Motion.Hand == 1 ? 2 : 0, mirrored)) {
      w->Color1.SetFlash(FlashRed, FlashGreen, FlashBlue, flash, true);
      board.DrawSheet(x - 32, y - 32, *w, Bounds(64 * Motion.PoseFrame, 0, 64, 64));
    }
  };
  // The weapon is drawn over the body for the second hand facing 0 or the first hand facing 1, and
  // under it otherwise.
  const bool weaponInFront = (Pose == psSecondHand && Facing == 0) || (Pose == psFirstHand && Facing == 1);
  if (!weaponInFront) drawWeapon();
  if (body) {
    body->Color1.SetFlash(FlashRed, FlashGreen, FlashBlue, flash, true);
    const TGmxgScreen& screen = ScreenEffects();
    // Each channel of the screen's tint is clamped to 0..200 before toning the body.
    body->Color2.SetTone(Clamp(screen.GetTintRed(), 0, 200), Clamp(screen.GetTintGreen(), 0, 200),
                         Clamp(screen.GetTintBlue(), 0, 200), Clamp(screen.GetTintSaturation(), 0, 200), true);
    const TRect cell = Bounds(48 * Motion.PoseFrame, 0, 48, 48);
    const bool moving = Pose == psApproach || Pose == psStepBack || Pose == psSkillBack;
    // The afterimage draws the three stored trail points, the oldest faintest (opacity 64, 128,
    // 192); a point sharing x or y with the next one is not drawn. The trail then shifts and takes
    // this frame's position.
    if (Motion.Afterimage == 1 && moving) {
      static constexpr int32_t alphas[3] = {64, 128, 192};
      for (size_t i = 0; i < Motion.Trail.size(); ++i) {
        const auto next = i + 1 < Motion.Trail.size() ? Motion.Trail[i + 1] : std::pair{x, y};
        if (Motion.Trail[i].first == next.first || Motion.Trail[i].second == next.second) continue;
        body->Opacity = alphas[i];
        board.DrawSheet(Motion.Trail[i].first - 24, Motion.Trail[i].second - 24, *body, cell);
      }
      Motion.Trail = {Motion.Trail[1], Motion.Trail[2], std::pair{x, y}};
    }
    body->Opacity = 255;
    // Sheets are drawn centred: body cells of 48 pixels offset by 24, weapon cells of 64 offset by
    // 32.
    board.DrawSheet(x - 24, y - 24, *body, cell);
  }
  if (weaponInFront) drawWeapon();
  // Projectiles fly only in a ranged swing (the counter runs on in other poses).
  const bool swing = Pose == psFirstHand || Pose == psSecondHand;
  if (swing && Motion.Ranged && Motion.ActionType == atAttack && FrameCounter > 1 &&
      FrameCounter < Motion.SwingFrames && !HasRestriction3()) {
    if (TNimbusSheet* p = WeaponSheet(Motion.Hand == 1 ? 3 : 1, mirrored)) {
      // Mode 2 draws one projectile per living monster, at most 8; other modes draw one.
      const int32_t n = Motion.TargetMode == 2 ? std::min<int32_t>(Troop().GetAliveCount(), 8) : 1;
      for (int32_t i = 0; i < n; ++i)
        board.DrawSheet(Motion.ProjectileX[static_cast<size_t>(i)] - 32,
                        Motion.ProjectileY[static_cast<size_t>(i)] - 32, *p, Bounds(64 * Motion.PoseFrame, 0, 64, 64));
    }
  }
}

void TGmxgPlayerItem::DrawAnimation(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame) {
  DrawAnimationOver(board, graphic, frame, 24);
}

void TGmxgPlayerItem::PrepareBattle(bool battleAuto) {
  // These resets run on every call; the rest runs only while PreparedThisBattle is clear.
  Motion.BlinkTimer = 0;
  PopupTimer = 0;
  PoseRequest = 0;
  Motion.BoostedCommand = 0;
  Motion.CommandHitMultiplier = 1;
  if (Motion.PreparedThisBattle) return;
  Motion.PreparedThisBattle = 1;
  Motion.BattleAuto = battleAuto || AutoBattle ? 1 : 0;
  RequestedRow = Row;
  FlashLevel = 0;
  FlashFrames = 0;
  LoadBattleSprites();
}

void TGmxgPlayerItem::UpdatePoseFromConditions() {
  // Death sets pose 7 ahead of any other condition, and another condition sets 9. Without
  // conditions, a requested pose of 1, 2 or 13 is kept; otherwise the pose becomes 15.
  if (HasCondition(DeathCondition))
    Pose = 7;
  else if (HasAnyCondition())
    Pose = 9;
  else
    Pose = PoseRequest == 1 || PoseRequest == 2 || PoseRequest == 13 ? PoseRequest : 15;
}
