#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "data/GmxConstants.h"
#include "media/NimbusBitmap.h"
#include "platform/Keys.h"
#include "scenes/LS_Field.h"
#include "tests/script/ScriptFixture.h"
#include "tests/support/FakeInput.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/TestPictures.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Party.h"
#include "world/LGD_Ship.h"
#include "world/LGD_Teleport.h"

namespace {

class MapCommandsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    AddMap(2, 20, 15);
    for (int32_t id = 1; id <= 3; ++id) DefineEvent(id, id, id).Pages.GetOrCreate(1).Layer = 1;
    Reenter();
  }
  TGmxgEventBase& Event(int32_t id) { return *GameMap->Events.Find(id); }
  TTestFieldRequests& FieldFake() { return Requests; }
};

TEST_F(MapCommandsTest, MainInterpreterTransfersAtOnce) {
  struct Case {
    const char* Line;
    int32_t Map, X, Y, Direction;
    int32_t EventIdAfter;
  } cases[] = {
      {"0 10810 1 7 8", 1, 7, 8, 2, 4},      // same map: the frame keeps its event
      {"0 10810 1 9 9 1", 1, 9, 9, 0, 4},    // facing up
      {"0 10810 2 3 4 4", 2, 3, 4, 3, 0},    // another map: the frame's event is gone
      {"0 10810 1 2 2 0 7", 1, 2, 2, 2, 0},  // facing 0: unchanged (down)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    GameParty->Direction = GameParty->Facing = 2;
    Scripter.Start(4, BuildScript(std::string(c.Line) + "\n0 10220 0 1 1 0 0 1\n0 10220 0 1 1 0 0 2"));
    GameSystem->SetVariable(1, 0);
    ASSERT_TRUE(Scripter.ExecuteCommand());
    EXPECT_EQ(GameParty->MapId, c.Map);
    EXPECT_EQ(GameParty->X, c.X);
    EXPECT_EQ(GameParty->Y, c.Y);
    EXPECT_EQ(GameParty->Direction, c.Direction);
    EXPECT_EQ(Scripter.Stack.Top()->EventId, c.EventIdAfter);
    ASSERT_TRUE(Scripter.ExecuteCommand());  // the script goes on in the same frame
    EXPECT_EQ(Var(1), 1);
  }
}

TEST_F(MapCommandsTest, ParallelTransferWaitsForTheField) {
  TGmxgRegularScripter p;
  p.Start(0, BuildScript("0 10810 2 3 4\n0 10220 0 1 1 1 0 1"));
  p.Run();
  EXPECT_EQ(GameParty->MapId, 1);
  ASSERT_EQ(FieldFake().Teleports, 1);
  EXPECT_EQ(FieldFake().LastTeleport.Map, 2);
  EXPECT_EQ(Var(1), 0);  // stopped at the transfer
  FieldFake().ProcessTeleport();
  EXPECT_EQ(GameParty->MapId, 2);
  p.Run();
  EXPECT_EQ(Var(1), 1);
}

TEST_F(MapCommandsTest, TransferToAMapOutsideTheTreeRaisesAndMovesNothing) {
  EXPECT_THROW(Run("0 10810 7 1 1"), Exception);
  EXPECT_THROW(Run("0 10810 0 1 1"), Exception);
  EXPECT_EQ(GameParty->MapId, 1);
  EXPECT_EQ(GameParty->X, 5);
  EXPECT_EQ(FieldFake().Teleports, 0);
}

TEST_F(MapCommandsTest, MemorisedPlaceRoundTrip) {
  Run("0 10820 11 12 13");
  EXPECT_EQ(Var(11), 1);
  EXPECT_EQ(Var(12), 5);
  EXPECT_EQ(Var(13), 5);
  GameSystem->SetVariable(11, 2);
  GameSystem->SetVariable(12, 6);
  Run("0 10830 11 12 13 3");
  EXPECT_EQ(GameParty->MapId, 2);
  EXPECT_EQ(GameParty->X, 6);
  EXPECT_EQ(GameParty->Facing, 2);
}

