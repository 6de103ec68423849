// The background picture behind the map's tiles: it loops and scrolls with
// the map at half speed (and maybe by itself), or stands still on an axis and
// slides across its extra size as the view crosses the map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/Catalog.h"
#include "media/NimbusSheet.h"

class TGmxgPanorama : public TCatalogBaseItem {
 public:
  TGmxgPanorama();

  // Saves nothing of its own: everything is derived again from the map.
  void DescribeField(TCatalogFields&) override {}
  void Clear() override;
  void LoadFromStream(TMemoryStream& stream) override;

  void Setup(const std::string& name, bool used, bool loopH, bool loopV, bool scrollH, bool scrollV, bool mapLoopH,
             bool mapLoopV, bool colour0Transparent, bool followsMap, int32_t speedH, int32_t speedV,
             int32_t mapWidth, int32_t mapHeight);
  // The picture from "Panorama" (errors raised), with its first 16 columns and
  // rows repeated past its right and bottom edges so any 16x16 piece is whole.
  void LoadImage();
  // The same from "Frame", whatever `used` says.
  void LoadFrame(const std::string& name);

  void SetX(int32_t v);
  void SetY(int32_t v);
  // n in 1/16 pixel, as the map scrolls.
  void ScrollDown(int32_t n);
  void ScrollUp(int32_t n);
  void ScrollLeft(int32_t n);
  void ScrollRight(int32_t n);
  void UpdatePosition();
  // Auto-scroll, once a frame.
  void Update();
  // One 16x16 piece at (screenX, screenY) of the board.
  void Draw(TNimbusBoard& board, int screenX, int screenY, int shakeY, int shakeX);
  // count pieces side by side from (screenX, screenY), as count calls of Draw
  // 16 pixels apart would draw them.
  void DrawRow(TNimbusBoard& board, int screenX, int screenY, int count, int shakeY, int shakeX);

  // The running map's scroll in 1/16 pixel; set by the map that owns the view.
  std::function<void(int32_t& x, int32_t& y)> MapScroll;

  int32_t X{}, Y{};  // 1/32 pixel inside the picture
  int32_t Width{}, Height{};
  std::string Name;
  bool Used{};
  bool LoopH{}, LoopV{};
  bool ScrollH{}, ScrollV{};
  bool MapLoopH{}, MapLoopV{};
  bool FollowsMap{};
  int32_t SpeedH{}, SpeedV{};
  int32_t MapWidth{}, MapHeight{};
  TNimbusSheet Sheet;

 private:
  void LoadPicture(const std::string& folder, const std::string& name, bool emptyWhenUnnamed);
};

// The panorama of the running game (save chunk 112).
extern TGmxgPanorama* GamePanorama;
