#include "script/CommandsScenes.h"

#include "data/GmxConstants.h"
#include "data/LD_EventScript.h"
#include "media/Chorus.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_System.h"

TGmxgSceneCalls* GameSceneCalls = nullptr;

namespace {

TGmxgSceneCalls& Scenes() {
  if (!GameSceneCalls) throw Exception("GameSceneCalls is not set");
  return *GameSceneCalls;
}

void SetScene(TGmxSceneNumber scene) {
  if (GameSystem) GameSystem->SceneNumber = scene;
}

// The branch byte of the line's indent, written later by the scene while
// its frame is still there.
std::function<void(int)> ResultAt(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  ctx.Branch(line.Indent);
  const TGmxgResultHandle handle(ctx.Scripter(), ctx.Frame(), line.Indent);
  return [handle](int value) { handle.Write(static_cast<uint8_t>(value)); };
}

bool OpenShop(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  if (GameSystem) GameSystem->FaceShown = 1;
  std::vector<int32_t> goods;
  for (int32_t i = 4; i < line.ParamCount(); ++i) goods.push_back(line.GetParam(i));
  Scenes().SetUpShop(line.GetParam(0), line.GetParam(1), std::move(goods), ResultAt(ctx, line));
  Scenes().HideMessage();
  SetScene(scShop);
  return true;
}

bool OpenSaveScreen(ScriptContext&, const TGmxEventScriptLine&) {
  Scenes().SetUpSaving();
  SetScene(scSaveFile);
  return true;
}

bool OpenMenu(ScriptContext&, const TGmxEventScriptLine&) {
  SetScene(scMenu);
  return true;
}

bool GameOver(ScriptContext&, const TGmxEventScriptLine&) {
  if (GameSystem) GameSystem->PlayMusic(GameSystem->GetMusic(muGameOver), false);
  Scenes().FadeOutScene(3);
  SetScene(scGameOver);
  return true;
}

bool ReturnToTitle(ScriptContext&, const TGmxEventScriptLine&) {
  ChorusStopMusic();
  ChorusStopSounds();
  Scenes().ResetGame();
  return false;  // not reached: the reset unwinds
}

bool CaseZero(ScriptContext& ctx, const TGmxEventScriptLine& line) { return RunCaseLine(ctx, line, 0); }
bool CaseOne(ScriptContext& ctx, const TGmxEventScriptLine& line) { return RunCaseLine(ctx, line, 1); }

const ScriptCommand kRows[] = {
    {10720, "open shop", PreWait::Window, &OpenShop},
    {20720, "traded case", PreWait::None, &CaseZero},
    {20721, "no trade case", PreWait::None, &CaseOne},
    {20730, "stayed case", PreWait::None, &CaseZero},
    {20731, "declined case", PreWait::None, &CaseOne},
    {11910, "open save screen", PreWait::Window, &OpenSaveScreen},
    {11950, "open main menu", PreWait::Window, &OpenMenu},
    {12420, "game over", PreWait::Window, &GameOver},
    {12510, "return to title", PreWait::Window, &ReturnToTitle},
};

}  // namespace

std::span<const ScriptCommand> SceneCommands() { return kRows; }
