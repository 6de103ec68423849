// PNG pictures: 8-bit palette (colour type 3) and 8-bit truecolour (colour
// type 2), not interlaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/NimbusBitmap.h"
#include "platform/SysUtils.h"

// Messages of the readers, in the game's code page.
inline constexpr const char* SPngInvalid = "Image PNG invalide";
inline constexpr const char* SPngUnsupported = "Image PNG non support\xE9" "e (PNG 256 couleurs requis)";

// A PNG that breaks the format: the message is SPngInvalid, the cause says
// what is wrong.
class EInvalidPng : public EInvalidGraphic {
 public:
  explicit EInvalidPng(std::string cause) : EInvalidGraphic(SPngInvalid), Cause(std::move(cause)) {}
  std::string Cause;
};

// Reads a PNG from the reader's position into `bitmap` (pf8bit or pf24bit).
// Bad data raises EInvalidGraphic (SPngInvalid / SPngUnsupported); a
// truncated file EReadError.
void ReadPng(TBitmap& bitmap, TNimbusReader& stream);
void ReadPng(TBitmap& bitmap, std::span<const uint8_t> data);
// Appends the PNG form of `bitmap` to `out`.
void WritePng(const TBitmap& bitmap, std::vector<uint8_t>& out);

// The picture classes of the two formats: a bitmap that reads and writes
// itself in that format.
class TNimbusPng : public TBitmap {
 public:
  void LoadFromStream(TNimbusReader& stream) { ReadPng(*this, stream); }
  void SaveToStream(std::vector<uint8_t>& out) const { WritePng(*this, out); }
};
