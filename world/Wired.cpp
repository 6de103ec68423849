#include "world/Wired.h"

#include "world/LGD_Map.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"
#include "world/SaveData.h"

TGmxgSystem& Sys() { return GmxgWired(GameSystem, "The system"); }
TGmxgParty& Party() { return GmxgWired(GameParty, "The party"); }
TGmxgPartyInfo& PartyInfo() { return GmxgWired(GamePartyInfo, "The inventory"); }
TGmxgPlayer& Heroes() { return GmxgWired(GamePlayer, "The heroes"); }
TGmxgMonster& Troop() { return GmxgWired(GameMonster, "The troop"); }
TGmxgMap& RunningMap() { return GmxgWired(GameMap, "The map"); }
TGmxgScreen& ScreenEffects() { return GmxgWired(GameScreen, "The screen"); }
TGmxgPicture& Pictures() { return GmxgWired(GamePicture, "The pictures"); }
TGmxgPanorama& Panorama() { return GmxgWired(GamePanorama, "The panorama"); }
TGmxgTeleport& Teleports() { return GmxgWired(GameTeleport, "The teleport list"); }
TGmxgShip& Boat() { return GmxgWired(GameBoat, "The boat"); }
TGmxgShip& Ship() { return GmxgWired(GameShip, "The ship"); }
TGmxgShip& Airship() { return GmxgWired(GameAirship, "The airship"); }
TGmxgSaveData& SaveData() { return GmxgWired(GameSaveData, "The save data"); }
