// What the running state of a game asks of the field scene above it: battles
// and moves (an upward need, so a small role the main program wires; tests
// wire tests/support/FakeFieldRequests.h).
#pragma once

#include <cstdint>
#include <string>

// An unwired world fails loudly.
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

// Set by the field scene's owner, the main program; tests set a fake.
extern TGmxgFieldRequests* GameFieldRequests;
// GameFieldRequests; raises when it was not set.
TGmxgFieldRequests& FieldRequests();
