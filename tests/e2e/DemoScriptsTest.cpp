// The demo's data as the tool writes it: every message fits its window,
// every switch and variable the scripts use has a name in the viewer, and
// its pictures show what they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_ChipSet.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Monster.h"
#include "data/LD_Player.h"
#include "data/LD_Vocabulary.h"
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
      if (line.Code == ecFaceGraphic) face = !line.Text.empty();
      if (line.Code != ecShowMessage) continue;
      std::vector<std::string> rows{line.Text};
      int32_t k = i + 1;
      for (; k < script.Count() && script.GetLine(k).Code == ecMessageLine; ++k) rows.push_back(script.GetLine(k).Text);
      if (k < script.Count() && script.GetLine(k).Code == ecShowChoices) {
        for (++k; k < script.Count() && script.GetLine(k).Code == ecChoiceCase; ++k)
          if (!script.GetLine(k).Params.empty() && script.GetLine(k).Params[0] < 4)
            rows.push_back("  " + script.GetLine(k).Text);
      } else if (k < script.Count() && script.GetLine(k).Code == ecNumberInput) {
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

// Who speaks beside which face: a person (drawn from the people's sheet)
// beside a face of their own, always the same and nobody else's, a hero's
// least of all; objects (the sign too) and narration beside none. A page
// starts without a face; a face line with no name takes it away.
TEST_F(DemoGame, PeopleSpeakBesideTheirOwnFacesObjectsBesideNone) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  std::map<int32_t, std::string> wearer;  // face -> who wears it
  for (int32_t hero = 1; hero <= DbPlayer->Count(); ++hero)
    wearer[DbPlayer->GetById(hero).FaceIndex] = DbPlayer->GetById(hero).Name;
  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  int people = 0, things = 0;
  for (int32_t id : tree.Order) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      const TGmxEventItem& ev = map.Events.GetByIndex(i);
      const std::string who = "map " + std::to_string(id) + " " + ev.Name;
      std::set<int32_t> faces;
      for (int32_t j = 0; j < ev.Pages.Count(); ++j) {
        const TGmxEventPageItem& page = ev.Pages.GetByIndex(j);
        const bool person = page.SpriteName == "People";
        int32_t face = -1;
        for (int32_t k = 0; k < page.Script.Count(); ++k) {
          const TGmxEventScriptLine& line = page.Script.GetLine(k);
          if (line.Code == ecFaceGraphic) {
            face = line.Text.empty() ? -1 : line.GetParam(0);
            EXPECT_TRUE(line.Text.empty() || line.Text == "Faces") << who;
          }
          if (line.Code != ecShowMessage) continue;
          if (person) {
            EXPECT_GE(face, 0) << who << ": " << line.Text;
            if (face >= 0) faces.insert(face);
          } else {
            EXPECT_EQ(face, -1) << who << ": " << line.Text;
          }
          ++(person ? people : things);
        }
      }
      EXPECT_LE(faces.size(), 1u) << who << " changes faces";
      for (int32_t face : faces) {
        EXPECT_TRUE(face >= 0 && face < 16) << who << ": face " << face;
        const auto [at, first] = wearer.emplace(face, who);
        EXPECT_TRUE(first) << who << " wears the face of " << at->second;
      }
    }
  }
  EXPECT_GT(people, 8);
  EXPECT_GT(things, 8);
}

