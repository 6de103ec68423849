// One database battle animation ready to play: its picture (a grid of cells
// five across) and a mirrored copy, the flashes and shakes its timings cause
// on each frame, the drawing of a frame's cells and the sounds of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/NimbusSheet.h"

class TGmxAnimationItem;

class TGmxAnimationGraphic {
 public:
  struct TFlash {
    int32_t Red = 0, Green = 0, Blue = 0, Level = 0;
    bool operator==(const TFlash&) const = default;
  };
  static constexpr int CellsAcross = 5;

  TGmxAnimationGraphic();
  TGmxAnimationGraphic(const TGmxAnimationGraphic&) = delete;
  TGmxAnimationGraphic& operator=(const TGmxAnimationGraphic&) = delete;

  void Clear();
  // Binds the record (nullptr: none) and loads its picture; the timings are
  // left at zero when `withoutTimings` is set.  A picture that cannot be
  // loaded leaves the sheets empty: the frames draw nothing.
  void SetAnimation(const TGmxAnimationItem* record, bool mirrored, bool withoutTimings);
  // Loads the picture when the name differs from the loaded one.
  void LoadImage(const std::string& name);

  TFlash GetTargetFlash(int32_t frame) const;
  TFlash GetScreenFlash(int32_t frame) const;
  // 0 none, 1 shake the target, 2 shake the screen.
  int32_t GetShake(int32_t frame) const;
  int32_t GetLastTimingFrame() const;
  // The sounds of the timings that fire on frame `frame` (from 0).
  void PlayTiming(int32_t frame) const;
  void DrawFrame(TNimbusBoard& board, int x, int y, int32_t frame, bool largeCells);
  // The same with the battler's own flash on every cell.
  void DrawFrameEx(TNimbusBoard& board, int x, int y, int32_t frame, int32_t flashRed, int32_t flashGreen,
                   int32_t flashBlue, double flashLevel, bool largeCells);

  const TGmxAnimationItem* Animation() const { return FRecord; }
  const std::string& ImageName() const { return FImageName; }
  int32_t Mirrored = 0;
  TNimbusSheet Normal;
  TNimbusSheet MirroredSheet;

 private:
  void BuildTimings();
  void DrawCells(TNimbusBoard& board, int x, int y, int32_t frame, const TFlash& own, bool largeCells);

  const TGmxAnimationItem* FRecord = nullptr;
  std::string FImageName;
  std::vector<TFlash> FTargetFlash, FScreenFlash;
  std::vector<int16_t> FShake;
};
