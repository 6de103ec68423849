// Battles of the demo played by the real program: an encounter on the shore
// and the guardian's event battle, each back on the field afterwards with
// its result, as the save written after it shows; encounters at sea, over
// the shallows' sea and the deep sea's; an encounter lost, which ends the
// game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/DataBaseObj.h"
#include "data/LD_MapTree.h"
#include "data/LD_Monster.h"
#include "data/LD_Player.h"
#include "platform/Files.h"
#include "tests/e2e/DemoGame.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// Presses of the decision key every 20 frames over [from, to): enough to
// fight, choose, attack and read every text of a battle.
std::string Decide(int from, int to) {
  std::string keys;
  for (int f = from; f < to; f += 20) keys += Key(f, "Return");
  return keys;
}

std::string Frames(int from, int to, int step) {
  std::string at;
  for (int f = from; f <= to; f += step) at += (at.empty() ? "" : ",") + std::to_string(f);
  return at;
}

// What a save holds of the party, its heroes and the switches; the demo's
// database must be loaded for the heroes, which are published for the party
// info that takes its starting members from them.
struct TSaved {
  TGmxgOwned<TGmxgPlayer> Heroes{GamePlayer};
  TGmxgSystem System;
  TGmxgParty Party;
  TGmxgPartyInfo Info;
  bool Read(const fs::path& save) {
    return ReadSaveChunks(save, {{101, [&](TMemoryStream& s) { System.LoadFromStream(s); }},
                                 {104, [&](TMemoryStream& s) { Party.TCatalogBaseItem::LoadFromStream(s); }},
                                 {108, [&](TMemoryStream& s) { Heroes->LoadFromStream(s); }},
                                 {109, [&](TMemoryStream& s) { Info.LoadFromStream(s); }}});
  }
};

// Pixel classes (pixels are blue, green, red): the skin's window blue, the
// meadow backdrop's light sky, the dusk backdrop's orange sky and the game
// over's letters, grass, and the dark purple cloak of the guardian's sprite.
bool Window(const uint8_t* p) { return p[0] > 60 && p[1] < 40 && p[2] < 40; }
bool DaySky(const uint8_t* p) { return p[0] > 200 && p[0] > p[2] + 40; }
bool Reddish(const uint8_t* p) { return p[2] > p[0] + 100; }
bool Grass(const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }
bool Cloak(const uint8_t* p) { return p[0] >= 80 && p[0] <= 120 && p[2] >= 60 && p[2] <= 100 && p[1] < 50; }

}  // namespace

// From the start through the gate to the shore, where the slimes attack
// after a few steps; deciding wins the battle over the grass's backdrop, and
// the field comes back as it was left, the spoils in the save that follows.
TEST_F(DemoGame, AnEncounterOnTheShoreIsWonAndTheFieldGoesOn) {
  fs::remove(Folder / "Save01.gsd");
  std::string keys = Key(40, "Return");
  keys += "151 down Right\n215 up Right\n230 down Left\n246 up Left\n";  // to the lever beside the gate
  keys += Key(260, "Up") + Key(270, "Return") + Key(330, "Return");     // pull it, read its message
  keys += "360 down Right\n640 up Right\n";  // through the gate, east to the shore and on
  keys += Decide(700, 4400);  // the battle ends near frame 3400
  keys += SaveToSlotOne(4500);
  ASSERT_EQ(PlayDemo(Folder, "encounter", keys, "VELMOR_SEED=1 VELMOR_FRAMES=4700 VELMOR_SHOT_AT=596,700,4450"), 0);
  const fs::path run = Folder / "encounter";
  const Shot before = ShotAt(run, 596), battle = ShotAt(run, 700), after = ShotAt(run, 4450);

  // Two slimes where troop 1 places them, over the meadow backdrop, with the
  // party command window.
  EXPECT_TRUE(DaySky(battle.At(10, 10)));
  for (const auto& [x, y] : {std::pair{120, 104}, std::pair{190, 114}})
    EXPECT_TRUE(Grass(battle.At(x, y)) && battle.At(x, y)[1] < 200) << x;  // the slime's darker green
  EXPECT_TRUE(Window(battle.At(10, 236)));
  // The beach above and below the party's row is the picture it was (the
  // sea, the sky's holes and the walkers' steps move on their own).
  EXPECT_EQ(Differing(before, after, 0, 48, 320, 112), 0);
  EXPECT_EQ(Differing(before, after, 0, 144, 320, 176), 0);
  EXPECT_GT(Count(after, 144, 96, 168, 128, Shirt), 20);

  TGmxDataBase db;
  db.Load(plat::AddPathDelimiter(Folder.string()));
  TSaved saved;
  ASSERT_TRUE(saved.Read(Folder / "Save01.gsd"));
  EXPECT_EQ(saved.Party.MapId, 2);
  EXPECT_EQ(saved.Party.X, 6);
  EXPECT_EQ(saved.Party.Y, 8);
  // Two slimes: 5 gold and 6 experience each.
  EXPECT_EQ(saved.Info.Gold, 10);
  EXPECT_EQ(saved.Info.Battles, 1);
  EXPECT_EQ(saved.Info.Victories, 1);
  for (int32_t id : {1, 2}) {
    EXPECT_EQ(saved.Heroes->GetById(id).Exp, 12) << id;
    EXPECT_LT(saved.Heroes->GetById(id).Hp, saved.Heroes->GetById(id).GetMaxHp()) << "the slimes' blows are kept";
  }
  EXPECT_EQ(saved.System.Musics[TGmxgSystem::mNow].Name, "Field") << "the map's music plays again";
  fs::remove(Folder / "Save01.gsd");
}

