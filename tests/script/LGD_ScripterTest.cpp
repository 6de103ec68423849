#include <gtest/gtest.h>

#include <set>

#include "data/DataBaseObj.h"
#include "data/LD_CommonEvent.h"
#include "scenes/GameMessage.h"
#include "script/ScriptCommands.h"
#include "platform/Keys.h"
#include "tests/script/ScriptFixture.h"
#include "tests/support/Bytes.h"
#include "tests/support/FakeInput.h"
#include "tests/support/FakePlatform.h"
#include "platform/Automation.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/RecordChecks.h"
#include "world/LGD_Ship.h"

TEST(ScriptCommandTable, CodesAreUniqueAndNamed) {
  const TScriptCommandTable& t = ScriptCommands();
  EXPECT_TRUE(t.Duplicates().empty());
  std::set<int32_t> codes;
  for (const ScriptCommand& c : t.Rows()) {
    EXPECT_NE(c.name, nullptr) << c.code;
    EXPECT_NE(c.run, nullptr) << c.code;
    EXPECT_EQ(t.Find(c.code), &c);
    codes.insert(c.code);
  }
  // Every other code, the ones a file may hold beyond the table's among
  // them, finds nothing.
  ASSERT_FALSE(codes.empty());
  for (int32_t code = -2; code <= *codes.rbegin() + 2; ++code) {
    if (codes.count(code)) continue;
    EXPECT_EQ(t.Find(code), nullptr) << code;
  }
  for (int32_t code : {INT32_MIN, INT32_MAX, 99999}) EXPECT_EQ(t.Find(code), nullptr) << code;
}

TEST(ScriptCommandTable, PreWaitClasses) {
  const std::set<int32_t> message = {10110, 10120, 10130, 10140, 10150};
  const std::set<int32_t> window = {10710, 10720, 10740, 10810, 10830, 11010, 11020, 11110,
                                    11120, 11130, 11560, 11910, 11950, 12420, 12510};
  for (const ScriptCommand& c : ScriptCommands().Rows()) {
    PreWait want = message.count(c.code) ? PreWait::Message : window.count(c.code) ? PreWait::Window : PreWait::None;
    EXPECT_EQ(c.preWait, want) << c.code << " " << c.name;
  }
}

TEST(ScriptBuilder, ReadsIndentCodeParamsAndText) {
  TGmxEventScriptList s = BuildScript("1 10110 3 -4 : Hello: you # not a comment\n# skipped\n\n2 12410 # c: x\n");
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.GetLine(0).Indent, 1);
  EXPECT_EQ(s.GetLine(0).Code, 10110);
  EXPECT_EQ(s.GetLine(0).Params, (std::vector<int32_t>{3, -4}));
  EXPECT_EQ(s.GetLine(0).Text, "Hello: you # not a comment");
  EXPECT_EQ(s.GetLine(1).Text, "");
  EXPECT_EQ(s.GetLine(2).Code, 0);
}

using FlowTest = ScriptFixture;

