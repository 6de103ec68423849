#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_CommonEvent.h"
#include "media/NimbusBitmap.h"
#include "scenes/LS_Battle.h"
#include "scenes/LS_Field.h"
#include "platform/Keys.h"
#include "scenes/GameMain.h"
#include "scenes/GameMessage.h"
#include "script/LGD_CommonEvent.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "tests/support/FakeInput.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "tests/support/TestPictures.h"
#include "tests/world/WorldFixture.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"

namespace {

using test::Grey565;
using test::GreyPicture;

class FieldSceneTest : public WorldFixture {
 protected:
  FakeSceneHost Host;
  ScriptScreensWiring Screens;  // what the map interpreter asks of the screens
  std::unique_ptr<TGmxFieldScene> Scene;
  TGmxChipSetGraphic Chips;
  TGmxCharSetGraphic Chars;

  void SetUp() override {
    WorldFixture::SetUp();
    Host.Install();
    AddMap(2, 40, 30);
    Scene = std::make_unique<TGmxFieldScene>(Host);
    Scene->Started = 1;
    Host.board.Brightness = 100;
    // The field runs the map interpreter and the common events, over the
    // fixture's plain map events.
    AttachScriptState(*Save);
    GameEventLinks = &EventLinks;
    Save->NewGame();
  }
  // The test's tile-set and sprite caches become the running game's.
  void UseGraphics() {
    ChipGraphic = &Chips;
    CharGraphic = &Chars;
  }
  void WritePicture(const std::string& folder, const std::string& name, const TBitmap& b) {
    test::WritePictureFile(Folder / folder / (name + ".png"), b);
  }
  // A tile set whose lower tiles are all `fill` and whose upper tiles are empty.
  static TBitmap LowerTilesOnly(uint8_t fill) {
    TBitmap b = GreyPicture(480, 256, fill);
    for (int y = 0; y < 256; ++y)
      for (int x = 288; x < 480; ++x) b.ScanLine(y)[x] = 0;
    return b;
  }
};

TEST_F(FieldSceneTest, UpdateRunsTheWorldInOrderAndTeleportsTheSameFrame) {
  GameScreen->StartTint(0, 100, 100, 100, 2);
  GamePicture->GetById(1).Show("", 10, 0, false, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
  GamePicture->GetById(1).MoveTo(30, 0, 100, 0, 0, 100, 100, 100, 100, 0, 0, 2);
  Scene->RequestTeleport(2, 5, 6, 2);
  Host.board.Brightness = 0;  // already black: no erase, no show
  Scene->Update();
  EXPECT_EQ(GameParty->MapId, 2);
  EXPECT_EQ(GameParty->X, 5);
  EXPECT_EQ(GameParty->Direction, 1);
  EXPECT_EQ(Host.board.Brightness, 0);
  // The same map keeps pictures and flash; another map ends them.
  GameScreen->StartFlash(31, 31, 31, 20, 10, TGmxgScreen::fmRepeat);
  GamePicture->GetById(1).Name = "kept";
  Scene->RequestTeleport(2, 7, 7, 0);
  Scene->Update();
  EXPECT_EQ(GameParty->X, 7);
  EXPECT_EQ(Scene->TeleportPending, 0);
  EXPECT_EQ(GamePicture->GetById(1).Name, "kept");
  EXPECT_GT(GameScreen->GetFlashLevel(), 0);
  Scene->RequestTeleport(1, 7, 7, 0);
  Scene->Update();
  EXPECT_EQ(GamePicture->GetById(1).Name, "");
  EXPECT_EQ(GameScreen->GetFlashLevel(), 0);
}

// The interpreter runs after this frame's screen step, so a tint it starts
// has not moved yet when the frame ends.
TEST_F(FieldSceneTest, TheInterpreterRunsAfterTheScreenStep) {
  MainInterpreter().Start(0, BuildScript("0 11030 0 100 100 100 1 0"));  // six frames
  Scene->Update();
  EXPECT_EQ(GameScreen->TintFrames, 6);
}

// F9 held opens the debug scene in test play only.
TEST_F(FieldSceneTest, F9OpensTheDebugSceneInTestPlay) {
  test::ScopedFakeInput input;
  GameSystem->SceneNumber = scField;
  IsTestPlay = 1;
  Scene->Update();
  EXPECT_EQ(GameSystem->SceneNumber, scField);
  input.Fake.SetKey(plat::VK_F9, true);
  input.Update();
  IsTestPlay = 0;
  Scene->Update();
  EXPECT_EQ(GameSystem->SceneNumber, scField);
  IsTestPlay = 1;
  Scene->Update();
  EXPECT_EQ(GameSystem->SceneNumber, scDebug);
}

// With the party fallen, a message still shown closes frame by frame, each
// frame in the frame loop's order, before the game-over scene takes over.
TEST_F(FieldSceneTest, GameOverLetsTheMessageCloseFrameByFrame) {
  struct Shown {  // the program's message window, over the test's host
    explicit Shown(TGmxSceneHost& host) { MessageWindow = std::make_unique<TGmxMessageWindow>(host); }
    ~Shown() { MessageWindow.reset(); }
  } shown(Host);
  MessageWindow->BeginPage();
  MessageWindow->AddLine("x");
  for (int i = 0; i < 20 && MessageWindow->OpeningStage < 7; ++i) MessageWindow->Update();
  ASSERT_TRUE(MessageWindow->IsVisible());
  GameSystem->SceneNumber = scField;
  for (TGmxgPlayerItem* hero : GmxPartyHeroes()) hero->Hp = 0;
  ASSERT_FALSE(GmxPartyHeroes().empty());
  std::vector<int> snapshotsAtFrame;
  Host.onFrame = [&](int) { snapshotsAtFrame.push_back(Host.snapshots); };
  Scene->CheckGameOver();
  EXPECT_FALSE(MessageWindow->IsVisible());
  EXPECT_EQ(GameSystem->SceneNumber, scGameOver);
  // One snapshot a frame while the message closes; the fade-out takes none.
  const int waited = Host.snapshots;
  EXPECT_GT(waited, 1);
  for (size_t i = 0; i < snapshotsAtFrame.size(); ++i)
    EXPECT_EQ(snapshotsAtFrame[i], std::min<int>(int(i) + 1, waited)) << i;
  EXPECT_GT(int(snapshotsAtFrame.size()), waited);
}

TEST_F(FieldSceneTest, DrawOrderByLayerFootThenPartyThenX) {
  Maps.Events(1, {1, 2, 3});
  Enter(1, 10, 8);
  auto* a = GameMap->Events.Items(0);
  auto* b = GameMap->Events.Items(1);
  auto* c = GameMap->Events.Items(2);
  a->SetPosition(1, 4, 5);
  b->SetPosition(1, 3, 5);
  c->SetPosition(1, 10, 8);
  EXPECT_TRUE(TGmxFieldScene::CompareDrawOrder(b, a));   // same row: further left first
  EXPECT_FALSE(TGmxFieldScene::CompareDrawOrder(a, b));
  EXPECT_TRUE(TGmxFieldScene::CompareDrawOrder(c, GameParty));  // the party after an event at its foot y
  EXPECT_FALSE(TGmxFieldScene::CompareDrawOrder(GameParty, c));
  EXPECT_TRUE(TGmxFieldScene::CompareDrawOrder(a, c));
  c->SetLayer(0);
  EXPECT_TRUE(TGmxFieldScene::CompareDrawOrder(c, a));
  // Only the low 7 bits of the layer count, on either side: the order holds
  // from both sides (a sort needs that).
  a->SetLayer(130);
  b->SetLayer(3);
  EXPECT_TRUE(TGmxFieldScene::CompareDrawOrder(a, b));
  EXPECT_FALSE(TGmxFieldScene::CompareDrawOrder(b, a));
}

TEST_F(FieldSceneTest, TilesMarkedAboveCoverThePartyAndOthersDoNot) {
  TBitmap tiles = LowerTilesOnly(50);
  WritePicture("ChipSet", "tiles", tiles);
  WritePicture("CharSet", "Walker", GreyPicture(288, 256, 100));
  Chip().Graphic = "tiles";
  UseGraphics();
  Enter(1, 10, 8);
  // Upper tile 10001 at the party's tile, painted 200.
  Maps.SetTile(1, 1, 10, 8, 10001);
  tiles = GreyPicture(480, 256, 50);
  for (int y = 0; y < 256; ++y)
    for (int x = 288; x < 480; ++x) tiles.ScanLine(y)[x] = (x >= 304 && x < 320 && y >= 128 && y < 144) ? 200 : 0;
  WritePicture("ChipSet", "tiles2", tiles);
  Chip().Graphic = "tiles2";
  GameMap->RefreshChipSet();
  const int px = 150, py = 120;  // inside the party's tile on screen
  Chip().UpperFlags[1] = 0x0F;
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(py)[px], Grey565(100));
  Chip().UpperFlags[1] = 0x1F;
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(py)[px], Grey565(200));
  EXPECT_EQ(Host.board.ScanLine(4)[4], Grey565(50));  // a plain lower tile
}

