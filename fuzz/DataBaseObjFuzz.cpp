// The database loader on arbitrary bytes: it either loads or raises the read
// error; whatever it loads saves to bytes that load again, and saving settles
// after one more pass (a rank array cut to a shorter section may still end
// in default ranks, which the next save drops).
#include <cstdint>
#include <cstdlib>

#include "data/DataBaseObj.h"

namespace {
std::vector<uint8_t> LoadAndSave(const uint8_t* data, size_t size) {
  TGmxDataBase db;
  TMemoryStream in(data, size);
  db.LoadFromStream(in);
  TMemoryStream out;
  db.SaveToStream(out);
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> first;
  try {
    first = LoadAndSave(data, size);
  } catch (const EReadError&) {
    return 0;
  }
  std::vector<uint8_t> second = LoadAndSave(first.data(), first.size());
  std::vector<uint8_t> third = LoadAndSave(second.data(), second.size());
  if (third != second) std::abort();
  return 0;
}
