#include <gtest/gtest.h>

#include "data/LD_EventScript.h"
#include "tests/support/Bytes.h"

namespace {
}  // namespace

TEST(EventScript, DefaultPageBlockIsOneEndCommand) {
  TGmxEventPageItem page;
  ASSERT_EQ(page.Script.Count(), 1);
  const TGmxEventScriptLine& end = page.Script.GetLine(0);
  EXPECT_EQ(end.Code, 0);
  EXPECT_EQ(end.Indent, 0);
  EXPECT_EQ(end.Text, "");
  EXPECT_EQ(end.ParamCount(), 0);
  EXPECT_EQ(page.Block, B({0, 0, 0, 0}));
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
  };
  for (const auto& c : cases) {
    TGmxEventPageItem page;
    TMemoryStream s(c.record);
    if (c.lines < 0) {
      EXPECT_THROW(page.LoadFromStream(s), EReadError) << c.what;
      continue;
    }
    page.LoadFromStream(s);
    EXPECT_EQ(page.Script.Count(), c.lines) << c.what;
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
