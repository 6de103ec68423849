// The chunk-record framework shared by every data and save file.
//
// A record class derives from TCatalogBaseItem (or TCatalogItem when it lives
// in a list with an id) and declares its fields once in DescribeField, with
// their defaults; Clear takes those defaults and sets only what the table
// cannot say.  Loading, saving, copying and comparing come from here.
//
//   class TGmxThingItem : public TCatalogItem {
//    public:
//     int32_t Power = 0;
//     uint8_t Flags = 0;            // a 1-byte fixed block
//     std::vector<uint8_t> Table;   // a growable block sized by TableCount
//     int32_t TableCount = 0;
//     TGmxMusic Music;              // a nested record
//     TGmxThingItem() { Clear(); }  // every record constructor calls Clear
//     void Clear() override { ClearFields(); Table.assign(2, 0); }  // what the table cannot say
//     void DescribeField(TCatalogFields& f) override {
//       f.DescribeString(1, Name, true);        // omitted when empty
//       f.DescribeInt(2, Power, 10);            // omitted when 10
//       f.DescribeBlock(3, Flags);              // always written
//       f.DescribeInt(4, TableCount, 1);
//       f.DescribeGrowable(5, Table, TableCount * 2);
//       f.DescribeRecord(6, Music);
//     }
//   };
//   class TGmxThing : public TCatalogOf<TGmxThingItem> {};
//
//   TGmxThing list;  list.GetOrCreate(3).Power = 5;
//   TMemoryStream s;  list.SaveToStream(s);  s.SetPosition(0);  list.LoadFromStream(s);
//
// A record that must bring loaded values into range, or shape its values
// before they are written, does so in AfterLoad / BeforeSave.
//
// DescribeField may look at the record's current values (a block whose size
// follows a count read earlier in the same record) and at f.Reading().  Field
// ids are written in ascending order whatever the order of the calls.
//
// Clearing and loading go through a table of each record type's fields, built
// once from its DescribeField as a load sees it (f.Reading() is true): the
// members' offsets in the record, their kinds and defaults, never a value.
// So a description names the record's own members, and any value it looks at
// may change only what is written.  A record whose description depends on
// the chunk being read (it asks f.ChunkId() or f.ChunkSize()) has no table
// and is described afresh for each chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/StreamUtils.h"

// The program's "missing entry" messages: GMX_MISSING("un h\xE9ros") gives
// "Un script d'évènement fait référence à un héros qui n'existe pas." in the
// code page.  `what` must be a string literal.
#define GMX_MISSING(what) "Un script d'\xE9v\xE8nement fait r\xE9" "f\xE9rence \xE0 " what " qui n'existe pas."

// Text of the wrong-header error of the database, map, map tree and save files.
inline constexpr const char* SGmxBadHeader = GMX_MISSING("un \"Doruzedudu\"");

class TCatalog;
class TCatalogBaseItem;

// Chunk kinds of the encoding.
enum : uint8_t {
  ckInteger = 0,
  ckBlock = 1,     // fixed size, read only when the chunk size matches
  ckGrowable = 2,  // owned heap block, written with a size the record computes
  ckString = 3,
  ckList = 4,
  ckRecord = 5,
  ckByte = 6,
  ckDouble = 7,
  ckNone = 8,
  ckSlice = 9,  // a growable block kept as a slice of the bytes read
};

// Descriptor of one chunk field: kind, address, size, defaults, omission rule.
struct TCatalogVarData {
  int32_t Id = 0;
  uint8_t Kind = ckNone;
  void* Data = nullptr;  // int32_t, uint8_t, double, std::string, first block byte,
                         // std::vector<uint8_t>, TByteSlice, TCatalog or TCatalogBaseItem
  int32_t Size = 0;      // declared payload size (blocks, byte, double)
  int32_t IntDefault = 2147483647;
  uint8_t ByteDefault = 0;
  double DoubleDefault = 0;
  bool OmitIfEmpty = false;
  bool Always = false;   // never omitted, whatever the value
  std::ptrdiff_t Offset = 0;  // in a record type's table: the field's place from the record
};

// What DescribeField fills.  While loading it is asked about one chunk id at a
// time and keeps only the matching description; while saving it collects all.
class TCatalogFields {
 public:
  explicit TCatalogFields(bool reading, int32_t target = 0, uint32_t chunkSize = 0)
      : FMode(reading ? mdReading : mdWriting), FTarget(target), FChunkSize(chunkSize) {
    if (!reading) FAll.reserve(32);
  }
  bool Reading() const { return FMode != mdWriting; }
  // While reading: the id and payload size of the chunk being read.
  int32_t ChunkId() const {
    FAskedChunk = true;
    return FTarget;
  }
  uint32_t ChunkSize() const {
    FAskedChunk = true;
    return FChunkSize;
  }