// Each script runs one field frame; switches 1-9 show which lines ran.
TEST_F(FlowTest, BlocksLabelsAndLoops) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<int32_t> on;  // the switches that end up on, of 1-9
  };
  const Case cases[] = {
      {"then-part runs, else skipped", R"(
         0 10210 0 9 9 0
         0 12010 0 9 0
         1 10210 0 1 1 0
         0 22010
         1 10210 0 2 2 0
         0 10210 0 3 3 0)", {1, 3, 9}},
      {"else runs when false", R"(
         0 12010 0 9 0
         1 10210 0 1 1 0
         0 22010
         1 10210 0 2 2 0
         0 10210 0 3 3 0)", {2, 3}},
      {"nested blocks", R"(
         0 10210 0 9 9 0
         0 12010 0 9 0
         1 12010 0 8 0
         2 10210 0 1 1 0
         1 22010
         2 10210 0 2 2 0
         0 22010
         1 10210 0 3 3 0)", {2, 9}},
      {"jump goes to the first of two labels", R"(
         0 12120 5
         0 10210 0 1 1 0
         0 12110 5
         0 10210 0 2 2 0
         0 12110 5
         0 10210 0 3 3 0)", {2, 3}},
      {"jump to a missing label does nothing", R"(
         0 12120 6
         0 10210 0 1 1 0)", {1}},
      {"a label inside a deeper block is found", R"(
         0 12120 7
         0 10210 0 1 1 0
         0 12010 0 9 0
         1 12110 7
         1 10210 0 2 2 0
         0 22010)", {2}},
      {"loop until a break", R"(
         0 12210
         1 10220 0 1 1 1 0 1
         1 12010 1 1 0 3 1
         2 12220
         1 22010
         0 22210
         0 12010 1 1 0 3 0
         1 10210 0 1 1 0
         0 22010)", {1}},
      {"break without an end of loop stops at the end", R"(
         0 12220
         0 10210 0 1 1 0
         0 0
         0 10210 0 2 2 0)", {}},
      {"comment continuations are passed over", R"(
         0 12410 : note
         0 22410 : more
         0 10210 0 1 1 0)", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSystem->Clear();
    Run(c.script);
    std::vector<int32_t> on;
    for (int32_t i = 1; i <= 9; ++i)
      if (Sw(i)) on.push_back(i);
    EXPECT_EQ(on, c.on);
    EXPECT_FALSE(Scripter.IsRunning());
  }
}

TEST_F(FlowTest, RunningOffTheEndEndsTheFrame) {
  Scripter.Start(0, BuildScript("0 10210 0 1 1 0", false));
  Scripter.Update();
  EXPECT_TRUE(Sw(1));
  EXPECT_FALSE(Scripter.IsRunning());
}

TEST_F(FlowTest, ALabelLoopStopsAtTheStepBudget) {
  Run(R"(
    0 12110 1
    0 10220 0 1 1 1 0 1
    0 12120 1)");
  // 10000 steps: the label once, then add and jump
  EXPECT_EQ(Var(1), 5000);
  EXPECT_TRUE(Scripter.IsRunning());
  Scripter.Update();
  EXPECT_EQ(Var(1), 10000);
}

TEST_F(FlowTest, ACloseRequestEndsALoopBetweenSteps) {
  THeadlessScreen screen;
  std::string error;
  ASSERT_TRUE(screen.Start(error)) << error;
  MainDraw = screen.Draw.get();
  struct Reset {
    ~Reset() { MainDraw = nullptr; }
  } reset;
  // The window is closed while a loop holds the frame: it ends within a few
  // steps, not after the budget of 10000.
  plat::Current().PostClose();
  const char* loop = R"(
    0 12110 1
    0 10220 0 1 1 1 0 1
    0 12120 1)";
  Scripter.Start(0, BuildScript(loop));
  EXPECT_THROW(Scripter.Update(), ENimbusDrawAbort);
  EXPECT_LE(Var(1), 8);
  TGmxgRegularScripter parallel;
  parallel.Start(0, BuildScript(loop));
  EXPECT_THROW(parallel.Run(), ENimbusDrawAbort);
  EXPECT_LE(Var(1), 16);
}

TEST_F(FlowTest, CallDepthLimit) {
  TGmxCommonEvent common;
  common.GetOrCreate(1).Script = BuildScript("0 1005 1");
  DbCommonEvent = &common;
  Scripter.Start(0, BuildScript("0 1005 1"));
  try {
    Scripter.Update();
    ADD_FAILURE() << "no overflow";
  } catch (const Exception& e) {
    // raised by the call on the first line of the innermost frame
    EXPECT_EQ(e.Message(), std::string("command 1005, line 1 of common event 1 (call common event): ") + SGmxStackOverflow);
  }
  // 1 + 1000 calls stand; the stack keeps its frames
  EXPECT_EQ(Scripter.Stack.Count(), 1001);
  DbCommonEvent = nullptr;
}

