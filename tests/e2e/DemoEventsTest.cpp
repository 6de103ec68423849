// The demo's events played by the real program: the lever, the gate, the
// message between them; every event spoken to from every side.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_ChipSet.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "platform/Files.h"
#include "world/LGD_Party.h"

#include "tests/e2e/DemoGame.h"

// The gate across the path east of the start: walking into it stops the
// party; the lever beside the path turns the gate's switch on (with a
// message), and the party walks through where the gate stood.
TEST_F(DemoGame, TheLeverOpensTheGateAndThePartyWalksThrough) {
  const fs::path run = Folder / "gate";
  const std::string keys = "40 down Return\n42 up Return\n"
                           "151 down Right\n215 up Right\n"    // from (12, 9) to the gate at 16
                           "230 down Left\n246 up Left\n"      // back to (13, 9)
                           "260 down Up\n262 up Up\n"          // face the lever
                           "270 down Return\n272 up Return\n"  // pull it
                           "330 down Return\n332 up Return\n"  // close the message
                           "360 down Right\n392 up Right\n";   // through the open gate
  ASSERT_EQ(PlayDemo(Folder, "gate", keys, "VELMOR_FRAMES=440 VELMOR_SHOT_AT=200,214,255,300,350,430"), 0);
  auto shot = [&](int frame) { return ShotAt(run, frame); };
  // Right held, but the view stands still: the gate blocks.
  EXPECT_EQ(ShiftLeft(shot(200), shot(214), 0, 80), 0);
  // The lever's message: the lower part of the screen changes, the map above it does not.
  const Shot before = shot(255), message = shot(300);
  EXPECT_EQ(ShiftLeft(before, message, 0, 80), 0);
  int changed = 0;
  for (int y = 170; y < 230; ++y)
    for (int x = 0; x < 320; ++x) changed += !std::equal(before.At(x, y), before.At(x, y) + 3, message.At(x, y));
  EXPECT_GT(changed, 5000);
  // From (13, 9) four tiles right, through the gate: the view follows 64 pixels.
  EXPECT_EQ(ShiftLeft(shot(350), shot(430), 0, 80), 64);
}

namespace {

// A key held from `frame` for `frames` frames (8 a tile).
std::string Hold(int frame, const char* key, int frames) {
  return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + frames) + " up " + key + "\n";
}

}  // namespace

