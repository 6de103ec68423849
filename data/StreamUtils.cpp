/*
 * Implements TMemoryStream's file loading, byte hand-off and sharing, and read-error messages,
 * plus the varint and string codec. A load keeps the file as a shared slice, and Share turns owned
 * bytes into one. Either way, the next write copies them back into the vector through Unshare.
 * Varints are written as 7-bit groups, highest first, with bit 7 set on every byte but the last.
 */
#include "data/StreamUtils.h"

#include "platform/Files.h"

void TMemoryStream::LoadFromFile(const std::string& path) {
  // Shared from the start: what a load keeps of the file is a slice of it.
  plat::FileBytes file = plat::ReadWholeFileShared(path);
  FShared = TByteSlice(std::move(file.Data), file.Size);
  // Swapping with an empty vector releases FData's capacity too, which clear would keep.
  std::vector<uint8_t>().swap(FData);
  FMem = FShared.data();
  FPos = 0;
  FLimit = FShared.size();
  FFileName = path;
  FPath.clear();
}

void TMemoryStream::SaveToFile(const std::string& path) const { plat::WriteFileAtomic(path, FMem, Size()); }

std::vector<uint8_t> TMemoryStream::TakeBytes() {
  std::vector<uint8_t> bytes = std::move(Owned());
  Clear();
  return bytes;
}

TByteSlice TMemoryStream::Share(uint64_t size) {
  if (size > Remaining()) ReadFail();
  // A zero size returns an empty slice and leaves the stream's bytes owned, not shared.
  if (!size) return {};
  // The vector's move leaves its bytes where they are: FMem stays right.
  if (!FShared.data()) FShared = TByteSlice(std::move(FData));
  // The slice offset is the read position measured from the start of the shared bytes.
  TByteSlice slice = FShared.Sub(static_cast<size_t>(FMem + FPos - FShared.data()), static_cast<size_t>(size));
  FPos += static_cast<size_t>(size);
  return slice;
}

void TMemoryStream::Unshare() {
  // Position and limit are kept; only where the bytes live changes.
  FData.assign(FShared.begin(), FShared.end());
  FShared.clear();
  FMem = FData.data();
}

std::string TMemoryStream::Context() const {
  std::string s;
  if (!FFileName.empty()) s += "file \"" + FFileName + "\", ";
  if (!FPath.empty()) {
    s += "chunk ";
    for (size_t i = 0; i < FPath.size(); ++i) {
      if (i) s += '/';
      // For example, chunk 20 then list item 3 gives "chunk 20/#3, ".
      if (FPath[i].Item) s += '#';
      s += std::to_string(FPath[i].Id);
    }
    s += ", ";
  }
  s += "offset " + std::to_string(FPos);
  return s;
}

void TMemoryStream::ReadFail(const std::string& message) const { throw EReadError(message + " (" + Context() + ")"); }

std::string ReadVarString(TMemoryStream& stream) {
  uint32_t length = ReadVarUInt(stream);
  const uint8_t* p = stream.Take(length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

int VarIntSize(uint32_t value) {
  // For 200, 200 >> 7 is 1, so n is 2; 127 gives 1 and anything from 2^28 up gives 5.
  int n = 1;
  for (int k = 1; k <= 4; ++k)
    if (value >> (7 * k)) n = k + 1;
  return n;
}

void WriteVarInt(TMemoryStream& stream, uint32_t value, bool withCount) {
  // Five data bytes at most, plus the optional count byte.
  uint8_t buf[6];
  int n = VarIntSize(value);
  int o = 0;
  if (withCount) buf[o++] = static_cast<uint8_t>(n);
  for (int k = n - 1; k >= 1; --k) buf[o++] = static_cast<uint8_t>(((value >> (7 * k)) & 0x7F) | 0x80);
  buf[o++] = static_cast<uint8_t>(value & 0x7F);
  // a byte at a time: a range insert of so few bytes cost more than they
  for (int k = 0; k < o; ++k) stream.WriteByte(buf[k]);
}

void WriteVarString(TMemoryStream& stream, std::string_view text) {
  WriteVarInt(stream, static_cast<uint32_t>(text.size()));
  stream.Write(text.data(), text.size());
}
