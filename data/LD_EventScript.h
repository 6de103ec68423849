// Event command lists, move routes and the map event records.
//
// Scripts and routes are stored as byte blocks inside chunk records; the
// records decode them after loading and encode them before saving.  A decoded
// script normally ends with a command of code 0, but a script from a damaged
// or foreign file may not: its end is the end of the list (Count()).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

inline constexpr const char* SGmxMissingEventPage = GMX_MISSING("une page d'\xE9v\xE8nement");
inline constexpr const char* SGmxMissingEvent = GMX_MISSING("un \xE9v\xE8nement");

// A command's parameters.  Most commands have a few, kept inside the line so
// that loading a long script does not allocate for each of its commands.
class TGmxEventParams {
 public:
  using value_type = int32_t;
  using iterator = int32_t*;
  using const_iterator = const int32_t*;

  TGmxEventParams() = default;
  TGmxEventParams(std::initializer_list<int32_t> values) { Assign(values.begin(), values.size()); }
  TGmxEventParams(const std::vector<int32_t>& values) { Assign(values.data(), values.size()); }
  TGmxEventParams& operator=(const std::vector<int32_t>& values) {
    Assign(values.data(), values.size());
    return *this;
  }
  TGmxEventParams& operator=(std::initializer_list<int32_t> values) {
    Assign(values.begin(), values.size());
    return *this;
  }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  int32_t* data() { return FSize > kInline ? FHeap.data() : FInline; }
  const int32_t* data() const { return FSize > kInline ? FHeap.data() : FInline; }
  int32_t& operator[](size_t i) { return data()[i]; }
  int32_t operator[](size_t i) const { return data()[i]; }
  iterator begin() { return data(); }
  iterator end() { return data() + FSize; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + FSize; }

  // New entries are 0.
  void resize(size_t n) {
    if (n > kInline) {
      if (FSize <= kInline) FHeap.assign(FInline, FInline + FSize);
      FHeap.resize(n, 0);
    } else {
      if (FSize > kInline) std::copy(FHeap.begin(), FHeap.begin() + static_cast<std::ptrdiff_t>(n), FInline);
      for (size_t i = FSize; i < n; ++i) FInline[i] = 0;
      FHeap.clear();
    }
    FSize = n;
  }
  void push_back(int32_t value) {
    resize(FSize + 1);
    data()[FSize - 1] = value;
  }
  void clear() { resize(0); }

  friend bool operator==(const TGmxEventParams& a, const TGmxEventParams& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const TGmxEventParams& a, const std::vector<int32_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr size_t kInline = 8;
  void Assign(const int32_t* values, size_t n) {
    resize(n);
    if (n) std::copy(values, values + n, data());
  }
  size_t FSize = 0;
  int32_t FInline[kInline] = {};
  std::vector<int32_t> FHeap;  // all of them, past kInline
};

// One event command.
class TGmxEventScriptLine {
 public:
  int32_t Code = 0;
  int32_t Indent = 0;
  std::string Text;
  TGmxEventParams Params;

  int32_t ParamCount() const { return static_cast<int32_t>(Params.size()); }
  // 0 outside 0..count-1: a missing trailing parameter reads as 0.
  int32_t GetParam(int32_t index) const {
    return index >= 0 && index < ParamCount() ? Params[static_cast<size_t>(index)] : 0;
  }
  // Ignored outside 0..count-1.
  void SetParam(int32_t index, int32_t value) {
    if (index >= 0 && index < ParamCount()) Params[static_cast<size_t>(index)] = value;
  }
  void SetParamCount(int32_t n) { Params.resize(n > 0 ? static_cast<size_t>(n) : 0); }
};

// The commands of one script, in order.  A script read from a file stays
// encoded until something looks at its lines: a game holds thousands of
// scripts and runs few of them, so loading only checks that each decodes.
class TGmxEventScriptList {
 public:
  TGmxEventScriptList() = default;
  TGmxEventScriptList(const TGmxEventScriptList& other) : FLines(other.Decoded()) {}
  TGmxEventScriptList& operator=(const TGmxEventScriptList& other) {
    Assign(other);
    return *this;
  }
  TGmxEventScriptList(TGmxEventScriptList&&) = default;
  TGmxEventScriptList& operator=(TGmxEventScriptList&&) = default;

  int32_t Count() const { return FCode ? FCode->Count : static_cast<int32_t>(FLines.size()); }
  const TGmxEventScriptLine& GetLine(int32_t index) const { return Decoded()[static_cast<size_t>(index)]; }
  TGmxEventScriptLine& GetLine(int32_t index) { return Decoded()[static_cast<size_t>(index)]; }
  // nullptr outside the list
  const TGmxEventScriptLine* LineAt(int32_t index) const {
    return index >= 0 && index < Count() ? &Decoded()[static_cast<size_t>(index)] : nullptr;
  }
  void Add(TGmxEventScriptLine line) { Decoded().push_back(std::move(line)); }
  void Clear() {
    FLines.clear();
    DropCode();
  }
  // Takes the commands in the rest of the stream's readable part; a block
  // that ends inside a command raises the read error.
  void LoadFromStream(TMemoryStream& stream);
  // The same from an encoded block, which the list keeps: the first `length`
  // bytes are the script.  On a read error the block is left as it was.
  void LoadFromBlock(TByteSlice& block, size_t length);
  void SaveToStream(TMemoryStream& stream) const;
  // The source decodes first: a script run again and again (a parallel
  // event) is then copied line by line each time, not decoded.
  void Assign(const TGmxEventScriptList& other) {
    if (&other == this) return;
    FLines = other.Decoded();
    DropCode();
  }
  const std::vector<TGmxEventScriptLine>& Lines() const { return Decoded(); }

