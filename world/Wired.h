// The running objects the save data publishes, each reached through one
// accessor that raises when nothing published it: a missing wire is a fault
// of the program, not of the game.  The troop is there outside battles too,
// empty.
#pragma once

class TGmxgMap;
class TGmxgMonster;
class TGmxgPanorama;
class TGmxgParty;
class TGmxgPartyInfo;
class TGmxgPicture;
class TGmxgPlayer;
class TGmxgSaveData;
class TGmxgScreen;
class TGmxgShip;
class TGmxgSystem;
class TGmxgTeleport;

// Raises "<what> is not wired"; out of line so that the accessors stay small.
[[noreturn]] void GmxgNotWired(const char* what);

// The published running object, for code that cannot do without it: raises
// when nothing published it, so a missing wire fails loudly.
template <class T>
inline T& GmxgWired(T* object, const char* what) {
  if (!object) GmxgNotWired(what);
  return *object;
}

extern TGmxgSystem* GameSystem;
extern TGmxgParty* GameParty;
extern TGmxgPartyInfo* GamePartyInfo;
extern TGmxgPlayer* GamePlayer;
extern TGmxgMonster* GameMonster;
extern TGmxgMap* GameMap;
extern TGmxgScreen* GameScreen;
extern TGmxgPicture* GamePicture;
extern TGmxgPanorama* GamePanorama;
extern TGmxgTeleport* GameTeleport;
extern TGmxgShip* GameBoat;
extern TGmxgShip* GameShip;
extern TGmxgShip* GameAirship;
extern TGmxgSaveData* GameSaveData;

inline TGmxgSystem& Sys() { return GmxgWired(GameSystem, "The system"); }
inline TGmxgParty& Party() { return GmxgWired(GameParty, "The party"); }
inline TGmxgPartyInfo& PartyInfo() { return GmxgWired(GamePartyInfo, "The inventory"); }
inline TGmxgPlayer& Heroes() { return GmxgWired(GamePlayer, "The heroes"); }
inline TGmxgMonster& Troop() { return GmxgWired(GameMonster, "The troop"); }
inline TGmxgMap& RunningMap() { return GmxgWired(GameMap, "The map"); }
inline TGmxgScreen& ScreenEffects() { return GmxgWired(GameScreen, "The screen"); }
inline TGmxgPicture& Pictures() { return GmxgWired(GamePicture, "The pictures"); }
inline TGmxgPanorama& Panorama() { return GmxgWired(GamePanorama, "The panorama"); }
inline TGmxgTeleport& Teleports() { return GmxgWired(GameTeleport, "The teleport list"); }
inline TGmxgShip& Boat() { return GmxgWired(GameBoat, "The boat"); }
inline TGmxgShip& Ship() { return GmxgWired(GameShip, "The ship"); }
inline TGmxgShip& Airship() { return GmxgWired(GameAirship, "The airship"); }
inline TGmxgSaveData& SaveData() { return GmxgWired(GameSaveData, "The save data"); }