// The place given, from constants or from the memorised variables, is the
// place the party goes to, on its map or off it (map 1 is 30 x 20, map 2
// 20 x 15).
TEST_F(MapCommandsTest, BothTransfersTakeAnyPlaceAlike) {
  const struct {
    int32_t map, x, y;
  } places[] = {{1, -1, 3}, {1, 30, 3}, {1, 3, -1}, {1, 3, 20}, {1, 29, 19}, {2, 20, 4}, {2, -2, -7}};
  for (const auto& p : places) {
    const std::string place = std::to_string(p.map) + " " + std::to_string(p.x) + " " + std::to_string(p.y);
    for (const std::string& line : {"0 10810 " + place, std::string("0 10830 11 12 13")}) {
      SCOPED_TRACE(line + " to " + place);
      Enter(1, 5, 5);
      GameSystem->SetVariable(11, p.map);
      GameSystem->SetVariable(12, p.x);
      GameSystem->SetVariable(13, p.y);
      Run(line);
      EXPECT_EQ(GameParty->MapId, p.map);
      EXPECT_EQ(GameParty->X, p.x);
      EXPECT_EQ(GameParty->Y, p.y);
    }
  }
}

TEST_F(MapCommandsTest, VehiclePlacesByConstantsAndVariables) {
  Run("0 10850 1 0 1 12 13 2");  // the ship, facing right
  EXPECT_EQ(GameShip->X, 12);
  EXPECT_EQ(GameShip->Y, 13);
  EXPECT_EQ(GameShip->Facing, 1);
  GameSystem->SetVariable(1, 2);
  GameSystem->SetVariable(2, 4);
  GameSystem->SetVariable(3, 6);
  Run("0 10850 2 1 1 2 3 1");  // the airship from variables: the facing stays
  EXPECT_EQ(GameAirship->MapId, 2);
  EXPECT_EQ(GameAirship->X, 4);
  EXPECT_EQ(GameAirship->Facing, 3);
  Run("0 10850 0 0 1 30 1");  // off this map: refused
  Run("0 10850 0 0 1 -1 1");
  Run("0 10850 5 0 1 2 2");   // no such vehicle
  EXPECT_EQ(GameBoat->X, 0);
  EXPECT_EQ(FieldFake().Teleports, 0);
}

TEST_F(MapCommandsTest, MovingTheBoatThePartyRidesGoesThroughTheField) {
  GameParty->InVehicle = 1;
  GameParty->VehicleKind = 1;
  Run("0 10850 0 0 2 3 4 4\n0 10220 0 1 1 0 0 1");
  EXPECT_EQ(GameParty->MapId, 1);  // not under the running script
  EXPECT_EQ(Var(1), 1);
  ASSERT_EQ(FieldFake().Teleports, 1);
  EXPECT_EQ(FieldFake().LastTeleport.Map, 2);
  EXPECT_EQ(FieldFake().LastTeleport.Facing, 4);
  FieldFake().ProcessTeleport();
  EXPECT_EQ(GameParty->MapId, 2);
  EXPECT_EQ(GameBoat->MapId, 2);
  EXPECT_EQ(GameBoat->X, 3);
}

TEST_F(MapCommandsTest, MovingTheBoatThePartyRidesOnThisMapIsImmediate) {
  GameBoat->SetPosition(1, GameParty->X, GameParty->Y);
  GameParty->InVehicle = 1;
  GameParty->VehicleKind = 1;
  Run("0 10850 0 0 1 7 8 2");
  EXPECT_EQ(FieldFake().Teleports, 0);
  EXPECT_EQ(GameParty->X, 7);
  EXPECT_EQ(GameParty->Y, 8);
  EXPECT_EQ(GameParty->Facing, 1);
  EXPECT_EQ(GameBoat->X, 7);
  EXPECT_EQ(GameBoat->Y, 8);
}

