// Window drawing: a message-sized window with four lines of text, a frame
// of the message window revealing a four-line page beside a face, and one
// frame of each screen transition.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "scenes/GameMessage.h"
#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"
#include "tests/support/FakeSceneHost.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// A database, a running state on the field and the skin, in a folder of
// their own.
struct WindowWorld {
  TGmxDataBase Data;
  std::unique_ptr<TGmxgSaveData> Save;
  FakeSceneHost Host;
  std::filesystem::path Folder;

  WindowWorld() {
    Folder = std::filesystem::temp_directory_path() / "velmor-window-bench";
    std::filesystem::create_directories(Folder);
    SetGameFolder(Folder.string() + "/");
    Save = std::make_unique<TGmxgSaveData>();
    Host.Install();
    GameSystem->SceneNumber = scField;
  }
  ~WindowWorld() {
    Save.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

void BM_MessageWindowFourLines(benchmark::State& state) {
  WindowWorld world;
  FakeSceneHost& host = world.Host;
  TGmxWindow window(host);
  const char* lines[4] = {"The old lighthouse keeper looks up", "from his lamp and says: \"Few ships",
                          "come by since the $Astorm$B. Take this", "key; the door below is yours now.\""};
  for (auto _ : state) {
    window.Setup(0, 160, 320, 80, false);
    for (int i = 0; i < 4; ++i) window.DrawText(8, 2 + 16 * i, true, i == 2 ? 1 : 0, lines[i]);
    window.Draw();
    benchmark::DoNotOptimize(host.board.Bits());
  }
}
BENCHMARK(BM_MessageWindowFourLines)->Unit(benchmark::kMicrosecond);

// One frame (update and draw) of the message window on the field while a
// full four-line page is revealed at speed 1 beside a face; the page starts
// again whenever it is complete.
void BM_MessageRevealFrame(benchmark::State& state) {
  WindowWorld world;
  FakeSceneHost& host = world.Host;
  TGmxgSystem& system = *GameSystem;
  system.MessageAvoidsParty = 0;
  system.FaceName = "Keeper";
  system.FaceShown = 1;
  system.FaceSheet().FillRect(Bounds(4, 4, 40, 40), 9);
  TGmxMessageWindow window(host);
  const char* lines[4] = {"The old lighthouse keeper looks up", "from his lamp and says: \\C[2]Few ships",
                          "come by since the $Astorm$B.\\C[0] Take", "this key; the door below is yours."};
  auto page = [&] {
    window.BeginPage();
    for (const char* l : lines) window.AddLine(l);
  };
  page();
  int frames = 0;
  for (auto _ : state) {
    if (window.PageComplete()) page();
    window.Update();
    window.Draw();
    ++frames;
    benchmark::DoNotOptimize(host.board.Bits());
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_MessageRevealFrame)->Unit(benchmark::kMicrosecond);

class PlainScene : public TGmxScene {
 public:
  using TGmxScene::TGmxScene;
};

// Time per frame of a whole transition (41 frames, 34 for the fade).
void BM_TransitionFrame(benchmark::State& state) {
  const int kind = int(state.range(0));
  WindowWorld world;
  FakeSceneHost& host = world.Host;
  PlainScene scene(host);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      scene.BoardOld.ScanLine(y)[x] = uint16_t(x * 7 + y);
      scene.BoardNew.ScanLine(y)[x] = uint16_t(x + y * 13);
    }
  int frames = 0;
  for (auto _ : state) {
    host.frames = 0;
    host.board.Brightness = 100;
    scene.Transition(kind % 2 == 0, kind);
    frames += host.frames;
  }
  state.counters["frame_us"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransitionFrame)->DenseRange(0, 18)->Unit(benchmark::kMicrosecond);

}  // namespace
