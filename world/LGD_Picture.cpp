/*
 * Keeps the fifty pictures drawn over the map, each with its saved fields, its loaded image and
 * its per-frame motion. Show sets the current, origin and target values to the same numbers and
 * loads the image. MoveTo sets new targets, an effect change and a frame count, and Update, called
 * once a frame, moves each current value part of the way to its target and turns or waves the
 * picture. Draw renders the result with the screen's flash tone and shake offset. With colour 0
 * transparent the image is split into a top and a bottom sheet, so each half can take its own
 * transparency, and a whole copy is drawn in one pass while both halves share an opacity.
 * TGmxgPicture holds the items by id 1..50 and passes update, draw, erase and map-scroll shifts to
 * each of them.
 */
#include "world/LGD_Picture.h"

#include <algorithm>
#include <cmath>

#include "data/RuntimeData.h"
#include "platform/SysUtils.h"
#include "world/LGD_Screen.h"
#include "world/Wired.h"

TGmxgPicture* GamePicture = nullptr;

namespace {
// Doubles read from a save stay finite and far inside int, so that rounding
// them for drawing is always defined.
double Sane(double v, double def) { return std::isfinite(v) ? Clamp(v, -1e9, 1e9) : def; }
// Goes through Sane before rounding, so NaN or infinity become 0 and huge values stay within ±1e9;
// for example 2.6 gives 3.
int ToInt(double v) { return int(Round(Sane(v, 0))); }
// Error text handed to both constructors of the picture list, tagged with this file's name.
constexpr const char* SInsertFailed = VELMOR_INSERT_FAILED " (LGD_Picture)";
}  // namespace

// --- one picture ------------------------------------------------------------------------

TGmxgPictureItem::TGmxgPictureItem() {
  TopSheet.AutoSize = true;
  BottomSheet.AutoSize = true;
  // Run at construction so a new item already matches a cleared one: fields at their described
  // defaults and no pixels held.
  TGmxgPictureItem::Clear();
}

void TGmxgPictureItem::Clear() {
  ClearFields();
  EmptySheets();
}

// Each call ties a chunk number of the saved record to a field and its default. The defaults of
// 100 fit Draw, which reads Magnification as a percentage (100 gives zoom 1.0) and the colour
// values as tones from 0 to 200.
void TGmxgPictureItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeDouble(2, OriginX, 0);
  f.DescribeDouble(3, OriginY, 0);
  f.DescribeDouble(4, X, 0);
  f.DescribeDouble(5, Y, 0);
  f.DescribeByte(6, MovesWithMap, 0);
  f.DescribeDouble(7, Magnification, 100);
  f.DescribeDouble(8, TopTransparency, 0);
  f.DescribeByte(9, Colour0Transparent, 0);
  f.DescribeDouble(11, Red, 100);
  f.DescribeDouble(12, Green, 100);
  f.DescribeDouble(13, Blue, 100);
  f.DescribeDouble(14, Saturation, 100);
  f.DescribeInt(15, Effect, 0);
  f.DescribeDouble(16, Strength, 0);
  f.DescribeDouble(18, BottomTransparency, 0);
  f.DescribeDouble(31, TargetX, 0);
  f.DescribeDouble(32, TargetY, 0);
  f.DescribeInt(33, TargetMagnification, 100);
  f.DescribeInt(34, TargetTopTransparency, 0);
  f.DescribeInt(35, TargetBottomTransparency, 0);
  f.DescribeInt(41, TargetRed, 100);
  f.DescribeInt(42, TargetGreen, 100);
  f.DescribeInt(43, TargetBlue, 100);
  f.DescribeInt(44, TargetSaturation, 100);
  f.DescribeInt(46, TargetStrength, 0);
  f.DescribeInt(51, FramesLeft, 0);
  f.DescribeDouble(52, Angle, 0);
  f.DescribeInt(53, Phase, 0);
}

// The sheets are not part of the record, so after the fields are read the image is loaded again
// from Name and Colour0Transparent.
void TGmxgPictureItem::LoadFromStream(TMemoryStream& stream) {
  TCatalogBaseItem::LoadFromStream(stream);
  LoadImage();
}

