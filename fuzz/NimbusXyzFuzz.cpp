// Any bytes into the XYZ reader: an error is fine, a crash is not.
#include "media/NimbusXyz.h"
#include "platform/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap;
  try {
    ReadXyz(bitmap, std::span<const uint8_t>(data, size));
  } catch (const Exception&) {
  }
  return 0;
}
