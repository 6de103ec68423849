// The database loader on arbitrary bytes: it either loads or raises the read
// error, and whatever it loads saves to bytes that reload to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "data/DataBaseObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> saved;
  {
    TGmxDataBase db;
    TMemoryStream in(data, size);
    try {
      db.LoadFromStream(in);
    } catch (const EReadError&) {
      return 0;
    }
    TMemoryStream out;
    db.SaveToStream(out);
    saved = out.Bytes();
  }
  TGmxDataBase db;
  TMemoryStream again(saved);
  db.LoadFromStream(again);  // a saved database always loads
  TMemoryStream out;
  db.SaveToStream(out);
  if (out.Bytes() != saved) std::abort();
  return 0;
}