// Things opened or cleared stay out of the way: the lock opened with 123 is
// gone from the road and the party walks down across its place; the rocks
// the second lever clears are still cleared when the party comes back from
// the shore, and it walks up onto the rock's place. Each run saves at the
// end; the save tells where the party got to.
TEST_F(DemoGame, OpenedLockAndClearedRocksLetThePartyThrough) {
  // 1, 2, 3 on the lock's three wheels, starting at `frame`.
  std::string code;
  for (const auto& [frame, key] : std::vector<std::pair<int, const char*>>{
           {215, "Up"}, {221, "Right"}, {227, "Up"}, {233, "Up"}, {239, "Right"}, {245, "Up"}, {251, "Up"}, {257, "Up"}})
    code += Hold(frame, key, 1);
  const struct {
    const char* tag;
    int32_t x, y;  // the start on the meadow
    std::string keys;
    int32_t mapId, endX, endY;
  } cases[] = {
      // Face the lock below, the code, close the message, two steps down.
      {"lock", 10, 9,
       Key(151, "Down") + Key(165, "Return") + code + Key(270, "Return") + Key(315, "Return") + Hold(330, "Down", 16) +
           SaveToSlotOne(400),
       1, 10, 11},
      // Pull the lever above, walk east to the shore, step back onto the
      // meadow at (28, 9), then three tiles left and two up across (25, 7).
      {"rocks", 25, 13,
       Key(160, "Up") + Key(170, "Return") + Key(230, "Return") + Hold(250, "Right", 24) + Hold(280, "Up", 24) +
           Hold(310, "Right", 8) + Hold(400, "Up", 8) + Hold(420, "Left", 8) + Hold(510, "Left", 24) +
           Hold(545, "Up", 16) + SaveToSlotOne(600),
       1, 25, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const fs::path game = CopyOfDemo(Folder, c.tag);
    TGmxMapTree tree;
    tree.LoadFromFile((game / "VELMOR.gmt").string());
    tree.StartPosition.Map[0] = 1;
    tree.StartPosition.X[0] = c.x;
    tree.StartPosition.Y[0] = c.y;
    tree.GetById(2).EncounterRate = 0;  // no slimes on the way
    tree.SaveToFile((game / "VELMOR.gmt").string());
    ASSERT_EQ(PlayDemo(game, "run", Key(40, "Return") + c.keys, "VELMOR_SEED=1 VELMOR_FRAMES=760"), 0);
    TGmxgParty party;
    ASSERT_TRUE(ReadSaveChunks(game / "Save01.gsd",
                               {{104, [&](TMemoryStream& part) { party.TCatalogBaseItem::LoadFromStream(part); }}}));
    EXPECT_EQ(party.MapId, c.mapId);
    EXPECT_EQ(party.X, c.endX);
    EXPECT_EQ(party.Y, c.endY);
    fs::remove_all(game);
  }
}

namespace {

constexpr int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
constexpr const char* kArrow[4] = {"Up", "Right", "Down", "Left"};

// One map of the demo as the party walks it: tiles that let it pass, and
// what stands where (events and vehicles).
struct TWalkMap {
  TGmxMap Map;
  std::set<std::pair<int32_t, int32_t>> Taken;

  TWalkMap(const fs::path& game, const TGmxMapTree& tree, int32_t id) {
    Map.LoadFromFile((game / MapFileName(id)).string());
    for (int32_t i = 0; i < Map.Events.Count(); ++i) Taken.insert({Map.Events.GetByIndex(i).X, Map.Events.GetByIndex(i).Y});
    for (int n = 1; n <= 3; ++n)
      if (tree.StartPosition.GetStartMap(n) == id) Taken.insert({tree.StartPosition.GetStartX(n), tree.StartPosition.GetStartY(n)});
  }
  bool Passable(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Map.Width || y >= Map.Height) return false;
    const TGmxChipSetItem& chip = DbChipSet->GetById(Map.ChipSet);
    return (chip.GetLowerFlags(Map.Lower.GetTile(x, y)) & 15) && (chip.GetUpperFlags(Map.Upper.GetTile(x, y)) & 15);
  }
  bool Free(int32_t x, int32_t y) const { return Passable(x, y) && !Taken.count({x, y}); }
  // Whether the party walking from (x, y) in direction d stops short of any
  // event or vehicle (which Enter would start or board).
  bool WalksClear(int32_t x, int32_t y, int d) const {
    while (Free(x + kDx[d], y + kDy[d])) x += kDx[d], y += kDy[d];
    return !Taken.count({x + kDx[d], y + kDy[d]});
  }
};

struct TTalk {
  int32_t Map, X, Y;  // where the party stands
  int Facing, Away;   // towards the event, and the way it leaves
  std::string Name;
};

// Scripts that hand the keys to a scene or a choice of their own: a battle,
// a shop, an inn, the name entry.
bool OpensAScene(const TGmxEventScriptList& script) {
  for (int32_t i = 0; i < script.Count(); ++i)
    if (const int32_t c = script.GetLine(i).Code; c >= 10710 && c <= 10740) return true;
  return false;
}

}  // namespace

// Every event that stands on a map and talks when spoken to, spoken to from
// each side the party can stand on: Enter until the talk is over, with the
// arrow away from the event held, lets the party walk off that way, and the
// menu then saves it there. An event whose script waits
// for ever (a move route that pushes against the party) keeps it in place
// and the menu shut.
TEST_F(DemoGame, EveryoneTalkedToFromEverySideLetsThePartyWalkOn) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  std::vector<TTalk> talks;
  for (int32_t id : tree.Order) {
    const TWalkMap walk(Folder, tree, id);
    for (int32_t i = 0; i < walk.Map.Events.Count(); ++i) {
      const TGmxEventItem& ev = walk.Map.Events.GetByIndex(i);
      const TGmxEventPageItem& page = ev.Pages.GetByIndex(0);
      if (page.Trigger != 0 || page.Layer != 1 || page.MoveType != 0 || OpensAScene(page.Script)) continue;
      for (int side = 0; side < 4; ++side) {
        const int32_t x = ev.X + kDx[side], y = ev.Y + kDy[side];
        if (!walk.Free(x, y)) continue;
        for (int away : {side, (side + 1) % 4, (side + 3) % 4}) {
          if (walk.Free(x + kDx[away], y + kDy[away]) && walk.WalksClear(x, y, away)) {
            talks.push_back({id, x, y, (side + 2) % 4, away, ev.Name});
            break;
          }
        }
      }
    }
  }
  ASSERT_GT(talks.size(), 20u);

  // A few copies of the demo play the talks side by side, each starting the
  // party where the talk is.
  std::vector<std::string> failures(talks.size());
  std::atomic<size_t> next{0};
  auto worker = [&](int n) {
    const fs::path game = CopyOfDemo(Folder, "talk" + std::to_string(n));
    for (size_t k; (k = next++) < talks.size();) {
      const TTalk& t = talks[k];
      TGmxMapTree start;
      start.LoadFromFile((game / "VELMOR.gmt").string());
      start.StartPosition.Map[0] = t.Map;
      start.StartPosition.X[0] = t.X;
      start.StartPosition.Y[0] = t.Y;
      start.SaveToFile((game / "VELMOR.gmt").string());
      fs::remove(game / "Save01.gsd");
      std::string keys = Key(40, "Return") + Key(151, kArrow[t.Facing]) + Key(165, "Return");
      keys += "180 down " + std::string(kArrow[t.Away]) + "\n1400 up " + kArrow[t.Away] + "\n";
      for (int f = 195; f < 1300; f += 15) keys += Key(f, "Return");
      keys += SaveToSlotOne(1420);
      TGmxgParty party;
      const std::string where = t.Name + " from " + kArrow[(t.Facing + 2) % 4] + " at " + std::to_string(t.X) + "," +
                                std::to_string(t.Y);
      if (PlayDemo(game, "run", keys, "VELMOR_SEED=1 VELMOR_FRAMES=1550") != 0)
        failures[k] = where + ": the program failed";
      else if (!ReadSaveChunks(game / "Save01.gsd",
                               {{104, [&](TMemoryStream& part) { party.TCatalogBaseItem::LoadFromStream(part); }}}))
        failures[k] = where + ": no save, the party is still held";
      else if (const int32_t dx = party.X - t.X, dy = party.Y - t.Y;
               party.MapId != t.Map || dx * kDx[t.Away] + dy * kDy[t.Away] < 1 || dx * kDy[t.Away] != dy * kDx[t.Away])
        failures[k] = where + ": saved at " + std::to_string(party.X) + "," + std::to_string(party.Y);
    }
    fs::remove_all(game);
  };
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) threads.emplace_back(worker, n);
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

