/*
 * Reads and writes records as chunks, each a varint id, a varint size and a payload, with a zero
 * id ending the record. Lists are a count followed by id and record pairs. Each record type
 * describes its fields through DescribeField. TCatalogTable::Of builds, once per dynamic type, a
 * table of field offsets, kinds and defaults, and keeps it in a process-wide registry. Loading and
 * clearing then find fields by id without describing the record again. A type whose description
 * asks for a single chunk gets no table and is described afresh each time. Saving always describes
 * the record and writes fields in id order, and the first description of an id wins.
 */
#include "data/Catalog.h"

#include <cstring>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

// --- TCatalogBaseItem ------------------------------------------------------------

void TCatalogBaseItem::LoadFromStream(TMemoryStream& stream) {
  // Clearing first leaves every field absent from the stream at its default. LoadCleared skips
  // this for items known to be fresh.
  Clear();
  LoadChunks(stream);
  AfterLoad(stream);
}

void TCatalogBaseItem::LoadCleared(TMemoryStream& stream) {
  LoadChunks(stream);
  AfterLoad(stream);
}

namespace {
// The record's field a table entry names.
void* FieldIn(TCatalogBaseItem& record, const TCatalogVarData& d) { return reinterpret_cast<char*>(&record) + d.Offset; }

// One chunk's payload, read from its start, into the field at `data`.
void ReadField(const TCatalogVarData& d, void* data, uint32_t size, TMemoryStream& stream) {
  // Integers are read as a varint whatever the size. A block, byte or double is read only when the
  // size matches its own (declared, 1 or 8). Otherwise the field is left unchanged, and the caller
  // moves on to the chunk's end. For example, a byte field in a 3-byte chunk keeps its value.
  // Growable and string fields copy exactly size bytes. Lists and records read themselves.
  switch (d.Kind) {
    case ckInteger:
      *static_cast<int32_t*>(data) = ReadVarInt(stream);
      break;
    case ckBlock:
      if (size == static_cast<uint32_t>(d.Size)) stream.ReadBuffer(data, size);
      break;
    case ckGrowable: {
      const uint8_t* p = stream.Take(size);
      static_cast<std::vector<uint8_t>*>(data)->assign(p, p + size);
      break;
    }
    case ckSlice:
      *static_cast<TByteSlice*>(data) = stream.Share(size);
      break;
    case ckString: {
      const uint8_t* p = stream.Take(size);
      static_cast<std::string*>(data)->assign(reinterpret_cast<const char*>(p), size);
      break;
    }
    case ckList:
      static_cast<TCatalog*>(data)->LoadFromStream(stream);
      break;
    case ckRecord:
      static_cast<TCatalogBaseItem*>(data)->LoadFromStream(stream);
      break;
    case ckByte:
      if (size == 1) *static_cast<uint8_t*>(data) = stream.ReadByte();
      break;
    case ckDouble:
      if (size == 8) stream.ReadBuffer(data, 8);
      break;
    default:
      break;
  }
}

// A field's default, in the compact form a record type's table keeps.
TCatalogTable::TClearStep ClearStepOf(const TCatalogVarData& d) {
  // Value holds the integer default's bits, the byte default, or the double default's 8 bytes
  // copied in. Other kinds leave it 0.
  TCatalogTable::TClearStep step{d.Offset, 0, static_cast<uint32_t>(d.Size), d.Kind};
  if (d.Kind == ckInteger) step.Value = static_cast<uint32_t>(d.IntDefault);
  if (d.Kind == ckByte) step.Value = d.ByteDefault;
  if (d.Kind == ckDouble) std::memcpy(&step.Value, &d.DoubleDefault, sizeof(double));
  return step;
}

// The field at p back to its default (the step's offset aside).
inline void ClearAt(const TCatalogTable::TClearStep& c, char* p) {
  // Strings, vectors, slices, lists and records are emptied in place, so the objects stay where
  // they are. A 1-byte block is a single store; a longer one is zeroed in full.
  switch (c.Kind) {
    case ckInteger: {
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(c.Value));
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case ckByte: *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(c.Value); break;
    case ckDouble: std::memcpy(p, &c.Value, sizeof(double)); break;
    case ckString: reinterpret_cast<std::string*>(p)->clear(); break;
    case ckBlock:
      if (c.Size == 1)
        *p = 0;
      else
        std::memset(p, 0, c.Size);
      break;
    case ckGrowable: reinterpret_cast<std::vector<uint8_t>*>(p)->clear(); break;
    case ckSlice: reinterpret_cast<TByteSlice*>(p)->clear(); break;
    case ckList: reinterpret_cast<TCatalog*>(p)->Clear(); break;
    case ckRecord: reinterpret_cast<TCatalogBaseItem*>(p)->Clear(); break;
    default: break;
  }
}

// The tables of every record type met so far.  They hold offsets and
// defaults only, the same for every game, so they outlive any reset.  Each
// record looks its type up once; the lookup reads without the lock, tables
// once published are never moved or freed.
class TTableRegistry {
 public:
  // Lookup probes forward from the home slot. An empty slot ends the search, since nothing is ever
  // removed. The acquire load pairs with Publish's release store, so a key seen here comes with
  // its value already written.
  const TCatalogTable* Find(const std::type_info* type) const {
    for (size_t i = Home(type);; i = (i + 1) & (kSlots - 1)) {
      const std::type_info* key = FKeys[i].load(std::memory_order_acquire);
      if (key == type) return FValues[i];
      if (!key) return nullptr;
    }
  }
  // Under the lock.  Beyond the slots (never in practice) a table is kept
  // but not published, and found again through the overflow list.
  const TCatalogTable* Publish(const std::type_info* type, std::unique_ptr<TCatalogTable> table) {
    // Ownership moves into FOwned, so the returned pointer lasts for the whole process.
    const TCatalogTable* result = table.get();
    FOwned.push_back(std::move(table));
    // At most 511 of the 512 slots are filled, which keeps one slot empty so Find's probe always
    // stops. Types after that go to the overflow list.
    if (FUsed + 1 < kSlots) {
      size_t i = Home(type);
      while (FKeys[i].load(std::memory_order_relaxed)) i = (i + 1) & (kSlots - 1);
      // The value is written before the key is released, so a lock-free reader never pairs a key
      // with an unset value.
      FValues[i] = result;
      FKeys[i].store(type, std::memory_order_release);
      ++FUsed;
    } else {
      FOverflow.emplace_back(type, result);
    }
    return result;
  }
  // This is searched only under the lock, in Of, after the slots have missed.
  const TCatalogTable* FindOverflow(const std::type_info* type) const {
    for (const auto& [key, table] : FOverflow)
      if (key == type) return table;
    return nullptr;
  }
  std::mutex Lock;

