/*
 * Provides the event-script commands that hand control to another scene: battle, shop, inn, name
 * entry, saving, the menu, game over and the title. Each handler reads its parameters from the
 * script line, asks the interface wired into GameSceneCalls to set the next scene up, then sets
 * Sys().SceneNumber so the main program switches scenes. Battles and shops get a callback bound to
 * the line's branch byte, and the inn binds the same byte through its choice window. The scene
 * writes its outcome there, and the following case lines test it. The table at the end maps each
 * command code to its name, pre-wait and handler.
 */
#include "script/CommandsScenes.h"

#include <algorithm>

#include "data/GmxConstants.h"
#include "data/DataBaseObj.h"
#include "data/LD_EventScript.h"
#include "data/LD_Ground.h"
#include "data/LD_Vocabulary.h"
#include "media/Chorus.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

// Set by the main program; Scenes() reaches it through GmxgWired, which is given a description for
// when it was not set.
TGmxgSceneCalls* GameSceneCalls = nullptr;

namespace {

TGmxgSceneCalls& Scenes() { return GmxgWired(GameSceneCalls, "The scene calls"); }

void SetScene(TGmxSceneNumber scene) { Sys().SceneNumber = scene; }

// The branch byte of the line's indent, written later by the scene while
// its frame is still there.
std::function<void(int)> ResultAt(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  // Touches the branch byte of this indent in the frame before the handle is bound to it.
  ctx.Branch(line.Indent);
  const TGmxgResultHandle handle(ctx.Scripter(), ctx.Frame(), line.Indent);
  // The handle is captured by value so the callback stays usable after this returns; values are
  // narrowed to one byte, so the scenes' 0, 1 or 2 pass unchanged.
  return [handle](int value) { handle.Write(static_cast<uint8_t>(value)); };
}

// The terrain's battle backdrop; none for a terrain the database lacks.
std::string TerrainBackdrop(int32_t terrain) {
  // No ground database, or a terrain id of 0 or below, gives an empty name without a lookup.
  if (!DbGround || terrain < 1) return {};
  const TGmxGroundItem* t = DbGround->Find(terrain);
  return t ? t->Backdrop : std::string();
}

// The set-up of an event's battle, its result written to the line's branch
// byte.
TGmxgBattleSetup EventBattleSetup(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgBattleSetup setup;
  const int32_t n = line.ParamCount();
  const int32_t p0 = line.GetParam(0), p1 = line.GetParam(1);
  // Param 0 picks the troop source: 0 takes p1 as the id, 1 reads the variable p1 names, and any
  // other value leaves troop 0; e.g. p0 1, p1 5 gives the value of variable 5.
  setup.TroopId = p0 == 0 ? p1 : p0 == 1 ? ScriptContext::Value(1, p1) : 0;
  const int32_t layout = n >= 8 ? line.GetParam(7) : 1;
  const int32_t terrain = n >= 8 ? line.GetParam(8) : 1;  // a line of exactly eight reads terrain 0
  // Param 2 picks the backdrop: 0 the system's battle background with its terrain when one is set,
  // else the party's current terrain and its backdrop; 1 the line's text with the formation from
  // param 7; 2 the terrain from param 8 and its backdrop; other values keep the set-up's defaults.
  switch (line.GetParam(2)) {
    case 0:
      if (!Sys().BattleBackground.empty()) {
        setup.BackdropName = Sys().BattleBackground;
        setup.TerrainId = Sys().BattleTerrain;
      } else {
        setup.TerrainId = Party().GetTerrainId();
        setup.BackdropName = TerrainBackdrop(setup.TerrainId);
      }
      break;
    case 1:
      setup.BackdropName = line.Text;
      setup.Formation = layout;
      break;
    case 2:
      setup.TerrainId = terrain;
      setup.BackdropName = TerrainBackdrop(terrain);
      break;
    default: break;
  }
  // Only positive values allow escape or defeat; 0 or a negative value turns them off.
  setup.EscapeAllowed = line.GetParam(3) > 0;
  setup.DefeatAllowed = line.GetParam(4) > 0;
  setup.FirstStrike = line.GetParam(5) != 0;
  // Lines with fewer than seven params get condition 0.
  setup.Condition = n >= 7 ? line.GetParam(6) : 0;
  setup.EventBattle = 1;
  setup.ResultTarget = ResultAt(ctx, line);
  return setup;
}

bool StartBattle(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgBattleSetup setup = EventBattleSetup(ctx, line);
  TGmxgBaseScripter& scripter = ctx.Scripter();
  // The scripter keeps its own reference to the same branch byte alongside the set-up's callback.
  scripter.BattleResult = TGmxgBranchRef::Of(ctx.Frame(), line.Indent);
  // Only param 3 exactly 1 makes an escape end the event; 2 or more still allows escape without
  // it.
  scripter.EscapeEndsEvent = line.GetParam(3) == 1;
  // The set-up is moved into the call, so it must not be used afterwards.
  Scenes().StartBattle(std::move(setup));
  return true;
}

bool OpenShop(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  Sys().FaceShown = 1;
  std::vector<int32_t> goods;
  // Params from index 4 on are the goods; a line of four or fewer params opens a shop with none.
  for (int32_t i = 4; i < line.ParamCount(); ++i) goods.push_back(line.GetParam(i));
  Scenes().SetUpShop(line.GetParam(0), line.GetParam(1), std::move(goods), ResultAt(ctx, line));
  Scenes().HideMessage();
  // Setting the scene number is the handover; the handler itself returns at once.
  SetScene(scShop);
  return true;
}

// The inn's offer; the step after the window closes takes the price and
// rests the party when the answer is "stay" (0).
bool Inn(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgMessageScreen& m = Messages();
  TGmxgBaseScripter& scripter = ctx.Scripter();
  // Bound before the free case so that a price of 0 still leaves answer 0 for the stayed case
  // line.
  uint8_t& answer = ctx.Branch(line.Indent);
  scripter.ChoiceResult = TGmxgBranchRef::Of(ctx.Frame(), line.Indent);
  // A price below 0 would pay the party for staying: it rests for nothing.
  const int32_t price = std::max(0, line.GetParam(1));
  // A free inn shows no window: nothing is pending and the answer is stay at once.
  if (price == 0) {
    m.SetInnPending(0);
    answer = 0;
    return true;
  }
  static const TGmxVocInn none;
  // Falls back from the requested text set to set 0, then to an empty record, so the window always
  // has strings to join.
  const TGmxVocInn* texts = DbVocabulary ? DbVocabulary->GetInn(line.GetParam(0)) : nullptr;
  if (!texts && DbVocabulary) texts = DbVocabulary->GetInn(0);
  if (!texts) texts = &none;
  const std::string currency = DbVocabulary ? DbVocabulary->Term(TGmxVocabulary::vcCurrency) : std::string();
  Sys().FaceShown = 1;
  m.BeginPage();
  // The price and the currency term sit between greeting parts A and B; e.g. price 50 with a
  // currency term G shows 50G there.
  m.AddLine("\\$" + texts->GreetingA + "\x01" + std::to_string(price) + currency + texts->GreetingB);
  if (!texts->GreetingC.empty()) m.AddLine(texts->GreetingC);
  // When gold is short the yes choice is still added; only its colour code changes from 0 to 3.
  const bool cannotPay = PartyInfo().Gold < price;
  m.AddChoice((cannotPay ? "\\C[3]" : "\\C[0]") + texts->Yes);
  m.AddChoice("\\C[0]" + texts->No);
  // The window's two choices write their answer through the handle into the branch byte, 0 being
  // stay.
  m.SetChoiceResult(2, TGmxgResultHandle(scripter, ctx.Frame(), line.Indent));
  // The pending price is what the step after the window charges when the answer is stay.
  m.SetInnPending(price);
  // The interpreter waits for the window before running the case lines.
  scripter.WaitingForMessage = 1;
  return true;
}

bool NameEntry(ScriptContext&, const TGmxEventScriptLine& line) {
  // Param 2 nonzero starts the entry from the hero's current name.
  Scenes().SetUpNameEntry(line.GetParam(0), line.GetParam(1), line.GetParam(2) != 0);
  Scenes().HideMessage();
  SetScene(scName);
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
  Sys().PlayMusic(Sys().GetMusic(muGameOver), false);
  // The scene fades by 3 a frame while the game-over music starts.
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

// CaseLine<n> carries the outcome value its line matches: 0 victory, 1 escape, 2 defeat for
// battles; 0 traded, 1 no trade for shops; 0 stayed, 1 declined for the inn.
const ScriptCommand kSceneCommands[] = {
    {ecStartBattle, "start battle", PreWait::Window, &StartBattle},
    {ecVictoryCase, "victory case", PreWait::None, &CaseLine<0>},
    {ecEscapeCase, "escape case", PreWait::None, &CaseLine<1>},
    {ecDefeatCase, "defeat case", PreWait::None, &CaseLine<2>},
    {ecOpenShop, "open shop", PreWait::Window, &OpenShop},
    {ecTradedCase, "traded case", PreWait::None, &CaseLine<0>},
    {ecNoTradeCase, "no trade case", PreWait::None, &CaseLine<1>},
    {ecInn, "inn", PreWait::None, &Inn},
    {ecStayedCase, "stayed case", PreWait::None, &CaseLine<0>},
    {ecDeclinedCase, "declined case", PreWait::None, &CaseLine<1>},
    {ecNameEntry, "name entry", PreWait::Window, &NameEntry},
    {ecOpenSaveScreen, "open save screen", PreWait::Window, &OpenSaveScreen},
    {ecOpenMainMenu, "open main menu", PreWait::Window, &OpenMenu},
    {ecGameOver, "game over", PreWait::Window, &GameOver},
    {ecReturnToTitle, "return to title", PreWait::Window, &ReturnToTitle},
};

}  // namespace

// Returns a view over the static table, which lives for the whole program.
std::span<const ScriptCommand> SceneCommands() { return kSceneCommands; }
