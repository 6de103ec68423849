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

TGmxgSystem& Sys();
TGmxgParty& Party();
TGmxgPartyInfo& PartyInfo();
TGmxgPlayer& Heroes();
TGmxgMonster& Troop();
TGmxgMap& RunningMap();
TGmxgScreen& ScreenEffects();
TGmxgPicture& Pictures();
TGmxgPanorama& Panorama();
TGmxgTeleport& Teleports();
TGmxgShip& Boat();
TGmxgShip& Ship();
TGmxgShip& Airship();
TGmxgSaveData& SaveData();