  // integer (kind 0): omitted when equal to the default
  void DescribeInt(int32_t id, int32_t& value, int32_t def) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckInteger;
      d->Data = &value;
      d->IntDefault = def;
    }
  }
  // integer that is always written (where omitting it would reload another
  // value); `def` is what Clear sets
  void DescribeIntAlways(int32_t id, int32_t& value, int32_t def) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckInteger;
      d->Data = &value;
      d->IntDefault = def;
      d->Always = true;
    }
  }
  // byte (kind 6): read only from a 1-byte chunk, omitted when equal to the default
  void DescribeByte(int32_t id, uint8_t& value, uint8_t def) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckByte;
      d->Data = &value;
      d->Size = 1;
      d->ByteDefault = def;
    }
  }
  // double (kind 7): read only from an 8-byte chunk, omitted when equal to the default
  void DescribeDouble(int32_t id, double& value, double def) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckDouble;
      d->Data = &value;
      d->Size = 8;
      d->DoubleDefault = def;
    }
  }
  // string (kind 3)
  void DescribeString(int32_t id, std::string& value, bool omitIfEmpty) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckString;
      d->Data = &value;
      d->OmitIfEmpty = omitIfEmpty;
    }
  }
  // fixed block (kind 1): always written; read only when the chunk has exactly `size` bytes
  void DescribeBlock(int32_t id, void* data, int32_t size) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckBlock;
      d->Data = data;
      d->Size = size < 0 ? 0 : size;
    }
  }
  void DescribeBlock(int32_t id, uint8_t& value) { DescribeBlock(id, &value, 1); }
  // growable block (kind 2): read at the chunk's size; written with `declaredSize`
  // bytes, padded with zeros when the block is shorter
  void DescribeGrowable(int32_t id, std::vector<uint8_t>& block, int64_t declaredSize) {
    DescribeGrowable(id, ckGrowable, &block, declaredSize);
  }
  // The same, the bytes read kept where they are (they come from a stream
  // that shares them) rather than copied.
  void DescribeGrowable(int32_t id, TByteSlice& block, int64_t declaredSize) {
    DescribeGrowable(id, ckSlice, &block, declaredSize);
  }
  // nested list (kind 4) and nested record (kind 5): always written
  void DescribeList(int32_t id, TCatalog& list) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckList;
      d->Data = &list;
    }
  }
  void DescribeRecord(int32_t id, TCatalogBaseItem& record) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = ckRecord;
      d->Data = &record;
    }
  }
  // The general form.
  void Describe(const TCatalogVarData& data) {
    if (TCatalogVarData* d = Slot(data.Id)) {
      *d = data;
    }
  }

  // For the framework.
  const TCatalogVarData& Found() const { return FFound; }
  std::vector<TCatalogVarData>& All() { return FAll; }

 private:
  friend class TCatalogTable;
  enum TMode : uint8_t { mdReading, mdWriting, mdLayout };
  // Collects every field as a load sees it, for a record type's table.
  TCatalogFields() : FMode(mdLayout), FTarget(0), FChunkSize(0) { FAll.reserve(64); }

  void DescribeGrowable(int32_t id, uint8_t kind, void* block, int64_t declaredSize) {
    if (TCatalogVarData* d = Slot(id)) {
      d->Kind = kind;
      d->Data = block;
      d->Size = declaredSize < 0 ? 0 : (declaredSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(declaredSize));
    }
  }
  TCatalogVarData* Slot(int32_t id) {
    if (FMode == mdReading) {
      if (id != FTarget || FFound.Kind != ckNone) return nullptr;
      FFound.Id = id;
      return &FFound;
    }
    if (id < 1 || id > 999) return nullptr;
    FAll.emplace_back();
    FAll.back().Id = id;
    return &FAll.back();
  }

  TMode FMode;
  int32_t FTarget;
  uint32_t FChunkSize;
  mutable bool FAskedChunk = false;
  TCatalogVarData FFound;
  std::vector<TCatalogVarData> FAll;
};

// The fields of one record type, by id (the first description of an id).
class TCatalogTable {
 public:
  // The table of the record's type (its type at the moment of the call, as
  // DescribeField's dispatch is); nullptr for a type described per chunk.
  static const TCatalogTable* Of(TCatalogBaseItem& record);

  const TCatalogVarData* Find(uint32_t id) const {
    if (id >= FById.size() || FById[id] < 0) return nullptr;
    return &FFields[static_cast<size_t>(FById[id])];
  }
  const std::vector<TCatalogVarData>& Fields() const { return FFields; }

