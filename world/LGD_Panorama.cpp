/*
 * Keeps the panorama's position in 1/32 pixel and its picture in a sheet padded by 16 pixels on
 * the right and bottom. Setup copies the map's settings, LoadImage or LoadFrame fill the sheet,
 * and UpdatePosition derives each fixed axis from the map's scroll through MapScroll, while
 * looping axes move by the Scroll calls and by Update's auto-scroll. DrawRow cuts 16-pixel-high
 * strips out of the padded sheet, wrapping inside the picture, so no piece ever has to be joined
 * from two places.
 */
#include "world/LGD_Panorama.h"

#include <algorithm>

#include "data/RuntimeData.h"
#include "world/LGD_Map.h"
#include "world/Wired.h"

TGmxgPanorama::TGmxgPanorama() {
  Clear();
  // Follows the running map's view unless a caller says otherwise.
  MapScroll = [](int32_t& x, int32_t& y) {
    const TGmxgMap& map = RunningMap();
    x = map.ScrollX;
    y = map.ScrollY;
  };
}

void TGmxgPanorama::Clear() {
  X = Y = 0;
  Width = Height = 0;
}

void TGmxgPanorama::LoadFromStream(TMemoryStream& stream) {
  // Only the base item's fields load; the picture and the position are rebuilt from Name and the
  // settings Setup left.
  TCatalogBaseItem::LoadFromStream(stream);
  LoadImage();
}

void TGmxgPanorama::Setup(const std::string& name, bool used, bool loopH, bool loopV, bool scrollH, bool scrollV,
                          bool mapLoopH, bool mapLoopV, bool colour0Transparent, bool followsMap, int32_t speedH,
                          int32_t speedV, int32_t mapWidth, int32_t mapHeight) {
  Name = name;
  Used = used;
  LoopH = loopH;
  LoopV = loopV;
  ScrollH = scrollH;
  ScrollV = scrollV;
  MapLoopH = mapLoopH;
  MapLoopV = mapLoopV;
  Sheet.Transparent = colour0Transparent;
  FollowsMap = followsMap;
  SpeedH = speedH;
  SpeedV = speedV;
  MapWidth = mapWidth;
  MapHeight = mapHeight;
}

void TGmxgPanorama::LoadPicture(const std::string& folder, const std::string& name, bool emptyWhenUnnamed) {
  // An unused panorama gets an empty sheet; DrawRow then draws nothing because Width is 0.
  if (emptyWhenUnnamed) {
    Width = Height = 0;
    Sheet.SetSize(0, 0);
    Sheet.Clear();
    return;
  }
  // No name: a blank 16x16 picture in a 32x32 sheet, which is 16 plus its padding.
  if (name.empty()) {
    Width = Height = 16;
    Sheet.SetSize(32, 32);
    Sheet.Clear();
    return;
  }
  TNimbusSheet picture;
  picture.AutoSize = true;
  try {
    // A failing load sets the size to zero before the error goes on, so DrawRow skips a sheet that
    // holds no picture.
    picture.LoadFromFile(FindPictureOrFail(name, folder), true);
  } catch (...) {
    Width = Height = 0;
    Sheet.SetSize(0, 0);
    throw;
  }
  Width = picture.Width();
  Height = picture.Height();
  // A 320x240 picture, for example, gets a 336x256 sheet.
  Sheet.SetSize(Width + 16, Height + 16);
  Sheet.Clear();
  Sheet.Palette = picture.Palette;
  // Copy indices only: the sheet keeps its own transparency for drawing.
  const bool wasTransparent = picture.Transparent;
  picture.Transparent = false;
  Sheet.Draw(0, 0, picture, picture.GetBoundsRect());
  picture.Transparent = wasTransparent;
  const bool sheetTransparent = Sheet.Transparent;
  Sheet.Transparent = false;
  // The sheet copies from itself: first the 16 left columns to the right edge,
  // then the 16 top rows (whole width) below the bottom edge.
  for (int y = 0; y < Height; ++y) {
    uint8_t* row = Sheet.ScanLine(y);
    // A picture narrower than 16 copies only Width columns; the rest of the padding stays cleared.
    std::copy(row, row + std::min(16, Width), row + Width);
  }
  for (int y = 0; y < std::min(16, Height); ++y)
    std::copy(Sheet.ScanLine(y), Sheet.ScanLine(y) + Width + 16, Sheet.ScanLine(Height + y));
  Sheet.Transparent = sheetTransparent;
  Sheet.UpdatePalette();
}

void TGmxgPanorama::LoadImage() {
  // An unused panorama loads empty; UpdatePosition then puts the fixed axes where the map's scroll
  // places them.
  LoadPicture("Panorama", Name, !Used);
  UpdatePosition();
}

