// What the running state of a game is linked to beyond its own layer: the
// field scene it asks for battles and moves (an upward need, so a small role
// the main program wires; tests wire tests/support/FakeFieldRequests.h), and
// the screen board and graphic caches the program hands it.
#pragma once

#include <cstdint>
#include <string>

class TGmxChipSetGraphic;
class TGmxCharSetGraphic;
class TGmxSystemGraphic;

// --- the field scene ------------------------------------------------------------------
// What the running state asks of the field scene above it.  An unwired world
// fails loudly.
class TGmxgFieldRequests {
 public:
  virtual ~TGmxgFieldRequests() = default;
  // The message window is open.
  virtual bool MessageShown() = 0;
  // Starts the battle set up by an encounter.
  virtual void StartEncounterBattle(int32_t troop, const std::string& background, int32_t terrain,
                                    bool firstStrike) = 0;
  // Moves the party now (new game).
  virtual void TeleportNow(int32_t map, int32_t x, int32_t y, int32_t facing) = 0;
};

// Puts the party at a place at once, facing 1..4 (0 keeps its facing): the
// new game's move when no field scene runs.
void GmxgPlacePartyAt(int32_t map, int32_t x, int32_t y, int32_t facing);

class TGmxgLinks {
 public:
  TGmxgFieldRequests* Requests = nullptr;
  TGmxChipSetGraphic* ChipGraphic = nullptr;
  TGmxCharSetGraphic* CharGraphic = nullptr;
  TGmxSystemGraphic* SystemGraphic = nullptr;
  // The field's requests; raises when the program or the test did not wire them.
  TGmxgFieldRequests& Field();
};

extern TGmxgLinks GameLinks;
