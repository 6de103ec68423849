#include "data/LD_EventScript.h"

#include <algorithm>

#include "data/EventScriptCheck.h"

// --- scripts ------------------------------------------------------------------

namespace {
// Decodes commands until the end of the stream's readable part, raising
// where a command is cut.
void DecodeLines(TMemoryStream& stream, std::vector<TGmxEventScriptLine>& lines) {
  while (!stream.AtEnd()) {
    TGmxEventScriptLine& line = lines.emplace_back();
    line.Code = ReadVarInt(stream);
    line.Indent = ReadVarInt(stream);
    line.Text = ReadVarString(stream);
    uint32_t n = ReadVarUInt(stream);
    // every parameter takes at least one byte
    if (n > stream.Remaining()) stream.ReadFail();
    line.Params.resize(n);
    for (uint32_t i = 0; i < n; ++i) line.Params[i] = ReadVarInt(stream);
  }
}
}  // namespace

void TGmxEventScriptList::LoadFromStream(TMemoryStream& stream) {
  Clear();
  size_t length = stream.Remaining();
  const uint8_t* p = stream.Memory() + stream.Position();
  int64_t count = CountScriptLines(p, p + length);
  if (count < 0) {
    DecodeLines(stream, FLines);
    return;  // not reached: the decoding raises where the count stopped
  }
  Keep(stream.Share(length), length, count);
}

void TGmxEventScriptList::LoadFromBlock(TByteSlice& block, size_t length) {
  int64_t count = CountScriptLines(block.data(), block.data() + length);
  if (count < 0) {
    // The decoding raises where the count stopped.
    TMemoryStream m(block);
    m.NarrowLimit(length);
    std::vector<TGmxEventScriptLine> lines;
    DecodeLines(m, lines);
    m.ReadFail();  // not reached
  }
  std::vector<TGmxEventScriptLine>().swap(FLines);  // a cleared page's end line
  Keep(std::move(block), length, count);
}

void TGmxEventScriptList::Keep(TByteSlice code, size_t length, int64_t count) {
  if (count == 0) {
    DropCode();
    return;
  }
  code.Shorten(length);  // bytes past the stored length are not the script
  FCode = std::make_unique<TCode>();
  FCode->Bytes = std::move(code);
  FCode->Count = static_cast<int32_t>(count);
}

void TGmxEventScriptList::Decode() const {
  // The bytes were checked when the script was read: this cannot fail.
  TMemoryStream m(std::move(FCode->Bytes));
  std::vector<TGmxEventScriptLine> lines;
  lines.reserve(static_cast<size_t>(FCode->Count));
  DecodeLines(m, lines);
  FLines = std::move(lines);
  DropCode();
}

void TGmxEventScriptList::SaveToStream(TMemoryStream& stream) const {
  if (FCode) {
    // Still encoded: each integer is written again in its fewest bytes, as
    // the decoded lines would write it, without making the lines.
    const uint8_t* p = FCode->Bytes.data();
    const uint8_t* end = p + FCode->Bytes.size();
    auto next = [&p, end] {
      uint32_t value;
      p = DecodeVarUInt(p, end, value);
      return value;
    };
    while (p < end) {
      WriteVarInt(stream, next());  // code
      WriteVarInt(stream, next());  // indent
      uint32_t length = next();
      WriteVarInt(stream, length);
      stream.Write(p, length);
      p += length;
      uint32_t n = next();
      WriteVarInt(stream, n);
      for (; n > 0; --n) WriteVarInt(stream, next());
    }
    return;
  }
  for (const TGmxEventScriptLine& line : FLines) {
    WriteVarInt(stream, static_cast<uint32_t>(line.Code));
    WriteVarInt(stream, static_cast<uint32_t>(line.Indent));
    WriteVarString(stream, line.Text);
    WriteVarInt(stream, static_cast<uint32_t>(line.Params.size()));
    for (int32_t p : line.Params) WriteVarInt(stream, static_cast<uint32_t>(p));
  }
}

namespace {
// The stored length, but never past the block.
size_t UsableLength(int32_t length, size_t blockSize) {
  if (length <= 0) return 0;
  return std::min(static_cast<size_t>(length), blockSize);
}

// A cleared page's block: the single end command.
constexpr uint8_t kEndBlock[4] = {0, 0, 0, 0};
}  // namespace

void TGmxBaseEventPageItem::Clear() {
  ClearFields();
  BlockLength = 4;
  Block = TByteSlice::Static(kEndBlock, sizeof kEndBlock);
  // what the block holds, made without reading it
  Script.Clear();
  Script.Add(TGmxEventScriptLine{});
}

void TGmxBaseEventPageItem::EncodeBlock() {
  TMemoryStream m;
  Script.SaveToStream(m);
  Block = TByteSlice(m.TakeBytes());
  BlockLength = static_cast<int32_t>(Block.size());
}