// Aboard the ship off the shore, sailing east until the slimes attack: the
// battle is fought over the backdrop of the water under the ship, where it
// was once drawn on black; the shallows off the beach show the sea, the
// band beyond them the deep sea.
TEST_F(DemoGame, ABattleAtSeaIsFoughtOverTheSea) {
  const struct {
    const char* tag;
    std::string out;  // from aboard at (4, 3): north, then east
    const char* backdrop;
    const char* other;
  } cases[] = {{"shallows", "350 down Up\n366 up Up\n380 down Right\n", "Sea", "DeepSea"},       // to (4, 1)
               {"deep", "350 down Up\n390 up Up\n400 down Right\n", "DeepSea", "Sea"}};  // round to (4, 22)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const fs::path game = CopyOfDemo(Folder, c.tag);
    TGmxMapTree tree;
    tree.LoadFromFile((game / "VELMOR.gmt").string());
    tree.StartPosition.Map[0] = 1;  // at the meadow's east edge
    tree.StartPosition.X[0] = 28;
    tree.StartPosition.Y[0] = 9;
    tree.SaveToFile((game / "VELMOR.gmt").string());
    std::string keys = Key(40, "Return");
    keys += "150 down Right\n158 up Right\n240 down Right\n264 up Right\n";  // along the beach
    keys += "270 down Up\n302 up Up\n" + Key(315, "Return");                // up to the ship, aboard
    keys += c.out;
    ASSERT_EQ(PlayDemo(game, "run", keys, "VELMOR_SEED=7 VELMOR_FRAMES=1600 VELMOR_SHOT_AT=" + Frames(400, 1600, 10)),
              0);
    // The first shot with the battle's windows across the bottom, faded in.
    auto lit = [](const uint8_t* p) { return Window(p) && p[0] >= 85; };
    int frame = 400;
    Shot battle;
    for (; frame <= 1600; frame += 10) {
      battle = ShotAt(game / "run", frame);
      if (lit(battle.At(4, 200)) && lit(battle.At(316, 200))) break;
    }
    ASSERT_LE(frame, 1600) << "no battle while sailing";
    // Left of the troop, sky and water are the backdrop's own pixels, but
    // for the screen's coarser colour steps.
    auto matching = [&](const char* name) {
      const Shot picture = LoadShot(game / "Backdrop" / (std::string(name) + ".png"));
      int n = 0;
      for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t *p = battle.At(x, y), *q = picture.At(x, y);
          n += std::abs(p[0] - q[0]) <= 8 && std::abs(p[1] - q[1]) <= 8 && std::abs(p[2] - q[2]) <= 8;
        }
      return n;
    };
    EXPECT_EQ(matching(c.backdrop), 64 * 160) << "frame " << frame;
    EXPECT_LT(matching(c.other), 64 * 160 / 2) << "frame " << frame;
    fs::remove_all(game);
  }
}