 private:
  std::vector<TGmxEventScriptLine>& Decoded() const {
    if (FCode) Decode();
    return FLines;
  }
  void Decode() const;
  // Keeps the first `length` bytes of `code` as `count` lines still encoded.
  void Keep(TByteSlice code, size_t length, int64_t count);
  void DropCode() const { FCode.reset(); }
  // Lines not decoded yet: Bytes hold Count of them.  Kept apart so that a
  // decoded list stays small (a busy map holds thousands).
  struct TCode {
    TByteSlice Bytes;  // most often a slice of the file read
    int32_t Count = 0;
  };
  mutable std::vector<TGmxEventScriptLine> FLines;
  mutable std::unique_ptr<TCode> FCode;  // null once decoded
};

// Base of every record that carries a script: the page of a map event, the
// battle event page, the common event.  A descendant names the two chunks in
// its DescribeField with DescribeScript(f, lengthId, blockId).
class TGmxBaseEventPageItem : public TCatalogItem {
 public:
  int32_t BlockLength{};
  TByteSlice Block;  // the script encoded; empty once a load decoded it
  TGmxEventScriptList Script;

  // The table's defaults and block 00 00 00 00: the single end command.
  void Clear() override;

 protected:
  // The block decoded into the script / the script encoded into the block.
  void AfterLoad(TMemoryStream& stream) override;
  void BeforeSave() override;
  void DescribeScript(TCatalogFields& f, int32_t lengthId, int32_t blockId) {
    f.DescribeInt(lengthId, BlockLength, 0);
    f.DescribeGrowable(blockId, Block, BlockLength);
  }
  void EncodeBlock();
};

// One move command; operands by code: 32, 33 Param[0]; 34 Name, Param[0];
// 35 Name, Param[0..2]; other codes none.
struct TGmxMoveRouteItem {
  int32_t Code = 0;
  std::string Name;
  int32_t Param[3] = {0, 0, 0};
};

class TGmxMoveRoute : public TCatalogBaseItem {
 public:
  int32_t BlockLength{};
  std::vector<uint8_t> Block;
  uint8_t Repeat{};
  uint8_t Skippable{};

  TGmxMoveRoute() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  int32_t Count() const { return static_cast<int32_t>(FCommands.size()); }
  // nullptr outside the route
  const TGmxMoveRouteItem* GetCommand(int32_t index) const {
    return index >= 0 && index < Count() ? &FCommands[static_cast<size_t>(index)] : nullptr;
  }
  const std::vector<TGmxMoveRouteItem>& Commands() const { return FCommands; }
  void AddCommand(TGmxMoveRouteItem item) { FCommands.push_back(std::move(item)); }
  // Copies the block and decodes it (read error when it ends inside a command).
  void SetBlock(const uint8_t* bytes, int32_t length);
  // Same number of commands with the same codes (operands not compared).
  bool Equals(const TGmxMoveRoute& other) const;

 protected:
  // The block decoded into the commands / the commands encoded into the block.
  void AfterLoad(TMemoryStream& stream) override;
  void BeforeSave() override;

 private:
  void Decode(TMemoryStream* context);
  void Encode();
  std::vector<TGmxMoveRouteItem> FCommands;
};

// Start conditions of a map event page.
class TGmxEventCondition : public TCatalogBaseItem {
 public:
  enum : uint8_t { cfSwitchA = 1, cfSwitchB = 2, cfVariable = 4, cfItem = 8, cfHero = 0x10, cfTimer1 = 0x20, cfTimer2 = 0x40 };
  uint8_t Flags{};
  int32_t SwitchA{}, SwitchB{}, Variable{}, Value{}, Item{}, Hero{}, Timer1{}, Timer2{};
  int32_t Compare{};  // 0 =, 1 >=, 2 <=, 3 >, 4 <, 5 <>

  TGmxEventCondition() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

// One page of a map event.
class TGmxEventPageItem : public TGmxBaseEventPageItem {
 public:
  TGmxEventCondition Condition;
  std::string SpriteName;
  int32_t SpriteIndex{};
  uint8_t Direction{};
  int32_t Frame{};
  uint8_t SemiTransparent{};
  uint8_t MoveType{};
  int32_t MoveFrequency{};
  uint8_t Trigger{};
  uint8_t Layer{};  // 0 below the party, 1 same, 2 above
  uint8_t NoOverlap{};
  uint8_t AnimationType{};
  int32_t MoveSpeed{};
  TGmxMoveRoute Route;

  TGmxEventPageItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
};

class TGmxEventPage : public TCatalogOf<TGmxEventPageItem> {
 public:
  TGmxEventPage() : TCatalogOf(SGmxMissingEventPage) {}
};

// One event of a map.
class TGmxEventItem : public TCatalogItem {
 public:
  int32_t X{}, Y{};
  TGmxEventPage Pages;

  TGmxEventItem() { Clear(); }
  // A fresh event has one default page.
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
};

class TGmxEvent : public TCatalogOf<TGmxEventItem> {
 public:
  TGmxEvent() : TCatalogOf(SGmxMissingEvent) {}
};
