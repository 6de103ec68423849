// The background picture behind the map's tiles.  The running map hands it
// its settings and scrolls it; the field drawing draws it in 16x16 pieces.
// Holds the settings and the position; the picture itself is loaded and
// drawn by the panorama's own unit.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"

class TGmxgPanorama : public TCatalogBaseItem {
 public:
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  std::string Name;
  bool Used = false, HLoop = false, VLoop = false, HAuto = false, VAuto = false;
  bool MapHLoop = false, MapVLoop = false, FollowsMap = true;
  int32_t HSpeed = 0, VSpeed = 0, MapWidth = 20, MapHeight = 15;

  TGmxgPanorama() { TGmxgPanorama::Clear(); }
  void Clear() override { X = Y = Width = Height = 0; }
  void DescribeField(TCatalogFields&) override {}
  void LoadFromStream(TMemoryStream& stream) override {
    TCatalogBaseItem::LoadFromStream(stream);
    LoadImage();
  }
  void Setup(const std::string& name, bool used, bool hLoop, bool vLoop, bool hAuto, bool vAuto, bool mapHLoop,
             bool mapVLoop, bool /*transparent*/, bool followsMap, int32_t hSpeed, int32_t vSpeed, int32_t mapWidth,
             int32_t mapHeight) {
    Name = name;
    Used = used;
    HLoop = hLoop;
    VLoop = vLoop;
    HAuto = hAuto;
    VAuto = vAuto;
    MapHLoop = mapHLoop;
    MapVLoop = mapVLoop;
    FollowsMap = followsMap;
    HSpeed = hSpeed;
    VSpeed = vSpeed;
    MapWidth = mapWidth;
    MapHeight = mapHeight;
  }
  virtual void LoadImage() {}
  virtual void UpdatePosition() {}
  virtual void SetX(int32_t v) { X = Width > 0 ? (v + Width * 32) % (Width * 32) : 0; }
  virtual void SetY(int32_t v) { Y = Height > 0 ? (v + Height * 32) % (Height * 32) : 0; }
  virtual void ScrollDown(int32_t n) { VLoop ? SetY(Y + n) : UpdatePosition(); }
  virtual void ScrollUp(int32_t n) { VLoop ? SetY(Y - n) : UpdatePosition(); }
  virtual void ScrollLeft(int32_t n) { HLoop ? SetX(X - n) : UpdatePosition(); }
  virtual void ScrollRight(int32_t n) { HLoop ? SetX(X + n) : UpdatePosition(); }
  virtual void Update() {}
  virtual void Draw(int32_t /*screenX*/, int32_t /*screenY*/, int32_t /*shakeY*/, int32_t /*shakeX*/) {}
};

extern TGmxgPanorama* GamePanorama;
