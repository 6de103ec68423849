// Builds a stress game for timing the real program: the demo game whose
// party starts on a 100x100 map of EVENTS walking events, each counting in
// its own variable every frame by a parallel script. With `busy`, the map
// also shows 50 pictures (a quarter rotating, a quarter waving), heavy rain
// and a tint from its first frame.  With SIZE the map is SIZE x SIZE tiles;
// the events and the party start where they do on the 100x100 one, so a
// larger map times the same walkers.
//
//   MakeStress FOLDER EVENTS [busy] [SIZE]
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "tools/demo/DemoGame.h"

namespace {

constexpr int32_t kStressMap = 4, kSize = 100, kMaxEvents = 5000, kMaxSize = 500;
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

void WriteStressMap(const demo::fs::path& game, int32_t events, bool busy, int32_t size) {
  auto map = demo::NewMap(kStressMap, size, size, demo::tGrass);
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

// The whole number `text` when it lies in low..high.
std::optional<int32_t> WholeNumber(const std::string& text, int32_t low, int32_t high) {
  int32_t n = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (err != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<int32_t> events = argc >= 3 ? WholeNumber(argv[2], 0, kMaxEvents) : std::nullopt;
  // busy, then the size, each optional.
  int next = 3;
  const bool busy = argc > next && std::string(argv[next]) == "busy";
  if (busy) ++next;
  const std::optional<int32_t> size = argc > next ? WholeNumber(argv[next], kSize, kMaxSize) : kSize;
  if (size && argc > next) ++next;
  if (!events || !size || next != argc) {
    std::cerr << "usage: MakeStress FOLDER EVENTS [busy] [SIZE]  (EVENTS a whole number from 0 to " << kMaxEvents
              << ", SIZE from " << kSize << " to " << kMaxSize << ")\n";
    return 2;
  }
  return demo::WriteGameFolder("MakeStress", "Stress", argv[1], [&](const demo::fs::path& game) {
    WriteStressMap(game, *events, busy, *size);
  });
}