void TGmxBaseEventPageItem::AfterLoad(TMemoryStream& stream) {
  // The script takes the block: only a save reads the block, and it encodes
  // the script afresh.  A read error names the record's place in the file.
  try {
    Script.LoadFromBlock(Block, UsableLength(BlockLength, Block.size()));
  } catch (const EReadError&) {
    stream.ReadFail();
  }
}

void TGmxBaseEventPageItem::BeforeSave() { EncodeBlock(); }

// --- move routes ------------------------------------------------------------------

void TGmxMoveRoute::Clear() {
  ClearFields();
  FCommands.clear();
}

void TGmxMoveRoute::DescribeField(TCatalogFields& f) {
  f.DescribeInt(11, BlockLength, 0);
  f.DescribeGrowable(12, Block, BlockLength);
  f.DescribeByte(21, Repeat, 1);
  f.DescribeByte(22, Skippable, 0);
}

void TGmxMoveRoute::Decode(TMemoryStream* context) {
  FCommands.clear();
  TMemoryStream m(Block.data(), UsableLength(BlockLength, Block.size()));
  try {
    while (!m.AtEnd()) {
      TGmxMoveRouteItem item;
      item.Code = ReadVarInt(m);
      switch (item.Code) {
        case 32:
        case 33:
          item.Param[0] = ReadVarInt(m);
          break;
        case 34:
          item.Name = ReadVarString(m);
          item.Param[0] = ReadVarInt(m);
          break;
        case 35:
          item.Name = ReadVarString(m);
          for (int32_t& p : item.Param) p = ReadVarInt(m);
          break;
        default:
          break;
      }
      FCommands.push_back(std::move(item));
    }
  } catch (const EReadError&) {
    if (context) context->ReadFail();
    throw;
  }
}

void TGmxMoveRoute::Encode() {
  TMemoryStream m;
  for (const TGmxMoveRouteItem& item : FCommands) {
    WriteVarInt(m, static_cast<uint32_t>(item.Code));
    switch (item.Code) {
      case 32:
      case 33:
        WriteVarInt(m, static_cast<uint32_t>(item.Param[0]));
        break;
      case 34:
        WriteVarString(m, item.Name);
        WriteVarInt(m, static_cast<uint32_t>(item.Param[0]));
        break;
      case 35:
        WriteVarString(m, item.Name);
        for (int32_t p : item.Param) WriteVarInt(m, static_cast<uint32_t>(p));
        break;
      default:
        break;
    }
  }
  Block = m.TakeBytes();
  BlockLength = static_cast<int32_t>(Block.size());
}

void TGmxMoveRoute::AfterLoad(TMemoryStream& stream) { Decode(&stream); }

void TGmxMoveRoute::BeforeSave() { Encode(); }

void TGmxMoveRoute::SetBlock(const uint8_t* bytes, int32_t length) {
  FCommands.clear();
  if (length < 0) length = 0;
  Block.assign(bytes, bytes + length);
  BlockLength = length;
  Decode(nullptr);
}

bool TGmxMoveRoute::Equals(const TGmxMoveRoute& other) const {
  if (FCommands.size() != other.FCommands.size()) return false;
  for (size_t i = 0; i < FCommands.size(); ++i)
    if (FCommands[i].Code != other.FCommands[i].Code) return false;
  return true;
}

// --- map event records ---------------------------------------------------------------

void TGmxEventCondition::DescribeField(TCatalogFields& f) {
  f.DescribeBlock(1, Flags);
  f.DescribeInt(2, SwitchA, 1);
  f.DescribeInt(3, SwitchB, 1);
  f.DescribeInt(4, Variable, 1);
  f.DescribeInt(5, Value, 0);
  f.DescribeInt(6, Item, 1);
  f.DescribeInt(7, Hero, 1);
  f.DescribeInt(8, Timer1, 0);
  f.DescribeInt(9, Timer2, 0);
  f.DescribeInt(10, Compare, 1);
}

void TGmxEventPageItem::Clear() {
  TGmxBaseEventPageItem::Clear();
  Direction = 2;
}

void TGmxEventPageItem::DescribeField(TCatalogFields& f) {
  f.DescribeRecord(2, Condition);
  f.DescribeString(21, SpriteName, true);
  f.DescribeInt(22, SpriteIndex, 0);
  f.DescribeBlock(23, Direction);
  f.DescribeInt(24, Frame, 1);
  f.DescribeBlock(25, SemiTransparent);
  f.DescribeBlock(31, MoveType);
  f.DescribeInt(32, MoveFrequency, 3);
  f.DescribeBlock(33, Trigger);
  f.DescribeBlock(34, Layer);
  f.DescribeBlock(35, NoOverlap);
  f.DescribeBlock(36, AnimationType);
  f.DescribeInt(37, MoveSpeed, 3);
  f.DescribeRecord(41, Route);
  DescribeScript(f, 51, 52);
}

void TGmxEventItem::Clear() {
  ClearFields();
  Pages.GetOrCreate(1);
}

void TGmxEventItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeInt(2, X, 0);
  f.DescribeInt(3, Y, 0);
  f.DescribeList(5, Pages);
}
