#include "data/LD_EventScript.h"

#include <algorithm>

// --- scripts ------------------------------------------------------------------

namespace {
// The commands in the rest of the stream, counted without reading them (a
// damaged tail stops the count; the reading then raises where it is).
size_t CountLines(TMemoryStream& stream) {
  size_t start = stream.Position(), n = 0;
  try {
    while (!stream.AtEnd()) {
      stream.ReadVarUInt();
      stream.ReadVarUInt();
      stream.Skip(stream.ReadVarUInt());
      for (uint32_t k = stream.ReadVarUInt(); k > 0; --k) stream.ReadVarUInt();
      ++n;
    }
  } catch (const EReadError&) {
  }
  stream.SetPosition(start);
  return n;
}
}  // namespace

void TGmxEventScriptList::LoadFromStream(TMemoryStream& stream) {
  Clear();
  FLines.reserve(CountLines(stream));
  while (!stream.AtEnd()) {
    TGmxEventScriptLine line;
    line.Code = ReadVarInt(stream);
    line.Indent = ReadVarInt(stream);
    line.Text = ReadVarString(stream);
    uint32_t n = ReadVarUInt(stream);
    // every parameter takes at least one byte
    if (n > stream.Remaining()) stream.ReadFail();
    line.Params.resize(n);
    for (uint32_t i = 0; i < n; ++i) line.Params[i] = ReadVarInt(stream);
    FLines.push_back(std::move(line));
  }
}

void TGmxEventScriptList::SaveToStream(TMemoryStream& stream) const {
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
size_t UsableLength(int32_t length, const std::vector<uint8_t>& block) {
  if (length <= 0) return 0;
  return std::min(static_cast<size_t>(length), block.size());
}
}  // namespace

void TGmxBaseEventPageItem::Clear() {
  ClearFields();
  BlockLength = 4;
  Block.assign(4, 0);
  DecodeBlock();
}

void TGmxBaseEventPageItem::DecodeBlock(TMemoryStream* context) {
  // The block is read in place: lent to the stream and given back.
  size_t length = UsableLength(BlockLength, Block);
  TMemoryStream m(std::move(Block));
  m.NarrowLimit(length);
  try {
    Script.LoadFromStream(m);
  } catch (const EReadError&) {
    Block = std::move(m.Bytes());
    if (context) context->ReadFail();
    throw;
  }
  Block = std::move(m.Bytes());
}

void TGmxBaseEventPageItem::EncodeBlock() {
  TMemoryStream m;
  Script.SaveToStream(m);
  Block = std::move(m.Bytes());
  BlockLength = static_cast<int32_t>(Block.size());
}

void TGmxBaseEventPageItem::AfterLoad(TMemoryStream& stream) {
  DecodeBlock(&stream);
  // Only a save reads the block, and it encodes the script afresh: a loaded
  // game's scripts need not be held twice.
  std::vector<uint8_t>().swap(Block);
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
  TMemoryStream m(Block.data(), UsableLength(BlockLength, Block));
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
  Block = std::move(m.Bytes());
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