TEST_F(MapCommandsTest, EventPlacesAndSwaps) {
  GameSystem->SetVariable(1, 7);
  GameSystem->SetVariable(2, 8);
  Run(R"(
    0 10860 1 0 4 5 2      # event 1 to (4, 5) facing right
    0 10860 2 1 1 2 4      # event 2 from variables: no facing
    0 10860 3 0 40 1       # off the map: refused
  )");
  EXPECT_EQ(Event(1).X, 4);
  EXPECT_EQ(Event(1).Facing, 1);
  EXPECT_EQ(Event(2).X, 7);
  EXPECT_EQ(Event(2).Y, 8);
  EXPECT_EQ(Event(2).Facing, 2);
  EXPECT_EQ(Event(3).X, 3);
  Run("0 10870 1 3\n0 10870 2 2");
  EXPECT_EQ(Event(1).X, 3);
  EXPECT_EQ(Event(3).X, 4);
  EXPECT_EQ(Event(3).Y, 5);
  EXPECT_EQ(Event(2).X, 7);  // with itself: in place
  // 10005 is the frame's own event.
  Scripter.Start(3, BuildScript("0 10860 10005 0 9 9"));
  Scripter.Update();
  EXPECT_EQ(Event(3).X, 9);
}

// An event the command names that is not on the map stops the script with
// the missing-event error and moves, flashes or routes nothing; so do the
// party and the vehicles where only an event is taken.
TEST_F(MapCommandsTest, AMissingEventTargetRaisesTheMissingEventError) {
  const struct {
    const char* line;
    int32_t eventId;  // the frame's own event (0: a common event's frame)
  } cases[] = {
      {"0 10860 99 0 1 1", 1},         {"0 10860 10006 0 1 1", 1},  {"0 10860 10005 0 1 1", 0},
      {"0 10870 99 1", 1},             {"0 10870 1 99", 1},         {"0 10870 1 10005", 0},
      {"0 10860 10001 0 1 1", 1},      {"0 10860 10004 0 1 1", 1},  {"0 10870 10002 1", 1},
      {"0 10870 1 10003", 1},
      {"0 11320 99 31 0 0 31 5 1", 1}, {"0 11320 0 31 0 0 31 5 1", 1}, {"0 11320 10005 31 0 0 31 5 1", 0},
      {"0 11330 99 3 0 0 1", 1},       {"0 11330 -1 3 0 0 1", 1},   {"0 11330 10005 3 0 0 1", 0},
  };
  for (const auto& c : cases) {
    Scripter.Start(c.eventId, BuildScript(std::string(c.line) + "\n0 10210 0 1 1 0\n"));
    try {
      Scripter.Update();
      ADD_FAILURE() << c.line << ": nothing raised";
    } catch (const EGmxScriptError& x) {
      try {
        std::rethrow_if_nested(x);
        ADD_FAILURE() << c.line << ": nothing nested";
      } catch (const Exception& original) {
        EXPECT_EQ(original.Message(), SGmxMissingEvent) << c.line;
      }
    }
    EXPECT_FALSE(Sw(1)) << c.line;
    EXPECT_EQ(Event(1).X, 1) << c.line;
    EXPECT_EQ(GameParty->X, 5) << c.line;
    EXPECT_EQ(Event(1).FlashLevel, 0.0) << c.line;
    EXPECT_EQ(Event(1).RouteOverriding, 0) << c.line;
    EXPECT_EQ(Scripter.WaitFrames, 0) << c.line;
    Scripter.Clear();
  }
}

// Both store their answer wherever the place is: off the 30 x 20 map the
// terrain is 0 and the event is whatever stands there, or 0.
TEST_F(MapCommandsTest, TerrainAndEventAtPlacesOnAndOffTheMap) {
  Chip().SetTerrain(TGmxChipSetItem::GetSlot(5000), 6);
  Event(1).SetPosition(0, -1, 4);  // an event may stand off the map
  const struct {
    const char* line;
    int32_t stored;
  } cases[] = {
      {"0 10910 0 3 3 11", 6},  {"0 10910 0 0 0 11", 6},   {"0 10910 0 29 19 11", 6},
      {"0 10910 0 30 3 11", 0}, {"0 10910 0 -1 3 11", 0},  {"0 10910 0 3 20 11", 0},
      {"0 10910 0 3 -1 11", 0}, {"0 10910 1 1 2 11", 0},   // from variables: (40, 2)
      {"0 10920 0 3 3 11", 3},  {"0 10920 0 8 8 11", 0},   {"0 10920 1 2 3 11", 2},  // (2, 2)
      {"0 10920 0 -1 4 11", 1}, {"0 10920 0 30 3 11", 0},  {"0 10920 0 3 -1 11", 0},
  };
  for (const auto& c : cases) {
    GameSystem->SetVariable(1, 40);
    GameSystem->SetVariable(2, 2);
    GameSystem->SetVariable(3, 2);
    GameSystem->SetVariable(11, -5);
    Run(c.line);
    EXPECT_EQ(Var(11), c.stored) << c.line;
  }
}