// Every double of the record passes through Sane. For example, a NaN Magnification becomes its
// default of 100, and an X of 1e12 becomes 1e9.
void TGmxgPictureItem::AfterLoad(TMemoryStream&) {
  for (auto [v, def] : {std::pair<double*, double>{&OriginX, 0}, {&OriginY, 0}, {&X, 0}, {&Y, 0},
                        {&Magnification, 100}, {&TopTransparency, 0}, {&BottomTransparency, 0}, {&Red, 100},
                        {&Green, 100}, {&Blue, 100}, {&Saturation, 100}, {&Strength, 0}, {&TargetX, 0},
                        {&TargetY, 0}, {&Angle, 0}})
    *v = Sane(*v, def);
}

void TGmxgPictureItem::EmptySheets() {
  // Freed, not only sized 0: fifty erased pictures would keep their pixels.
  TopSheet.FreeBuffer();
  BottomSheet.FreeBuffer();
  FWhole.FreeBuffer();
  FTopColumns.Reset();
  FBottomColumns.Reset();
  FWholeColumns.Reset();
}

size_t TGmxgPictureItem::HeldBytes() const {
  return TopSheet.HeldBytes() + BottomSheet.HeldBytes() + FWhole.HeldBytes() + FTopColumns.HeldBytes() +
         FBottomColumns.HeldBytes() + FWholeColumns.HeldBytes();
}

void TGmxgPictureItem::LoadImage() {
  // Emptied first, so an empty name or an unreadable file leaves nothing of the previous picture
  // behind.
  EmptySheets();
  if (Name.empty()) return;
  // Not raised: a missing picture draws nothing rather than stopping the
  // script or refusing the save that names it.
  TopSheet.LoadFromFile(FindPicture(Name, "Picture"), false);
  const int w = TopSheet.Width(), h = TopSheet.Height();
  // An image that could not be read has no area. It is sized to 0 so that Shown() is false and
  // Draw returns at once.
  if (w <= 0 || h <= 0) {
    TopSheet.SetSize(0, 0);
    return;
  }
  // The bottom sheet starts as an exact pixel and palette copy of the top, so both halves draw
  // from the same image.
  BottomSheet.SetSize(w, h);
  std::copy_n(TopSheet.Pixels(), size_t(w) * size_t(h), BottomSheet.Pixels());
  BottomSheet.Palette = TopSheet.Palette;
  BottomSheet.UpdatePalette();
  TopSheet.Transparent = BottomSheet.Transparent = Colour0Transparent != 0;
  // Without colour-0 transparency both sheets keep the full picture, and Draw uses only the top
  // one.
  if (!Colour0Transparent) return;
  FWhole.SetSize(w, h);
  std::copy_n(TopSheet.Pixels(), size_t(w) * size_t(h), FWhole.Pixels());
  FWhole.Palette = TopSheet.Palette;
  FWhole.Transparent = true;
  FWhole.UpdatePalette();
  // The top sheet keeps the top half, the bottom sheet the bottom half.
  std::fill(BottomSheet.Pixels(), BottomSheet.ScanLine(h / 2), uint8_t(0));
  std::fill(TopSheet.ScanLine(h / 2), TopSheet.Pixels() + size_t(w) * size_t(h), uint8_t(0));
}

// Position, origin and target start equal and FramesLeft starts at 0, so the picture stays still
// until MoveTo. With effect 0 the strength is forced to 0.
void TGmxgPictureItem::Show(const std::string& name, double x, double y, bool movesWithMap, double magnification,
                            double topTransparency, double bottomTransparency, bool colour0Transparent, double red,
                            double green, double blue, double saturation, int32_t effect, double strength) {
  Name = name;
  OriginX = X = TargetX = x;
  OriginY = Y = TargetY = y;
  MovesWithMap = movesWithMap ? 1 : 0;
  Magnification = magnification;
  TopTransparency = topTransparency;
  BottomTransparency = bottomTransparency;
  Colour0Transparent = colour0Transparent ? 1 : 0;
  Red = red;
  Green = green;
  Blue = blue;
  Saturation = saturation;
  SetTargets(magnification, topTransparency, bottomTransparency, red, green, blue, saturation);
  Effect = effect;
  Strength = effect == 0 ? 0 : strength;
  // The target is the rounded strength (3.4 gives 3), and Update eases Strength toward it.
  TargetStrength = int32_t(Round(Sane(Strength, 0)));
  FramesLeft = 0;
  Angle = 0;
  Phase = 0;
  LoadImage();
}

