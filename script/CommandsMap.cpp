// Map, vehicle and movement: transfers, places of the party, the vehicles and
// the events, what stands at a tile, move routes, the map's appearance and
// the permissions the menu and the skills respect.
#include <algorithm>
#include <vector>

#include "data/LD_MapTree.h"
#include "data/GmxConstants.h"
#include "data/LD_EventScript.h"
#include "platform/SysUtils.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"

namespace {

int32_t Var(int32_t id) { return ScriptContext::Value(1, id); }
void SetVar(int32_t id, int32_t value) { Sys().SetVariable(id, value); }

// The map event a command names (an id, or `ctThisEvent` for the frame's
// own).  The party and the vehicles are no events: like an id not on the
// map, they raise the missing-event error.
TGmxgEventBase& EventOf(ScriptContext& ctx, int32_t target) {
  if (target >= ctParty && target <= ctAirship) throw Exception(SGmxMissingEvent);
  return TGmxgEvent::GetById(target == ctThisEvent ? ctx.OwnerEventId() : target);
}

// Any character a command names, as the interpreter looks it up.  For a move
// route a vehicle the party rides is the party; anything else acts on the vehicle.
TGmxgCharacter& CharacterOf(ScriptContext& ctx, int32_t target, bool riddenIsParty = true) {
  if (riddenIsParty && target >= ctBoat && target <= ctAirship && Party().InVehicle &&
      Party().VehicleKind == target - ctParty)
    return Party();
  return ctx.GetCharacter(target);
}

// A tile of the party's map: a position off it is refused.
bool OnThisMap(int32_t x, int32_t y) { return RunningMap().IsValidTile(x, y); }

// A place on any map: no negative tile, and on the party's map one of its tiles.
bool MayStandAt(int32_t map, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && (map != Party().MapId || OnThisMap(x, y));
}

// Facing parameter 1 up .. 4 left when the line has it; 0 otherwise.
int32_t FacingParam(const TGmxEventScriptLine& line, int32_t index) {
  int32_t f = line.ParamCount() > index ? line.GetParam(index) : 0;
  return f >= 1 && f <= 4 ? f : 0;
}

// A transfer's target map: raises the no-map error for one the tree lacks.
void CheckMapExists(int32_t map) {
  if (map <= 0 || (MapTree && !MapTree->Find(map))) throw Exception(SGmxNoMap);
}

// Moves the party.  A parallel process leaves the move to the field and
// stops; the main interpreter moves at once and, on another map, drops the
// old map's events from its frames.
bool Transfer(ScriptContext& ctx, int32_t map, int32_t x, int32_t y, int32_t facing) {
  CheckMapExists(map);
  FieldRequests().RequestTeleport(map, x, y, facing);
  if (&ctx.Scripter() != GameScripter) return false;
  const int32_t before = Party().MapId;
  FieldRequests().ProcessTeleport();
  if (Party().MapId != before) ctx.Scripter().ForgetEvents();
  return true;
}

bool TransferParty(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return Transfer(ctx, line.GetParam(0), line.GetParam(1), line.GetParam(2), FacingParam(line, 3));
}

bool MemorisePlace(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgParty& p = Party();
  SetVar(line.GetParam(0), p.MapId);
  SetVar(line.GetParam(1), p.X);
  SetVar(line.GetParam(2), p.Y);
  return true;
}

bool TransferToMemorisedPlace(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return Transfer(ctx, Var(line.GetParam(0)), Var(line.GetParam(1)), Var(line.GetParam(2)), FacingParam(line, 3));
}

bool BoardOrLeave(ScriptContext&, const TGmxEventScriptLine&) {
  Party().BoardOrLeaveVehicle();
  return true;
}

bool SetVehiclePlace(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t kind = line.GetParam(0) + 1;
  TGmxgShip* v = GetVehicle(kind);
  if (!v) return true;
  const int32_t kindOfValues = line.GetParam(1) == 1 ? 1 : 0;
  const int32_t map = ScriptContext::Value(kindOfValues, line.GetParam(2));
  const int32_t x = ScriptContext::Value(kindOfValues, line.GetParam(3));
  const int32_t y = ScriptContext::Value(kindOfValues, line.GetParam(4));
  if (!MayStandAt(map, x, y)) return true;
  const int32_t facing = kindOfValues == 0 ? FacingParam(line, 5) : 0;
  TGmxgCharacter* target = v;
  if (Party().InVehicle && Party().VehicleKind == kind) {
    // Aboard, the party goes with it. Onto another map through the field's
    // teleport, as entering a map under a running script would free its event.
    if (map != Party().MapId) {
      CheckMapExists(map);
      FieldRequests().RequestTeleport(map, x, y, facing);
      return true;
    }
    target = &Party();
  }
  target->SetPosition(map, x, y);
  if (kindOfValues == 0) {
    if (facing) target->Direction = static_cast<uint8_t>(facing - 1);
    target->UpdateFacing();
  }
  return true;
}

bool SetEventPlace(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgEventBase& e = EventOf(ctx, line.GetParam(0));
  const int32_t kindOfValues = line.GetParam(1) == 1 ? 1 : 0;
  const int32_t x = ScriptContext::Value(kindOfValues, line.GetParam(2));
  const int32_t y = ScriptContext::Value(kindOfValues, line.GetParam(3));
  if (!OnThisMap(x, y)) return true;
  e.SetPosition(0, x, y);
  const int32_t facing = kindOfValues == 0 ? FacingParam(line, 4) : 0;
  if (facing) {
    e.Direction = static_cast<uint8_t>(facing - 1);
    e.UpdateFacing();
  }
  return true;
}

bool SwapEvents(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgEventBase& a = EventOf(ctx, line.GetParam(0));
  TGmxgEventBase& b = EventOf(ctx, line.GetParam(1));
  const int32_t ax = a.X, ay = a.Y, bx = b.X, by = b.Y;
  a.SetPosition(0, bx, by);
  b.SetPosition(0, ax, ay);
  return true;
}

bool TerrainAt(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t x = ScriptContext::ParamValue(line, 0), y = ScriptContext::Value(line.GetParam(0), line.GetParam(2));
  SetVar(line.GetParam(3), GameMap->ChipSet().GetTerrain(GameMap->GetLowerTile(x, y)));
  return true;
}

bool EventAt(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t x = ScriptContext::ParamValue(line, 0), y = ScriptContext::Value(line.GetParam(0), line.GetParam(2));
  SetVar(line.GetParam(3), GameMap->FindEventAt(x, y));
  return true;
}

bool HideOrShowParty(ScriptContext&, const TGmxEventScriptLine& line) {
  Party().SetHidden(line.GetParam(0) == 0);
  return true;
}

bool FlashCharacter(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t frames = TenthsAsFrames(line.GetParam(5));
  CharacterOf(ctx, line.GetParam(0), false)
      .StartFlash(Clamp(line.GetParam(1), 0, 31), Clamp(line.GetParam(2), 0, 31), Clamp(line.GetParam(3), 0, 31),
                  Clamp(line.GetParam(4), 0, 31), frames);
  if (line.GetParam(6) != 0) StartWait(ctx, frames);
  return true;
}

bool SetMoveRoute(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgCharacter& c = CharacterOf(ctx, line.GetParam(0));
  TGmxMoveRoute route;
  if (line.ParamCount() > 4) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(line.ParamCount() - 4));
    for (int32_t i = 4; i < line.ParamCount(); ++i) bytes.push_back(static_cast<uint8_t>(line.GetParam(i)));
    try {
      route.SetBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
    } catch (const EReadError&) {
      route.Clear();  // a command cut short: no route rather than half of one
    }
  }
  route.Repeat = line.GetParam(2) != 0;
  route.Skippable = line.GetParam(3) != 0;
  c.ForceMoveRoute(route, Clamp(line.GetParam(1), 1, 8));
  return true;
}

