// The field's requests for tests and benchmarks: no message window,
// encounters counted, and teleports noted and carried out as the field
// would, without transitions.
#pragma once

#include <string>

#include "world/LGD_Links.h"
#include "world/LGD_Party.h"

struct TTestFieldRequests : TGmxgFieldRequests {
  int32_t Battles = 0, LastTroop = 0;
  struct TTeleport {
    int32_t Map, X, Y, Facing;
  };
  // How many were requested, the last one, and whether it waits.
  int32_t Teleports = 0;
  TTeleport LastTeleport{};
  bool Pending = false;

  bool MessageShown() override { return false; }
  void StartEncounterBattle(int32_t troop, const std::string&, int32_t, bool) override {
    ++Battles;
    LastTroop = troop;
  }
  void RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing) override {
    ++Teleports;
    LastTeleport = {map, x, y, facing};
    Pending = true;
  }
  void ProcessTeleport() override {
    if (!Pending || !GameParty) return;
    Pending = false;
    const TTeleport& t = LastTeleport;
    GameParty->SetPosition(t.Map, t.X, t.Y);
    if (t.Facing >= 1 && t.Facing <= 4) GameParty->Direction = static_cast<uint8_t>(t.Facing - 1);
    GameParty->UpdateFacing();
  }
};