TEST_F(FieldSceneTest, SpecialBattleConditionsFollowTheTerrain) {
  TGmxBattleScene battle(Host);
  TGmxFieldScene scene(Host);
  Enter(1, 10, 8);
  TGmxGroundItem& t = DbGround->GetOrCreate(1);
  battle.Setup.TerrainId = 1;
  t.SpecialFlags = 0;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 0);
  EXPECT_EQ(GameSystem->SceneNumber, 2);
  t.SpecialFlags = 2;
  t.SpecialChance[1] = 100;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 2);
  // A condition already set (by the battle command) stays.
  t.SpecialChance[1] = 0;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 2);
  // The battle's terrain decides, not the tile the party stands on.
  t.SpecialChance[1] = 100;
  battle.Setup.Condition = 0;
  battle.Setup.TerrainId = 0;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 0);
  DbGround->GetOrCreate(3).SpecialFlags = 8;
  DbGround->GetOrCreate(3).SpecialChance[3] = 100;
  battle.Setup.TerrainId = 3;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 4);
  // An event's battle keeps its own condition, 0 included.
  battle.Setup.Condition = 0;
  battle.Setup.EventBattle = 1;
  scene.StartBattle(battle.Setup);
  EXPECT_EQ(battle.Setup.Condition, 0);
}