 private:
  static constexpr size_t kSlots = 512;
  static size_t Home(const std::type_info* type) {
    // The low 4 bits of the address are dropped, the rest is multiplied, and bits 55 to 63 of the
    // 64-bit product are kept. These are 9 bits, which name one of the 512 slots.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) >> 4) * 0x9E3779B97F4A7C15ull >> 55) & (kSlots - 1);
  }
  std::atomic<const std::type_info*> FKeys[kSlots] = {};
  const TCatalogTable* FValues[kSlots] = {};
  size_t FUsed = 0;
  std::vector<std::unique_ptr<TCatalogTable>> FOwned;
  std::vector<std::pair<const std::type_info*, const TCatalogTable*>> FOverflow;
};
TTableRegistry& Registry() {
  // The registry is built on first use and never destroyed before exit, matching tables that
  // outlive any reset.
  static TTableRegistry registry;
  return registry;
}
}  // namespace

// A lock-free lookup comes first. On a miss, the lookup is repeated under the lock, then the
// overflow list, and only then is a table built, so each type is built once. Per-chunk types are
// stored like any other, but Of gives nullptr for them.
const TCatalogTable* TCatalogTable::Of(TCatalogBaseItem& record) {
  const std::type_info* type = &typeid(record);
  TTableRegistry& registry = Registry();
  const TCatalogTable* found = registry.Find(type);
  if (!found) {
    std::lock_guard<std::mutex> hold(registry.Lock);
    found = registry.Find(type);
    if (!found) found = registry.FindOverflow(type);
    if (!found) found = registry.Publish(type, Build(record));
  }
  return found->FPerChunk ? nullptr : found;
}