TEST_F(MapCommandsTest, HideShowAndFlash) {
  Run("0 11310 0");
  EXPECT_EQ(GameParty->Hidden, 1);
  Run("0 11310 1");
  EXPECT_EQ(GameParty->Hidden, 0);
  Scripter.Start(0, BuildScript("0 11320 2 31 0 99 20 5 1"));
  Scripter.ExecuteCommand();
  EXPECT_EQ(Event(2).FlashRed, 31);
  EXPECT_EQ(Event(2).FlashBlue, 31);  // clamped
  EXPECT_EQ(Event(2).FlashLevel, 20.0);
  EXPECT_EQ(Event(2).FlashFrames, 30);
  EXPECT_EQ(Scripter.WaitFrames, 30);
  Scripter.Start(0, BuildScript("0 11320 10001 1 1 1 1 0 1"));  // a wait of no time still takes a frame
  Scripter.ExecuteCommand();
  EXPECT_EQ(Scripter.WaitFrames, 1);
}

TEST_F(MapCommandsTest, FlashWithWaitTakesAsLongAsAWait) {
  auto framesUntilSwitch = [&](const char* command) {
    GameSystem->SetSwitch(1, false);
    Scripter.Start(0, BuildScript(std::string(command) + "\n0 10210 0 1 1 0\n"));
    int frames = 0;
    while (!Sw(1) && frames < 100) {
      Scripter.Update();
      ++frames;
    }
    return frames;
  };
  for (int tenths : {0, 1, 5}) {
    const std::string n = std::to_string(tenths);
    EXPECT_EQ(framesUntilSwitch(("0 11320 10001 31 31 31 31 " + n + " 1").c_str()),
              framesUntilSwitch(("0 11410 " + n).c_str()))
        << tenths;
  }
}

TEST_F(MapCommandsTest, FlashNamesTheVehicleEvenWhileThePartyRidesIt) {
  GameBoat->SetPosition(1, GameParty->X, GameParty->Y);
  GameParty->InVehicle = 1;
  GameParty->VehicleKind = 1;
  Run("0 11320 10002 31 0 0 31 5 0");
  EXPECT_EQ(GameBoat->FlashRed, 31);
  EXPECT_EQ(GameParty->FlashLevel, 0.0);
  GameParty->InVehicle = 0;
  GameParty->VehicleKind = 0;
}

TEST_F(MapCommandsTest, MoveRoutesTheirTargetsAndWaits) {
  Run("0 11330 1 8 0 0 1 1");  // event 1: right, right
  EXPECT_EQ(Event(1).RouteOverriding, 1);
  EXPECT_EQ(Event(1).Route.Count(), 2);
  EXPECT_EQ(Event(1).Frequency, 8);
  GameParty->InVehicle = GameParty->Flying = 1;
  GameParty->VehicleKind = 3;
  Run("0 11330 10004 12 1 1 2");  // the airship flown by the party is the party; frequency clamped
  EXPECT_EQ(GameParty->RouteOverriding, 1);
  EXPECT_EQ(GameParty->Frequency, 8);
  EXPECT_EQ(GameParty->Route.Repeat, 1);
  EXPECT_EQ(GameParty->Route.Skippable, 1);
  EXPECT_EQ(GameAirship->RouteOverriding, 0);
  Run("0 11330 2 3 0");  // fewer than four parameters: an empty route
  EXPECT_EQ(Event(2).RouteOverriding, 0);
  Run("0 11330 2 3 0 0 34 3");  // a command cut short: no route
  EXPECT_EQ(Event(2).RouteOverriding, 0);
  Run("0 11350");
  EXPECT_EQ(GameParty->RouteOverriding, 0);
  EXPECT_EQ(Event(1).RouteOverriding, 0);
  EXPECT_EQ(Event(1).Frequency, 3);  // the page's own again
}

