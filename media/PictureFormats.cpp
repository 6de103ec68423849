/*
 * Picks a reader by the data's first four bytes (the PNG signature, then "XYZ1", else BMP) and
 * refuses a picture that comes out empty. LoadGraphicFile reads the whole file first, then raises
 * each error again with the file name added to its message.
 */
#include "media/PictureFormats.h"

#include <cstring>

#include "media/NimbusPng.h"
#include "media/NimbusXyz.h"
#include "platform/PngWriter.h"
#include "platform/SysUtils.h"

void LoadGraphicData(TBitmap& bitmap, std::span<const uint8_t> data) {
  static constexpr uint8_t kXyz[4] = {'X', 'Y', 'Z', '1'};
  // Data shorter than four bytes matches neither signature and goes to the BMP reader.
  if (data.size() >= 4 && std::memcmp(data.data(), plat::kPngSignature, 4) == 0)
    ReadPng(bitmap, data);
  else if (data.size() >= 4 && std::memcmp(data.data(), kXyz, 4) == 0)
    ReadXyz(bitmap, data);
  else
    bitmap.LoadFromBmp(data);
  if (bitmap.Empty()) throw EInvalidGraphic(SInvalidImage);
}

std::string InPictureFile(const std::string& message, const std::string& fileName) {
  return message + ": \"" + fileName + "\"";
}

void LoadGraphicFile(TBitmap& bitmap, const std::string& fileName) {
  try {
    LoadGraphicData(bitmap, ReadFileBytes(fileName));
  } catch (const EInvalidPng& e) {
    throw EInvalidGraphic(InPictureFile(e.Message(), fileName) + " (" + e.Cause + ")");
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(InPictureFile(e.Message(), fileName));
  } catch (const EReadError& e) {
    throw EReadError(InPictureFile(e.Message(), fileName) + " is cut short");
  }
}