bool WaitForRoutes(ScriptContext& ctx, const TGmxEventScriptLine&) {
  ctx.Scripter().WaitingForRoutes = 1;
  return true;
}

bool CancelRoutes(ScriptContext&, const TGmxEventScriptLine&) {
  TGmxgMap& m = RunningMap();
  for (int32_t i = 0; i < m.GetCharacterCount(); ++i)
    if (TGmxgCharacter* c = m.GetCharacter(i)) c->CancelMoveRoute();
  return true;
}

bool ChangeChipSet(ScriptContext&, const TGmxEventScriptLine& line) {
  RunningMap().SetChipSet(line.GetParam(0));
  return true;
}

bool ChangePanorama(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgMap& m = RunningMap();
  m.PanoramaHLoop = line.GetParam(0) != 0;
  m.PanoramaVLoop = line.GetParam(1) != 0;
  m.PanoramaHAuto = line.GetParam(2) != 0;
  m.PanoramaHSpeed = line.GetParam(3);
  m.PanoramaVAuto = line.GetParam(4) != 0;
  m.PanoramaVSpeed = line.GetParam(5);
  m.SetPanoramaName(line.Text);
  return true;
}

bool ChangeEncounterRate(ScriptContext&, const TGmxEventScriptLine& line) {
  RunningMap().SetEncounterRate(line.GetParam(0));
  return true;
}