  // One field's default, kept small: clearing runs for every record made.
  struct TClearStep {
    std::ptrdiff_t Offset;
    uint64_t Value;  // the default's bytes (integer, byte or double)
    uint32_t Size;   // block bytes
    uint8_t Kind;
  };
  const std::vector<TClearStep>& ClearSteps() const { return FClear; }
  // The integers among them, apart, when no field overlaps another (so that
  // the order of clearing cannot matter).
  struct TClearInt {
    std::ptrdiff_t Offset;
    int32_t Value;
  };
  const std::vector<TClearInt>& ClearInts() const { return FClearInts; }

 private:
  static std::unique_ptr<TCatalogTable> Build(TCatalogBaseItem& record);
  std::vector<TCatalogVarData> FFields;  // ids ascending, offsets in Offset
  std::vector<TClearStep> FClear;        // the same fields in the same order, less FClearInts
  std::vector<TClearInt> FClearInts;
  std::vector<int16_t> FById;            // index in FFields, or -1
  bool FPerChunk = false;
};

// Base of every serialisable record.
class TCatalogBaseItem {
 public:
  virtual ~TCatalogBaseItem() = default;
  TCatalogBaseItem() = default;
  TCatalogBaseItem(const TCatalogBaseItem&) = delete;
  TCatalogBaseItem& operator=(const TCatalogBaseItem&) = delete;

  virtual void DescribeField(TCatalogFields& fields) = 0;
  // The table's defaults; a record overrides it only to add what its table
  // cannot say (and calls ClearFields first).
  virtual void Clear() { ClearFields(); }
  // Copy through the chunk encoding: Clear, then load what the source saves.
  virtual void Assign(TCatalogBaseItem& source);
  // Clear, then read chunks until the terminating 0, then AfterLoad.
  virtual void LoadFromStream(TMemoryStream& stream);
  // The same for a record already in its cleared state (a list item just
  // made): clearing again would only redo the constructor's work.
  void LoadCleared(TMemoryStream& stream);
  // BeforeSave, then every described chunk that its omission rule keeps, ids
  // ascending, then 0.
  virtual void SaveToStream(TMemoryStream& stream);

  // Every described field to the default of its description: integers,
  // bytes and doubles to theirs, strings and growable blocks empty, fixed
  // blocks zero, lists empty, nested records cleared.
  void ClearFields();
  // True when both save to the same bytes.
  bool SameData(TCatalogBaseItem& other);
  // The record's chunk bytes.
  std::vector<uint8_t> SaveToBytes();

 protected:
  // Values just read, brought into the ranges the record keeps (`stream`
  // names the place in a read error).
  virtual void AfterLoad(TMemoryStream& stream) { (void)stream; }
  // Values shaped for writing (derived counts, encoded blocks).
  virtual void BeforeSave() {}
  // The chunk loop without the Clear (for overrides of LoadFromStream).
  void LoadChunks(TMemoryStream& stream);
  void SaveChunks(TMemoryStream& stream);

 private:
  // The type's table, looked up once per record and type.
  const TCatalogTable* FieldTable() {
    const std::type_info* type = &typeid(*this);
    if (type != FTableType) {
      FTable = TCatalogTable::Of(*this);
      FTableType = type;
    }
    return FTable;
  }
  const std::type_info* FTableType = nullptr;
  const TCatalogTable* FTable = nullptr;
};

// A record with an id inside a list; chunk 1 is its name where it has one.
class TCatalogItem : public TCatalogBaseItem {
 public:
  int32_t Id = 0;
  std::string Name;
  virtual void SetId(int32_t id) { Id = id; }
};

// A list of items kept in ascending id order; owns its items.
class TCatalog {
 public:
  // A plain function: lists are members of many records, so each is kept small.
  using Factory = std::unique_ptr<TCatalogItem> (*)(int32_t id);
  explicit TCatalog(Factory factory) : FFactory(factory) {}
  virtual ~TCatalog() = default;
  TCatalog(const TCatalog&) = delete;
  TCatalog& operator=(const TCatalog&) = delete;

