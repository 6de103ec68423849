// The main program: its globals, the main form with the start-up and
// shut-down order, the command line and the frame loop over the nine scenes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/GmxConstants.h"
#include "data/RuntimeData.h"  // GameFolder
#include "world/LGD_Links.h"
#include "world/SaveData.h"  // TGmxgOwned

namespace plat {
class TIniFile;
}
class TNimbusDraw;
class TGmxScene;
class TGmxDataBase;
class TGmxSceneHost;
class TGmxgSceneCalls;
class TGmxSystemGraphic;
class TGmxChipSetGraphic;
class TGmxCharSetGraphic;
class TGmxgSystem;
class TGmxgSaveData;
class TGmxFieldScriptLinks;
class TGmxgFieldActions;
class TGmxgMessageScreen;
class TGameSceneCalls;
class TGmxMessageScreen;

// What the world and the interpreters ask of the scenes: the encounter
// battle, the teleports and whether the message window is open.  The main
// program answers, as it alone sees both the field and the battle.
class TGmxFieldRequests : public TGmxgFieldRequests {
 public:
  void StartEncounterBattle(int32_t troop, const std::string& background, int32_t terrain,
                            bool firstStrike) override;
  void RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing) override;
  void ProcessTeleport() override;
  bool MessageShown() override;
};

// --- globals of the main program ------------------------------------------------
extern std::string GameFolderName;  // last part of GameFolder, without '/'
extern uint8_t IsBattleTest;
extern uint8_t IsNormalPlay;        // the title scene clears it after the logo
extern uint8_t ShowTitle;
extern std::unique_ptr<TGmxDataBase> DataBase;
// The nine scenes by number (TGmxSceneNumber).  A slot stays empty until its
// scene exists.
extern std::array<std::unique_ptr<TGmxScene>, SceneCount> GameScenes;
TGmxScene* SceneByNumber(int number);

// One pass of the frame loop: count the frame, take the input snapshot, run
// the current scene's Update; unless the scene number changed, draw and
// present when not lagging (or when the field asks for it), then wait for
// the frame.  Returns false when the scene changed (no draw, no wait).
bool FrameLoopPass();

// The command line, compared case-sensitively; missing arguments are "".
// The main form keeps it for the battle test's arguments and sets the
// program's flags (IsTestPlay, IsBattleTest, IsNormalPlay, ShowTitle) from it
// once at start-up: they are read there, not here.
struct TCommandLine {
  std::array<std::string, 8> Args;  // 0 is the program, 1..7 the arguments
  bool BattleTest() const { return Args[1] == "BattleTest"; }
  bool TestPlay() const { return BattleTest() || Args[1] == "TestPlay"; }
  bool NormalPlay() const { return !TestPlay(); }
  bool ShowTitle() const { return Args[2] != "HideTitle"; }
  bool Window() const { return Args[3] == "Window"; }
};
TCommandLine ParseCommandLine(const std::vector<std::string>& argv);

// The folder part of the program file as started, made absolute (links not
// resolved), with a trailing '/'; and the ini file's name beside it.
std::string ProgramFolder(const std::string& argv0);
std::string ProgramIniName(const std::string& argv0);

// The battle test's start: the battle scene set up from arguments 4 to 7
// (troop, formation, condition, terrain), the test party and its items, and
// what the battle draws loaded; its music and sound are the caller's.
void SetupBattleTest();

class TFormGmxGameMain {
 public:
  explicit TFormGmxGameMain(const std::vector<std::string>& argv);
  ~TFormGmxGameMain();
  TFormGmxGameMain(const TFormGmxGameMain&) = delete;
  TFormGmxGameMain& operator=(const TFormGmxGameMain&) = delete;

  // `gameIni` is the game's VELMOR.ini as the main block read it; the
  // program's own ini, which gives the title, is another file only when the
  // program goes by another name.
  void FormCreate(const plat::TIniFile& gameIni);
  void FormShow();
  bool FormCloseQuery();
  void FormDestroy();
  // The frame loop (OnMain of MainDraw).
  void NimbusDrawMain();
  void ResetGame();
  // Closes the form as its window's close button does.
  void Close();

  std::string Caption;
  const TCommandLine& CommandLine() const { return FCommandLine; }

 private:
  // An object the form makes when its turn comes and publishes in `Global`,
  // which is cleared when the form lets it go.
  template <class T, class Global = T>
  using TOwned = std::optional<TGmxgOwned<T, Global>>;

  const TCommandLine FCommandLine;
  TOwned<TNimbusDraw> FDraw;
  std::unique_ptr<TGmxSceneHost> FHost;
  TOwned<TGameSceneCalls, TGmxgSceneCalls> FSceneCalls;
  // What the running state and the interpreters ask of the field.
  TOwned<TGmxFieldRequests, TGmxgFieldRequests> FFieldRequests;
  TOwned<TGmxFieldScriptLinks, TGmxgFieldActions> FScriptLinks;
  std::unique_ptr<TGmxgSaveData> FSaveData;
  TOwned<TGmxSystemGraphic> FSystemGraphic;
  TOwned<TGmxChipSetGraphic> FChipGraphic;
  TOwned<TGmxCharSetGraphic> FCharGraphic;
  TOwned<TGmxMessageScreen, TGmxgMessageScreen> FMessageScreen;
  bool FAudio = false;
  bool FShown = false;
  bool FDestroyed = false;
};

extern TFormGmxGameMain* FormGmxGameMain;

// The program's main block; returns the exit status.
int GameMainRun(int argc, char** argv);
