// The in-memory stream every data and save file goes through, and the
// variable-length integer and string encodings of the chunk format.
//
// Files are read whole into a TMemoryStream and parsed from memory; files are
// written by building a TMemoryStream and handing its bytes to
// plat::WriteFileAtomic.  Reads never go past the stream's read limit: the
// chunk framework narrows the limit to the chunk being read, so a size or a
// count from a file can never make a reader leave its chunk, allocate more
// than the bytes that remain, or loop without consuming input.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)), FLimit(FData.size()) {}
  TMemoryStream(const void* data, size_t size)
      : FData(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), FLimit(size) {}

  // Reads a whole file (path in UTF-8); EFOpenError when it cannot be read.
  void LoadFromFile(const std::string& path);
  // Writes the whole content through a temporary file and a rename.
  void SaveToFile(const std::string& path) const;

  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  std::vector<uint8_t>& Bytes() { return FData; }
  std::string_view View() const { return {reinterpret_cast<const char*>(FData.data()), FData.size()}; }

  size_t Size() const { return FData.size(); }
  size_t Position() const { return FPos; }
  // Seeking is clamped to the read limit, never before 0.
  void SetPosition(size_t pos) { FPos = pos < FLimit ? pos : FLimit; }
  // Empties the stream (the file name stays).
  void Clear() {
    FData.clear();
    FPos = 0;
    FLimit = 0;
  }

  // --- reading ----------------------------------------------------------------
  // End of the readable part: the end of the data, or of the chunk being read.
  size_t Limit() const { return FLimit; }
  size_t Remaining() const { return FLimit - FPos; }
  bool AtEnd() const { return FPos >= FLimit; }
  // Narrows reading to [position, position + size); returns the old limit for
  // RestoreLimit.  A size past the current limit is a read error.
  size_t NarrowLimit(uint64_t size) {
    if (size > Remaining()) ReadFail();
    size_t old = FLimit;
    FLimit = FPos + static_cast<size_t>(size);
    return old;
  }
  void RestoreLimit(size_t limit) { FLimit = limit; }
  // Back to `pos` after a value that read past its chunk.  The bytes passed
  // over again are counted: a stream crafted to be read over and over raises
  // once they reach a few times its size.
  void SeekBack(size_t pos) {
    if (pos >= FPos) return;
    FReread += FPos - pos;
    if (FReread > 4 * FData.size() + 4096) ReadFail();
    FPos = pos;
  }

  uint8_t ReadByte() {
    if (FPos >= FLimit) ReadFail();
    return FData[FPos++];
  }
  // The variable-length integer at the position (see ReadVarUInt below).
  uint32_t ReadVarUInt() {
    const uint8_t* p = FData.data();
    uint32_t value = 0;
    size_t pos = FPos;
    for (;;) {
      if (pos >= FLimit) {
        FPos = pos;
        ReadFail();
      }
      uint8_t b = p[pos++];
      value = (value << 7) | (b & 0x7Fu);
      if (!(b & 0x80)) break;
    }
    FPos = pos;
    return value;
  }
  // Reads exactly `size` bytes or raises.
  void ReadBuffer(void* dest, size_t size) {
    if (size > Remaining()) ReadFail();
    if (size) std::memcpy(dest, FData.data() + FPos, size);
    FPos += size;
  }
  void Skip(uint64_t size) {
    if (size > Remaining()) ReadFail();
    FPos += static_cast<size_t>(size);
  }
  // Pointer to the next `size` bytes, which are consumed; raises when short.
  const uint8_t* Take(uint64_t size) {
    if (size > Remaining()) ReadFail();
    const uint8_t* p = FData.data() + FPos;
    FPos += static_cast<size_t>(size);
    return p;
  }

  // --- writing ----------------------------------------------------------------
  // Writing always appends at the end (the framework only builds streams
  // front to back) and moves the position and the limit to the new end.
  void Write(const void* src, size_t size) {
    if (!size) return;
    const uint8_t* p = static_cast<const uint8_t*>(src);
    FData.insert(FData.end(), p, p + size);
    FPos = FLimit = FData.size();
  }
  void WriteByte(uint8_t b) {
    FData.push_back(b);
    FPos = FLimit = FData.size();
  }
  void WriteZeros(size_t size) {
    FData.resize(FData.size() + size, 0);
    FPos = FLimit = FData.size();
  }
  // Inserts bytes at `offset` (a length prefix written after its payload).
  void InsertAt(size_t offset, const void* src, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    FData.insert(FData.begin() + static_cast<std::ptrdiff_t>(offset), p, p + size);
    FPos = FLimit = FData.size();
  }

  // --- error context --------------------------------------------------------------
  // The file the bytes came from, and the path of chunk ids being read; a read
  // error names both and the offset.
  void SetFileName(std::string name) { FFileName = std::move(name); }
  const std::string& FileName() const { return FFileName; }
  struct PathStep {
    bool Item;  // a list item id rather than a chunk id
    int32_t Id;
  };
  void PushPath(bool item, int32_t id) { FPath.push_back({item, id}); }
  void PopPath() {
    if (!FPath.empty()) FPath.pop_back();
  }
  std::string Context() const;
  // Raises EReadError with `message` (default: the stream read error) and the
  // file, chunk path and offset.
  [[noreturn]] void ReadFail(const std::string& message = "Stream read error") const;

 private:
  std::vector<uint8_t> FData;
  size_t FPos = 0;
  size_t FLimit = 0;
  size_t FReread = 0;
  std::string FFileName;
  std::vector<PathStep> FPath;
};

using TStream = TMemoryStream;

// The variable-length integer at p into `value`; past it, or nullptr when it
// runs into `end`.  For bytes already held outside a stream.
inline const uint8_t* DecodeVarUInt(const uint8_t* p, const uint8_t* end, uint32_t& value) {
  value = 0;
  for (;;) {
    if (p == end) return nullptr;
    uint8_t b = *p++;
    value = (value << 7) | (b & 0x7Fu);
    if (!(b & 0x80)) return p;
  }
}

// Any number of bytes; each shifts the value left 7 bits (32-bit, high bits
// lost) while bit 7 is set.  Raises at the end of the readable part.
inline uint32_t ReadVarUInt(TMemoryStream& stream) { return stream.ReadVarUInt(); }
inline int32_t ReadVarInt(TMemoryStream& stream) { return static_cast<int32_t>(ReadVarUInt(stream)); }
// Varint length, then that many bytes; a length past the readable part raises.
std::string ReadVarString(TMemoryStream& stream);

// Fewest bytes (1 to 5); with `withCount` one byte holding that number comes
// first (the size of an integer chunk).
void WriteVarInt(TMemoryStream& stream, uint32_t value, bool withCount = false);
void WriteVarString(TMemoryStream& stream, std::string_view text);
// Number of bytes WriteVarInt uses for `value` (without the count byte).
int VarIntSize(uint32_t value);