// Switches and variables that pages test and scripts change or read are
// listed by name in the F9 viewer, which shows the ids up to the last named.
TEST_F(DemoGame, EverySwitchAndVariableInUseIsNamed) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  std::set<int32_t> switches, variables;
  auto range = [](std::set<int32_t>& ids, const TGmxEventParams& p) {
    if (p.size() < 3) return;
    if (p[0] == 0) ids.insert(p[1]);
    if (p[0] == 1)
      for (int32_t id = p[1]; id <= p[2]; ++id) ids.insert(id);
  };
  ForEachScript(Folder, [&](const TGmxEventScriptList& script, const std::string&) {
    for (int32_t i = 0; i < script.Count(); ++i) {
      const TGmxEventScriptLine& line = script.GetLine(i);
      const TGmxEventParams& p = line.Params;
      if (line.Code == ecChangeSwitches) range(switches, p);
      if (line.Code == ecChangeVariables) range(variables, p);
      if (line.Code == ecChangeVariables && p.size() > 5 && p[4] == 1) variables.insert(p[5]);
      if (line.Code == ecNumberInput && p.size() > 1) variables.insert(p[1]);
      if (line.Code == ecConditionalBranch && p.size() > 1 && p[0] <= 1) (p[0] == 0 ? switches : variables).insert(p[1]);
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

namespace {

TBitmap LoadPicture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TBitmap bitmap;
  ReadPng(bitmap, bytes);
  return bitmap;
}

// Opaque pixels (colour 0 is transparent) whose colour `is` describes, as a
// share of all opaque ones.
double ShareOf(const TBitmap& b, bool (*is)(int r, int g, int bl)) {
  int opaque = 0, n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (const uint8_t i = b.ScanLine(y)[x]) {
        ++opaque;
        n += is(b.Palette[i].Red, b.Palette[i].Green, b.Palette[i].Blue);
      }
  return opaque ? double(n) / opaque : 0;
}

}  // namespace

// The things of the demo look like what they are: objects are drawn from the
// objects' sheet and never turn or step; the red slime is red, the green one
// green, the guardian neither; each hero has a face of its own; the
// equipment labels (from x 8) leave two characters' room before the items'
// names (at x 68).
TEST_F(DemoGame, ThingsLookLikeWhatTheyAre) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  int objects = 0;
  for (int32_t id = 1; id <= 3; ++id) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      const TGmxEventItem& ev = map.Events.GetByIndex(i);
      const bool object = std::set<std::string>{"Chest", "Strongbox", "Lock", "Lamp", "Lever"}.count(ev.Name) > 0;
      for (int32_t j = 0; j < ev.Pages.Count(); ++j) {
        const TGmxEventPageItem& page = ev.Pages.GetByIndex(j);
        if (page.SpriteName.empty() || (page.SpriteName != "Objects" && !object)) continue;
        ++objects;
        EXPECT_EQ(page.SpriteName, "Objects") << ev.Name;
        EXPECT_EQ(page.AnimationType, 4) << ev.Name << " turns or steps";
      }
    }
  }
  EXPECT_GE(objects, 8);

  auto red = [](int r, int g, int b) { return r > g + 60 && r > b + 60; };
  auto green = [](int r, int g, int b) { return g > r + 40 && g > b + 40; };
  auto yellowGreen = [](int r, int g, int b) { return g > b + 60 && r > b + 60; };
  const fs::path monsters = Folder / "Monster";
  EXPECT_GT(ShareOf(LoadPicture(monsters / "RedSlime.png"), red), 0.8);
  EXPECT_GT(ShareOf(LoadPicture(monsters / "Slime.png"), green), 0.8);
  EXPECT_LT(ShareOf(LoadPicture(monsters / "Guardian.png"), green), 0.05);
  EXPECT_LT(ShareOf(LoadPicture(monsters / "Guardian.png"), yellowGreen), 0.05);
  for (int32_t id = 1; id <= DbMonster->Count(); ++id)
    EXPECT_TRUE(fs::exists(monsters / (DbMonster->GetById(id).Sprite + ".png"))) << id;
  EXPECT_EQ(DbMonster->GetById(3).Sprite, "Guardian");
  // On the shore the guardian is the same stone giant: its sprite drawn in
  // the colours of its battle picture, not a villager's.
  TGmxMap shore;
  shore.LoadFromFile((Folder / MapFileName(2)).string());
  const TGmxEventPageItem* guardian = nullptr;
  for (int32_t i = 0; i < shore.Events.Count(); ++i)
    if (shore.Events.GetByIndex(i).Name == "Guardian") guardian = &shore.Events.GetByIndex(i).Pages.GetByIndex(0);
  ASSERT_NE(guardian, nullptr);
  const TBitmap giant = LoadPicture(monsters / "Guardian.png");
  std::set<std::array<int, 3>> giantColours;
  for (int y = 0; y < giant.Height(); ++y)
    for (int x = 0; x < giant.Width(); ++x)
      if (const uint8_t i = giant.ScanLine(y)[x])
        giantColours.insert({giant.Palette[i].Red, giant.Palette[i].Green, giant.Palette[i].Blue});
  const TBitmap sheet = LoadPicture(Folder / "CharSet" / (guardian->SpriteName + ".png"));
  const int cellX = (guardian->SpriteIndex % 4) * 72, cellY = (guardian->SpriteIndex / 4) * 128;
  int opaque = 0, giantLike = 0;
  for (int y = cellY; y < cellY + 128; ++y)
    for (int x = cellX; x < cellX + 72; ++x)
      if (const uint8_t i = sheet.ScanLine(y)[x]) {
        ++opaque;
        giantLike += giantColours.count({sheet.Palette[i].Red, sheet.Palette[i].Green, sheet.Palette[i].Blue}) > 0;
      }
  EXPECT_GT(opaque, 72 * 128 / 3);
  EXPECT_EQ(giantLike, opaque);

  // The faces' shapes, not just their colours: each pixel as background (the
  // corner's colour), skin (a cheek's colour) or anything else.
  const TBitmap faces = LoadPicture(Folder / "FaceSet" / "Faces.png");
  auto shape = [&](int face, int x, int y) {
    auto at = [&](int px, int py) { return faces.ScanLine((face / 4) * 48 + py)[(face % 4) * 48 + px]; };
    return at(x, y) == at(0, 0) ? 0 : at(x, y) == at(18, 31) ? 1 : 2;
  };
  for (int32_t a = 1; a <= 4; ++a)
    for (int32_t b = a + 1; b <= 4; ++b) {
      const int fa = DbPlayer->GetById(a).FaceIndex, fb = DbPlayer->GetById(b).FaceIndex;
      int differ = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) differ += shape(fa, x, y) != shape(fb, x, y);
      EXPECT_GT(differ, 100) << "heroes " << a << " and " << b;
    }

  for (int32_t term = 136; term <= 140; ++term)
    EXPECT_LE(DbVocabulary->Term(term).size(), 8u) << term;
}

