// Map file loader: any bytes give a map or a read error; a loaded map saves,
// reloads to the same bytes and survives the random builder.
#include <cstddef>
#include <cstdint>

#include "data/LD_Map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGmxMap map;
  try {
    TMemoryStream s(data, size);
    CheckHeader(s, "GmxMapUnit");
    map.LoadFromStream(s);
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream out;
  map.SaveToStream(out);
  TGmxMap again;
  out.SetPosition(0);
  again.LoadFromStream(out);
  if (again.SaveToBytes() != out.Bytes()) __builtin_trap();
  if (int64_t{map.Width} * map.Height <= 4096) {
    RandSeed(static_cast<uint32_t>(size));
    map.Upper.Generate({}, nullptr);
    TGmxPoint party{map.Width / 2, map.Height / 2};
    map.Lower.Generate({}, &party);
    for (int32_t y = -1; y <= map.Height; ++y) {
      map.Lower.Brush = static_cast<int16_t>(map.GetGenValue(y & 15));
      map.Lower.PlaceTile(y, y);
    }
  }
  return 0;
}
