// What the running state of a game and its interpreters ask of the field
// scene above it: battles and teleports (an upward need, so a small role the
// main program wires; tests wire tests/support/FakeFieldRequests.h).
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
  // Asks the field to move the party (facing 1 up .. 4 left, else
  // unchanged); the field carries it out after the interpreters' turn, or at
  // once by ProcessTeleport.  A later request before then replaces it.
  virtual void RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing) = 0;
  // Carries out the requested teleport now, if any.
  virtual void ProcessTeleport() = 0;
};

// Set by the field scene's owner, the main program; tests set a fake.
extern TGmxgFieldRequests* GameFieldRequests;
// GameFieldRequests; raises when it was not set.
TGmxgFieldRequests& FieldRequests();
