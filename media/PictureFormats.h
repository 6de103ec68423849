// Which reader a picture goes to: chosen by its first bytes, PNG signature,
// "XYZ1", else BMP.  A new picture format adds its signature and reader here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "media/NimbusBitmap.h"

// Reads a picture in whichever format it is.  An empty picture afterwards
// raises EInvalidGraphic (SInvalidImage).  Errors of the file name it and
// what is wrong.
void LoadGraphicFile(TBitmap& bitmap, const std::string& fileName);
// A picture error's message naming the file it is about, as those of
// LoadGraphicFile do.
std::string InPictureFile(const std::string& message, const std::string& fileName);
void LoadGraphicData(TBitmap& bitmap, std::span<const uint8_t> data);