TEST_F(MapCommandsTest, WaitForRoutesHoldsTheScriptUntilTheyEnd) {
  GameParty->InVehicle = 0;
  Scripter.Start(0, BuildScript("0 11330 1 8 0 0 1 1\n0 11340\n0 10220 0 1 1 0 0 1"));
  int frames = 0;
  while (Var(1) == 0 && frames < 100) {
    FieldFrame();
    ++frames;
  }
  EXPECT_EQ(Event(1).X, 3);
  EXPECT_GE(frames, 2 * 256 / TGmxgCharacter::WalkStep(Event(1).Speed));
  EXPECT_LT(frames, 100);
}

TEST_F(MapCommandsTest, MapAppearanceAndPermissions) {
  ChipSets.GetOrCreate(2);
  TBitmap sky;
  sky.SetPixelFormat(pf8bit);
  sky.SetSize(16, 16);
  test::WritePictureFile(Folder / "Panorama" / "Sky.png", sky);
  Run(R"(
    0 11710 2
    0 11740 40
    0 11750 1 0 7
    0 11720 1 0 1 3 0 0 : Sky
  )");
  EXPECT_EQ(GameMap->GetChipSetId(), 2);
  EXPECT_EQ(GameMap->GetEncounterRate(), 40);
  EXPECT_EQ(GameMap->GetUpperTile(1, 1), 10007);
  EXPECT_EQ(GameMap->GetPanoramaName(), "Sky");
  EXPECT_TRUE(GameMap->GetPanoramaHLoop());
  EXPECT_EQ(GameMap->GetPanoramaHSpeed(), 3);
  struct {
    int32_t Code;
    uint8_t TGmxgSystem::*Field;
  } permissions[] = {{11820, &TGmxgSystem::TeleportAllowed},
                     {11840, &TGmxgSystem::EscapeAllowed},
                     {11930, &TGmxgSystem::SaveAllowed},
                     {11960, &TGmxgSystem::MenuAllowed}};
  for (auto& p : permissions) {
    Run("0 " + std::to_string(p.Code) + " 0");
    EXPECT_EQ(GameSystem->*p.Field, 0) << p.Code;
    Run("0 " + std::to_string(p.Code) + " 5");
    EXPECT_EQ(GameSystem->*p.Field, 1) << p.Code;
  }
}

TEST_F(MapCommandsTest, TeleportTargetsAndEscapePoint) {
  ASSERT_NE(GameTeleport, nullptr);
  Run(R"(
    0 11810 0 2 3 4 1 7    # add map 2 at (3, 4), switch 7 on arrival
    0 11810 0 3 1 1 0 0
    0 11810 0 0 9 9 0 0    # map 0 is no target
    0 11810 1 3            # remove map 3
    0 11830 1 6 7 1 9      # escape point
  )");
  EXPECT_EQ(GameTeleport->Count(), 2);  // the escape point and map 2
  TGmxgTeleportItem& t = GameTeleport->GetById(2);
  EXPECT_EQ(t.X, 3);
  EXPECT_EQ(t.Y, 4);
  EXPECT_EQ(t.TurnSwitchOn, 1);
  EXPECT_EQ(t.SwitchId, 7);
  TGmxgTeleportItem& e = GameTeleport->GetEscapePoint();
  EXPECT_EQ(e.MapId, 1);
  EXPECT_EQ(e.X, 6);
  EXPECT_EQ(e.Y, 7);
  EXPECT_EQ(e.SwitchId, 9);
}

TEST_F(MapCommandsTest, BoardAndLeaveByCommand) {
  GameAirship->SetPosition(1, 5, 5);
  Run("0 10840");
  EXPECT_EQ(GameParty->VehicleKind, 3);
  EXPECT_EQ(GameAirship->RisingCounter, 256);
}

// The field over the fixture's world, with its sprites and tiles drawn and
// the keys a frame holds; map 2 loops both ways.  On each map an event
// walks toward the party.
class FarPlaceTest : public MapCommandsTest {
 protected:
  FakeSceneHost Host;
  test::ScopedFakeInput Input;
  std::unique_ptr<TGmxFieldScene> Scene;
  TGmxChipSetGraphic Chips;
  TGmxCharSetGraphic Chars;

