// A scene host over a bare 320x240 board: counts frames, presents and input
// flushes, and lets a test look at the screen after a chosen frame.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scenes/GameScenes.h"
#include "tests/world/SystemSkin.h"
#include "world/GR_SystemGraphic.h"

// Carries nothing; ResetGame throws it so a test can catch a game reset by its type.
struct TestReset {};

// The constructor sizes the board to 320 x 240 and builds the system graphic with skin::Build.
// Every field is public so a test can stage answers and read counts directly.
class FakeSceneHost : public TGmxSceneHost {
 public:
  FakeSceneHost() {
    board.SetSize(320, 240);
    skin::Build(graphic);
  }

  TNimbusBoard& Screen() override { return board; }
  int LagFrames() override { return lag; }
  int MaxLag() override { return 20; }
  void Present() override { ++presents; }
  // Counts the frame and then calls onFrame with the new count, so a test can inspect board at a
  // chosen frame.
  void WaitFrame() override {
    ++frames;
    if (onFrame) onFrame(frames);
  }
  void ResetFrameTiming() override {}
  // Throws instead of returning, so a scene's reset unwinds to the test.
  [[noreturn]] void ResetGame() override { throw TestReset{}; }
  void CloseProgram() override { closed = true; }

  // Copies the staged next* keys into the current ones, so keys set by a test take effect at the
  // scene's next input poll.
  void UpdateInput() override {
    pressed = nextPressed;
    repeat = nextRepeat;
    held = nextHeld;
  }
  // Clears pressed and repeating keys but keeps held keys.
  void FlushInput() override {
    ++flushes;
    pressed = repeat = 0;
  }
  TInputSnapshot Input() override { return {held, pressed, repeat, 0}; }

  int SceneNumber() override { return scene; }
  void SetSceneNumber(int s) override { scene = s; }
  TGmxSystemGraphic& SystemGraphic() override { return graphic; }
  void PlaySystemSound(int n) override { sounds.push_back(n); }
  void PlayTitleMusic() override { ++titleMusic; }
  void FadeOutMusic(int) override {}
  void StopMusic() override {}
  int MessageTransparency() override { return transparency; }
  bool BattleUnderWay() override { return inBattle; }
  int PartyScreenX() override { return partyX; }
  int PartyScreenY() override { return partyY; }

  // Looks the id up with count before using operator[], so an unknown id gives an empty string and
  // adds no entry to terms.
  std::string Term(int id) override { return terms.count(id) ? terms[id] : std::string(); }
  std::string TitlePicture() override { return titleName; }
  std::string GameOverPicture() override { return gameOverName; }
  bool SmallBattleWindows() override { return small; }
  bool TranslucentWindows() override { return translucent; }
  int BattleLayout() override { return layout; }
  int PartyGold() override { return gold; }

  bool IsNormalPlay() override { return normalPlay; }
  void SetIsNormalPlay(bool v) override { normalPlay = v; }
  bool ShowTitle() override { return showTitle; }
  bool AnySave() override { return anySave; }
  void NewGame() override { ++newGames; }
  void PrepareLoadScene() override { ++loadScenes; }
  void FadeInField(double) override {}

  // One update of the scene with these keys newly pressed and repeating.
  void Step(TGmxScene& s, uint32_t newlyPressed, uint32_t repeating = 0) {
    // These keys last for this one Update only; if the scene calls UpdateInput during it, the
    // staged next* values replace them.
    pressed = newlyPressed;
    repeat = repeating;
    s.Update();
    pressed = repeat = 0;
  }

  TNimbusBoard board;
  TGmxSystemGraphic graphic;
  int lag = 0, frames = 0, presents = 0, flushes = 0;
  std::function<void(int)> onFrame;
  uint32_t pressed = 0, repeat = 0, held = 0, nextPressed = 0, nextRepeat = 0, nextHeld = 0;
  // The party position 160, 120 is the centre of the 320 x 240 board.
  int scene = 6, transparency = 0, partyX = 160, partyY = 120, layout = 0, gold = 0;
  bool inBattle = false, small = false, translucent = false, normalPlay = false, showTitle = true, anySave = false, closed = false;
  int titleMusic = 0, newGames = 0, loadScenes = 0;
  std::vector<int> sounds;
  std::map<int, std::string> terms;
  std::string titleName, gameOverName;
};
