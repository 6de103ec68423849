#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "data/Catalog.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Player.h"
#include "data/LD_Skill.h"

namespace {

std::vector<uint8_t> B(std::initializer_list<int> v) {
  std::vector<uint8_t> r;
  for (int x : v) r.push_back(static_cast<uint8_t>(x));
  return r;
}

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
    Grow.assign(2, 0);
    std::fill(std::begin(Fixed4), std::end(Fixed4), 9);
  }
  void DescribeField(TCatalogFields& f) override {
    f.DescribeString(1, Name, true);
    f.DescribeInt(2, A, 0);
    f.DescribeInt(3, B, 7);
    f.DescribeByte(4, Flag, 1);
    f.DescribeDouble(5, D, 0.5);
    f.DescribeString(6, S, false);
    f.DescribeInt(7, GrowCount, 1);
    f.DescribeGrowable(8, Grow, int64_t{GrowCount} * 2);
    f.DescribeBlock(9, Fixed4, 4);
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
  void DescribeField(TCatalogFields& f) override {
    // deliberately out of order: saving sorts by id
    f.DescribeRecord(5, Inner);
    f.DescribeList(4, List);
    f.DescribeInt(1, X, 0);
  }
};

}  // namespace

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
  EXPECT_EQ(str.Bytes(), B({2, 'H', 'i'}));
  str.SetPosition(0);
  EXPECT_EQ(ReadVarString(str), "Hi");
}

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
    want.push_back(0);
    EXPECT_EQ(got, want) << c.what;
    TSample back;
    TMemoryStream s(got);
    back.LoadFromStream(s);
    EXPECT_TRUE(back.SameData(r)) << c.what;
  }
}

TEST(Catalog, EmptyListAndNestedSizes) {
  TSampleList list;
  EXPECT_EQ(list.SaveToBytes(), B({0}));
  TOuter o;
  std::vector<uint8_t> bytes = o.SaveToBytes();
  // chunk 4: size 1, payload 00; chunk 5: the default inner record
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 5);
}

TEST(Catalog, ListOperations) {
  TSampleList list;
  EXPECT_EQ(list.Append().Id, 1);
  list.GetOrCreate(2);
  list.GetOrCreate(7);
  EXPECT_EQ(list.Append().Id, 8);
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

TEST(Catalog, GrowableBlockShorterThanItsCountIsPaddedWithZeros) {
  TSample r;
  r.GrowCount = 3;
  r.Grow = B({7});
  std::vector<uint8_t> bytes = r.SaveToBytes();
  std::vector<uint8_t> chunk8 = B({8, 6, 7, 0, 0, 0, 0, 0});
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), chunk8.begin(), chunk8.end()), bytes.end());
}

TEST(Catalog, AssignCopiesThroughTheEncoding) {
  TOuter a, b;
  a.X = 4;
  a.List.GetOrCreate(3).S = "x";
  a.Inner.Name = "in";
  b.Assign(a);
  EXPECT_TRUE(b.SameData(a));
  EXPECT_EQ(b.List.Find(3)->S, "x");
  TSampleList c;
  c.Assign(a.List);
  EXPECT_TRUE(c.SameData(a.List));
}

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
    s.SetFileName("test.bin");
    try {
      o.LoadFromStream(s);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find("Stream read error"), std::string::npos) << c.what;
      EXPECT_NE(e.Message().find("test.bin"), std::string::npos) << c.what;
    }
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
    EXPECT_NE(e.Message().find("chunk 4/#3/6"), std::string::npos) << e.Message();
  }
}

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
  EXPECT_EQ(&skills.GetById(2), skills.Find(2));
  struct Case {
    std::function<void()> get;
    const char* message;
  };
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
  struct TRecord : TCatalogBaseItem {
    int32_t I = 0, Always = 0;
    uint8_t By = 0, Blk[3] = {};
    double D = 0;
    std::string S;
    std::vector<uint8_t> G;
    TSampleList L;
    TSample R;
    void DescribeField(TCatalogFields& f) override {
      f.DescribeInt(1, I, -5);
      f.DescribeIntAlways(2, Always);
      f.DescribeByte(3, By, 4);
      f.DescribeDouble(4, D, 2.5);
      f.DescribeString(5, S, true);
      f.DescribeBlock(6, Blk, 3);
      f.DescribeGrowable(7, G, 2);
      f.DescribeList(8, L);
      f.DescribeRecord(9, R);
    }
  } r;
  r.I = r.Always = 77;
  r.By = 9;
  r.D = -1;
  r.S = "x";
  std::fill(std::begin(r.Blk), std::end(r.Blk), 8);
  r.G = {1, 2};
  r.L.SetCount(3);
  r.R.A = 12;
  r.ClearFields();
  EXPECT_EQ(r.I, -5);
  EXPECT_EQ(r.Always, 77);  // no default to return to: the record's own Clear sets it
  EXPECT_EQ(r.By, 4);
  EXPECT_EQ(r.D, 2.5);
  EXPECT_EQ(r.S, "");
  EXPECT_EQ(std::vector<uint8_t>(std::begin(r.Blk), std::end(r.Blk)), std::vector<uint8_t>(3, 0));
  EXPECT_TRUE(r.G.empty());
  EXPECT_EQ(r.L.Count(), 0);
  EXPECT_EQ(r.R.A, 0);
}
