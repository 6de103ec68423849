// Any bytes into the picture loader (BMP unless the bytes say PNG or XYZ),
// then into a sheet: an error is fine, a crash is not.
#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap;
  try {
    bitmap.LoadFromBmp(std::span<const uint8_t>(data, size));
  } catch (const Exception&) {
  }
  TNimbusSheet sheet;
  sheet.AutoSize = true;
  sheet.LoadFromData(std::span<const uint8_t>(data, size), TPoint{}, false);
  return 0;
}