// The record is described once. A stable sort by id keeps the first description of each id. Each
// field is stored as an offset from the record's start with its pointer dropped, so the table fits
// every record of the same dynamic type.
std::unique_ptr<TCatalogTable> TCatalogTable::Build(TCatalogBaseItem& record) {
  auto table = std::make_unique<TCatalogTable>();
  TCatalogFields fields;
  record.DescribeField(fields);
  table->FPerChunk = fields.FAskedChunk;
  std::vector<TCatalogVarData>& all = fields.FAll;
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
  for (TCatalogVarData& d : all) {
    if (!table->FFields.empty() && table->FFields.back().Id == d.Id) continue;  // the first wins
    d.Offset = static_cast<const char*>(d.Data) - reinterpret_cast<const char*>(&record);
    d.Data = nullptr;
    if (d.Kind == ckGrowable || d.Kind == ckSlice) d.Size = 0;  // follows a value: only writing asks for it
    table->FFields.push_back(d);
  }
  // The bytes each field covers; a nested list or record counts as one byte,
  // its own fields being its own.
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> spans;
  // Each field's byte range is noted so overlaps can be found. For example, an integer at offset 8
  // covers bytes 8 to 12, and a string at offset 8 would overlap it.
  for (const TCatalogVarData& d : table->FFields) {
    size_t size = 1;
    switch (d.Kind) {
      case ckInteger: size = sizeof(int32_t); break;
      case ckDouble: size = sizeof(double); break;
      case ckBlock: size = static_cast<size_t>(d.Size); break;
      case ckString: size = sizeof(std::string); break;
      case ckGrowable: size = sizeof(std::vector<uint8_t>); break;
      case ckSlice: size = sizeof(TByteSlice); break;
      default: break;
    }
    spans.emplace_back(d.Offset, d.Offset + static_cast<std::ptrdiff_t>(size));
  }
  std::sort(spans.begin(), spans.end());
  // ClearFields writes every integer before the other steps. Integers are split out only when no
  // two ranges overlap, because with overlap that reordering could change which default is left in
  // the shared bytes.
  bool apart = true;
  for (size_t i = 1; i < spans.size(); ++i) apart = apart && spans[i].first >= spans[i - 1].second;
  for (const TCatalogVarData& d : table->FFields) {
    if (apart && d.Kind == ckInteger) {
      table->FClearInts.push_back({d.Offset, d.IntDefault});
      continue;
    }
    table->FClear.push_back(ClearStepOf(d));
  }
  // FById maps an id to its field index, with -1 for ids not described. It has the highest id + 1
  // entries, so ids 1, 2 and 40 give 41 entries.
  int32_t top = table->FFields.empty() ? 0 : table->FFields.back().Id;
  table->FById.assign(static_cast<size_t>(top) + 1, -1);
  for (size_t i = 0; i < table->FFields.size(); ++i)
    table->FById[static_cast<size_t>(table->FFields[i].Id)] = static_cast<int16_t>(i);
  return table;
}