namespace {

// A copy of the demo whose party starts on the shore above the guardian,
// facing it, with its heroes at `level`, the attack of monster `monster` set
// to `attack` and the shore's encounter rate to `rate`.
fs::path DemoBesideTheGuardian(const fs::path& demo, const std::string& tag, int32_t level, int32_t monster,
                               int32_t attack, int32_t rate = 25) {
  const fs::path game = CopyOfDemo(demo, tag);
  TGmxMapTree tree;
  tree.LoadFromFile((game / "VELMOR.gmt").string());
  tree.StartPosition.Map[0] = 2;
  tree.StartPosition.X[0] = 16;
  tree.StartPosition.Y[0] = 8;
  tree.GetById(2).EncounterRate = rate;
  tree.SaveToFile((game / "VELMOR.gmt").string());
  TGmxDataBase db;
  db.Load(plat::AddPathDelimiter(game.string()));
  for (int32_t id : {1, 2}) DbPlayer->GetById(id).InitialLevel = level;
  DbMonster->GetById(monster).Attack = attack;
  db.SaveToFile((game / "VELMOR.gdb").string());
  return game;
}

}  // namespace

// The guardian's battle, started by its event, may be lost: its troop
// taunts the party first; a strong party makes it rage (the sky turns to
// dusk) and beats it, and the victory case frees the shore; a weak one falls,
// and the defeat case heals it and takes it to the west end of the beach.
TEST_F(DemoGame, TheGuardiansBattleEndsInTheCaseOfItsResult) {
  const struct {
    const char* tag;
    int32_t level, attack;
    bool won;
    int32_t x, y;
  } cases[] = {{"won", 10, 30, true, 16, 8}, {"lost", 1, 300, false, 2, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const fs::path game = DemoBesideTheGuardian(Folder, c.tag, c.level, 3, c.attack);
    // The won battle ends near frame 2300, the lost one near 1200.
    const std::string keys = Key(40, "Return") + Decide(150, 3600) + SaveToSlotOne(3700);
    ASSERT_EQ(PlayDemo(game, "run", keys, "VELMOR_SEED=1 VELMOR_FRAMES=3900 VELMOR_SHOT_AT=140," + Frames(250, 3650, 50)),
              0);
    // The shots in order: the taunt over the meadow, then (when won) the
    // dusk, and the field at the end.
    int taunt = 0, day = 0, dusk = 0;
    for (int f = 250; f < 3650; f += 50) {
      const Shot s = ShotAt(game / "run", f);
      // The battle's ground below the sky or a message.
      const bool battle = Grass(s.At(10, 120));
      if (battle && Window(s.At(300, 60)) && !taunt) taunt = f;
      if (battle && DaySky(s.At(300, 60)) && !day) day = f;
      if (Reddish(s.At(300, 60)) && !dusk) dusk = f;
    }
    EXPECT_GT(taunt, 0) << "no taunt";
    EXPECT_GT(day, taunt);
    if (c.won) {
      EXPECT_GT(dusk, day) << "no dusk after the day";
    }
    // The guardian stands below the party until it is beaten.
    const Shot start = ShotAt(game / "run", 140), field = ShotAt(game / "run", 3650);
    EXPECT_GT(Count(start, 144, 112, 168, 144, Cloak), 20);
    EXPECT_GT(Count(field, 144, 96, 168, 128, Shirt), 20) << "the party is not back on the field";
    if (c.won) {
      EXPECT_EQ(Count(field, 144, 112, 168, 144, Cloak), 0) << "the guardian is still there";
    }

    TGmxDataBase db;
    db.Load(plat::AddPathDelimiter(game.string()));
    TSaved saved;
    ASSERT_TRUE(saved.Read(game / "Save01.gsd"));
    EXPECT_EQ(saved.Party.X, c.x);
    EXPECT_EQ(saved.Party.Y, c.y);
    EXPECT_EQ(saved.Info.Battles, 1);
    EXPECT_EQ(saved.Info.Victories, c.won ? 1 : 0);
    EXPECT_EQ(saved.Info.Defeats, c.won ? 0 : 1);
    EXPECT_EQ(saved.Info.Gold, c.won ? 50 : 0);
    EXPECT_EQ(saved.System.GetSwitch(7), c.won);
    if (!c.won) {
      for (int32_t id : {1, 2}) EXPECT_EQ(saved.Heroes->GetById(id).Hp, saved.Heroes->GetById(id).GetMaxHp()) << id;
    }
    fs::remove_all(game);
  }
}

namespace {

// The gaps between the words of the message line at the top of a battle:
// runs of columns without the letters' white, three columns or more (the
// letters of a word stand at most two apart).
std::vector<int> WordGaps(const Shot& s) {
  std::vector<int> gaps;
  int blank = 0;
  bool inked = false;
  for (int x = 8; x < 300; ++x) {
    bool ink = false;
    for (int y = 4; y < 26 && !ink; ++y) ink = s.At(x, y)[0] > 180 && s.At(x, y)[1] > 180 && s.At(x, y)[2] > 180;
    if (!ink) {
      ++blank;
      continue;
    }
    if (inked && blank >= 3) gaps.push_back(blank);
    inked = true;
    blank = 0;
  }
  return gaps;
}

}  // namespace

// The victory's experience line, "12 experience points.": the number stands
// off its words by the battle's narrow space alone, closer than two words.
TEST_F(DemoGame, TheExperienceLineSetsTheNumberOffNarrowly) {
  const int from = 800, to = 1600;
  ASSERT_EQ(PlayDemo(Folder, "victory", Decide(60, to), "VELMOR_SEED=1 VELMOR_FRAMES=" + std::to_string(to) +
                                                             " VELMOR_SHOT_AT=" + Frames(from, to, 4),
                     "BattleTest '' Window 1 0 0 0"),
            0);
  int lines = 0;
  for (int f = from; f <= to; f += 4) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", f);
    const fs::path shot = Folder / "victory" / "shots" / name;
    if (!fs::exists(shot)) break;  // the battle is over
    const std::vector<int> gaps = WordGaps(LoadShot(shot));
    if (gaps.size() != 2) continue;  // only the experience line has three words
    ++lines;
    EXPECT_LT(gaps[0], gaps[1]) << "frame " << f;
  }
  EXPECT_GT(lines, 0) << "no experience line";
}

