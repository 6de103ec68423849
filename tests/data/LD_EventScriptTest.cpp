#include <gtest/gtest.h>

#include "data/LD_EventScript.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {
std::vector<uint8_t> BytesOf(const TByteSlice& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(EventScript, DefaultPageBlockIsOneEndCommand) {
  TGmxEventPageItem page;
  ASSERT_EQ(page.Script.Count(), 1);
  const TGmxEventScriptLine& end = page.Script.GetLine(0);
  EXPECT_EQ(end.Code, 0);
  EXPECT_EQ(end.Indent, 0);
  EXPECT_EQ(end.Text, "");
  EXPECT_EQ(end.ParamCount(), 0);
  EXPECT_EQ(BytesOf(page.Block), B({0, 0, 0, 0}));
}

TEST(EventScript, CommandEncodingAndParameters) {
  TGmxEventScriptList list;
  TGmxEventScriptLine line;
  line.Code = 10110;
  line.Indent = 1;
  line.Text = "Hi";
  line.SetParamCount(2);
  line.SetParam(1, -1);
  line.SetParam(2, 99);  // ignored
  EXPECT_EQ(line.GetParam(5), 0);
  EXPECT_EQ(line.GetParam(-1), 0);
  list.Add(line);
  TMemoryStream s;
  list.SaveToStream(s);
  EXPECT_EQ(s.Bytes(), B({0xCE, 0x7E, 0x01, 0x02, 0x48, 0x69, 0x02, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
  s.SetPosition(0);
  TGmxEventScriptList back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetLine(0).Params, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(back.LineAt(1), nullptr);
}

// Past a few parameters a line keeps them elsewhere; growing and shrinking
// across that point keeps the values and zeroes the new ones.
TEST(EventScript, ParametersGrowAndShrinkAcrossTheInlineRoom) {
  TGmxEventScriptLine line;
  for (int32_t i = 1; i <= 12; ++i) line.Params.push_back(i);
  TGmxEventScriptList list;
  list.Add(line);
  TMemoryStream s;
  list.SaveToStream(s);
  s.SetPosition(0);
  TGmxEventScriptList back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetLine(0).Params, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  line.SetParamCount(3);
  EXPECT_EQ(line.Params, (std::vector<int32_t>{1, 2, 3}));
  line.SetParamCount(10);
  EXPECT_EQ(line.Params, (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  line.SetParamCount(9);
  line.SetParamCount(2);
  line.SetParamCount(5);
  EXPECT_EQ(line.Params, (std::vector<int32_t>{1, 2, 0, 0, 0}));
}

TEST(EventScript, PageBlocksDecodeWithinLengthAndBlock) {
  struct {
    const char* what;
    std::vector<uint8_t> record;  // chunks of a page
    int lines;                    // -1: read error
  } cases[] = {
      // length 8 but block of 4: only the block is decoded
      {"length past block", B({51, 1, 8, 52, 4, 0, 0, 0, 0, 0}), 1},
      // length 4 but block of 8 (two commands): only the first
      {"length shorter than block", B({51, 1, 4, 52, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1},
      {"empty block", B({51, 1, 0, 52, 0, 0}), 0},
      {"negative length", B({51, 5, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 52, 4, 0, 0, 0, 0, 0}), 0},
      {"block ends inside a command", B({51, 1, 3, 52, 3, 0, 0, 5, 0}), -1},
      {"huge parameter count", B({51, 1, 8, 52, 8, 1, 0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0}), -1},
      {"text past the block", B({51, 1, 4, 52, 4, 0, 0, 9, 0, 0}), -1},
      {"cut parameter", B({51, 1, 5, 52, 5, 0, 0, 0, 1, 0x80, 0}), -1},
  };
  for (const auto& c : cases) {
    TGmxEventPageItem page;
    TMemoryStream s(c.record);
    if (c.lines < 0) {
      // the error names the end of the page's record, where the check runs
      const std::string message = MessageOf([&] { page.LoadFromStream(s); });
      EXPECT_NE(message.find("offset " + std::to_string(c.record.size()) + ")"), std::string::npos)
          << c.what << ": " << message;
      continue;
    }
    page.LoadFromStream(s);
    EXPECT_EQ(page.Script.Count(), c.lines) << c.what;
  }
}

// A loaded script is only checked; its lines come when first asked for, and
// whatever asks first (count, copy, save, a line) sees the same script.
TEST(EventScript, LoadedScriptReadsTheSameWhateverAsksFirst) {
  // 10110 written in three bytes instead of two, "Hi", parameters 7 and -1,
  // then the end command
  std::vector<uint8_t> block = B({0x80, 0xCE, 0x7E, 1, 2, 'H', 'i', 2, 7, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
  std::vector<uint8_t> minimal = block;
  minimal.erase(minimal.begin());
  std::vector<uint8_t> record = B({51, 1, static_cast<int>(block.size()), 52, static_cast<int>(block.size())});
  record.insert(record.end(), block.begin(), block.end());
  record.push_back(0);
  auto check = [&](const TGmxEventScriptList& script, const char* what) {
    ASSERT_EQ(script.Count(), 2) << what;
    EXPECT_EQ(script.GetLine(0).Code, 10110) << what;
    EXPECT_EQ(script.GetLine(0).Indent, 1) << what;
    EXPECT_EQ(script.GetLine(0).Text, "Hi") << what;
    EXPECT_EQ(script.GetLine(0).Params, (std::vector<int32_t>{7, -1})) << what;
    EXPECT_EQ(script.LineAt(1)->Code, 0) << what;
    EXPECT_EQ(script.LineAt(2), nullptr) << what;
    TMemoryStream out;
    script.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), minimal) << what;
  };
  auto load = [&](TGmxEventPageItem& page) {
    TMemoryStream s(record);
    page.LoadFromStream(s);
    EXPECT_TRUE(page.Block.empty());
  };
  {
    TGmxEventPageItem page;
    load(page);
    EXPECT_EQ(page.Script.Count(), 2);
    TGmxEventScriptList copy;
    copy.Assign(page.Script);
    check(copy, "copied before a look");
    check(page.Script, "the original after the copy");
  }
  {
    TGmxEventPageItem page;
    load(page);
    TMemoryStream s;
    page.SaveToStream(s);
    EXPECT_EQ(page.BlockLength, static_cast<int32_t>(minimal.size()));
    EXPECT_EQ(BytesOf(page.Block), minimal);
    check(page.Script, "after a save");
  }
  {
    TGmxEventPageItem page;
    load(page);
    TGmxEventScriptLine end;
    page.Script.Add(end);
    EXPECT_EQ(page.Script.Count(), 3);
    page.Script.GetLine(0).Text = "Yo";
    EXPECT_EQ(page.Script.Lines()[0].Text, "Yo");
    page.Script.Clear();
    EXPECT_EQ(page.Script.Count(), 0);
  }
  {
    TGmxEventScriptList list;
    TMemoryStream s(block);
    list.LoadFromStream(s);
    EXPECT_TRUE(s.AtEnd());
    check(list, "a list read from a stream");
  }
}

// A loaded script keeps the bytes it was read from, not a copy: they stay
// while it needs them, whatever becomes of the stream and its buffer, and a
// write to the stream afterwards leaves them alone.
TEST(EventScript, LoadedScriptOutlivesTheBytesItWasReadFrom) {
  auto page = [](const std::vector<uint8_t>& script) {
    int n = static_cast<int>(script.size());
    return Cat(Cat(B({51, 1, n, 52, n}), script), B({0}));
  };
  std::vector<uint8_t> first = B({0xCE, 0x7E, 1, 2, 'H', 'i', 2, 7, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
  std::vector<uint8_t> second = B({0x81, 0x00, 0, 3, 'Y', 'o', '!', 0, 0, 0, 0, 0});
  TGmxEventPageItem a, b;
  {
    std::vector<uint8_t> bytes = Cat(page(first), page(second));
    const size_t size = bytes.size();
    TMemoryStream s(std::move(bytes));
    a.LoadFromStream(s);
    b.LoadFromStream(s);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_TRUE(a.Block.empty()) << "the script took the block";
    s.WriteZeros(4096);  // moves the stream's bytes elsewhere
    TMemoryStream copy(s);
    s.Clear();
    EXPECT_EQ(copy.Size(), size + 4096);
  }
  EXPECT_EQ(b.Script.GetLine(0).Code, 128);
  EXPECT_EQ(b.Script.GetLine(0).Text, "Yo!");
  TMemoryStream out;
  a.Script.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), first);
  // a block that runs past the data fails where reading it began
  TMemoryStream cut(B({51, 1, 4, 52, 9, 0, 0, 0, 0}));
  const std::string message = MessageOf([&] { a.LoadFromStream(cut); });
  EXPECT_NE(message.find("chunk 52, offset 5)"), std::string::npos) << message;
}

// A cut script names the place where reading stopped.
TEST(EventScript, CutScriptErrorNamesTheOffset) {
  struct {
    std::vector<uint8_t> bytes;
    const char* offset;
  } cases[] = {
      {B({0, 0, 0, 0, 0, 0, 5, 'a'}), "offset 7)"},
      {B({0, 0, 0, 3, 1, 2}), "offset 4)"},
      {B({0, 0x80}), "offset 2)"},
  };
  for (const auto& c : cases) {
    TMemoryStream s(c.bytes);
    TGmxEventScriptList list;
    try {
      list.LoadFromStream(s);
      ADD_FAILURE() << HexDump(c.bytes);
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(c.offset), std::string::npos) << e.Message();
    }
  }
}

TEST(MoveRoute, DecodeOperandsAndCompareCodes) {
  TGmxMoveRoute r;
  auto block = B({0x20, 0x05, 0x22, 0x03, 0x41, 0x62, 0x63, 0x01, 0x02});
  r.SetBlock(block.data(), static_cast<int32_t>(block.size()));
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r.GetCommand(0)->Code, 32);
  EXPECT_EQ(r.GetCommand(0)->Param[0], 5);
  EXPECT_EQ(r.GetCommand(1)->Code, 34);
  EXPECT_EQ(r.GetCommand(1)->Name, "Abc");
  EXPECT_EQ(r.GetCommand(1)->Param[0], 1);
  EXPECT_EQ(r.GetCommand(2)->Code, 2);
  EXPECT_EQ(r.GetCommand(3), nullptr);

  TGmxMoveRoute other;
  auto block2 = B({0x20, 0x09, 0x22, 0x00, 0x07, 0x02});
  other.SetBlock(block2.data(), static_cast<int32_t>(block2.size()));
  EXPECT_TRUE(r.Equals(other));
  auto shorter = B({0x20, 0x09});
  other.SetBlock(shorter.data(), 2);
  EXPECT_FALSE(r.Equals(other));

  auto cut = B({0x23, 0x01, 0x41, 0x01});
  EXPECT_THROW(other.SetBlock(cut.data(), 4), EReadError);

  // save and reload keeps the commands
  TMemoryStream s;
  r.SaveToStream(s);
  s.SetPosition(0);
  TGmxMoveRoute back;
  back.LoadFromStream(s);
  EXPECT_TRUE(back.SameData(r));
  EXPECT_EQ(back.GetCommand(1)->Name, "Abc");
}

TEST(MapEvents, DefaultsRoundTripAndMissingLookups) {
  TGmxEvent events;
  TGmxEventItem& e = events.GetOrCreate(3);
  EXPECT_EQ(e.Pages.Count(), 1);
  // a fresh event: pages list holding one default page
  std::vector<uint8_t> bytes = e.SaveToBytes();
  TGmxEventItem back;
  TMemoryStream s(bytes);
  back.LoadFromStream(s);
  EXPECT_TRUE(back.SameData(e));
  // chunk 5 present even with default contents
  EXPECT_EQ(bytes[0], 5);

  EXPECT_EQ(&events.GetById(3), &e);
  EXPECT_EQ(&events.GetByIndex(0), &e);
  try {
    events.GetById(4);
    FAIL();
  } catch (const Exception& x) {
    EXPECT_EQ(x.Message(), std::string(SGmxMissingEvent));
  }
  EXPECT_THROW(events.GetByIndex(1), Exception);
  EXPECT_THROW(e.Pages.GetById(2), Exception);
  EXPECT_EQ(events.Count(), 1);
  EXPECT_EQ(std::string(SGmxMissingEvent), "Un script d'\xE9v\xE8nement fait r\xE9" "f\xE9rence \xE0 un \xE9v\xE8nement qui n'existe pas.");
}

TEST(MapEvents, PageGoldenBytes) {
  TGmxEventPageItem page;
  // condition (record of only its flags block), facing, the fixed bytes, route, block
  std::vector<uint8_t> want = B({2, 4, 1, 1, 0, 0, 23, 1, 2, 25, 1, 0, 31, 1, 0, 33, 1, 0, 34, 1, 0, 35, 1, 0, 36, 1, 0,
                                 41, 3, 12, 0, 0, 51, 1, 4, 52, 4, 0, 0, 0, 0, 0});
  EXPECT_EQ(page.SaveToBytes(), want);
}