// Chunks are read until a zero id. With a table, ids it does not know are skipped. Without one,
// the record is described again for each chunk.
void TCatalogBaseItem::LoadChunks(TMemoryStream& stream) {
  const TCatalogTable* table = FieldTable();
  for (;;) {
    uint32_t id = ReadVarUInt(stream);
    if (id == 0) return;
    stream.PushPath(false, static_cast<int32_t>(id));
    uint32_t size = ReadVarUInt(stream);
    // The value is read from the payload's start, and may run past the chunk
    // into the bytes that follow; whatever was read, reading goes on at the
    // chunk's end (a chunk past the data then ends the record with the read
    // error).
    size_t start = stream.Position();
    if (table) {
      if (const TCatalogVarData* d = table->Find(id)) ReadField(*d, FieldIn(*this, *d), size, stream);
    } else {
      TCatalogFields fields(true, static_cast<int32_t>(id), size);
      DescribeField(fields);
      ReadField(fields.Found(), fields.Found().Data, size, stream);
    }
    // Whether the field read less, more or nothing, the stream always moves on to start + size, so
    // the next chunk's id is read from its own place.
    GoToChunkEnd(stream, start + size);
    stream.PopPath();
  }
}

void TCatalogBaseItem::SaveToStream(TMemoryStream& stream) {
  // BeforeSave runs ahead of any chunk, so its changes are what gets written.
  BeforeSave();
  SaveChunks(stream);
}

// The table path writes the integer defaults and then the other steps. Without a table, each field
// is described and cleared in description order.
void TCatalogBaseItem::ClearFields() {
  if (const TCatalogTable* table = FieldTable()) {
    char* base = reinterpret_cast<char*>(this);
    for (const TCatalogTable::TClearInt& c : table->ClearInts()) std::memcpy(base + c.Offset, &c.Value, sizeof c.Value);
    for (const TCatalogTable::TClearStep& c : table->ClearSteps()) ClearAt(c, base + c.Offset);
    return;
  }
  TCatalogFields fields(false);
  DescribeField(fields);
  for (const TCatalogVarData& d : fields.All()) ClearAt(ClearStepOf(d), static_cast<char*>(d.Data));
}

namespace {
// A growable block at its declared size: cut, or padded with zeros.
void WriteGrowable(TMemoryStream& stream, const TCatalogVarData& d, const uint8_t* data, size_t size) {
  // The declared size is always written. For a declared 4, 6 bytes of data are cut to 4, while 2
  // bytes get 2 zeros after them.
  size_t declared = static_cast<size_t>(d.Size);
  size_t have = std::min(declared, size);
  WriteVarInt(stream, static_cast<uint32_t>(d.Id));
  WriteVarInt(stream, static_cast<uint32_t>(declared));
  stream.Write(data, have);
  stream.WriteZeros(declared - have);
}

// The nested content is written first and its varint length is inserted in front of it, since the
// length is only known afterwards. Lengths over 32 bits throw EWriteError.
void WriteNestedLength(TMemoryStream& stream, size_t start) {
  size_t length = stream.Size() - start;
  if (length > 0xFFFFFFFFu) throw EWriteError();
  TMemoryStream prefix;
  WriteVarInt(prefix, static_cast<uint32_t>(length));
  stream.InsertAt(start, prefix.Memory(), prefix.Size());
}
}  // namespace