void TGmxgPanorama::LoadFrame(const std::string& name) { LoadPicture("Frame", name, false); }

void TGmxgPanorama::SetX(int32_t v) {
  // The span is the picture's width in 1/32 pixel: with Width 320 it is 10240, so v = -100 gives
  // 10140 and v = 10300 gives 60.
  const int64_t span = int64_t(Width) * 32;
  // A truncating remainder: far below 0 stays negative, and drawing wraps it.
  X = span == 0 ? 0 : int32_t((int64_t(v) + span) % span);
}

void TGmxgPanorama::SetY(int32_t v) {
  const int64_t span = int64_t(Height) * 32;
  Y = span == 0 ? 0 : int32_t((int64_t(v) + span) % span);
}

void TGmxgPanorama::ScrollDown(int32_t n) {
  // A fixed axis ignores n and is put back where the map's scroll places it.
  if (LoopV)
    SetY(Y + n);
  else
    UpdatePosition();
}
void TGmxgPanorama::ScrollUp(int32_t n) {
  if (LoopV)
    SetY(Y - n);
  else
    UpdatePosition();
}
void TGmxgPanorama::ScrollLeft(int32_t n) {
  if (LoopH)
    SetX(X - n);
  else
    UpdatePosition();
}
void TGmxgPanorama::ScrollRight(int32_t n) {
  if (LoopH)
    SetX(X + n);
  else
    UpdatePosition();
}

void TGmxgPanorama::UpdatePosition() {
  int32_t scrollX = 0, scrollY = 0;
  if (MapScroll) MapScroll(scrollX, scrollY);
  if (!LoopH && !MapLoopH) {
    // a is (MapWidth - 20) * 16 and c is the picture's width past 320, capped at a; at full scroll
    // (a*16) X reaches 32*c, c pixels. Example: MapWidth 40, Width 480, scrollX 2560 gives a 320,
    // c 160, X 2560, that is 80 pixels.
    const int64_t a = (int64_t(MapWidth) - 20) * 16;
    const int64_t c = std::min<int64_t>(a, std::max(0, Width - 320));
    // A zero range, or a panorama that does not follow the map, pins the axis at 0.
    X = (a != 0 && FollowsMap) ? int32_t(c * scrollX * 2 / a) : 0;
  }
  if (!LoopV && !MapLoopV) {
    const int64_t a = (int64_t(MapHeight) - 15) * 16;
    const int64_t c = std::min<int64_t>(a, std::max(0, Height - 240));
    SetY((a != 0 && FollowsMap) ? int32_t(c * scrollY * 2 / a) : 0);
  }
}

void TGmxgPanorama::Update() {
  // Speeds are powers of two in 1/32 pixel: 5 is one pixel a frame.
  auto step = [](int32_t s) { return int32_t(1) << std::min(std::abs(s), 30); };
  if (LoopH && ScrollH && SpeedH != 0) {
    if (SpeedH < 0)
      ScrollRight(step(SpeedH));
    else
      ScrollLeft(step(SpeedH));
  }
  if (LoopV && ScrollV && SpeedV != 0) {
    if (SpeedV < 0)
      ScrollDown(step(SpeedV));
    else
      ScrollUp(step(SpeedV));
  }
}

void TGmxgPanorama::Draw(TNimbusBoard& board, int screenX, int screenY, int shakeY, int shakeX) {
  DrawRow(board, screenX, screenY, 1, shakeY, shakeX);
}

void TGmxgPanorama::DrawRow(TNimbusBoard& board, int screenX, int screenY, int count, int shakeY, int shakeX) {
  // Nothing to draw when unused or when the load left no picture.
  if (!Used || Width < 1 || Height < 1) return;
  auto floorDiv = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // mod keeps its result in 0..m-1 even for negative a, unlike %.
  auto mod = [](int64_t a, int64_t m) { return int32_t(((a % m) + m) % m); };
  // Pixel column of the first piece, with Width added before wrapping: Width 320, X 3200 (100
  // pixels), screenX 16 and no shake give 436, which wraps to 116.
  const int64_t baseX = int64_t(X / 32) + Width + screenX - shakeX;
  const int32_t sy = mod(int64_t(floorDiv(Y, 32)) + Height + screenY - shakeY, Height);
  for (int c = 0; c < count;) {
    const int32_t sx = mod(baseX + 16 * int64_t(c), Width);
    // The following pieces lie side by side in the sheet until the picture
    // wraps: one copy serves them all.
    int n = 1;
    while (c + n < count && int64_t(sx) + 16 * int64_t(n) < Width) ++n;
    board.DrawSheet(screenX + 16 * c, screenY, Sheet, Bounds(sx, sy, 16 * n, 16));
    c += n;
  }
}