TEST_F(FlowTest, ACalledScriptReturnsToItsCaller) {
  TGmxCommonEvent common;
  common.GetOrCreate(3).Script = BuildScript("0 10220 0 1 1 1 0 5");
  DbCommonEvent = &common;
  Run(R"(
    0 12330 0 3
    0 10220 0 1 1 3 0 2
    0 1005 3)");
  EXPECT_EQ(Var(1), (5 * 2) + 5);
  EXPECT_THROW(Run("0 1005 4"), Exception);
  DbCommonEvent = nullptr;
}

TEST_F(FlowTest, AParallelScriptRunsOncePerFrame) {
  TGmxgRegularScripter p;
  p.Start(0, BuildScript("0 10220 0 1 1 1 0 1"));
  p.Run();
  EXPECT_EQ(Var(1), 1);
  p.Run();
  EXPECT_EQ(Var(1), 2);
  EXPECT_EQ(p.Stack.Count(), 1);
}

// A parallel script of a map event goes on through the frame while its
// event stands active, and stops after each step once the event is erased
// or gone; the event is looked for afresh wherever the map's list moved it.
TEST_F(FlowTest, AParallelScriptStopsOnceItsEventIsErasedOrGone) {
  // Event 5 third on map 1, first on map 2, missing from map 3 (whose third
  // is another event).
  for (int32_t id : {2, 3, 5}) DefineEvent(id, id, 1);
  AddMap(2, 20, 15);
  AddMap(3, 20, 15);
  MapData(2).Events.GetOrCreate(5);
  for (int32_t id : {1, 2, 3}) MapData(3).Events.GetOrCreate(id);
  Reenter();
  TGmxgRegularScripter p;
  const TGmxEventScriptList three = BuildScript("0 10220 0 1 1 1 0 1\n0 10220 0 1 1 1 0 1\n0 10220 0 1 1 1 0 1");
  // The steps of the script's first frame.
  auto frame = [&] {
    const int32_t before = Var(1);
    p.Start(5, three);
    p.Run();
    return Var(1) - before;
  };
  EXPECT_EQ(frame(), 3);
  Live(5).Active = 0;
  EXPECT_EQ(frame(), 1);
  Reenter();
  EXPECT_EQ(frame(), 3);
  Enter(2, 5, 5);
  EXPECT_EQ(frame(), 3);
  Live(5).Active = 0;
  EXPECT_EQ(frame(), 1);
  Enter(3, 5, 5);
  EXPECT_EQ(frame(), 1);
  Enter(1, 5, 5);
  EXPECT_EQ(frame(), 3);
  // Its own step erases it.
  const int32_t before = Var(1);
  p.Start(5, BuildScript("0 12320\n0 10220 0 1 1 1 0 1"));
  p.Run();
  EXPECT_FALSE(Live(5).Active);
  EXPECT_EQ(Var(1), before);
  p.Run();
  EXPECT_EQ(Var(1), before + 1);
}

TEST_F(FlowTest, InnAnswerIsTakenOnceTheWindowCloses) {
  GamePartyInfo->Gold = 50;
  Scripter.Start(0, BuildScript("0 10210 0 1 1 0"));
  Scripter.CurrentFrame()->Branch(0) = 0;
  Scripter.ChoiceResult = TGmxgBranchRef::Of(*Scripter.CurrentFrame(), 0);
  Screens.Messages.Inn = true;
  Screens.Messages.Price = 10;
  Screens.Messages.Visible = true;
  Scripter.Update();
  EXPECT_FALSE(Sw(1));
  Screens.Messages.Visible = false;
  Scripter.Update();
  EXPECT_EQ(GamePartyInfo->Gold, 40);
  EXPECT_EQ(Screens.Field.Rests, 1);
  EXPECT_TRUE(Sw(1));
}

