// Builds a stress game for timing the real program: the demo game whose
// party starts on a 100x100 map of EVENTS walking events, each counting in
// its own variable every frame by a parallel script. With `busy`, the map
// also shows 50 pictures (a quarter rotating, a quarter waving), heavy rain
// and a tint from its first frame.
//
//   MakeStress FOLDER EVENTS [busy]
#include <charconv>
#include <iostream>
#include <string>

#include "tools/demo/DemoGame.h"

namespace {

constexpr int32_t kStressMap = 4, kSize = 100, kMaxEvents = 5000;
constexpr int32_t kPictures = 50;

// The event counts in variable 1000 + id, wraps at 10 and keeps a sum in
// variable 1; its second page waits for a count no event reaches, so each
// change of the variable has the pages chosen again.
void AddCounter(TGmxMap& map, int32_t id) {
  const int32_t v = 1000 + id;
  for (int32_t n = 1; n <= 2; ++n) {
    TGmxEventPageItem& page = n == 1 ? demo::AddEvent(map, id, "Counter", (id * 37) % kSize, (id * 53) % kSize)
                                     : map.Events.GetById(id).Pages.GetOrCreate(n);
    page.Script.Clear();
    page.Trigger = 4;
    page.MoveType = 1;  // random steps besides
    page.SpriteName = "People";
    page.SpriteIndex = id % 8;
    page.Script.Add(ScriptLine(10220, 0, "", {0, v, v, 1, 0, 1}));
    page.Script.Add(ScriptLine(12010, 0, "", {1, v, 0, 10, 1}));
    page.Script.Add(ScriptLine(10220, 1, "", {0, v, v, 0, 0, 0}));
    page.Script.Add(ScriptLine(22010, 0, "", {}));
    page.Script.Add(ScriptLine(10220, 0, "", {0, 1, 1, 1, 0, 1}));
  }
  TGmxEventCondition& c = map.Events.GetById(id).Pages.GetById(2).Condition;
  c.Flags = TGmxEventCondition::cfVariable;
  c.Variable = v;
  c.Compare = 1;
  c.Value = 1000000;
}

// Runs once by itself: the pictures, the rain and the tint, then erases itself.
void AddBusyScreen(TGmxMap& map, int32_t id) {
  TGmxEventPageItem& page = demo::AddEvent(map, id, "Busy", 0, 0);
  page.Trigger = 3;
  for (int32_t p = 1; p <= kPictures; ++p) {
    const int32_t effect = p % 4 == 1 ? 1 : (p % 4 == 2 ? 2 : 0);
    page.Script.Add(ScriptLine(11110, 0, "Letter",
                               {p, 0, 20 + (p * 37) % 280, 20 + (p * 53) % 200, p % 2 == 0, 40, p % 5 * 10,
                                p % 2 == 1, 100, 90, 110, 100, effect, 4}));
  }
  page.Script.Add(ScriptLine(11070, 0, "", {1, 2}));
  page.Script.Add(ScriptLine(11030, 0, "", {60, 70, 120, 80, 0, 0}));
  page.Script.Add(ScriptLine(12320, 0, "", {}));
}

void WriteStressMap(const demo::fs::path& game, int32_t events, bool busy) {
  auto map = demo::NewMap(kStressMap, kSize, kSize, demo::tGrass);
  for (int32_t id = 1; id <= events; ++id) AddCounter(*map, id);
  if (busy) AddBusyScreen(*map, events + 1);
  demo::FinishScripts(*map);
  map->SaveToFile((game / MapFileName(kStressMap)).string());

  TGmxMapTree tree;
  tree.LoadFromFile((game / "VELMOR.gmt").string());
  TGmxMapTreeItem& node = tree.GetOrCreate(kStressMap);
  node.Name = busy ? "Busy" : "Stress";
  node.MusicMode = 1;
  tree.Order.push_back(kStressMap);
  tree.ActiveMapId = kStressMap;
  SetTreeStart(tree, 0, kStressMap, kSize / 2, kSize / 2);
  tree.SaveToFile((game / "VELMOR.gmt").string());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string count = argc >= 3 ? argv[2] : "";
  int32_t events = -1;
  const auto [end, err] = std::from_chars(count.data(), count.data() + count.size(), events);
  const bool busy = argc == 4 && std::string(argv[3]) == "busy";
  if (argc < 3 || argc > 4 || (argc == 4 && !busy) || err != std::errc() || end != count.data() + count.size() ||
      events < 0 || events > kMaxEvents) {
    std::cerr << "usage: MakeStress FOLDER EVENTS [busy]  (EVENTS a whole number from 0 to " << kMaxEvents << ")\n";
    return 2;
  }
  return demo::WriteGameFolder("MakeStress", "Stress", argv[1],
                               [&](const demo::fs::path& game) { WriteStressMap(game, events, busy); });
}
