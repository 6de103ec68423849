#include "world/LGD_Links.h"

#include "platform/SysUtils.h"
#include "world/LGD_Character.h"
#include "world/LGD_Party.h"

TGmxgLinks GameLinks;

TGmxgMemoryMap::TMapData& TGmxgMemoryMap::Add(int32_t id, int32_t width, int32_t height, int16_t lower,
                                               int16_t upper) {
  TMapData d;
  d.Width = width;
  d.Height = height;
  d.Lower.assign(static_cast<size_t>(width) * height, lower);
  d.Upper.assign(static_cast<size_t>(width) * height, upper);
  Maps[id] = std::move(d);
  return Maps[id];
}

void TGmxgMemoryMap::LoadMap(int32_t id) {
  auto it = Maps.find(id);
  if (it != Maps.end()) {
    FCur = &it->second;
    FLoaded = id;
    return;
  }
  throw EFOpenError("Cannot open file \"Map" + std::to_string(id) + ".gmu\"");
}

int32_t TGmxgMemoryMap::GetTile(int32_t layer, int32_t x, int32_t y) const {
  int32_t w = FCur->Width, h = FCur->Height;
  if (w <= 0 || h <= 0) return -1;
  if (FCur->HLoop) x = ((x % w) + w) % w;
  if (FCur->VLoop) y = ((y % h) + h) % h;
  if (x < 0 || x >= w || y < 0 || y >= h) return -1;
  const auto& v = layer == 0 ? FCur->Lower : FCur->Upper;
  size_t i = static_cast<size_t>(y) * w + x;
  return i < v.size() ? v[i] : -1;
}

const TGmxgTreeNode* TGmxgMemoryMapTree::FindNode(int32_t id) const {
  for (const auto& n : Nodes)
    if (n.Id == id) return &n;
  return nullptr;
}


TGmxgFieldRequests& TGmxgLinks::Field() {
  if (!Requests) throw Exception("The field's requests are not wired");
  return *Requests;
}

void GmxgPlacePartyAt(int32_t map, int32_t x, int32_t y, int32_t facing) {
  if (!GameParty) return;
  GameParty->SetPosition(map, x, y);
  if (facing >= 1 && facing <= 4) GameParty->Direction = static_cast<uint8_t>(facing - 1);
  GameParty->UpdateFacing();
}