namespace {

// Map 1's event 40 runs `lines` as the field starts, then erases itself.
void RunOnStart(const fs::path& game, const std::vector<TGmxEventScriptLine>& lines) {
  TGmxMap map;
  map.LoadFromFile((game / MapFileName(1)).string());
  TGmxEventPageItem& page = map.Events.GetOrCreate(40).Pages.GetOrCreate(1);
  page.Trigger = 3;  // at once
  page.Script.Clear();
  for (const TGmxEventScriptLine& line : lines) page.Script.Add(line);
  page.Script.Add(ScriptLine(ecEraseEvent, {}));
  page.Script.Add(TGmxEventScriptLine{});
  map.SaveToFile((game / MapFileName(1)).string());
}

void PlayMovieOnStart(const fs::path& game, const std::string& movie) {
  RunOnStart(game, {ScriptLine(ecPlayMovie, {0, 0, 0, 320, 240}, movie)});
}

// An eight-second green movie in the game's Movie folder, with a tone or
// silent; false when ffmpeg could not make it.
bool MakeGreenMovie(const fs::path& game, const std::string& name, bool sound) {
  fs::create_directories(game / "Movie");
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i color=c=0x00FF00:size=160x120:rate=25 " +
                           std::string(sound ? "-f lavfi -i sine=frequency=440:sample_rate=44100 -c:a mp2 " : "-an ") +
                           "-t 8 -c:v mpeg1video -f mpeg '" + (game / "Movie" / (name + ".mpg")).string() + "'";
  return std::system(make.c_str()) == 0;
}

bool Green(const uint8_t* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

}  // namespace

// An event that plays a movie as the field starts: the movie's time counts
// as frames (a frame limit ends the run inside it, its shots show it), and a
// movie that cannot play ends the run with a message naming the file.
TEST_F(DemoGame, AMovieCountsItsFramesAndABadOneIsNamed) {
  const fs::path game = CopyOfDemo(Folder, "movie");
  if (!MakeGreenMovie(game, "Clip", false)) GTEST_SKIP() << "ffmpeg could not make the test movie";
  std::ofstream(game / "Movie" / "Broken.avi", std::ios::binary) << "RIFF\x04\0\0\0AVI ";

  // New game: the field starts before frame 200 and the green eight-second
  // movie with it; the shots and the run's end fall inside the movie.
  PlayMovieOnStart(game, "Clip");
  ASSERT_EQ(PlayDemo(game, "clip", Key(40, "Return"), "VELMOR_SEED=1 VELMOR_FRAMES=400 VELMOR_SHOT_AT=380"), 0);
  for (int frame : {380, 400}) EXPECT_GT(Count(ShotAt(game / "clip", frame), 0, 0, 320, 240, Green), 320 * 230) << frame;

  const struct { const char* movie; std::string said; } bad[] = {
      {"Broken", "DirectShow Error(VFW_E_UNKNOWN_FILE_TYPE) (movie \"" + (game / "Movie" / "Broken.avi").string() + "\")"},
      {"Nowhere", "DirectShow Error(VFW_E_NOT_FOUND) (movie \"Movie/Nowhere\")"},
  };
  for (const auto& b : bad) {
    PlayMovieOnStart(game, b.movie);
    EXPECT_EQ(PlayDemo(game, "bad", Key(40, "Return"), "VELMOR_SEED=1 VELMOR_FRAMES=400"), 1) << b.movie;
    std::ifstream in(game / "bad" / "err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("command 11560, line 1 of event 40 on map 1"), std::string::npos) << err;
    EXPECT_NE(err.find(b.said), std::string::npos) << err;
  }
  fs::remove_all(game);
}

// The close frees the sound that a movie plays through while the movie is
// still running: the program must end on the frame of the close, silently,
// and not hang on the freed mixer.  Closed on the movie's first frames and
// in its middle.
TEST_F(DemoGame, ClosingDuringAMovieWithSoundEndsTheProgram) {
  const fs::path game = CopyOfDemo(Folder, "movie-sound");
  if (!MakeGreenMovie(game, "Tone", true)) GTEST_SKIP() << "ffmpeg could not make the test movie";
  PlayMovieOnStart(game, "Tone");
  for (int close : {200, 400}) {
    const std::string run = "close-" + std::to_string(close);
    ASSERT_EQ(PlayDemo(game, run, Key(40, "Return"), "VELMOR_SEED=1 VELMOR_FRAMES=" + std::to_string(close),
                       "TestPlay HideTitle Window", 30),
              0)
        << close;
    std::ifstream in(game / run / "err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, "") << close;
    // The exit shot: taken on the frame of the close, inside the movie.
    std::vector<std::string> shots;
    for (const auto& e : fs::directory_iterator(game / run / "shots")) shots.push_back(e.path().filename().string());
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", close);
    ASSERT_EQ(shots, std::vector<std::string>{name}) << close;
    EXPECT_GT(Count(ShotAt(game / run, close), 0, 0, 320, 240, Green), 320 * 230) << close;
  }
  fs::remove_all(game);
}


// An animation over the hero whose target flash still shines on its last
// frame: once the animation is over the hero is drawn as before it.
TEST_F(DemoGame, AMapAnimationOverTheHeroLeavesItUntinted) {
  const fs::path game = CopyOfDemo(Folder, "hero-flash");
  TGmxDataBase db;
  db.Load(plat::AddPathDelimiter(game.string()));
  TGmxAnimationItem& spark = DbAnimation->GetById(1);
  ASSERT_EQ(spark.Frames.Count(), 10);
  TGmxAnimationTimingItem& flash = spark.Timings.GetOrCreate(1);
  flash.Frame = 10;  // the last
  flash.Chunk3 = 1;  // the target
  flash.Chunk4 = 0;
  flash.Chunk5 = 31;
  flash.Chunk6 = 0;
  flash.Chunk7 = 31;
  db.SaveToFile((game / "VELMOR.gdb").string());
  // A second after the field starts, the burst over the party, waited for.
  RunOnStart(game, {ScriptLine(ecWait, {10}), ScriptLine(ecShowAnimation, {1, 10001, 1, 0})});
  std::string at = "190";
  for (int frame = 200; frame < 240; ++frame) at += "," + std::to_string(frame);
  ASSERT_EQ(PlayDemo(game, "run", Key(40, "Return"), "VELMOR_SEED=1 VELMOR_FRAMES=300 VELMOR_SHOT_AT=" + at), 0);
  // The hero and the villager below it, standing still all along.
  const int x0 = 144, y0 = 96, x1 = 168, y1 = 136;
  const Shot before = ShotAt(game / "run", 190);
  ASSERT_GT(Count(before, x0, y0, x1, y1, Shirt), 20);
  auto green = [](const uint8_t* p) { return p[1] > 200 && p[0] < 120 && p[2] < 120; };
  int flashed = 0, last = 0;
  for (int frame = 200; frame < 240; ++frame) {
    const Shot shot = ShotAt(game / "run", frame);
    if (Count(shot, x0, y0, x1, y1, green) > 20) flashed = frame;
    if (Differing(shot, before, x0, y0, x1, y1) > 0) last = frame;
  }
  ASSERT_GT(flashed, 0) << "the hero never flashed green";
  EXPECT_EQ(last, flashed) << "the hero is drawn as before from the frame after the last flash on";
  EXPECT_EQ(Differing(ShotAt(game / "run", 300), before, x0, y0, x1, y1), 0);
  fs::remove_all(game);
}
