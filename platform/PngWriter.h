// The parts of a PNG file every writer of one needs: the signature, the
// header of an 8-bit picture and chunks with their CRC.  The screenshots and
// the picture encoder both write through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

inline constexpr uint8_t kPngSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

// Appends one chunk: its length, type, data and the CRC of type and data.
void AppendPngChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t length);
// Appends the signature and the IHDR chunk of an 8-bit, not interlaced
// picture of colour type 2 (RGB) or 3 (palette).
void AppendPngStart(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t colourType);

}  // namespace plat
