// The fifty pictures event commands show over the map: shown, moved with
// easing of position, size, transparency and colour, rotated or waving, tied
// to the map's scrolling or fixed to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "media/NimbusSheet.h"

class TGmxgPictureItem : public TCatalogItem {
 public:
  // Name is the picture file ("Picture" folder); empty: no picture.
  double OriginX{}, OriginY{};
  double X{}, Y{};  // screen pixels, the picture's centre
  uint8_t MovesWithMap{};
  double Magnification{};
  double TopTransparency{}, BottomTransparency{};
  uint8_t Colour0Transparent{};
  double Red{}, Green{}, Blue{}, Saturation{};
  int32_t Effect{};  // 0 none, 1 rotation, 2 wave
  double Strength{};
  double TargetX{}, TargetY{};
  int32_t TargetMagnification{};
  int32_t TargetTopTransparency{}, TargetBottomTransparency{};
  int32_t TargetRed{}, TargetGreen{}, TargetBlue{}, TargetSaturation{};
  int32_t TargetStrength{};
  int32_t FramesLeft{};
  double Angle{};  // 1/256 turns
  int32_t Phase{};

  TNimbusSheet TopSheet, BottomSheet;

  TGmxgPictureItem();
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // The chunks, then the picture again.
  void LoadFromStream(TMemoryStream& stream) override;

  void Show(const std::string& name, double x, double y, bool movesWithMap, double magnification,
            double topTransparency, double bottomTransparency, bool colour0Transparent, double red, double green,
            double blue, double saturation, int32_t effect, double strength);
  void MoveTo(double x, double y, double magnification, double topTransparency, double bottomTransparency,
              double red, double green, double blue, double saturation, int32_t effect, double strength,
              int32_t frames);
  void Erase();
  void Update();
  void Draw(TNimbusBoard& board);
  // n in 1/16 pixel; only a picture that moves with the map follows.
  void ShiftUp(int32_t n);
  void ShiftDown(int32_t n);
  void ShiftLeft(int32_t n);
  void ShiftRight(int32_t n);
  bool Shown() const { return BottomSheet.Width() > 0; }
  // The memory its sheets and their column caches take; none once erased.
  size_t HeldBytes() const;

 private:
  // A picture that cannot be found or read is shown as none.
  void LoadImage();
  void SetTargets(double magnification, double topTransparency, double bottomTransparency, double red, double green,
                  double blue, double saturation);
  void Shift(double dx, double dy);
  // The whole picture of a split one, drawn in one pass while both halves
  // have the same opacity.
  TNimbusSheet FWhole;
  // Each sheet's columns at the zoom it was last drawn at.
  TNimbusColumnCache FTopColumns, FBottomColumns, FWholeColumns;
  // No picture, and no columns of an earlier one.
  void EmptySheets();

 protected:
  // Values that are not numbers or out of reach back to their defaults.
  void AfterLoad(TMemoryStream& stream) override;
};

class TGmxgPicture : public TCatalogBaseItem {
 public:
  static constexpr int32_t Count = 50;

  TGmxgPicture();
  // A list for checking a save's chunk: its items load no pictures.
  struct TBare {};
  explicit TGmxgPicture(TBare);

  void DescribeField(TCatalogFields&) override {}
  // Every picture erased and back to its defaults.
  void Clear() override;
  // The list stream: a count, then id and record of each picture.  Ids
  // outside 1..50 are read and dropped.
  void LoadFromStream(TMemoryStream& stream) override;
  void SaveToStream(TMemoryStream& stream) override;

  // Raises the assertion error outside 1..50; Find answers nullptr there.
  TGmxgPictureItem& GetById(int32_t id);
  TGmxgPictureItem* Find(int32_t id);
  void Update();
  void Draw(TNimbusBoard& board);
  void EraseAll();
  // The map's scrolling: scrolling down shifts the pictures up, and so on.
  void ShiftUp(int32_t n);
  void ShiftDown(int32_t n);
  void ShiftLeft(int32_t n);
  void ShiftRight(int32_t n);

 private:
  void Rebuild();
  bool FBare = false;
  TCatalogOf<TGmxgPictureItem> FItems;
};

extern TGmxgPicture* GamePicture;
