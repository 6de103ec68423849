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
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"

// Bytes held in common: copies share them, and they live while any copy
// does.  What a load keeps of a file's bytes (a script) is a slice of the
// file read whole, not a copy.
class TByteSlice {
 public:
  using value_type = uint8_t;
  using const_iterator = const uint8_t*;
  TByteSlice() = default;
  TByteSlice(const TByteSlice&) = default;
  TByteSlice& operator=(const TByteSlice&) = default;
  // A slice moved from is empty, its size too.
  TByteSlice(TByteSlice&& other) noexcept : FData(std::move(other.FData)), FSize(std::exchange(other.FSize, 0)) {}
  TByteSlice& operator=(TByteSlice&& other) noexcept {
    FData = std::move(other.FData);
    FSize = std::exchange(other.FSize, 0);
    return *this;
  }
  // Takes the bytes.
  explicit TByteSlice(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    FData = std::shared_ptr<const uint8_t>(owner, owner->data());
    FSize = owner->size();
  }
  // Shares bytes already held in common.
  TByteSlice(std::shared_ptr<const uint8_t[]> bytes, size_t size)
      : FData(bytes, bytes.get()), FSize(bytes ? size : 0) {}
  // Bytes that outlive the program's every slice (a constant): nothing to own.
  static TByteSlice Static(const uint8_t* data, size_t size) {
    return TByteSlice(std::shared_ptr<const uint8_t>(std::shared_ptr<const void>(), data), size);
  }

  const uint8_t* data() const { return FData.get(); }
  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  const uint8_t* begin() const { return FData.get(); }
  const uint8_t* end() const { return FData.get() + FSize; }
  // [pos, pos + n) of these bytes, sharing them; the caller keeps within.
  TByteSlice Sub(size_t pos, size_t n) const { return TByteSlice(std::shared_ptr<const uint8_t>(FData, data() + pos), n); }
  // Only the first n bytes (n at most the size).
  void Shorten(size_t n) {
    if (n < FSize) FSize = n;
  }
  void clear() {
    FData.reset();
    FSize = 0;
  }

 private:
  TByteSlice(std::shared_ptr<const uint8_t> data, size_t size) : FData(std::move(data)), FSize(size) {}
  std::shared_ptr<const uint8_t> FData;
  size_t FSize = 0;
};

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)), FMem(FData.data()), FLimit(FData.size()) {}
  TMemoryStream(const void* data, size_t size)
      : FData(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), FMem(FData.data()), FLimit(size) {}
  // Reads the slice's bytes where they are.
  explicit TMemoryStream(TByteSlice bytes) : FShared(std::move(bytes)), FMem(FShared.data()), FLimit(FShared.size()) {}
  // A copy reads the same bytes; it shares them when they are shared.
  TMemoryStream(const TMemoryStream& other)
      : FData(other.FData),
        FShared(other.FShared),
        FMem(FShared.data() ? FShared.data() : FData.data()),
        FPos(other.FPos),
        FLimit(other.FLimit),
        FReread(other.FReread),
        FFileName(other.FFileName),
        FPath(other.FPath) {}
  TMemoryStream& operator=(const TMemoryStream& other) {
    if (this != &other) *this = TMemoryStream(other);
    return *this;
  }
  // A vector's move keeps its bytes where they are, so FMem stays right.
  TMemoryStream(TMemoryStream&&) = default;
  TMemoryStream& operator=(TMemoryStream&&) = default;

  // Reads a whole file (path in UTF-8); EFOpenError when it cannot be read.
  void LoadFromFile(const std::string& path);
  // Writes the whole content through a temporary file and a rename.
  void SaveToFile(const std::string& path) const;

  const uint8_t* Memory() const { return FMem; }
  // A copy of the bytes.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(FMem, FMem + Size()); }
  // The bytes, taken out: the stream is left empty.
  std::vector<uint8_t> TakeBytes();
  std::string_view View() const { return {reinterpret_cast<const char*>(FMem), Size()}; }

  size_t Size() const { return FShared.data() ? FShared.size() : FData.size(); }
  size_t Position() const { return FPos; }
  // Seeking is clamped to the read limit, never before 0.
  void SetPosition(size_t pos) { FPos = pos < FLimit ? pos : FLimit; }
  // Empties the stream (the file name stays).
  void Clear() {
    FData.clear();
    FShared.clear();
    FMem = FData.data();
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
    if (FReread > 4 * Size() + 4096) ReadFail();
    FPos = pos;
  }

  uint8_t ReadByte() {
    if (FPos >= FLimit) ReadFail();
    return FMem[FPos++];
  }
  // The variable-length integer at the position (see ReadVarUInt below).
  uint32_t ReadVarUInt() {
    const uint8_t* p = FMem;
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
    if (size) std::memcpy(dest, FMem + FPos, size);
    FPos += size;
  }
  void Skip(uint64_t size) {
    if (size > Remaining()) ReadFail();
    FPos += static_cast<size_t>(size);
  }
  // Pointer to the next `size` bytes, which are consumed; raises when short.
  const uint8_t* Take(uint64_t size) {
    if (size > Remaining()) ReadFail();
    const uint8_t* p = FMem + FPos;
    FPos += static_cast<size_t>(size);
    return p;
  }
  // The next `size` bytes as a slice sharing the stream's bytes (which the
  // stream shares from then on), consumed; raises when short.
  TByteSlice Share(uint64_t size);

  // --- writing ----------------------------------------------------------------
  // Writing always appends at the end (the framework only builds streams
  // front to back) and moves the position and the limit to the new end.
  // Shared bytes are copied before the first write: slices keep theirs.
  void Write(const void* src, size_t size) {
    if (!size) return;
    const uint8_t* p = static_cast<const uint8_t*>(src);
    std::vector<uint8_t>& data = Owned();
    data.insert(data.end(), p, p + size);
    Written();
  }
  void WriteByte(uint8_t b) {
    Owned().push_back(b);
    Written();
  }
  void WriteZeros(size_t size) {
    std::vector<uint8_t>& data = Owned();
    data.resize(data.size() + size, 0);
    Written();
  }
  // Inserts bytes at `offset` (a length prefix written after its payload).
  void InsertAt(size_t offset, const void* src, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    std::vector<uint8_t>& data = Owned();
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(offset), p, p + size);
    Written();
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
  void Unshare();
  // The bytes to write to: shared ones are copied first.
  std::vector<uint8_t>& Owned() {
    if (FShared.data()) Unshare();
    return FData;
  }
  void Written() {
    FMem = FData.data();
    FPos = FLimit = FData.size();
  }
  std::vector<uint8_t> FData;  // the bytes, unless shared
  TByteSlice FShared;          // the bytes once shared (FData then empty)
  const uint8_t* FMem = nullptr;  // where the bytes are, either way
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
