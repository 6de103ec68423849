// The commands that act on the battle: flee, the enemies' HP, MP,
// conditions and appearance, the background, battle animations, the battle
// conditional and abort.  What they (and a change of the party in battle)
// ask of the battle scene above the interpreter goes through one interface
// the battle scene sets.
#pragma once

#include <cstdint>
#include <string>

class TGmxgUnitItem;

class TGmxgBattleControl {
 public:
  virtual ~TGmxgBattleControl() = default;
  // The battle lets the party escape (the battle call's escape flag).
  virtual bool EscapeAllowed() const = 0;
  // The escapes that follow cannot fail; `holdMonsters` also keeps the
  // monsters from starting actions.
  virtual void MakeEscapeSure(bool holdMonsters) = 0;
  virtual void TryEscape(TGmxgUnitItem& battler) = 0;
  // The background picture `name` (terrain none) replaces the battle's.
  virtual void ChangeBackground(const std::string& name) = 0;
  // The battle ends with the abort result; it does not come back.
  [[noreturn]] virtual void Abort() = 0;
  // The target under the cursor while one is being chosen, else -1.
  virtual int32_t ChosenTarget() const = 0;
  // The hero whose command is being chosen, 0 when none.
  virtual int32_t CurrentHeroId() const = 0;
  // The party position in ready slot 0..3 (heroes whose gauge is full, in
  // arrival order); -1 for an empty slot.
  virtual int32_t GetReadyHero(int32_t slot) const = 0;
  virtual void SetReadyHero(int32_t slot, int32_t partyIndex) = 0;
  // The hero at `partyIndex` has left the party (the ready slots are already
  // rebuilt): what still names party positions follows the members, the
  // status window is placed again and the choice of a hero starts over.
  virtual void PartyShrank(int32_t partyIndex) = 0;
};

extern TGmxgBattleControl* GameBattleControl;
// The running battle's control, for a command in a battle: outside one there
// is none, inside one a missing wire raises.
TGmxgBattleControl& BattleControl();