void TGmxgPictureItem::SetTargets(double magnification, double topTransparency, double bottomTransparency,
                                  double red, double green, double blue, double saturation) {
  // Non-finite values become 0 before clamping to ±1e9 and rounding; for example 150.6 gives 151.
  auto whole = [](double v) { return int32_t(Round(Clamp(std::isfinite(v) ? v : 0.0, -1e9, 1e9))); };
  TargetMagnification = whole(magnification);
  TargetTopTransparency = whole(topTransparency);
  TargetBottomTransparency = whole(bottomTransparency);
  TargetRed = whole(red);
  TargetGreen = whole(green);
  TargetBlue = whole(blue);
  TargetSaturation = whole(saturation);
}

void TGmxgPictureItem::MoveTo(double x, double y, double magnification, double topTransparency,
                              double bottomTransparency, double red, double green, double blue, double saturation,
                              int32_t effect, double strength, int32_t frames) {
  // For a map-bound picture the origin moves to the current position, and the old gap between
  // target and position is carried into the new target. For example, X = 100, TargetX = 120 and x
  // = 200 give TargetX = 200 + 120 - 100 = 220.
  if (MovesWithMap) {
    OriginX = X;
    OriginY = Y;
    TargetX = x + TargetX - OriginX;
    TargetY = y + TargetY - OriginY;
  } else {
    TargetX = x;
    TargetY = y;
  }
  SetTargets(magnification, topTransparency, bottomTransparency, red, green, blue, saturation);
  // Four cases. The same nonzero effect changes only the target strength. Effect 0 while waving
  // keeps Effect 2 and eases the strength to 0. Effect 0 while rotating sets Effect 0 so Update
  // finishes the turn. Another nonzero effect switches at once with the new strength. Effect 0 on
  // a still picture changes nothing.
  if (effect != 0 && effect == Effect) {
    TargetStrength = int32_t(Round(Sane(strength, 0)));
  } else if (effect == 0 && Effect == 2) {
    TargetStrength = 0;
  } else if (effect == 0 && Effect == 1) {
    Effect = 0;  // the turn finishes in Update
  } else if (effect != 0) {
    Effect = effect;
    Strength = strength;
    TargetStrength = int32_t(Round(Sane(strength, 0)));
  }
  // A frame count of 0 makes the next Update reach every target in one step.
  FramesLeft = frames;
}

void TGmxgPictureItem::Erase() {
  Name.clear();
  EmptySheets();
}

// Dividing the remaining gap by the frames left plus one gives a straight-line ease. For X going
// from 0 to 100 over 4 frames: d = 4 gives 25, d = 3 gives 50, d = 2 gives 75, d = 1 gives 100.
void TGmxgPictureItem::Update() {
  if (FramesLeft > 0) --FramesLeft;
  const double d = double(FramesLeft) + 1;
  auto ease = [d](double& v, double target) { v += (target - v) / d; };
  ease(X, TargetX);
  ease(Y, TargetY);
  ease(Magnification, TargetMagnification);
  ease(TopTransparency, TargetTopTransparency);
  ease(BottomTransparency, TargetBottomTransparency);
  ease(Red, TargetRed);
  ease(Green, TargetGreen);
  ease(Blue, TargetBlue);
  ease(Saturation, TargetSaturation);
  switch (Effect) {
    case 0: {
      if (!(Strength > 0)) break;
      // A rotation switched off finishes its turn and stops upright.  A
      // strength below 1 turns one step a frame rather than dividing by 0.
      const int64_t s = std::max<int64_t>(1, Trunc(std::min(Strength, 1e9)));
      // m is the number of frames for a full turn of 256 steps at this speed; at Strength 8, m =
      // 32. The picture keeps turning while more frames remain than a turn needs, or while it is
      // tilted. Near the end it snaps to 0 when the angle reaches 256.
      const int64_t m = 256 / s;
      if (m < FramesLeft || Angle > 0) Angle = std::fmod(Angle, 256.0) + Strength;
      if (m >= FramesLeft && Angle >= 256) Angle = 0;
      break;
    }
    case 1:
      ease(Strength, TargetStrength);
      // The modulo keeps an endless rotation bounded; Draw takes the angle modulo 256 again.
      Angle = std::fmod(Angle, 256.0 * 65536) + Strength;
      break;
    case 2:
      ease(Strength, TargetStrength);
      // Wrapped to 16 bits. Draw uses only the low 8 bits, so the wave repeats every 256/8 = 32
      // frames.
      Phase = (Phase + 8) & 0xFFFF;
      break;
    default: break;
  }
}

