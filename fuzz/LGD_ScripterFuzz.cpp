// The map interpreter running arbitrary command lists over the demo game, set
// up as the program sets it up (the main form's every singleton), without a
// display.  The bytes are a command list in its block encoding; a code the
// command table does not know becomes one it does, so that every command
// meets random parameters and texts.  Each list runs for a few field frames
// of a new game, the decide key tapped now and then.  What the program would
// report in a message box is fine; a crash or a hang is not.  A list that
// holds its frames (a loop of costly steps, a wait for a key) is ended by the
// program's own close request once it has had its share of steps.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LD_EventScript.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Keys.h"
#include "scenes/GameMain.h"
#include "scenes/GameScenes.h"
#include "scenes/LS_Field.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "tests/support/FakePlatform.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

constexpr int kFrames = 24;
constexpr uint8_t kInstantTransition = 19;
// The interpreters look for a close every 16 steps: about one frame's budget
// of 10 000 steps in all, and a hundred frames of the waits that run frames
// themselves (each drawn).
constexpr int kPolls = 700;
constexpr int kPumps = 100;

class BoundedPlatform final : public test::FakePlatform {
 public:
  int Polls = 0, Pumps = 0;
  void Rewind() {
    Polls = Pumps = 0;
    Closing = false;
    ReleaseAllKeys();
  }
  bool Terminating() const override { return Closing || Polls > kPolls || Pumps > kPumps; }
  bool PollClose() override {
    ++Polls;
    return Terminating();
  }
  bool ProcessMessages() override {
    ++Pumps;
    Advance(1);  // as a clock that runs: the frame waits end
    FakePlatform::ProcessMessages();
    return !Terminating();
  }
};

std::filesystem::path DemoFolder() {
  return std::filesystem::temp_directory_path() / ("velmor_fuzz_script_" + std::to_string(::getpid()));
}

struct Demo {
  BoundedPlatform Platform;
  std::unique_ptr<TFormGmxGameMain> Form;

  Demo() {
    const std::filesystem::path folder = DemoFolder();
    const std::string make = plat::ExeDir() + "MakeDemo '" + folder.string() + "' >/dev/null";
    if (std::system(make.c_str()) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(DemoFolder(), ec);
    });
    plat::SetCurrent(&Platform);
    SetGameFolder(plat::AddPathDelimiter(folder.string()));
    Form = std::make_unique<TFormGmxGameMain>(
        std::vector<std::string>{(folder / "VELMOR").string(), "TestPlay", "", "Window"});
    Form->FormCreate(ReadGameIni());
    Form->FormShow();
    // A close ends one list, not the program: the audio stays.
    MainDraw->OnCloseQuery = nullptr;
    // Transitions drawn over many frames would take most of the time.
    DbSystem->Transitions.fill(kInstantTransition);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Demo& demo = *new Demo;  // kept to the end of the process
  TGmxEventScriptList script;
  try {
    TMemoryStream s(data, size);
    script.LoadFromStream(s);
  } catch (const Exception&) {
    // The lines before the cut run.
  }
  if (script.Count() == 0) return 0;
  const TScriptCommandTable& table = ScriptCommands();
  const auto rows = table.Rows();
  for (int32_t i = 0; i < script.Count(); ++i) {
    TGmxEventScriptLine& line = script.GetLine(i);
    if (line.Code != 0 && !table.Find(line.Code))
      line.Code = rows[static_cast<uint32_t>(line.Code) % rows.size()].code;
  }
  demo.Platform.Rewind();
  try {
    demo.Form->ResetGame();
    demo.Platform.Rewind();
    GameSaveData->NewGame();
    GameSystem->SceneNumber = scField;
    FieldScene->Started = 1;  // no fade-in: the time goes to the list
    GameScripter->Start(0, script);
    for (int frame = 0; frame < kFrames; ++frame) {
      demo.Platform.SetKey(plat::VK_RETURN, frame % 3 == 2);
      demo.Platform.FireTimers();
      ++GameSystem->FrameCounter;
      MainInput->Update();
      if (TGmxScene* scene = SceneByNumber(GameSystem->SceneNumber)) scene->Update();
    }
  } catch (const ENimbusDrawAbort&) {
  } catch (const ENimbusDrawReset&) {
  } catch (const std::exception&) {
  }
  return 0;
}
