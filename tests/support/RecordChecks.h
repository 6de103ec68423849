// Checks over any chunk record: the fingerprint of its bytes, and writing a
// value other than the default into every field its table describes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/Catalog.h"

// FNV-1a over the bytes: a compact way to pin down a long byte string.
inline uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Every described field to something its default is not: integers, bytes and
// doubles moved off their defaults, strings "x", blocks 0x5A, growable blocks
// three bytes, lists one more item, nested records the same way.
inline void ScribbleFields(TCatalogBaseItem& record) {
  TCatalogFields fields(false);
  record.DescribeField(fields);
  for (const TCatalogVarData& d : fields.All()) {
    switch (d.Kind) {
      case ckInteger: {
        int32_t& v = *static_cast<int32_t*>(d.Data);
        v = d.IntDefault == 7 ? 8 : 7;
        break;
      }
      case ckByte: *static_cast<uint8_t*>(d.Data) = d.ByteDefault == 7 ? 8 : 7; break;
      case ckDouble: *static_cast<double*>(d.Data) = d.DoubleDefault + 7.5; break;
      case ckString: *static_cast<std::string*>(d.Data) = "x"; break;
      case ckBlock: std::memset(d.Data, 0x5A, static_cast<size_t>(d.Size)); break;
      case ckGrowable: static_cast<std::vector<uint8_t>*>(d.Data)->assign(3, 0x5A); break;
      case ckSlice: *static_cast<TByteSlice*>(d.Data) = TByteSlice(std::vector<uint8_t>(3, 0x5A)); break;
      case ckList: static_cast<TCatalog*>(d.Data)->Append(); break;
      case ckRecord: ScribbleFields(*static_cast<TCatalogBaseItem*>(d.Data)); break;
      default: break;
    }
  }
}