TEST_F(FlowTest, MessagePoolFillsPagesOfFourLines) {
  Screens.Messages.Pool = {"a", "b", "", "c", "d", "e", "f", "g"};
  Scripter.Update();
  EXPECT_EQ(Screens.Messages.Lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Scripter.WaitingForMessage, 1);
  Screens.Messages.Visible = false;
  Scripter.Update();
  EXPECT_EQ(Screens.Messages.Lines, (std::vector<std::string>{"c", "d", "e", "f"}));
}

TEST_F(FlowTest, SavedFrameResumesWhereItStood) {
  Scripter.Start(0, BuildScript(R"(
    0 10210 0 1 1 0
    0 12010 0 1 0
    1 10210 0 2 2 0
    0 22010)"));
  Scripter.CurrentFrame()->Pc = 2;
  Scripter.CurrentFrame()->Branch(0) = 255;
  Scripter.KeyInputVariable = 300;
  TMemoryStream m;
  Scripter.SaveToStream(m);

  TGmxgScripter back;
  m.SetPosition(0);
  back.LoadFromStream(m);
  ASSERT_TRUE(back.IsRunning());
  EXPECT_EQ(back.CurrentFrame()->Pc, 2);
  EXPECT_EQ(back.CurrentFrame()->BranchBytes, std::vector<uint8_t>{255});
  EXPECT_EQ(back.KeyInputVariable, 44);  // stored in one byte
  GameScripter = &back;
  back.Update();
  EXPECT_TRUE(Sw(2));
  EXPECT_FALSE(Sw(1));

  // The map file saved again since: the script does not resume.
  MapFile->SaveCount = 7;
  m.SetPosition(0);
  back.LoadFromStream(m);
  EXPECT_FALSE(back.IsRunning());
  EXPECT_TRUE(m.AtEnd());
}

TEST_F(FlowTest, DamagedFramesAreRepaired) {
  Scripter.Start(0, BuildScript("0 10210 0 1 1 0"));
  Scripter.CurrentFrame()->Pc = 99;
  Scripter.CurrentFrame()->BranchBytes = {1, 2, 3};
  TMemoryStream m;
  Scripter.SaveToStream(m);
  m.SetPosition(0);
  TGmxgScripter back;
  back.LoadFromStream(m);
  EXPECT_EQ(back.CurrentFrame()->Pc, 2);
  EXPECT_EQ(back.CurrentFrame()->BranchCount, 3);
  back.Stack.Push();
  EXPECT_EQ(back.Stack.Top()->Id, 2);
}

TEST_F(FlowTest, ChecksBeforeAStep) {
  const char* script = "0 10220 0 1 1 1 0 1\n0 10220 0 1 1 1 0 1";
  // An escape from a battle that was to end the event ends it.
  Scripter.Start(0, BuildScript(script));
  Scripter.CurrentFrame()->Branch(0) = 1;
  Scripter.BattleResult = TGmxgBranchRef::Of(*Scripter.CurrentFrame(), 0);
  Scripter.EscapeEndsEvent = 1;
  Scripter.Update();
  EXPECT_FALSE(Scripter.IsRunning());
  EXPECT_EQ(Var(1), 0);
  // Waiting for move routes: nothing runs while the party's route runs.
  TGmxMoveRoute route;
  route.AddCommand(TGmxMoveRouteItem{23, {}, {0, 0, 0}});
  route.Repeat = 0;
  GameParty->ForceMoveRoute(route, 8);
  Scripter.Start(0, BuildScript(script));
  Scripter.WaitingForRoutes = 1;
  Scripter.Update();
  EXPECT_EQ(Var(1), 0);
  GameParty->CancelMoveRoute();
  Scripter.Update();
  EXPECT_EQ(Var(1), 2);
  // Boarding or leaving a vehicle, or the airship rising or landing, holds
  // the map's interpreter.
  const std::function<void(int)> vehicleBusy[] = {
      [](int on) { GameParty->Boarding = uint8_t(on); },
      [](int on) { GameParty->Leaving = uint8_t(on); },
      [](int on) { GameAirship->RisingCounter = on; },
      [](int on) { GameAirship->LandingCounter = on; },
  };
  Scripter.Start(0, BuildScript(script));
  for (const auto& busy : vehicleBusy) {
    busy(1);
    Scripter.Update();
    EXPECT_EQ(Var(1), 2);
    busy(0);
  }
  // F10 held drops the event, in test play only.
  test::ScopedFakeInput input;
  input.Fake.SetKey(plat::VK_F10, true);
  input.Update();
  IsTestPlay = 0;
  Scripter.Update();
  EXPECT_EQ(Var(1), 4);
  IsTestPlay = 1;
  Scripter.Start(0, BuildScript(script));
  Scripter.Update();
  EXPECT_FALSE(Scripter.IsRunning());
  EXPECT_EQ(Var(1), 4);
}

TEST_F(FlowTest, ANestedFieldUpdateDoesNotStepAgain) {
  // The game-over check runs frames of the field, and with them this interpreter.
  int nested = 0;
  Screens.Field.OnGameOverCheck = [&] {
    ++nested;
    const int32_t pc = Scripter.CurrentFrame()->Pc;
    Scripter.Update();
    ASSERT_TRUE(Scripter.IsRunning());
    EXPECT_EQ(Scripter.CurrentFrame()->Pc, pc);
  };
  Run(R"(
    0 10330 1 0 1
    0 10220 0 1 1 1 0 1)");
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(Var(1), 1);
}

// The interpreters' saved records: what each saves just constructed, cleared
// after every field was changed, and reloaded with every field changed, as it
// did before its Clear came from its field table.  The map event stands on a
// defined event with a page, so its interpreter and route are its own.
TEST_F(FlowTest, EveryScriptRecordClearsToTheBytesItAlwaysSaved) {
  TGmxEventItem& def = DefineEvent(1, 3, 4);
  def.Pages.GetOrCreate(1).Script.Assign(BuildScript("0 12410"));
  Reenter();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCatalogBaseItem>()> make;
    size_t size;
    uint64_t fingerprint;
    uint64_t reloadedFingerprint;
  };
  const Case cases[] = {
      {"frame", [] { return std::make_unique<TGmxgScriptData>(); }, 11, 0xB2D4FDD5BB0F34C5ull, 0x7359EF30C5CBE948ull},
      {"interpreter", [] { return std::make_unique<TGmxgScripter>(); }, 4, 0x9A0315983554734Dull, 0x9E9DB802FEB147BFull},
      {"common event", [] { return std::make_unique<TGmxgCommonEventItem>(); }, 7, 0x03A923BA29AB3924ull, 0x147ADFC669E03CD4ull},
      {"map event", [] { return std::make_unique<TGmxgEventItem>(1); }, 42, 0x8BD780A24296E57Full, 0xA943995C0AD2A559ull},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCatalogBaseItem> r = c.make();
    std::vector<uint8_t> fresh = r->SaveToBytes();
    EXPECT_EQ(fresh.size(), c.size) << c.name;
    EXPECT_EQ(Fingerprint(fresh), c.fingerprint) << c.name << ": " << HexDump(fresh);
    ScribbleFields(*r);
    std::vector<uint8_t> scribbled = r->SaveToBytes();
    TMemoryStream s(scribbled);
    std::unique_ptr<TCatalogBaseItem> loaded = c.make();
    loaded->LoadFromStream(s);
    std::vector<uint8_t> reloaded = loaded->SaveToBytes();
    EXPECT_EQ(Fingerprint(reloaded), c.reloadedFingerprint) << c.name << ": " << HexDump(reloaded);
    r->Clear();
    EXPECT_EQ(HexDump(r->SaveToBytes()), HexDump(fresh)) << c.name;
  }
}