// An encounter lost ends the game: at an encounter rate of 1 the slimes come
// at the first step, and their blows fell the party; after the defeat's text
// the game over picture shows, with no field between.
TEST_F(DemoGame, AnEncounterLostEndsTheGame) {
  const fs::path game = DemoBesideTheGuardian(Folder, "fallen", 1, 1, 999, 1);
  const std::string keys = Key(40, "Return") + Key(150, "Up") + Decide(200, 2600);
  ASSERT_EQ(PlayDemo(game, "run", keys, "VELMOR_SEED=1 VELMOR_FRAMES=2600 VELMOR_SHOT_AT=" + Frames(200, 2600, 25)), 0);
  // Red letters on black.
  auto gameOver = [](const Shot& s) {
    return Count(s, 40, 90, 280, 140, Reddish) > 500 &&
           Count(s, 0, 0, 320, 80, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; }) == 0;
  };
  int battle = 0, over = 0, field = 0;
  for (int f = 200; f <= 2600 && !over; f += 25) {
    const Shot s = ShotAt(game / "run", f);
    if (Grass(s.At(10, 120)) && Window(s.At(10, 236))) battle = f;
    if (battle && !Grass(s.At(10, 120)) && Count(s, 144, 96, 168, 128, Shirt) > 20) field = f;
    if (gameOver(s)) over = f;
  }
  EXPECT_GT(battle, 0) << "no battle";
  EXPECT_GT(over, battle) << "no game over after the battle";
  EXPECT_EQ(field, 0) << "the field came back";
  fs::remove_all(game);
}