TEST_F(FieldSceneTest, AnEncounterSetsTheBattleUpFromScratch) {
  TGmxFieldScene scene(Host);
  TGmxFieldScene* const previous = FieldScene;
  FieldScene = &scene;
  Enter(1, 10, 8);
  TGmxFieldRequests world;
  {
    TGmxBattleScene battle(Host);
    battle.Setup.DefeatAllowed = battle.Setup.EventBattle = 1;
    battle.Setup.ResultTarget = [](uint8_t) {};
    world.StartEncounterBattle(3, "Sky", 2, true);
    EXPECT_EQ(battle.Setup.TroopId, 3);
    EXPECT_EQ(battle.Setup.BackdropName, "Sky");
    EXPECT_EQ(battle.Setup.TerrainId, 2);
    EXPECT_EQ(battle.Setup.FirstStrike, 1);
    EXPECT_EQ(battle.Setup.EscapeAllowed, 1);
    EXPECT_EQ(battle.Setup.DefeatAllowed, 0);
    EXPECT_EQ(battle.Setup.EventBattle, 0);
    EXPECT_FALSE(battle.Setup.ResultTarget);
    EXPECT_EQ(GameSystem->SceneNumber, 2);
  }
  // Without a battle scene the encounter passes.
  GameSystem->SceneNumber = 0;
  world.StartEncounterBattle(3, "", 0, false);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  FieldScene = previous;
}

