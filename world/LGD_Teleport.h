// The places teleport skills send the party to (one per map) and the escape
// point of escape skills (item 0).
#pragma once

#include <cstdint>

#include "data/Catalog.h"

class TGmxgTeleportItem : public TCatalogItem {
 public:
  int32_t MapId{};
  int32_t X{}, Y{};
  uint8_t TurnSwitchOn{};
  int32_t SwitchId{};

  TGmxgTeleportItem() { TGmxgTeleportItem::Clear(); }
  void DescribeField(TCatalogFields& f) override;
  // Moves the party there.
  void Execute();
};

class TGmxgTeleport : public TCatalogListRecord<TGmxgTeleportItem> {
 public:
  TGmxgTeleport();
  ~TGmxgTeleport() override;
  // Only the escape point.
  void Reset() override;
  // The escape point is there also when the stored list lacks it.
  void LoadFromStream(TMemoryStream& stream) override;

  TGmxgTeleportItem& GetEscapePoint() { return GetById(0); }
  // An absent position or id is a fault of the caller.
  TGmxgTeleportItem& GetByIndex(int32_t index) const { return Items.GetByIndex(index); }
  TGmxgTeleportItem& GetById(int32_t mapId) const { return Items.GetById(mapId); }
  void SetTarget(int32_t mapId, int32_t x, int32_t y, bool turnSwitchOn, int32_t switchId);
  // The escape point (map id 0) stays.
  void RemoveTarget(int32_t mapId);
};

extern TGmxgTeleport* GameTeleport;