void TGmxgPictureItem::Draw(TNimbusBoard& board) {
  // No sheet means no picture, either erased or never loaded.
  if (BottomSheet.Width() <= 0) return;
  const TGmxgScreen& screen = ScreenEffects();
  const int fr = screen.FlashRed, fg = screen.FlashGreen, fb = screen.FlashBlue, fl = screen.GetFlashLevel();
  const int sx = screen.ShakeX, sy = screen.ShakeY;
  auto tone = [](double v) { return Clamp(ToInt(v), 0, 200); };
  auto colour = [&](TNimbusSheet& sheet) {
    sheet.Color1.SetAll(tone(Red), tone(Green), tone(Blue), tone(Saturation), Clamp(fr, 0, 31), Clamp(fg, 0, 31),
                        Clamp(fb, 0, 31), Clamp(fl, 0, 31), true);
  };
  // Transparency 0..100 maps to opacity 255..0; for example 40 gives 255 - 102 = 153.
  TopSheet.Opacity = ToInt(255 - Clamp(Sane(TopTransparency, 0), 0.0, 100.0) * 255 / 100);
  BottomSheet.Opacity = ToInt(255 - Clamp(Sane(BottomTransparency, 0), 0.0, 100.0) * 255 / 100);
  const int x = sx + ToInt(X), y = sy + ToInt(Y);
  // Magnification 100 gives zoom 1.0. It is clamped to 0..100000, so the zoom stays within
  // 0..1000.
  const double zoom = Clamp(Sane(Magnification, 100), 0.0, 100000.0) / 100;
  const int w = BottomSheet.Width(), h = BottomSheet.Height();
  const TRect src = Bounds(0, 0, w, h);
  // The whole-step angle in 0..255; for example 300.4 gives 44.4 after the modulo, then 44.
  const int angle = int(Round(std::fmod(Sane(Angle, 0), 256.0))) & 255;
  auto draw = [&](TNimbusSheet& sheet, TNimbusColumnCache& columns) {
    // The plain zoomed draw is used only with no effect and an upright picture, and zoom 0 draws
    // nothing there. A rotation that is winding down under effect 0 still takes the rotated path.
    if (Effect == 0 && angle == 0) {
      if (zoom > 0) board.DrawSheetZoomed(x, y, sheet, src, w / 2, h / 2, zoom, &columns);
    } else if (Effect == 0 || Effect == 1) {
      board.DrawSheetRotated(x, y, sheet, src, w / 2, h / 2, uint8_t(angle), zoom);
    } else if (Effect == 2) {
      // The wave's amplitude is four times the strength, so 5 gives 20. It is drawn with a
      // wavelength of 32 and the low byte of Phase.
      const int amplitude = int(Round(Clamp(Sane(Strength, 0), -1e6, 1e6) * 4));
      board.DrawSheetWaver(x, y, sheet, src, w / 2, h / 2, amplitude, 32, uint8_t(Phase & 255), zoom, &columns);
    }
  };
  // FWhole exists only when colour 0 is transparent, which is why its width is checked as well.
  if (Colour0Transparent && TopSheet.Opacity == BottomSheet.Opacity && FWhole.Width() > 0) {
    // The two halves at one opacity give the same pixels as the whole
    // picture drawn once.
    colour(FWhole);
    FWhole.Opacity = TopSheet.Opacity;
    draw(FWhole, FWholeColumns);
    return;
  }
  colour(TopSheet);
  draw(TopSheet, FTopColumns);
  // Without the split, the top sheet holds the whole picture, so one draw is enough.
  if (!Colour0Transparent) return;
  // Both halves come from one picture: the bottom takes the top's colours as
  // they stand after its draw rather than building the same palette again.
  const TNimbusColorControl& c = TopSheet.Color1;
  BottomSheet.Color1.SetAll(c.Red, c.Green, c.Blue, c.Saturation, c.FlashRed, c.FlashGreen, c.FlashBlue,
                            c.FlashStrength, false);
  BottomSheet.Brightness = TopSheet.Brightness;
  BottomSheet.Palette16 = TopSheet.Palette16;
  draw(BottomSheet, FBottomColumns);
}

