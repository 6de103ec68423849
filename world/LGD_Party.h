// The party as one character on the map: it walks by the player's input,
// keeps the camera on itself, counts steps toward random encounters, boards
// and leaves vehicles, starts map events and opens the menu.
#pragma once

#include "world/LGD_Character.h"

class TGmxgShip;

class TGmxgParty : public TGmxgCharacter {
 public:
  static int32_t PanSpeedFor(int32_t speed);

  uint8_t Boarding{};
  uint8_t InVehicle{};
  int32_t VehicleKind{};
  uint8_t Leaving{};
  int32_t SavedSpeed{};
  uint8_t MenuRequested{};
  uint8_t CameraFollows{};
  int32_t PanX{}, PanY{};
  int32_t PanTargetX{}, PanTargetY{};
  int32_t PanSpeed{};
  int32_t EncounterSum{};
  uint8_t EncounterPending{};
  int32_t MapSaveCount{};
  int32_t DbSaveCount{};

  TGmxgParty() { TGmxgParty::Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // The chunks, then the party enters its map.
  void LoadFromStream(TMemoryStream& stream) override;

  bool CollidesWith(TGmxgCharacter& other, bool tileBlocks) override;
  bool CanMoveTo(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) override;
  void Move(int32_t direction) override;
  void AdvanceStep(int32_t amount) override;
  void UpdateSelf() override;
  void SetSprite(const std::string& name, int32_t index) override;
  void SetPosition(int32_t map, int32_t x, int32_t y) override;
  void Update() override;
  void Draw(TNimbusBoard& board) override;

  void ResetAnimation();
  void RefreshSprite();
  bool CanAirshipLand();
  bool UpdateAirship();
  void CheckEncounter();
  // The chance of a battle on this step, in 1/65536.
  static double EncounterChance(int32_t sum, int32_t rate, int32_t weight);
  void StartEncounter();
  bool BoardOrLeaveVehicle();
  void LeaveVehicleNow();
  bool StartEventsHere(int32_t trigger, bool byKey);
  bool StartEventsAhead(int32_t trigger, bool byKey);
  void PanScreen(int32_t direction, int32_t tiles, int32_t speed);
  void ResetPan(int32_t speed);
  int32_t GetPanFramesLeft() const;
  void SetPanX(int32_t v) { PanX = PanTargetX = v; }
  void SetPanY(int32_t v) { PanY = PanTargetY = v; }

 private:
  // The vehicle boarded, being boarded or being left.
  TGmxgShip* Vehicle() const;
  bool FStepStarted{};

 protected:
  // Values from a save brought into their ranges.
  void AfterLoad(TMemoryStream& stream) override;
  // The save counts of the map and the database it is written with.
  void BeforeSave() override;
};

extern TGmxgParty* GameParty;
