/*
 * Stores teleport targets keyed by map id, with the escape point under id 0, and moves the party
 * to one. Reset and LoadFromStream both ensure item 0 exists and RemoveTarget never removes it, so
 * GetEscapePoint finds an item. SetTarget creates or overwrites the item of a map.
 */
#include "world/LGD_Teleport.h"

#include "data/LD_MapTree.h"
#include "platform/SysUtils.h"
#include "world/LGD_Character.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

TGmxgTeleport* GameTeleport = nullptr;

namespace {
// The insertion-failure message is tagged with this file's name.
constexpr const char* SInsertFailed = VELMOR_INSERT_FAILED " (LGD_Teleport)";
}

void TGmxgTeleportItem::DescribeField(TCatalogFields& f) {
  f.DescribeInt(1, MapId, 0);
  f.DescribeInt(2, X, 0);
  f.DescribeInt(3, Y, 0);
  f.DescribeByte(4, TurnSwitchOn, 0);
  f.DescribeInt(5, SwitchId, 0);
}

void TGmxgTeleportItem::Execute() {
  // The party leaves any vehicle before it is moved.
  Party().LeaveVehicleNow();
  int32_t map = MapId;
  // A map tree node of Kind 2 sends the party to its parent map instead.
  if (const TGmxMapTreeItem* node = MapTree ? MapTree->Find(MapId) : nullptr; node && node->Kind == 2)
    map = node->Parent;
  GameParty->SetPosition(map, X, Y);
  GameParty->Direction = GameParty->Facing = 2;
  if (TurnSwitchOn) Sys().SetSwitch(SwitchId, true);
  // Pages are chosen again after both the move and the switch, so both count.
  EventLinks().RefreshPages();
}

TGmxgTeleport::TGmxgTeleport() : TCatalogListRecord(SInsertFailed) { TGmxgTeleport::Clear(); }

TGmxgTeleport::~TGmxgTeleport() {
  // The global is cleared so it cannot point at a destroyed list.
  if (GameTeleport == this) GameTeleport = nullptr;
}

void TGmxgTeleport::Reset() {
  Items.Clear();
  Items.GetOrCreate(0);
}

void TGmxgTeleport::LoadFromStream(TMemoryStream& stream) {
  Items.LoadFromStream(stream);
  Items.GetOrCreate(0);
}

void TGmxgTeleport::SetTarget(int32_t mapId, int32_t x, int32_t y, bool turnSwitchOn, int32_t switchId) {
  TGmxgTeleportItem& t = Items.GetOrCreate(mapId);
  t.MapId = mapId;
  t.X = x;
  t.Y = y;
  t.TurnSwitchOn = turnSwitchOn ? 1 : 0;
  t.SwitchId = switchId;
}

void TGmxgTeleport::RemoveTarget(int32_t mapId) {
  if (mapId != 0) Items.Remove(mapId);
}