  void SetUp() override {
    MapCommandsTest::SetUp();
    Host.Install();
    test::WritePictureFile(Folder / "ChipSet" / "tiles.png", test::GreyPicture(480, 256, 50));
    test::WritePictureFile(Folder / "CharSet" / "Walker.png", test::GreyPicture(288, 256, 100));
    Chip().Graphic = "tiles";
    ChipGraphic = &Chips;
    CharGraphic = &Chars;
    MapData(2).SetScrollType(3);
    for (int32_t map : {1, 2}) {
      TGmxEventItem& e = MapData(map).Events.GetOrCreate(4);
      e.X = e.Y = 6;
      TGmxEventPageItem& page = e.Pages.GetOrCreate(1);
      page.SpriteName = "Walker";
      page.Layer = 1;
      page.MoveType = 4;  // toward the party
      page.MoveFrequency = 8;
      page.MoveSpeed = 6;
    }
    Reenter();
    Scene = std::make_unique<TGmxFieldScene>(Host);
    Scene->Started = 1;
    Host.board.Brightness = 100;
    GameSystem->SceneNumber = scField;
  }
  // Field frames, each updated and drawn, holding `keys` (decide pressed
  // on every third).
  void Frames(int n, std::initializer_list<int> keys) {
    for (int i = 0; i < n; ++i) {
      Input.Fake.ReleaseAllKeys();
      for (int vk : keys) Input.Fake.SetKey(vk, true);
      Input.Fake.SetKey(plat::VK_RETURN, i % 3 == 2);
      Input.Fake.FireTimers();
      Input.Update();
      Scene->Update();
      Scene->Draw();
    }
  }
};

// A script's transfer takes any place an int32 holds, on either axis, to a
// plain map or a looping one.  The field then updates and draws, the party
// walks, jumps and looks ahead, the event turns toward it, and a save keeps
// the place: all without overflow.  On the looping map a step brings the
// party onto the map.
TEST_F(FarPlaceTest, TheFieldRunsWithThePartyAnywhere) {
  const struct {
    int32_t x, y;
  } places[] = {{200000000, 7}, {7, 200000000}, {-200000000, 7}, {7, -806941184}, {-806941184, 0},
                {INT32_MAX, 3},  {3, INT32_MIN},  {INT32_MIN, 3},   {3, INT32_MAX},   {INT32_MAX, INT32_MAX},
                {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}};
  for (const int32_t map : {1, 2}) {
    for (const auto& p : places) {
      const std::string place = std::to_string(map) + " " + std::to_string(p.x) + " " + std::to_string(p.y);
      for (const std::string& line : {"0 10810 " + place + " 2", std::string("0 10830 11 12 13 2")}) {
        SCOPED_TRACE(line + " to " + place);
        Enter(1, 5, 5);
        GameParty->CancelMoveRoute();
        GameSystem->SetVariable(11, map);
        GameSystem->SetVariable(12, p.x);
        GameSystem->SetVariable(13, p.y);
        MainInterpreter().Start(0, BuildScript(line));
        Frames(1, {});
        ASSERT_EQ(GameParty->MapId, map);
        ASSERT_EQ(GameParty->X, p.x);
        ASSERT_EQ(GameParty->Y, p.y);
        // The event joins it where the map loops; the party, facing right,
        // looks ahead.
        MainInterpreter().Start(0, BuildScript("0 10860 4 1 12 13"));
        Frames(3, {});
        Save->SaveSlot(1);
        Frames(12, {plat::VK_RIGHT});
        if (map == 2) {
          EXPECT_GE(GameParty->X, 0);
          EXPECT_LT(GameParty->X, 20);
        }
        Frames(12, {plat::VK_DOWN});
        // Jumping right over and over.
        MainInterpreter().Start(0, BuildScript("0 11330 10001 8 1 1 24 1 25"));
        Frames(24, {});
        ASSERT_TRUE(Save->LoadSlot(1));
        EXPECT_EQ(GameParty->X, p.x);
        EXPECT_EQ(GameParty->Y, p.y);
        Frames(2, {plat::VK_LEFT});
      }
    }
  }
}

}  // namespace