// The world's and the interpreters' one way to the field: a request waits
// for the field's turn, a process carries it out now.
TEST_F(FieldSceneTest, TheMainProgramsTeleportPortGoesThroughTheField) {
  ASSERT_EQ(FieldScene, Scene.get());
  Host.board.Brightness = 0;  // no transitions
  TGmxFieldRequests world;
  world.RequestTeleport(2, 5, 6, 4);
  EXPECT_EQ(Scene->TeleportPending, 1);
  EXPECT_EQ(GameParty->MapId, 1);
  world.ProcessTeleport();
  EXPECT_EQ(Scene->TeleportPending, 0);
  EXPECT_EQ(GameParty->MapId, 2);
  EXPECT_EQ(GameParty->X, 5);
  EXPECT_EQ(GameParty->Y, 6);
  EXPECT_EQ(GameParty->Direction, 3);
  world.ProcessTeleport();  // nothing waits: the party stays
  EXPECT_EQ(GameParty->X, 5);
  // Without the field the port fails loudly rather than losing the move.
  FieldScene = nullptr;
  EXPECT_THROW(world.RequestTeleport(2, 7, 7, 0), Exception);
  EXPECT_THROW(world.ProcessTeleport(), Exception);
  FieldScene = Scene.get();
  EXPECT_EQ(Scene->TeleportPending, 0);
}

// The field comes back when a battle ends, unless the screen was already
// black when the battle began (an event erased it): then it stays black for
// the event to show it.
TEST_F(FieldSceneTest, TheEndOfABattleShowsTheFieldUnlessItStartedOnBlack) {
  TGmxFieldScene scene(Host);
  TGmxFieldScene* const previous = FieldScene;
  FieldScene = &scene;
  Enter(1, 10, 8);
  for (const int before : {100, 0}) {
    TGmxBattleScene battle(Host);
    Host.board.Brightness = before;
    scene.Started = 0;
    scene.StartBattle(battle.Setup);
    EXPECT_EQ(Host.board.Brightness, 0);
    EXPECT_THROW(battle.EndBattle(TGmxBattleScene::brVictory), EGmxBattleEnd);
    EXPECT_EQ(GameSystem->SceneNumber, scField);
    EXPECT_EQ(Host.board.Brightness, before) << "started at " << before;
    EXPECT_EQ(scene.Started, 1);
  }
  FieldScene = previous;
}

// A lost encounter that the game survives puts the party where the battle
// settings say and calls their common event; a lost event battle that
// allows defeat leaves both to its own case.
TEST_F(FieldSceneTest, ALostEncounterMovesThePartyAndCallsTheCommonEvent) {
  TGmxFieldScene scene(Host);
  TGmxFieldScene* const previous = FieldScene;
  FieldScene = &scene;
  TGmxgScripter scripter;
  GameScripter = &scripter;
  DbCommonEvent->GetOrCreate(4);
  DbBattle->DefeatContinues = 1;
  DbBattle->DefeatMoves = 1;
  DbBattle->DefeatMap = 2;
  DbBattle->DefeatX = 5;
  DbBattle->DefeatY = 6;
  DbBattle->DefeatCommonEvent = 4;
  const struct {
    uint8_t eventBattle;
    int32_t map, x, y;
    bool called;
  } cases[] = {{1, 1, 10, 8, false}, {0, 2, 5, 6, true}};
  for (const auto& c : cases) {
    Enter(1, 10, 8);
    scripter.Stack.Clear();
    TGmxBattleScene battle(Host);
    battle.Setup.EventBattle = battle.Setup.DefeatAllowed = c.eventBattle;
    GameSystem->SceneNumber = scBattle;
    EXPECT_THROW(battle.EndBattle(TGmxBattleScene::brDefeat), EGmxBattleEnd);
    EXPECT_EQ(GameSystem->SceneNumber, scField);
    EXPECT_EQ(GameParty->MapId, c.map) << int(c.eventBattle);
    EXPECT_EQ(GameParty->X, c.x);
    EXPECT_EQ(GameParty->Y, c.y);
    ASSERT_EQ(scripter.IsRunning(), c.called);
    if (c.called) {
      EXPECT_EQ(scripter.CurrentFrame()->Source.Kind, TGmxgScriptSource::skCommonEvent);
      EXPECT_EQ(scripter.CurrentFrame()->Source.Id, 4);
    }
  }
  GameScripter = nullptr;
  FieldScene = previous;
}

}  // namespace

