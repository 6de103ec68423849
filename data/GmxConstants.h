// Numbers that the game's data, the running state and the scenes share.
// Each value is the number the data files and the save files hold.
#pragma once

#include <cstdint>

// Scene numbers of the running system state.
enum TGmxSceneNumber : uint8_t {
  scField, scMenu, scBattle, scShop, scName, scSaveFile, scTitle, scGameOver, scDebug
};
inline constexpr int SceneCount = 9;

// System sounds 1 to 12.
enum TGmxSystemSound : int {
  ssCursor = 1, ssDecide, ssCancel, ssBuzzer, ssBattleStart, ssEscape,
  ssMonsterAttack, ssMonsterDamaged, ssHeroDamaged, ssEvasion, ssMonsterCollapse, ssItemUse
};

// Situation musics 1 to 8.
enum TGmxSystemMusic : int { muTitle = 1, muBattle, muVictory, muInn, muBoat, muShip, muAirship, muGameOver };

// How a map event or a common event starts; 5 is "only when called" for a
// common event and "no active page" for a map event.
enum TGmxEventTrigger : int { etDecisionKey, etPartyTouch, etEventTouch, etAutoStart, etParallel, etCalled };

// Characters that event commands and map animations name beside map event
// ids; a vehicle's code is the party's plus its kind.
enum TGmxCharacterTarget : int32_t { ctParty = 10001, ctBoat, ctShip, ctAirship, ctThisEvent };

// Vehicle kinds; 0 is on foot.
enum TGmxVehicleKind : int { vhNone, vhBoat, vhShip, vhAirship };

// Directions of map characters: four sides, then the diagonals.
enum TGmxDirection : int { drUp, drRight, drDown, drLeft, drUpRight, drDownRight, drDownLeft, drUpLeft };

// Event command codes that a command looks for beside its own line: the
// end of a script, the lines that continue a message or a comment, and the
// partners of labels, loops, choices and number input.
enum TGmxCommandCode : int32_t {
  ecEndOfScript = 0,
  ecShowMessage = 10110, ecShowChoices = 10140, ecNumberInput = 10150,
  ecLabel = 12110, ecLoop = 12210, ecComment = 12410,
  ecMessageLine = 20110, ecChoiceCase = 20140,
  ecEndOfLoop = 22210, ecCommentLine = 22410
};