// A hole in a map's ground (no lower tile: the panorama shows through) is
// framed by the upper tile over it, opaque along every edge where it meets
// solid ground, so it reads as a pool open to the sky, not a tile missing.
TEST_F(DemoGame, HolesInTheGroundAreFramed) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  const TBitmap chips = LoadPicture(Folder / "ChipSet" / "World.png");
  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  int holes = 0;
  for (int32_t id : tree.Order) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    auto hole = [&](int32_t x, int32_t y) {
      x = (x + map.Width) % map.Width;  // the shore loops
      y = (y + map.Height) % map.Height;
      return TGmxChipSetItem::GetSlot(map.Lower.GetTile(x, y)) < 0;
    };
    for (int32_t y = 0; y < map.Height; ++y)
      for (int32_t x = 0; x < map.Width; ++x) {
        if (!hole(x, y)) continue;
        ++holes;
        const int32_t upper = map.Upper.GetTile(x, y) - 10000;
        ASSERT_GT(upper, 0) << "nothing over the hole at " << x << "," << y << " of map " << id;
        const int left = 288 + ((upper + 48) / 96) * 96 + (upper % 6) * 16, top = (((upper + 48) % 96) / 6) * 16;
        auto opaque = [&](int px, int py) { return chips.ScanLine(top + py)[left + px] != 0; };
        const struct {
          int dx, dy, px, py, stepX, stepY;
          const char* side;
        } edges[] = {{0, -1, 0, 0, 1, 0, "top"},
                     {0, 1, 0, 15, 1, 0, "bottom"},
                     {-1, 0, 0, 0, 0, 1, "left"},
                     {1, 0, 15, 0, 0, 1, "right"}};
        for (const auto& e : edges) {
          if (hole(x + e.dx, y + e.dy)) continue;
          int open = 0;
          for (int k = 0; k < 16; ++k) open += !opaque(e.px + k * e.stepX, e.py + k * e.stepY);
          EXPECT_EQ(open, 0) << "the hole at " << x << "," << y << " of map " << id << ", " << e.side;
        }
      }
  }
  EXPECT_GT(holes, 0);
}
