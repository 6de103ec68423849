// A save file taken apart into its chunks and put together again, for tests
// that damage, drop or reorder chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/StreamUtils.h"

using SaveChunkList = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;

// The chunks of a save: id and payload, in the file's order.
inline SaveChunkList SaveChunks(const std::vector<uint8_t>& file) {
  TMemoryStream s(file);
  ReadVarString(s);
  SaveChunkList out;
  while (!s.AtEnd()) {
    const int32_t id = ReadVarInt(s);
    const uint32_t n = ReadVarUInt(s);
    const uint8_t* p = s.Take(n);
    out.emplace_back(id, std::vector<uint8_t>(p, p + n));
  }
  return out;
}

inline std::vector<uint8_t> BuildSave(const SaveChunkList& chunks, const char* magic = "GmxSaveData") {
  TMemoryStream s;
  WriteVarString(s, magic);
  for (const auto& [id, payload] : chunks) {
    WriteVarInt(s, static_cast<uint32_t>(id));
    WriteVarInt(s, static_cast<uint32_t>(payload.size()));
    s.Write(payload.data(), payload.size());
  }
  return s.Bytes();
}

inline SaveChunkList WithoutChunk(SaveChunkList chunks, int32_t id) {
  chunks.erase(std::remove_if(chunks.begin(), chunks.end(), [id](const auto& p) { return p.first == id; }),
               chunks.end());
  return chunks;
}
