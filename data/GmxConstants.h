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

// Event command codes, as the script lines hold them: each command of the
// table, and the lines that only follow one (a message's or a comment's
// continuation, the cases and else of a block, the end of a loop).
enum TGmxCommandCode : int32_t {
  ecEndOfScript = 0,
  ecCallCommonEvent = 1005, ecFlee = 1006, ecBattlePoseOverride = 1007, ecChangeClass = 1008,
  ecChangeBattleCommands = 1009,
  ecShowMessage = 10110, ecMessageOptions = 10120, ecFaceGraphic = 10130, ecShowChoices = 10140,
  ecNumberInput = 10150, ecChangeSwitches = 10210, ecChangeVariables = 10220, ecTimer = 10230,
  ecChangeGold = 10310, ecChangeItems = 10320, ecChangePartyMembers = 10330,
  ecChangeExperience = 10410, ecChangeLevel = 10420, ecChangeParameter = 10430,
  ecChangeSkills = 10440, ecChangeEquipment = 10450, ecChangeHp = 10460, ecChangeMp = 10470,
  ecChangeCondition = 10480, ecFullRecovery = 10490, ecDamageByFormula = 10500,
  ecChangeName = 10610, ecChangeTitle = 10620, ecChangeWalkingGraphic = 10630, ecChangeFace = 10640,
  ecChangeVehicleGraphic = 10650, ecChangeSystemMusic = 10660, ecChangeSystemSound = 10670,
  ecChangeSystemGraphic = 10680, ecChangeTransition = 10690, ecStartBattle = 10710,
  ecOpenShop = 10720, ecInn = 10730, ecNameEntry = 10740, ecTransferParty = 10810,
  ecMemorisePlace = 10820, ecTransferToMemorisedPlace = 10830, ecBoardOrLeaveVehicle = 10840,
  ecSetVehiclePlace = 10850, ecSetEventPlace = 10860, ecSwapEventPlaces = 10870,
  ecTerrainAt = 10910, ecEventAt = 10920,
  ecEraseScreen = 11010, ecShowScreen = 11020, ecTintScreen = 11030, ecFlashScreen = 11040,
  ecShakeScreen = 11050, ecPanScreen = 11060, ecWeather = 11070, ecShowPicture = 11110,
  ecMovePicture = 11120, ecErasePicture = 11130, ecShowAnimation = 11210, ecHideOrShowHero = 11310,
  ecFlashCharacter = 11320, ecSetMoveRoute = 11330, ecWaitForMoveRoutes = 11340,
  ecCancelMoveRoutes = 11350, ecWait = 11410, ecPlayMusic = 11510, ecFadeOutMusic = 11520,
  ecMemoriseMusic = 11530, ecPlayMemorisedMusic = 11540, ecPlaySound = 11550, ecPlayMovie = 11560,
  ecKeyInput = 11610, ecChangeChipSet = 11710, ecChangePanorama = 11720,
  ecChangeEncounterRate = 11740, ecSubstituteTiles = 11750, ecTeleportTargets = 11810,
  ecTeleportPermission = 11820, ecEscapePoint = 11830, ecEscapePermission = 11840,
  ecOpenSaveScreen = 11910, ecSavePermission = 11930, ecOpenMainMenu = 11950,
  ecMenuPermission = 11960,
  ecConditionalBranch = 12010, ecLabel = 12110, ecJumpToLabel = 12120, ecLoop = 12210,
  ecBreakLoop = 12220, ecEndEventProcessing = 12310, ecEraseEvent = 12320, ecCallEvent = 12330,
  ecComment = 12410, ecGameOver = 12420, ecReturnToTitle = 12510,
  ecChangeEnemyHp = 13110, ecChangeEnemyMp = 13120, ecChangeEnemyCondition = 13130,
  ecShowEnemy = 13150, ecChangeBattleBackground = 13210, ecBattleAnimation = 13260,
  ecBattleConditional = 13310, ecAbortBattle = 13410,
  ecMessageLine = 20110, ecChoiceCase = 20140, ecVictoryCase = 20710, ecEscapeCase = 20711,
  ecDefeatCase = 20712, ecTradedCase = 20720, ecNoTradeCase = 20721, ecStayedCase = 20730,
  ecDeclinedCase = 20731,
  ecElse = 22010, ecEndOfLoop = 22210, ecCommentLine = 22410,
  ecBattleConditionalElse = 23310
};