// The record is described afresh rather than through the table, because saving needs live data
// pointers and the declared growable sizes, which the table sets to 0. Sorting is skipped when the
// description is already in id order.
void TCatalogBaseItem::SaveChunks(TMemoryStream& stream) {
  TCatalogFields fields(false);
  DescribeField(fields);
  std::vector<TCatalogVarData>& all = fields.All();
  if (!std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; }))
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
  // last starts at 0, so a field with id 0 is never written. That id would end the record anyway.
  int32_t last = 0;
  for (const TCatalogVarData& d : all) {
    if (d.Id == last) continue;  // the first description of an id wins
    last = d.Id;
    switch (d.Kind) {
      case ckInteger: {
        int32_t v = *static_cast<const int32_t*>(d.Data);
        // An integer, byte or double at its default is left out unless Always is set. Loading
        // clears to defaults first, so the value comes back the same.
        if (!d.Always && v == d.IntDefault) break;
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        WriteVarInt(stream, static_cast<uint32_t>(v), true);
        break;
      }
      case ckBlock:
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        WriteVarInt(stream, static_cast<uint32_t>(d.Size));
        stream.Write(d.Data, static_cast<size_t>(d.Size));
        break;
      case ckGrowable: {
        const auto& block = *static_cast<const std::vector<uint8_t>*>(d.Data);
        WriteGrowable(stream, d, block.data(), block.size());
        break;
      }
      case ckSlice: {
        const auto& block = *static_cast<const TByteSlice*>(d.Data);
        WriteGrowable(stream, d, block.data(), block.size());
        break;
      }
      case ckString: {
        const auto& text = *static_cast<const std::string*>(d.Data);
        // A string is left out only when it is empty, OmitIfEmpty is set and Always is not.
        // Otherwise even an empty string gets a chunk.
        if (d.OmitIfEmpty && !d.Always && text.empty()) break;
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        WriteVarString(stream, text);
        break;
      }
      case ckList: {
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        size_t start = stream.Size();
        static_cast<TCatalog*>(d.Data)->SaveToStream(stream);
        WriteNestedLength(stream, start);
        break;
      }
      case ckRecord: {
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        size_t start = stream.Size();
        static_cast<TCatalogBaseItem*>(d.Data)->SaveToStream(stream);
        WriteNestedLength(stream, start);
        break;
      }
      case ckByte: {
        uint8_t v = *static_cast<const uint8_t*>(d.Data);
        if (!d.Always && v == d.ByteDefault) break;
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        // The byte's chunk size is 1 and the double's is 8, the only sizes ReadField accepts for
        // those kinds.
        stream.WriteByte(1);
        stream.WriteByte(v);
        break;
      }
      case ckDouble: {
        double v = *static_cast<const double*>(d.Data);
        if (!d.Always && v == d.DoubleDefault) break;
        WriteVarInt(stream, static_cast<uint32_t>(d.Id));
        stream.WriteByte(8);
        stream.Write(&v, 8);
        break;
      }
      default:
        break;
    }
  }
  // This zero id is where LoadChunks stops.
  stream.WriteByte(0);
}

// Copying goes through the encoding: the source is saved and read back into this record. Fields
// the description does not cover are not copied.
void TCatalogBaseItem::Assign(TCatalogBaseItem& source) {
  TMemoryStream m;
  source.SaveToStream(m);
  m.SetPosition(0);
  LoadFromStream(m);
}

std::vector<uint8_t> TCatalogBaseItem::SaveToBytes() {
  TMemoryStream m;
  SaveToStream(m);
  return m.TakeBytes();
}

// Records compare equal when their encodings match. So an integer set to its default and one left
// out look the same, and fields not described are ignored.
bool TCatalogBaseItem::SameData(TCatalogBaseItem& other) { return SaveToBytes() == other.SaveToBytes(); }

// --- TCatalog ------------------------------------------------------------------

std::unique_ptr<TCatalogItem> TCatalog::NewItem(int32_t id) const {
  // The factory makes the item, and the id is then set whatever the factory chose.
  std::unique_ptr<TCatalogItem> item = FFactory(id);
  item->SetId(id);
  return item;
}

void TCatalog::LoadItem(int32_t index, TMemoryStream& stream) { FItems[static_cast<size_t>(index)]->LoadFromStream(stream); }

void TCatalog::SaveItem(int32_t index, TMemoryStream& stream) { FItems[static_cast<size_t>(index)]->SaveToStream(stream); }