  virtual void LoadItem(int32_t index, TMemoryStream& stream);
  virtual void SaveItem(int32_t index, TMemoryStream& stream);
  virtual void Assign(const TCatalog& source);
  // Count, then per item its id and chunk record.  On any error the list is
  // emptied and the error passes on.
  virtual void LoadFromStream(TMemoryStream& stream);
  virtual void SaveToStream(TMemoryStream& stream);

  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // nullptr outside 0..Count-1
  TCatalogItem* Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
  }
  TCatalogItem& GetOrCreate(int32_t id);
  // A new item numbered after the last one (1 for an empty list).
  TCatalogItem& Append();
  // Removes the first item with that id and renumbers the ones after it down by 1.
  void Delete(int32_t id);
  // Removes the first item with that id; the others keep their ids.
  void Remove(int32_t id);
  TCatalogItem* Find(int32_t id) const;
  // Clear, then items 1..n in their default state.
  void SetCount(int32_t n);
  // Position of the item with that id, or -1.
  int32_t IndexOf(int32_t id) const;

  bool SameData(const TCatalog& other) const;
  std::vector<uint8_t> SaveToBytes() const;

 protected:
  std::unique_ptr<TCatalogItem> NewItem(int32_t id) const;
  // A cleared item for `id`: spare[index] when it has that id, else a new one.
  std::unique_ptr<TCatalogItem> ReuseOrNew(std::vector<std::unique_ptr<TCatalogItem>>& spare, size_t index,
                                           int32_t id) const;

  Factory FFactory;
  // Items come cleared from the factory, so a load need not clear them again;
  // false for a list whose items take their defaults from their id.  A list
  // that loads its items otherwise (LoadItem, the item's LoadFromStream) must
  // say false too.
  bool FNewItemsCleared = true;
  // A load may take back the list's old items, in order, for the same ids
  // instead of making new ones: for a list whose items hold defaults that a
  // load replaces (a record's default poses).  Its items' Clear must bring
  // back every member a new item has (the name excepted, which is emptied).
  bool FReuseItems = false;
  std::vector<std::unique_ptr<TCatalogItem>> FItems;
};

// The typed list: `Items`, `Find` and `GetOrCreate` answer the item class.
// `missing` is the list's "does not exist" message, which GetById raises.
template <typename T>
class TCatalogOf : public TCatalog {
 public:
  explicit TCatalogOf(const char* missing = GMX_MISSING("un objet"))
      : TCatalog([](int32_t id) -> std::unique_ptr<TCatalogItem> {
          auto item = std::make_unique<T>();
          item->SetId(id);
          return item;
        }),
        FMissing(missing) {}
  T* Items(int32_t index) const { return static_cast<T*>(TCatalog::Items(index)); }
  T* Find(int32_t id) const { return static_cast<T*>(TCatalog::Find(id)); }
  // The item with that id, or at that position; raises the list's message
  // when there is none.
  T& GetById(int32_t id) const {
    if (T* item = Find(id)) return *item;
    throw Exception(FMissing);
  }
  T& GetByIndex(int32_t index) const {
    if (T* item = Items(index)) return *item;
    throw Exception(FMissing);
  }
  T& GetOrCreate(int32_t id) { return static_cast<T&>(TCatalog::GetOrCreate(id)); }
  T& Append() { return static_cast<T&>(TCatalog::Append()); }

 private:
  const char* FMissing;
};

// A list that is a save-file chunk of its own: the chunk holds the list
// stream (a count, then the id and record of each item) rather than chunk
// fields, so the record around the list describes none.  Reset gives the
// list its starting items; each list says how it takes a stored one.
template <typename T>
class TCatalogListRecord : public TCatalogBaseItem {
 public:
  // `missing`: the list's "does not exist" message (see TCatalogOf).
  explicit TCatalogListRecord(const char* missing = GMX_MISSING("un objet")) : Items(missing) {}
  TCatalogOf<T> Items;

  void Clear() override { Reset(); }
  virtual void Reset() = 0;
  void DescribeField(TCatalogFields&) override {}
  void LoadFromStream(TMemoryStream& stream) override = 0;
  void SaveToStream(TMemoryStream& stream) override { Items.SaveToStream(stream); }
  int32_t Count() const { return Items.Count(); }
};

// After a chunk or section read from its start: on at its end `end`, back
// there when the value ran past it, at the end of the data when the chunk
// claims more than there is.
void GoToChunkEnd(TMemoryStream& stream, uint64_t end);
// Walks the sections of a file (id, size, payload) to the end of its data.
// `read(id)` starts at the payload and may read past it; the next
// section starts where the size says.  A last section that claims more than
// the file holds is read from what there is, and ends the walk.  `read`
// returns false to end the walk there.
template <class Read>
void ReadSections(TMemoryStream& stream, Read&& read) {
  while (!stream.AtEnd()) {
    const int32_t id = ReadVarInt(stream);
    const uint32_t size = ReadVarUInt(stream);
    const size_t start = stream.Position();
    stream.PushPath(false, id);
    const bool goOn = read(id);
    stream.PopPath();
    if (!goOn) return;
    GoToChunkEnd(stream, uint64_t{start} + size);
  }
}
// Passes over one chunk record, up to and with its terminating 0.
void SkipChunkRecord(TMemoryStream& stream);
// Passes over a list stream: a count, then an id and a chunk record for each.
void SkipListStream(TMemoryStream& stream);

// Reads the header string and raises the wrong-header error unless it matches.
void CheckHeader(TMemoryStream& stream, std::string_view header);
