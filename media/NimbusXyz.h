// XYZ pictures: "XYZ1", width and height as 16-bit little-endian values,
// then one zlib stream holding a 256-colour RGB palette and the pixel rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/NimbusBitmap.h"

inline constexpr const char* SXyzInvalid = "Invalid XYZ Image";

// Reads an XYZ picture from the reader's position; its zlib stream runs to
// the end of the data.  Raises EInvalidGraphic (SXyzInvalid) for a bad
// header, EReadError for a truncated header; a stream that does not give the
// picture raises SZlibError, as EReadError when the data ends inside it and
// EInvalidGraphic otherwise.
void ReadXyz(TBitmap& bitmap, TNimbusReader& stream);
void ReadXyz(TBitmap& bitmap, std::span<const uint8_t> data);
// Appends the XYZ form of an 8-bit `bitmap` to `out`.
void WriteXyz(const TBitmap& bitmap, std::vector<uint8_t>& out);

class TNimbusXyz : public TBitmap {
 public:
  void LoadFromStream(TNimbusReader& stream) { ReadXyz(*this, stream); }
  void SaveToStream(std::vector<uint8_t>& out) const { WriteXyz(*this, out); }
};