std::unique_ptr<TCatalogItem> TCatalog::ReuseOrNew(std::vector<std::unique_ptr<TCatalogItem>>& spare, size_t index,
                                                  int32_t id) const {
  // A spare item is reused only when the item at the same position has the same id. Its name and
  // fields are cleared before reuse.
  if (index >= spare.size() || spare[index]->Id != id) return NewItem(id);
  std::unique_ptr<TCatalogItem> item = std::move(spare[index]);
  item->Name.clear();
  item->Clear();
  item->SetId(id);
  return item;
}

void TCatalog::LoadFromStream(TMemoryStream& stream) {
  std::vector<std::unique_ptr<TCatalogItem>> spare;
  // With reuse on, the old items move aside. Loading the same ids in the same order then refills
  // those objects instead of making new ones.
  if (FReuseItems) spare.swap(FItems);
  Clear();
  try {
    // Every item costs at least two bytes (id and terminator), so a count
    // past the data runs into the end of the stream instead of allocating.
    uint32_t n = ReadVarUInt(stream);
    FItems.reserve(std::min<size_t>(n, stream.Remaining() / 2));
    bool inOrder = true;
    std::unordered_map<int32_t, size_t> byId;  // only once ids come out of order
    for (uint32_t i = 0; i < n; ++i) {
      int32_t id = ReadVarInt(stream);
      size_t pos;
      bool made = true;
      // While ids strictly increase, items are appended. A first out-of-order or repeated id
      // builds an id map of the items so far. A repeated id is loaded again into its existing
      // item, a new one is appended, and a stable sort restores id order at the end.
      if (inOrder && (FItems.empty() || id > FItems.back()->Id)) {
        FItems.push_back(ReuseOrNew(spare, FItems.size(), id));
        pos = FItems.size() - 1;
      } else {
        if (inOrder) {
          inOrder = false;
          for (size_t k = 0; k < FItems.size(); ++k) byId.emplace(FItems[k]->Id, k);
        }
        auto it = byId.find(id);
        if (it != byId.end()) {
          pos = it->second;
          made = false;
        } else {
          FItems.push_back(NewItem(id));
          pos = FItems.size() - 1;
          byId.emplace(id, pos);
        }
      }
      stream.PushPath(true, id);
      // Items just made, or reused ones that ReuseOrNew has cleared, are loaded without a second
      // Clear when FNewItemsCleared is set.
      if (made && FNewItemsCleared)
        FItems[pos]->LoadCleared(stream);
      else
        LoadItem(static_cast<int32_t>(pos), stream);
      stream.PopPath();
    }
    if (!inOrder)
      std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a->Id < b->Id; });
  } catch (...) {
    // On any read failure the list is emptied before the exception goes on, so no part-loaded list
    // remains.
    Clear();
    throw;
  }
}

void TCatalog::SaveToStream(TMemoryStream& stream) {
  // Items are written in list order, which loading and GetOrCreate keep sorted by id.
  WriteVarInt(stream, static_cast<uint32_t>(FItems.size()));
  for (size_t i = 0; i < FItems.size(); ++i) {
    WriteVarInt(stream, static_cast<uint32_t>(FItems[i]->Id));
    SaveItem(static_cast<int32_t>(i), stream);
  }
}

void TCatalog::Assign(const TCatalog& source) {
  if (&source == this) return;
  Clear();
  // Each item is copied by GetOrCreate and the record's own Assign, which goes through the
  // encoding.
  for (const auto& item : source.FItems) GetOrCreate(item->Id).Assign(*item);
}

int32_t TCatalog::IndexOf(int32_t id) const {
  int32_t n = Count();
  // dense lists numbered from 1
  if (id >= 1 && id <= n && FItems[static_cast<size_t>(id - 1)]->Id == id) return id - 1;
  auto it = std::lower_bound(FItems.begin(), FItems.end(), id, [](const auto& item, int32_t v) { return item->Id < v; });
  if (it != FItems.end() && (*it)->Id == id) return static_cast<int32_t>(it - FItems.begin());
  return -1;
}

