/*
 * Checks the catalog's chunked record format: variable-length integers, records saved as chunks in
 * id order with defaults left out, list operations, tolerant but bounded loading of malformed
 * input, read errors that name the file and the chunk path, and the missing-id text of each list.
 * TSample and TOuter are small records whose descriptions use one field of each chunk kind. The
 * record-case table runs the same Clear, construction, reload and field-table checks over the real
 * database records through function templates, against fixed byte counts and fingerprints.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "data/Catalog.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/LD_ChipSet.h"
#include "data/LD_EventScript.h"
#include "data/LD_Ground.h"
#include "data/LD_Map.h"
#include "data/LD_Monster.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Player.h"
#include "data/LD_Skill.h"
#include "tests/support/Bytes.h"
#include "tests/support/RecordChecks.h"

namespace {

// Its defaults are deliberately not all zero (B 7, Flag 1, D 0.5), so a test can tell a value left
// out because it equals its default from a zero that is written.
class TSample : public TCatalogItem {
 public:
  int32_t A = 0, B = 0;
  uint8_t Flag = 0, Fixed1 = 0;
  double D = 0;
  std::string S, T;
  std::vector<uint8_t> Grow;
  int32_t GrowCount = 0;
  uint8_t Fixed4[4] = {};
  TSample() { Clear(); }
  void Clear() override {
    Name.clear();
    A = 0;
    B = 7;
    Flag = 1;
    Fixed1 = 0;
    D = 0.5;
    S.clear();
    T.clear();
    GrowCount = 1;
    // Grow holds GrowCount * 2 bytes, the size chunk 8 is described with.
    Grow.assign(2, 0);
    // Fixed4 is cleared to 9 by this Clear; a load that rejects chunk 9 leaves the 9s in place.
    std::fill(std::begin(Fixed4), std::end(Fixed4), 9);
  }
  void DescribeField(TCatalogFields& f) override {
    // The `true` strings (chunks 1 and 11) are left out when empty; chunk 6, described with
    // `false`, is written even when empty, as the expected save bytes show.
    f.DescribeString(1, Name, true);
    f.DescribeInt(2, A, 0);
    f.DescribeInt(3, B, 7);
    f.DescribeByte(4, Flag, 1);
    f.DescribeDouble(5, D, 0.5);
    f.DescribeString(6, S, false);
    f.DescribeInt(7, GrowCount, 1);
    // The size is taken in 64 bits, so a large count cannot overflow the product.
    f.DescribeGrowable(8, Grow, int64_t{GrowCount} * 2);
    f.DescribeBlock(9, Fixed4, 4);
    // A one-byte block; it is written on every save, even at its value.
    f.DescribeBlock(10, Fixed1);
    f.DescribeString(11, T, true);
  }
};

class TSampleList : public TCatalogOf<TSample> {};

class TOuter : public TCatalogBaseItem {
 public:
  TSampleList List;
  TSample Inner;
  int32_t X = 0;
  TOuter() { Clear(); }
  void Clear() override {
    List.Clear();
    Inner.Clear();
    X = 0;
  }
  // TOuter holds a list, a nested record and an int, to check nesting and chunk order.
  void DescribeField(TCatalogFields& f) override {
    // deliberately out of order: saving sorts by id
    f.DescribeRecord(5, Inner);
    f.DescribeList(4, List);
    f.DescribeInt(1, X, 0);
  }
};

}  // namespace

// Each case checks the exact bytes, then the length-prefixed form, then that reading consumes
// exactly those bytes and gives the value back.
TEST(VarInt, GoldenBytes) {
  struct {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, B({0x00})},
      {1, B({0x01})},
      {127, B({0x7F})},
      {128, B({0x81, 0x00})},
      {300, B({0x82, 0x2C})},
      {16383, B({0xFF, 0x7F})},
      {16384, B({0x81, 0x80, 0x00})},
      {10110, B({0xCE, 0x7E})},
      {0x0FFFFFFF, B({0xFF, 0xFF, 0xFF, 0x7F})},
      {0x10000000, B({0x81, 0x80, 0x80, 0x80, 0x00})},
      {0xFFFFFFFF, B({0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
      {0x80000000, B({0x88, 0x80, 0x80, 0x80, 0x00})},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    WriteVarInt(s, c.value);
    EXPECT_EQ(s.Bytes(), c.bytes) << c.value;
    TMemoryStream w;
    WriteVarInt(w, c.value, true);
    // With the extra argument, the first byte written is the encoded length, so it must equal the
    // case's byte count.
    EXPECT_EQ(w.Bytes()[0], c.bytes.size()) << c.value;
    s.SetPosition(0);
    EXPECT_EQ(ReadVarUInt(s), c.value);
    EXPECT_TRUE(s.AtEnd());
  }
  // Readers accept over-long forms and lose bits past 31.
  TMemoryStream longForm(B({0x80, 0x80, 0x80, 0x80, 0x80, 0x05}));
  EXPECT_EQ(ReadVarUInt(longForm), 5u);
  TMemoryStream overflow(B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(ReadVarUInt(overflow), 0xFFFFFFFFu);
  TMemoryStream str;
  WriteVarString(str, "Hi");
  // A string saves as its length, then its bytes with no terminator.
  EXPECT_EQ(str.Bytes(), B({2, 'H', 'i'}));
  str.SetPosition(0);
  EXPECT_EQ(ReadVarString(str), "Hi");
}

// Each case changes one field below chunk 6 and expects its chunk in front of the chunks that are
// always written.
TEST(Catalog, GoldenRecordBytes) {
  struct {
    const char* what;
    std::function<void(TSample&)> set;
    std::vector<uint8_t> bytes;  // after the always-written chunks 8, 9, 10 and 6
  } cases[] = {
      {"defaults", [](TSample&) {}, B({})},
      {"zero with non-zero default is written", [](TSample& r) { r.B = 0; }, B({3, 1, 0})},
      {"minus one takes five bytes", [](TSample& r) { r.A = -1; }, B({2, 5, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"byte off its default", [](TSample& r) { r.Flag = 0; }, B({4, 1, 0})},
      {"name", [](TSample& r) { r.Name = "Ab"; }, B({1, 2, 'A', 'b'})},
  };
  for (const auto& c : cases) {
    TSample r;
    c.set(r);
    std::vector<uint8_t> got = r.SaveToBytes();
    // always present: 6 (empty string, not omitted), 8 (growable, 2 zero bytes), 9, 10
    std::vector<uint8_t> tail = B({6, 0, 8, 2, 0, 0, 9, 4, 9, 9, 9, 9, 10, 1, 0});
    std::vector<uint8_t> want = c.bytes;
    // place the case's chunk in id order: all case chunks have ids below 6
    want.insert(want.end(), tail.begin(), tail.end());
    // The zero byte that ends a record.
    want.push_back(0);
    EXPECT_EQ(got, want) << c.what;
    TSample back;
    TMemoryStream s(got);
    back.LoadFromStream(s);
    // The saved bytes must load back into a record equal to the one saved.
    EXPECT_TRUE(back.SameData(r)) << c.what;
  }
}

TEST(Catalog, EmptyListAndNestedSizes) {
  TSampleList list;
  // An empty list saves as its count alone.
  EXPECT_EQ(list.SaveToBytes(), B({0}));
  TOuter o;
  std::vector<uint8_t> bytes = o.SaveToBytes();
  // chunk 4: size 1, payload 00; chunk 5: the default inner record
  ASSERT_GE(bytes.size(), 4u);
  // X is at its default, so it is left out, and the first chunk is the list's id 4, not X's id 1,
  // even though X is described last.
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 5);
}

TEST(Catalog, ListOperations) {
  TSampleList list;
  // Append on an empty list gives id 1; after GetOrCreate(7) it gives 8, one past the highest id,
  // and the items stay sorted by id.
  EXPECT_EQ(list.Append().Id, 1);
  list.GetOrCreate(2);
  list.GetOrCreate(7);
  EXPECT_EQ(list.Append().Id, 8);
  // Items returns nullptr for an index outside 0..Count-1 rather than raising.
  EXPECT_EQ(list.Items(list.Count()), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  list.GetOrCreate(5).A = 3;
  std::vector<int> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Items(i)->Id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 5, 7, 8}));
  EXPECT_EQ(list.Find(5)->A, 3);
  EXPECT_EQ(list.Find(6), nullptr);
  EXPECT_EQ(list.Count(), 5);  // Find creates nothing

  TSampleList five;
  // Five items with ids 1..5; after the Delete, the ids run 1..4 with no gap.
  five.SetCount(5);
  five.Delete(3);
  ids.clear();
  for (int i = 0; i < five.Count(); ++i) ids.push_back(five.Items(i)->Id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Catalog, LoadingSortsAndRepeatedIdsReloadTheSameItem) {
  // count 3: id 5 {A=1}, id 2 {}, id 5 {B=0}
  TMemoryStream s(B({3, 5, 2, 1, 1, 0, 2, 0, 5, 3, 1, 0, 0}));
  TSampleList list;
  list.LoadFromStream(s);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Id, 2);
  EXPECT_EQ(list.Items(1)->Id, 5);
  EXPECT_EQ(list.Items(1)->A, 0);  // cleared before the second load
  EXPECT_EQ(list.Items(1)->B, 0);
}

TEST(Catalog, ReadRulesOfTheKinds) {
  // Each case is a chunk of unusual shape and the field values it must leave.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<void(const TSample&)> check;
  } cases[] = {
      {"fixed block of the wrong size keeps its default", B({9, 2, 1, 2, 0}),
       [](const TSample& r) { EXPECT_EQ(r.Fixed4[0], 9); }},
      {"byte chunk of size 2 is skipped", B({4, 2, 0, 0, 3, 1, 4, 0}),
       [](const TSample& r) { EXPECT_EQ(r.Flag, 1); EXPECT_EQ(r.B, 4); }},
      {"undescribed chunk is skipped", B({50, 3, 1, 2, 3, 2, 1, 9, 0}), [](const TSample& r) { EXPECT_EQ(r.A, 9); }},
      {"short int payload keeps reading at the chunk end", B({2, 3, 5, 0xAA, 0xBB, 3, 1, 1, 0}),
       [](const TSample& r) { EXPECT_EQ(r.A, 5); EXPECT_EQ(r.B, 1); }},
      {"growable takes the chunk size", B({8, 3, 1, 2, 3, 0}),
       [](const TSample& r) { EXPECT_EQ(r.Grow, B({1, 2, 3})); }},
      {"string of size 0", B({6, 0, 0}), [](const TSample& r) { EXPECT_EQ(r.S, ""); }},
  };
  for (const auto& c : cases) {
    TSample r;
    TMemoryStream s(c.bytes);
    r.LoadFromStream(s);
    c.check(r);
  }
}

// A value is read from the start of its chunk even where it runs past the
// chunk's size; reading then goes back to the chunk's end, so a file a little
// off still loads.
TEST(Catalog, ValuesRunningPastTheirChunkAreReadFromItsStart) {
  // Each case holds a chunk whose value is longer or shorter than its declared size; the load must
  // succeed, and reading goes on at the chunk's end.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<void(const TOuter&)> check;
  } cases[] = {
      {"integer chunk of size 0 reads the next byte", B({1, 0, 3, 1, 9, 0}),
       [](const TOuter& o) { EXPECT_EQ(o.X, 3); }},
      {"nested record longer than its chunk", B({5, 2, 2, 1, 7, 0, 0}),
       [](const TOuter& o) { EXPECT_EQ(o.Inner.A, 7); }},
      {"nested list longer than its chunk", B({4, 1, 1, 3, 0, 0}),
       [](const TOuter& o) {
         ASSERT_EQ(o.List.Count(), 1);
         EXPECT_EQ(o.List.Items(0)->Id, 3);
       }},
      {"nested record shorter than its chunk", B({5, 6, 2, 1, 7, 0, 9, 9, 1, 1, 4, 0}),
       [](const TOuter& o) {
         EXPECT_EQ(o.Inner.A, 7);
         EXPECT_EQ(o.X, 4);
       }},
  };
  for (const auto& c : cases) {
    TOuter o;
    TMemoryStream s(c.bytes);
    try {
      o.LoadFromStream(s);
    } catch (const EReadError& e) {
      ADD_FAILURE() << c.what << ": " << e.Message();
      continue;
    }
    SCOPED_TRACE(c.what);
    c.check(o);
  }
}

// Going back over bytes already read is allowed a few times the stream's
// size, so values crafted to overlap cannot make a load run for ages.
TEST(Catalog, ReadingTheSameBytesAgainIsBounded) {
  // One hundred zero bytes; each round reads half of them and seeks back to the start, so the same
  // bytes are read again and again.
  TMemoryStream s(std::vector<uint8_t>(100, 0));
  int rounds = 0;
  try {
    for (; rounds < 1000; ++rounds) {
      s.Skip(50);
      s.SeekBack(0);
    }
  } catch (const EReadError&) {
  }
  // The stream must stop the re-reading with a read error after at least nine rounds but well
  // before a thousand.
  EXPECT_GT(rounds, 8);
  EXPECT_LT(rounds, 1000);
}

TEST(Catalog, GrowableBlockShorterThanItsCountIsPaddedWithZeros) {
  TSample r;
  r.GrowCount = 3;
  r.Grow = B({7});
  std::vector<uint8_t> bytes = r.SaveToBytes();
  // GrowCount 3 gives a size of 6 for chunk 8: the one stored byte 7, then five zeros of padding.
  std::vector<uint8_t> chunk8 = B({8, 6, 7, 0, 0, 0, 0, 0});
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), chunk8.begin(), chunk8.end()), bytes.end());
}

TEST(Catalog, AssignCopiesThroughTheEncoding) {
  TOuter a, b;
  a.X = 4;
  a.List.GetOrCreate(3).S = "x";
  a.Inner.Name = "in";
  // Assign copies through the saved encoding, so the nested record, the int and the list item's
  // string must all arrive.
  b.Assign(a);
  EXPECT_TRUE(b.SameData(a));
  EXPECT_EQ(b.List.Find(3)->S, "x");
  TSampleList c;
  c.Assign(a.List);
  EXPECT_TRUE(c.SameData(a.List));
}

// Each input is broken in one way; each must raise the read error naming the stream's file, leave
// the outer list empty and finish within a second.
TEST(Catalog, CorruptInputsRaiseTheReadErrorQuickly) {
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", B({})},
      {"ends inside a varint", B({0x81})},
      {"no terminator", B({2, 1, 5})},
      {"size past the end", B({2, 9, 1})},
      {"size with bit 31 set", B({6, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0})},
      {"huge string", B({6, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
      {"list with a huge count", B({4, 6, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0})},
      {"list with a negative count and items", B({4, 9, 0x88, 0x80, 0x80, 0x80, 0x00, 1, 0, 2, 0, 0})},
      {"nested record runs past its chunk", B({5, 2, 2, 1, 5, 0})},
      {"long run of continuation bytes", std::vector<uint8_t>(100000, 0x80)},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    TOuter o;
    TMemoryStream s(c.bytes);
    // The file name set here must appear in the error text.
    s.SetFileName("test.bin");
    try {
      o.LoadFromStream(s);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find("Stream read error"), std::string::npos) << c.what;
      EXPECT_NE(e.Message().find("test.bin"), std::string::npos) << c.what;
    }
    // A failed load must not leave partly loaded list items behind.
    EXPECT_EQ(o.List.Count(), 0) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
  }
}

TEST(Catalog, ReadErrorNamesTheChunkPath) {
  // outer chunk 4 (list), item 3, chunk 6 string longer than its chunk
  TMemoryStream s(B({4, 6, 1, 3, 6, 9, 'a', 0}));
  TOuter o;
  try {
    o.LoadFromStream(s);
    FAIL();
  } catch (const EReadError& e) {
    // The path names the outer chunk, then the list item by id after `#`, then the inner chunk.
    EXPECT_NE(e.Message().find("chunk 4/#3/6"), std::string::npos) << e.Message();
  }
}

// A matching header passes. A wrong last letter, an oversized length and a short string each raise
// a read error whose text begins with SGmxBadHeader.
TEST(Catalog, HeaderCheck) {
  TMemoryStream good;
  WriteVarString(good, "GmxMapUnit");
  good.SetPosition(0);
  EXPECT_NO_THROW(CheckHeader(good, "GmxMapUnit"));
  for (auto bytes : {B({10, 'G', 'm', 'x', 'M', 'a', 'p', 'U', 'n', 'i', 'X'}), B({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), B({3, 'G', 'm', 'x'})}) {
    TMemoryStream s(bytes);
    try {
      CheckHeader(s, "GmxMapUnit");
      ADD_FAILURE();
    } catch (const EReadError& e) {
      // rfind at position 0 returning 0 means the text starts with the bad-header message.
      EXPECT_EQ(e.Message().rfind(SGmxBadHeader, 0), 0u);
    }
  }
}

// One GetById serves every list: each raises its own "does not exist" text.
TEST(CatalogGetById, EachListRaisesItsOwnMessage) {
  TGmxSkill skills;
  TGmxItem items;
  TGmxPlayer heroes;
  TGmxMonGroup troops;
  TGmxSwitch switches;
  TGmxMapTree tree;
  skills.SetCount(2);
  // For an id that exists, GetById returns the same item Find gives.
  EXPECT_EQ(&skills.GetById(2), skills.Find(2));
  struct Case {
    std::function<void()> get;
    const char* message;
  };
  // Ids past the end, 0 and -1 each raise the error text of that list's own kind.
  const Case cases[] = {
      {[&] { skills.GetById(3); }, SGmxNoSkill},      {[&] { items.GetById(1); }, SGmxNoItem},
      {[&] { heroes.GetById(0); }, SGmxNoPlayer},     {[&] { troops.GetById(-1); }, SGmxNoMonGroup},
      {[&] { switches.GetById(9); }, SGmxNoSwitch},   {[&] { tree.GetById(1); }, SGmxMissingMap},
  };
  for (const Case& c : cases) {
    try {
      c.get();
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A record's Clear from its field table: every kind of field back to the
// default its description gives.
TEST(CatalogClearFields, EveryKindReturnsToItsDescribedDefault) {
  // TRecord has no Clear of its own, so ClearFields must restore every field from its description.
  // A block, growable or slice without a default goes back to zeros or empty.
  struct TRecord : TCatalogBaseItem {
    int32_t I = 0, Always = 0;
    uint8_t By = 0, Blk[3] = {};
    double D = 0;
    std::string S;
    std::vector<uint8_t> G;
    TByteSlice Sl;
    TSampleList L;
    TSample R;
    void DescribeField(TCatalogFields& f) override {
      f.DescribeInt(1, I, -5);
      f.DescribeIntAlways(2, Always, 3);
      f.DescribeByte(3, By, 4);
      f.DescribeDouble(4, D, 2.5);
      f.DescribeString(5, S, true);
      f.DescribeBlock(6, Blk, 3);
      f.DescribeGrowable(7, G, 2);
      f.DescribeList(8, L);
      f.DescribeRecord(9, R);
      f.DescribeGrowable(10, Sl, 2);
    }
  } r;
  r.I = r.Always = 77;
  r.By = 9;
  r.D = -1;
  r.S = "x";
  std::fill(std::begin(r.Blk), std::end(r.Blk), 8);
  r.G = {1, 2};
  r.Sl = TByteSlice(B({1, 2}));
  r.L.SetCount(3);
  r.R.A = 12;
  r.ClearFields();
  EXPECT_EQ(r.I, -5);
  EXPECT_EQ(r.Always, 3);
  EXPECT_EQ(r.By, 4);
  EXPECT_EQ(r.D, 2.5);
  EXPECT_EQ(r.S, "");
  // The block returns to three zeros, not to the 8s written into it.
  EXPECT_EQ(std::vector<uint8_t>(std::begin(r.Blk), std::end(r.Blk)), std::vector<uint8_t>(3, 0));
  EXPECT_TRUE(r.G.empty());
  EXPECT_TRUE(r.Sl.empty());
  EXPECT_EQ(r.L.Count(), 0);
  EXPECT_EQ(r.R.A, 0);
}

namespace {
// A record cleared, after every field was changed first or not; or just
// constructed, which must be the same (its members hold no defaults of their
// own).
template <class T>
std::vector<uint8_t> ClearedBytes(bool scribbled) {
  // When `scribbled` is set, every field is changed before Clear, so a field that Clear misses
  // shows up in the saved bytes.
  T r;
  if (scribbled) ScribbleFields(r);
  r.Clear();
  return r.SaveToBytes();
}
template <class T>
std::vector<uint8_t> ConstructedBytes() {
  T r;
  return r.SaveToBytes();
}
// A record with every field changed, saved, loaded into a fresh record and
// saved again.
template <class T>
std::vector<uint8_t> ReloadedBytes() {
  // Loads into a fresh record, so the saved bytes reflect only what the load restored.
  T r;
  ScribbleFields(r);
  TMemoryStream s(r.SaveToBytes());
  T loaded;
  loaded.LoadFromStream(s);
  return loaded.SaveToBytes();
}
// The type's shared table names, in a record other than the one it may have
// been built from, the very field that record describes for each chunk id.
template <class T>
std::string TableMismatch() {
  // `first` is built before `r`, so a table built from the first instance must still give offsets
  // that are right for another one.
  T first, r;
  const TCatalogTable* table = TCatalogTable::Of(r);
  // A record described per chunk has no shared table, so there is nothing to compare.
  if (!table) return "";  // described per chunk
  for (const TCatalogVarData& d : table->Fields()) {
    // A field set that looks up one chunk id and size; DescribeField records the matching field,
    // which Found returns.
    TCatalogFields f(true, d.Id, static_cast<uint32_t>(d.Size));
    r.DescribeField(f);
    const TCatalogVarData& found = f.Found();
    // Growable and slice sizes depend on the record's counts, so only the other kinds compare
    // sizes. The data address must equal r's base plus the table's offset.
    if (found.Kind != d.Kind || (d.Kind != ckGrowable && d.Kind != ckSlice && found.Size != d.Size) ||
        found.Data != reinterpret_cast<char*>(static_cast<TCatalogBaseItem*>(&r)) + d.Offset)
      return "field " + std::to_string(d.Id);
  }
  return "";
}
struct TRecordCase {
  const char* name;
  std::vector<uint8_t> (*cleared)(bool scribbled);
  std::vector<uint8_t> (*constructed)();
  std::vector<uint8_t> (*reloaded)();
  std::string (*tableMismatch)();
  size_t size;
  uint64_t fingerprint;
  uint64_t reloadedFingerprint;
};
// Stringizes the type so a failure names the record.
#define RECORD_CASE(T, size, fp, rfp) \
  {#T, ClearedBytes<T>, ConstructedBytes<T>, ReloadedBytes<T>, TableMismatch<T>, size, fp, rfp}
// The bytes every record saves when just cleared and after a reload of all
// its fields changed, as they were before its Clear came from its field
// table; and Clear after every field was changed gives the cleared bytes
// again (nothing forgotten).
const TRecordCase kRecordCases[] = {
    RECORD_CASE(TGmxMusic, 8, 0x0AB3379903C01231ull, 0xC13D4AB66463F0C5ull),
    RECORD_CASE(TGmxSound, 8, 0x0AB3379903C01231ull, 0xB81BD5B9B8938CC5ull),
    RECORD_CASE(TGmxTestPlayerItem, 1, 0x44BD2BD473CCF799ull, 0xC69F9D32D291ED0Bull),
    RECORD_CASE(TGmxSystem, 233, 0x8D3E1A9F302B03A8ull, 0x5106659A2B428028ull),
    RECORD_CASE(TGmxBattleCMDItem, 3, 0xA09ACA4F35AA53D6ull, 0x8F4ABC70B4397A85ull),
    RECORD_CASE(TGmxCBADataItem, 1, 0x44BD2BD473CCF799ull, 0x011A8E998C2F401Eull),
    RECORD_CASE(TGmxBattle, 8, 0xC1B85764AD7D9FA1ull, 0x3A453CFCFF863353ull),
    RECORD_CASE(TGmxItemItem, 26, 0x5A47FD17F4027F21ull, 0x71F8090E11832328ull),
    RECORD_CASE(TGmxSkillItem, 26, 0xEA9FB5EA51E05364ull, 0x7108462CD576C96Dull),
    RECORD_CASE(TGmxGroundItem, 14, 0x7033FDE17B9BB97Cull, 0xE52E4533E011DCF9ull),
    RECORD_CASE(TGmxAttribItem, 4, 0xE8B5738FD54EB966ull, 0x4254F50EF456475Bull),
    RECORD_CASE(TGmxStatusItem, 7, 0x7EA17ED024B7BB4Cull, 0xB1215075B085E0BAull),
    RECORD_CASE(TGmxLearningItem, 1, 0x44BD2BD473CCF799ull, 0x8874910688C47AB0ull),
    RECORD_CASE(TGmxPlayerItem, 1241, 0x2AA50E7508658A1Dull, 0xF4F17EC28B5EEEC8ull),
    RECORD_CASE(TGmxJobItem, 1229, 0xE3891A6CD9C133A4ull, 0x1DFD2076466162D4ull),
    RECORD_CASE(TGmxMonsterActItem, 10, 0xBDDEAA0B6C5599D8ull, 0xEDA35CFA50ABB325ull),
    RECORD_CASE(TGmxMonsterItem, 19, 0x004559B4890A21A6ull, 0xB87A12889E2D7759ull),
    RECORD_CASE(TGmxMonGroupMonsterItem, 1, 0x44BD2BD473CCF799ull, 0xFAD4D09CF13BAB81ull),
    RECORD_CASE(TGmxBattleEventTrigger, 5, 0x27C0FA899BDEB624ull, 0xBA81F837D33E4A21ull),
    RECORD_CASE(TGmxBattleEventPageItem, 17, 0x195D3909A46CA667ull, 0x20A22343B871F14Cull),
    RECORD_CASE(TGmxMonGroupItem, 27, 0x15744070A1DE5141ull, 0xA26F3349D6433C3Aull),
    RECORD_CASE(TGmxAnimationTimingItem, 14, 0x569B9645A56A8813ull, 0x599256C7EE9E8135ull),
    RECORD_CASE(TGmxAnimationCellItem, 1, 0x44BD2BD473CCF799ull, 0x683D854924F05198ull),
    RECORD_CASE(TGmxAnimationPatternItem, 4, 0x9A0315983554734Dull, 0xE0FD8DF607712BA9ull),
    RECORD_CASE(TGmxAnimationItem, 113, 0x4A70BD5A4E6147B2ull, 0xEB6D6F1D8939E708ull),
    RECORD_CASE(TGmxBattleMyCharacterItem, 1, 0x44BD2BD473CCF799ull, 0x37BDCF6BDB5FFAACull),
    RECORD_CASE(TGmxCBAWeaponItem, 1, 0x44BD2BD473CCF799ull, 0x9171046E7BBA9D85ull),
    RECORD_CASE(TGmxAnimation2Item, 299, 0x1DB2D818104E5240ull, 0x93BCA0E4C2ACC882ull),
    RECORD_CASE(TGmxChipSetItem, 1, 0x44BD2BD473CCF799ull, 0x73422658843A2557ull),
    RECORD_CASE(TGmxCommonEventItem, 13, 0x50BF5E7C4B169406ull, 0x627585E52A6D320Cull),
    RECORD_CASE(TGmxNameItem, 1, 0x44BD2BD473CCF799ull, 0x9B9AE59836AEEE85ull),
    RECORD_CASE(TGmxMoveRoute, 3, 0x1136094F75724285ull, 0x4635F394DC82F174ull),
    RECORD_CASE(TGmxEventCondition, 4, 0x9A0315983554734Dull, 0x9CBA62C7379F1803ull),
    RECORD_CASE(TGmxEventPageItem, 42, 0x4EC526583092EF3Full, 0xABC964BB57F03B7Cull),
    RECORD_CASE(TGmxEventItem, 47, 0x8559213B5FAB3468ull, 0xE4BF95DDD5F566C7ull),
    RECORD_CASE(TGmxEncountItem, 4, 0x99FFAF9835519024ull, 0x99F8E398354BC9D2ull),
    RECORD_CASE(TGmxMapTreeItem, 50, 0x05F5DF72B7E2A81Eull, 0xE7C6E7FEB98CE75Cull),
    RECORD_CASE(TGmxMapStartPosition, 1, 0x44BD2BD473CCF799ull, 0xD6C301A7757BC4C1ull),
    RECORD_CASE(TGmxMap, 1330, 0xBE42A7D2021407D0ull, 0x1717DD036D912C1Eull),
    RECORD_CASE(TGmxVocabulary, 270, 0xDFF1C41D8B9DD65Cull, 0x414A2F88FAF1171Dull),
};
#undef RECORD_CASE
}  // namespace

// For each record: the cleared size and fingerprint, the same bytes from a scribbled-then-cleared
// record and from a constructed one, the reload fingerprint, and a field table that agrees with
// the description.
TEST(CatalogClearFields, EveryRecordClearsToTheBytesItAlwaysSaved) {
  for (const TRecordCase& c : kRecordCases) {
    std::vector<uint8_t> fresh = c.cleared(false);
    EXPECT_EQ(fresh.size(), c.size) << c.name;
    EXPECT_EQ(Fingerprint(fresh), c.fingerprint) << c.name << ": " << HexDump(fresh);
    // Hex dumps are compared so that a failure prints the differing bytes.
    EXPECT_EQ(HexDump(c.cleared(true)), HexDump(fresh)) << c.name;
    EXPECT_EQ(HexDump(c.constructed()), HexDump(fresh)) << c.name;
    std::vector<uint8_t> reloaded = c.reloaded();
    EXPECT_EQ(Fingerprint(reloaded), c.reloadedFingerprint) << c.name << ": " << HexDump(reloaded);
    EXPECT_EQ(c.tableMismatch(), "") << c.name;
  }
}

// A description that depends on the chunk being read has no shared table;
// its fields are still read and cleared.
TEST(CatalogTable, ChunkDependentDescriptionIsReadPerChunk) {
  // TGmxMap's description depends on the chunk, so it has no table. TSample has one, and an id it
  // does not describe, small or huge, finds nothing.
  TGmxMap map;
  EXPECT_EQ(TCatalogTable::Of(map), nullptr);
  TSample sample;
  const TCatalogTable* table = TCatalogTable::Of(sample);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Find(9)->Kind, ckBlock);
  EXPECT_EQ(table->Find(12), nullptr);
  EXPECT_EQ(table->Find(100000), nullptr);
}