TEST_F(FieldSceneTest, TheFlyingAirshipIsDrawnRaisedAsItRises) {
  WritePicture("ChipSet", "tiles", GreyPicture(480, 256, 50));
  WritePicture("CharSet", "Air", GreyPicture(288, 256, 100));
  WritePicture("CharSet", "Walker", GreyPicture(288, 256, 100));
  Chip().Graphic = "tiles";
  UseGraphics();
  Db.VehicleSprite[2] = "Air";
  Enter(1, 10, 8);
  GameAirship->SetPosition(1, 10, 8);
  GameAirship->RefreshSprite();
  GameParty->InVehicle = GameParty->Flying = GameAirship->Flying = 1;
  GameParty->VehicleKind = 3;
  const int x = GameAirship->GetScreenX(), foot = GameAirship->GetScreenY();
  struct {
    int32_t Rising, Landing;
    uint8_t NearFoot, HighUp;
  } cases[] = {{256, 0, 100, 50}, {0, 0, 50, 100}, {0, 256, 50, 100}, {0, 8, 100, 50}};
  for (auto& c : cases) {
    GameAirship->RisingCounter = c.Rising;
    GameAirship->LandingCounter = c.Landing;
    Scene->Draw();
    EXPECT_EQ(Host.board.ScanLine(foot - 4)[x], Grey565(c.NearFoot)) << c.Rising << " " << c.Landing;
    EXPECT_EQ(Host.board.ScanLine(foot - 40)[x], Grey565(c.HighUp)) << c.Rising << " " << c.Landing;
  }
  GameAirship->MapId = 2;  // another map: never drawn
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(foot - 40)[x], Grey565(50));
}

namespace {

TEST_F(FieldSceneTest, ScreenEffectsReachTilesCharactersAndPictures) {
  WritePicture("ChipSet", "tiles", LowerTilesOnly(50));
  WritePicture("CharSet", "Walker", GreyPicture(288, 256, 100));
  WritePicture("Picture", "card", GreyPicture(8, 8, 200));
  Chip().Graphic = "tiles";
  UseGraphics();
  Enter(1, 10, 8);
  GameMap->RefreshChipSet();
  const int x = GameParty->GetScreenX(), y = GameParty->GetScreenY() - 5;
  Scene->Draw();
  ASSERT_EQ(Host.board.ScanLine(y)[x], Grey565(100));
  ASSERT_EQ(Host.board.ScanLine(y)[x + 13], Grey565(50));

  // A black flash at full level darkens tiles and characters alike.
  GameScreen->StartFlash(0, 0, 0, 31, 10, TGmxgScreen::fmOnce);
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(4)[4], 0);
  EXPECT_EQ(Host.board.ScanLine(y)[x], 0);
  // So does a tint to black; the picture above them keeps its colours.
  GameScreen->StartFlash(0, 0, 0, 0, 0, TGmxgScreen::fmOnce);
  GameScreen->StartTint(0, 0, 0, 100, 0);
  GamePicture->GetById(3).Show("card", 20, 20, false, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(4)[4], 0);
  EXPECT_EQ(Host.board.ScanLine(y)[x], 0);
  EXPECT_EQ(Host.board.ScanLine(20)[20], Grey565(200));
  // The shake moves the characters with the tiles.
  GameScreen->StartTint(100, 100, 100, 100, 0);
  GameScreen->ShakeX = 3;
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(y)[x + 13], Grey565(100));
  EXPECT_EQ(Host.board.ScanLine(20)[23], Grey565(200));
}

}  // namespace
