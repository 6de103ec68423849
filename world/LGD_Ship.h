// The three vehicles the party can board: the boat, the ship and the
// airship.  Each stands where the map tree's start positions put it, moves
// only by an overriding move route or by carrying the party, and crosses
// terrain by its own rules.
#pragma once

#include "world/LGD_Character.h"

class TGmxgParty;

class TGmxgShip : public TGmxgCharacter {
 public:
  static constexpr int32_t vkBoat = 1, vkShip = 2, vkAirship = 3;

  int32_t VehicleKind{};
  // The airship's take-off and landing: 256 down to 0 by 8 a frame.
  int32_t RisingCounter{};
  int32_t LandingCounter{};
  // Empty: the database's graphic for this kind.
  std::string OverrideName;
  int32_t OverrideIndex{};

  explicit TGmxgShip(int32_t kind);
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  void LoadFromStream(TMemoryStream& stream) override;

  bool IsOnScreen() override;
  bool CollidesWith(TGmxgCharacter& other, bool tileBlocks) override;
  bool CanMoveTo(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) override;
  void UpdateAnimation() override;
  void UpdateSelf() override;
  void Draw(TNimbusBoard& board) override;

  void RefreshSprite();
  void FaceLeft();
  void TakePartyPlace(TGmxgParty& party);
  std::string GetSpriteName() const;
  int32_t GetSpriteIndex() const;
  void ChangeGraphic(const std::string& name, int32_t index);
  bool IsAirship() const { return VehicleKind == vkAirship; }

 private:
  std::string DatabaseName() const;
  int32_t DatabaseIndex() const;

 protected:
  void AfterLoad(TMemoryStream& stream) override;
};

extern TGmxgShip* GameBoat;
extern TGmxgShip* GameShip;
extern TGmxgShip* GameAirship;
// The vehicle of a kind (1 boat, 2 ship, 3 airship); null for any other.
TGmxgShip* GetVehicle(int32_t kind);
