// The commands that hand over to another scene: shop, inn, name entry,
// saving, the menu, game over and the title.  What they ask of the scenes
// above the interpreter goes through one interface the main program sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/LGD_Unit.h"

class TGmxgSceneCalls {
 public:
  virtual ~TGmxgSceneCalls() = default;
  // The shop scene's goods and texts; it writes 1 through `result` when it
  // opens and 0 after every purchase or sale.
  virtual void SetUpShop(int32_t kind, int32_t messageSet, std::vector<int32_t> goods,
                         std::function<void(int)> result) = 0;
  virtual void SetUpNameEntry(int32_t hero, int32_t page, bool fromCurrentName) = 0;
  // The save scene saves, and returns to the field.
  virtual void SetUpSaving() = 0;
  // A battle an event starts: the battle scene takes this set-up whole and
  // is started through the field; it writes 0 victory, 1 escape or 2 defeat
  // through the set-up's result target once, at its end.
  virtual void StartBattle(TGmxgBattleSetup setup) = 0;
  // The scene on screen (the battle or the field) fades out by `step` a frame.
  virtual void FadeOutScene(double step) = 0;
  virtual void HideMessage() = 0;
  // The game reset; it does not come back.
  [[noreturn]] virtual void ResetGame() = 0;
};

extern TGmxgSceneCalls* GameSceneCalls;
