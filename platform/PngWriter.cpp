/*
 * Writes the framing of a PNG stream into a byte vector: big-endian integers, chunks with their
 * zlib CRC, and the signature and IHDR that start every file.
 */
#include "platform/PngWriter.h"

#include <zlib.h>

namespace plat {

namespace {
void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
}  // namespace

void AppendPngChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t length) {
  PutU32BE(out, uint32_t(length));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (length) out.insert(out.end(), data, data + length);
  // The CRC covers the type and data, which lie together from typeAt; the length before them is
  // left out.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, uInt(4 + length));
  PutU32BE(out, uint32_t(crc));
}

void AppendPngStart(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t colourType) {
  out.insert(out.end(), kPngSignature, kPngSignature + 8);
  std::vector<uint8_t> header;
  PutU32BE(header, width);
  PutU32BE(header, height);
  // 8 bits, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  AppendPngChunk(out, "IHDR", header.data(), header.size());
}

}  // namespace plat
