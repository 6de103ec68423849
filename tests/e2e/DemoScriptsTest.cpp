// The demo's event scripts as the tool writes them: every message fits its
// window, and every switch and variable they use has a name in the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "data/DataBaseObj.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "tests/e2e/DemoGame.h"

namespace {

// Every script of the demo with where it comes from: the common events, the
// troops' battle pages and the pages of every map's events.
void ForEachScript(const fs::path& game, const std::function<void(const TGmxEventScriptList&, const std::string&)>& visit) {
  for (int32_t i = 0; i < DbCommonEvent->Count(); ++i)
    visit(DbCommonEvent->GetByIndex(i).Script, "common event " + DbCommonEvent->GetByIndex(i).Name);
  for (int32_t i = 0; i < DbMonGroup->Count(); ++i) {
    const TGmxMonGroupItem& troop = DbMonGroup->GetByIndex(i);
    for (int32_t j = 0; j < troop.Pages.Count(); ++j) visit(troop.Pages.GetByIndex(j).Script, "troop " + troop.Name);
  }
  TGmxMapTree tree;
  tree.LoadFromFile((game / "VELMOR.gmt").string());
  for (int32_t id : tree.Order) {
    TGmxMap map;
    map.LoadFromFile((game / MapFileName(id)).string());
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      const TGmxEventItem& ev = map.Events.GetByIndex(i);
      for (int32_t j = 0; j < ev.Pages.Count(); ++j)
        visit(ev.Pages.GetByIndex(j).Script, "map " + std::to_string(id) + " " + ev.Name);
    }
  }
}

// The pixels a message line takes once shown: 6 a byte, 3 for the blank
// "\_", 12 for a "$" letter glyph, nothing for a control code; a hero's name
// as long as a name can be (12 bytes), a variable as long as its value can
// be ("-9999999").
int ShownWidth(const std::string& line) {
  int width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      const char code = char(std::toupper(uint8_t(line[++i])));
      if (code == 'N' || code == 'V') width += code == 'N' ? 12 * 6 : 8 * 6;
      if (code == '_') width += 3;
      if (code == '\\') width += 6;
      if ((code == 'N' || code == 'V' || code == 'C' || code == 'S') && i + 1 < line.size() && line[i + 1] == '[')
        i = std::min(line.find(']', i), line.size() - 1);
    } else if (c == '$' && i + 1 < line.size() && std::isalpha(uint8_t(line[i + 1]))) {
      width += 12;
      ++i;
    } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '$') {
      width += 6;
      ++i;
    } else {
      width += 6;
    }
  }
  return width;
}

}  // namespace

// A line is drawn from 8 pixels into the 320-pixel window and a glyph must
// end before 314; a face on the left moves the text 80 pixels right, one on
// the right stops it as early. A page holds
// four rows, its choices or number input included. The face is the
// script's own: every event starts without one.
TEST_F(DemoGame, EveryMessageFitsItsWindow) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  int lines = 0;
  ForEachScript(Folder, [&](const TGmxEventScriptList& script, const std::string& where) {
    bool face = false;
    for (int32_t i = 0; i < script.Count(); ++i) {
      const TGmxEventScriptLine& line = script.GetLine(i);
      if (line.Code == 10130) face = !line.Text.empty();
      if (line.Code != 10110) continue;
      std::vector<std::string> rows{line.Text};
      int32_t k = i + 1;
      for (; k < script.Count() && script.GetLine(k).Code == 20110; ++k) rows.push_back(script.GetLine(k).Text);
      if (k < script.Count() && script.GetLine(k).Code == 10140) {
        for (++k; k < script.Count() && script.GetLine(k).Code == 20140; ++k)
          if (!script.GetLine(k).Params.empty() && script.GetLine(k).Params[0] < 4)
            rows.push_back("  " + script.GetLine(k).Text);
      } else if (k < script.Count() && script.GetLine(k).Code == 10150) {
        rows.push_back("");
      }
      EXPECT_LE(rows.size(), 4u) << where << ": " << line.Text;
      for (const std::string& row : rows) {
        EXPECT_LT(ShownWidth(row), face ? 226 : 306) << where << (face ? " (with a face): " : ": ") << row;
        ++lines;
      }
    }
  });
  EXPECT_GT(lines, 30);
}

TEST(DemoMessageWidth, CountsCodesNamesAndGlyphsAsShown) {
  const struct {
    const char* line;
    int width;
  } cases[] = {{"Hello", 30},          {"\\C[2]Hi\\C[0]!", 18},     {"\\N[1].", 78},   {"\\V[12]", 48},
               {"a\\_b", 15},           {"\\\\", 6},                 {"$A$$", 18},      {"\\$\\S[4]\\.x", 6},
               {"$", 6}};
  for (const auto& c : cases) EXPECT_EQ(ShownWidth(c.line), c.width) << c.line;
}

// Switches and variables that pages test and scripts change or read are
// listed by name in the F9 viewer, which shows the ids up to the last named.
TEST_F(DemoGame, EverySwitchAndVariableInUseIsNamed) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  std::set<int32_t> switches, variables;
  auto range = [](std::set<int32_t>& ids, const std::vector<int32_t>& p) {
    if (p.size() < 3) return;
    if (p[0] == 0) ids.insert(p[1]);
    if (p[0] == 1)
      for (int32_t id = p[1]; id <= p[2]; ++id) ids.insert(id);
  };
  ForEachScript(Folder, [&](const TGmxEventScriptList& script, const std::string&) {
    for (int32_t i = 0; i < script.Count(); ++i) {
      const TGmxEventScriptLine& line = script.GetLine(i);
      const std::vector<int32_t>& p = line.Params;
      if (line.Code == 10210) range(switches, p);
      if (line.Code == 10220) range(variables, p);
      if (line.Code == 10220 && p.size() > 5 && p[4] == 1) variables.insert(p[5]);
      if (line.Code == 10150 && p.size() > 1) variables.insert(p[1]);
      if (line.Code == 12010 && p.size() > 1 && p[0] <= 1) (p[0] == 0 ? switches : variables).insert(p[1]);
    }
  });
  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  for (int32_t id : tree.Order) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    for (int32_t i = 0; i < map.Events.Count(); ++i)
      for (int32_t j = 0; j < map.Events.GetByIndex(i).Pages.Count(); ++j) {
        const TGmxEventCondition& c = map.Events.GetByIndex(i).Pages.GetByIndex(j).Condition;
        if (c.Flags & TGmxEventCondition::cfSwitchA) switches.insert(c.SwitchA);
        if (c.Flags & TGmxEventCondition::cfSwitchB) switches.insert(c.SwitchB);
        if (c.Flags & TGmxEventCondition::cfVariable) variables.insert(c.Variable);
      }
  }
  EXPECT_GT(switches.size(), 5u);
  EXPECT_GT(variables.size(), 1u);
  for (int32_t id : switches) {
    EXPECT_LE(id, DbSwitch->Count()) << "switch " << id;
    const TGmxNameItem* item = DbSwitch->Find(id);
    EXPECT_TRUE(item && !item->Name.empty()) << "switch " << id;
  }
  for (int32_t id : variables) {
    EXPECT_LE(id, DbVariable->Count()) << "variable " << id;
    const TGmxNameItem* item = DbVariable->Find(id);
    EXPECT_TRUE(item && !item->Name.empty()) << "variable " << id;
  }
}