// Origin, position and target all move together, so an ease already in progress keeps its course
// relative to the map.
void TGmxgPictureItem::Shift(double dx, double dy) {
  if (!MovesWithMap) return;
  OriginX += dx;
  X += dx;
  TargetX += dx;
  OriginY += dy;
  Y += dy;
  TargetY += dy;
}

// n is in 1/16 pixel, so n = 32 moves the picture by 2 pixels.
void TGmxgPictureItem::ShiftUp(int32_t n) { Shift(0, -n / 16.0); }
void TGmxgPictureItem::ShiftDown(int32_t n) { Shift(0, n / 16.0); }
void TGmxgPictureItem::ShiftLeft(int32_t n) { Shift(-n / 16.0, 0); }
void TGmxgPictureItem::ShiftRight(int32_t n) { Shift(n / 16.0, 0); }

// --- the fifty ------------------------------------------------------------------------------

TGmxgPicture::TGmxgPicture() : FItems(SInsertFailed) { Rebuild(); }

// FBare makes LoadFromStream read only the records and never load an image.
TGmxgPicture::TGmxgPicture(TBare) : FBare(true), FItems(SInsertFailed) { Rebuild(); }

// Sets the list to exactly Count entries.
void TGmxgPicture::Rebuild() { FItems.SetCount(Count); }

void TGmxgPicture::Clear() {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->Clear();
}

TGmxgPictureItem* TGmxgPicture::Find(int32_t id) { return id >= 1 && id <= Count ? FItems.Find(id) : nullptr; }

TGmxgPictureItem& TGmxgPicture::GetById(int32_t id) { return FItems.GetById(id); }

// An id outside 1..50 is read into a throwaway item so the stream stays aligned for the next
// record. The base-class calls read the fields without reloading the image.
void TGmxgPicture::LoadFromStream(TMemoryStream& stream) {
  Rebuild();
  try {
    const uint32_t n = ReadVarUInt(stream);
    for (uint32_t i = 0; i < n; ++i) {
      TGmxgPictureItem* item = Find(ReadVarInt(stream));
      if (!item) {
        TGmxgPictureItem dropped;
        dropped.TCatalogBaseItem::LoadFromStream(stream);
      } else if (FBare) {
        item->TCatalogBaseItem::LoadFromStream(stream);
      } else {
        item->LoadFromStream(stream);
      }
    }
  } catch (...) {
    // The fifty stay in place whatever happened, so a caller's item holds.
    Rebuild();
    throw;
  }
}

// Saving is left entirely to the list.
void TGmxgPicture::SaveToStream(TMemoryStream& stream) { FItems.SaveToStream(stream); }

void TGmxgPicture::Update() {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->Update();
}

void TGmxgPicture::Draw(TNimbusBoard& board) {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->Draw(board);
}

void TGmxgPicture::EraseAll() {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->Erase();
}

void TGmxgPicture::ShiftUp(int32_t n) {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->ShiftUp(n);
}
void TGmxgPicture::ShiftDown(int32_t n) {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->ShiftDown(n);
}
void TGmxgPicture::ShiftLeft(int32_t n) {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->ShiftLeft(n);
}
void TGmxgPicture::ShiftRight(int32_t n) {
  for (int32_t i = 0; i < FItems.Count(); ++i) FItems.Items(i)->ShiftRight(n);
}