bool SubstituteTiles(ScriptContext&, const TGmxEventScriptLine& line) {
  RunningMap().SubstituteTile(line.GetParam(0), line.GetParam(1), line.GetParam(2));
  return true;
}

bool TeleportTargets(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t map = line.GetParam(1);
  // Map 0 is the escape point's place in the list, never a target.
  if (map <= 0) return true;
  if (line.GetParam(0) == 0)
    Teleports().SetTarget(map, line.GetParam(2), line.GetParam(3), line.GetParam(4) != 0, line.GetParam(5));
  else
    Teleports().RemoveTarget(map);
  return true;
}

bool EscapePoint(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgTeleportItem& e = Teleports().GetEscapePoint();
  e.MapId = line.GetParam(0);
  e.X = line.GetParam(1);
  e.Y = line.GetParam(2);
  e.TurnSwitchOn = line.GetParam(3) != 0;
  e.SwitchId = line.GetParam(4);
  return true;
}

template <uint8_t TGmxgSystem::*Permission>
bool SetPermission(ScriptContext&, const TGmxEventScriptLine& line) {
  Sys().*Permission = line.GetParam(0) != 0;
  return true;
}

const ScriptCommand kMapCommands[] = {
    {ecTransferParty, "transfer party", PreWait::Window, &TransferParty},
    {ecMemorisePlace, "memorise place", PreWait::None, &MemorisePlace},
    {ecTransferToMemorisedPlace, "transfer to memorised place", PreWait::Window, &TransferToMemorisedPlace},
    {ecBoardOrLeaveVehicle, "board or leave vehicle", PreWait::None, &BoardOrLeave},
    {ecSetVehiclePlace, "set vehicle place", PreWait::None, &SetVehiclePlace},
    {ecSetEventPlace, "set event place", PreWait::None, &SetEventPlace},
    {ecSwapEventPlaces, "swap event places", PreWait::None, &SwapEvents},
    {ecTerrainAt, "terrain at", PreWait::None, &TerrainAt},
    {ecEventAt, "event at", PreWait::None, &EventAt},
    {ecHideOrShowHero, "hide or show hero", PreWait::None, &HideOrShowParty},
    {ecFlashCharacter, "flash character", PreWait::None, &FlashCharacter},
    {ecSetMoveRoute, "set move route", PreWait::None, &SetMoveRoute},
    {ecWaitForMoveRoutes, "wait for all move routes", PreWait::None, &WaitForRoutes},
    {ecCancelMoveRoutes, "cancel all move routes", PreWait::None, &CancelRoutes},
    {ecChangeChipSet, "change chip set", PreWait::None, &ChangeChipSet},
    {ecChangePanorama, "change panorama", PreWait::None, &ChangePanorama},
    {ecChangeEncounterRate, "change encounter rate", PreWait::None, &ChangeEncounterRate},
    {ecSubstituteTiles, "substitute tiles", PreWait::None, &SubstituteTiles},
    {ecTeleportTargets, "teleport targets", PreWait::None, &TeleportTargets},
    {ecTeleportPermission, "teleport permission", PreWait::None, &SetPermission<&TGmxgSystem::TeleportAllowed>},
    {ecEscapePoint, "escape point", PreWait::None, &EscapePoint},
    {ecEscapePermission, "escape permission", PreWait::None, &SetPermission<&TGmxgSystem::EscapeAllowed>},
    {ecSavePermission, "save permission", PreWait::None, &SetPermission<&TGmxgSystem::SaveAllowed>},
    {ecMenuPermission, "menu permission", PreWait::None, &SetPermission<&TGmxgSystem::MenuAllowed>},
};

}  // namespace

std::span<const ScriptCommand> MapCommands() { return kMapCommands; }