TCatalogItem* TCatalog::Find(int32_t id) const {
  int32_t i = IndexOf(id);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TCatalogItem& TCatalog::GetOrCreate(int32_t id) {
  // An id past the last is appended. Any other id is found or inserted at its sorted place, which
  // keeps the order that IndexOf's search needs.
  if (FItems.empty() || id > FItems.back()->Id) {
    FItems.push_back(NewItem(id));
    return *FItems.back();
  }
  auto it = std::lower_bound(FItems.begin(), FItems.end(), id, [](const auto& item, int32_t v) { return item->Id < v; });
  if (it != FItems.end() && (*it)->Id == id) return **it;
  it = FItems.insert(it, NewItem(id));
  return **it;
}

TCatalogItem& TCatalog::Append() {
  // The new id is the last id + 1, or 1 in an empty list, so gaps below it stay as they are.
  int32_t id = FItems.empty() ? 1 : FItems.back()->Id + 1;
  FItems.push_back(NewItem(id));
  return *FItems.back();
}

void TCatalog::Delete(int32_t id) {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->Id != id) continue;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    // Every later item is renumbered down by one, so deleting 2 from ids 1, 2, 3, 4 leaves 1, 2,
    // 3. Remove, below, leaves the gap.
    for (size_t k = i; k < FItems.size(); ++k) FItems[k]->SetId(FItems[k]->Id - 1);
    return;
  }
}

void TCatalog::Remove(int32_t id) {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Id == id) {
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void TCatalog::SetCount(int32_t n) {
  Clear();
  if (n > 0) FItems.reserve(static_cast<size_t>(n));
  // The list becomes ids 1 to n, and stays empty when n is 0 or less.
  for (int32_t id = 1; id <= n; ++id) FItems.push_back(NewItem(id));
}

std::vector<uint8_t> TCatalog::SaveToBytes() const {
  TMemoryStream m;
  // SaveToStream is not const, though writing does not change the list here.
  const_cast<TCatalog*>(this)->SaveToStream(m);
  return m.TakeBytes();
}

bool TCatalog::SameData(const TCatalog& other) const { return SaveToBytes() == other.SaveToBytes(); }

void GoToChunkEnd(TMemoryStream& stream, uint64_t end) {
  // A target behind the position goes through SeekBack. A target ahead is clamped to the limit, so
  // a chunk past the data leaves the stream at its limit.
  if (end < stream.Position())
    stream.SeekBack(static_cast<size_t>(end));
  else
    stream.SetPosition(end < stream.Limit() ? static_cast<size_t>(end) : stream.Limit());
}

void CheckHeader(TMemoryStream& stream, std::string_view header) {
  // A header longer than the one expected is wrong whatever it says: do not
  // read a huge length.
  uint32_t length = ReadVarUInt(stream);
  if (length != header.size() || length > stream.Remaining()) stream.ReadFail(SGmxBadHeader);
  // The length is already known to fit what remains, so Take reads exactly the header's bytes for
  // the compare.
  const uint8_t* p = stream.Take(length);
  if (std::string_view(reinterpret_cast<const char*>(p), length) != header) stream.ReadFail(SGmxBadHeader);
}

void SkipChunkRecord(TMemoryStream& stream) {
  // Only id and size pairs are read, and payloads are skipped unseen, until a zero id or the
  // stream's end.
  while (!stream.AtEnd()) {
    if (stream.ReadVarUInt() == 0) return;
    stream.Skip(stream.ReadVarUInt());
  }
}

void SkipListStream(TMemoryStream& stream) {
  const uint32_t n = stream.ReadVarUInt();
  if (n > stream.Remaining()) stream.ReadFail();  // each item takes a byte at least
  // Each item is an id followed by a chunk record, skipped just as SkipChunkRecord does.
  for (uint32_t i = 0; i < n; ++i) {
    stream.ReadVarUInt();
    SkipChunkRecord(stream);
  }
}
