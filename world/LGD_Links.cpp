#include "world/LGD_Links.h"

#include "platform/SysUtils.h"

TGmxgLinks GameLinks;

TGmxSystem& TGmxgLinks::Sys() {
  if (System) return *System;
  if (!FDefaultSystem) FDefaultSystem = std::make_unique<TGmxSystem>();
  return *FDefaultSystem;
}

TGmxgMemoryMap::TMapData& TGmxgMemoryMap::Add(int32_t id, int32_t width, int32_t height, int16_t lower,
                                               int16_t upper) {
  TMapData d;
  d.Width = width;
  d.Height = height;
  d.Lower.assign(static_cast<size_t>(width) * height, lower);
  d.Upper.assign(static_cast<size_t>(width) * height, upper);
  Maps.emplace_back(id, std::move(d));
  return Maps.back().second;
}

void TGmxgMemoryMap::LoadMap(int32_t id) {
  for (auto& m : Maps) {
    if (m.first == id) {
      FCur = m.second;
      FLoaded = id;
      return;
    }
  }
  throw EFOpenError("Cannot open file \"Map" + std::to_string(id) + ".gmu\"");
}

int32_t TGmxgMemoryMap::GetTile(int32_t layer, int32_t x, int32_t y) const {
  int32_t w = FCur.Width, h = FCur.Height;
  if (w <= 0 || h <= 0) return -1;
  if (FCur.HLoop) x = ((x % w) + w) % w;
  if (FCur.VLoop) y = ((y % h) + h) % h;
  if (x < 0 || x >= w || y < 0 || y >= h) return -1;
  const auto& v = layer == 0 ? FCur.Lower : FCur.Upper;
  size_t i = static_cast<size_t>(y) * w + x;
  return i < v.size() ? v[i] : -1;
}

const TGmxgTreeNode* TGmxgMemoryMapTree::FindNode(int32_t id) const {
  for (const auto& n : Nodes)
    if (n.Id == id) return &n;
  return nullptr;
}
