#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>

#include "media/NimbusDraw.h"
#include "platform/Files.h"
#include "tests/script/ScriptFixture.h"
#include "tests/support/SaveChunks.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Teleport.h"

namespace {

class EventTest : public ScriptFixture {
 protected:
  // A page with a script; `text` in the script builder's form.
  TGmxEventPageItem& Page(TGmxEventItem& e, int32_t id, uint8_t trigger, const char* text) {
    TGmxEventPageItem& p = e.Pages.GetOrCreate(id);
    p.Trigger = trigger;
    p.Script = BuildScript(text);
    return p;
  }
};

TEST_F(EventTest, PageChoiceByConditions) {
  struct Case {
    const char* name;
    uint8_t flags;
    std::function<void()> arrange;
    bool holds;
  };
  auto reset = [] {
    GameSystem->Clear();
    GamePartyInfo->Clear();
  };
  const Case cases[] = {
      {"no flags", 0, [] {}, true},
      {"switch A off", TGmxEventCondition::cfSwitchA, [] {}, false},
      {"switch A on", TGmxEventCondition::cfSwitchA, [] { GameSystem->SetSwitch(4, true); }, true},
      {"switch B on, A off", TGmxEventCondition::cfSwitchA | TGmxEventCondition::cfSwitchB,
       [] { GameSystem->SetSwitch(5, true); }, false},
      {"variable 7 >= 3", TGmxEventCondition::cfVariable, [] { GameSystem->SetVariable(7, 3); }, true},
      {"variable 7 below 3", TGmxEventCondition::cfVariable, [] { GameSystem->SetVariable(7, 2); }, false},
      {"item held", TGmxEventCondition::cfItem, [] { GamePartyInfo->GainItem(9, 1); }, true},
      {"item not held", TGmxEventCondition::cfItem, [] {}, false},
      {"hero a member", TGmxEventCondition::cfHero, [] { GamePartyInfo->AddMember(3); }, true},
      {"hero not a member", TGmxEventCondition::cfHero, [] {}, false},
      {"timer 1 at most 10", TGmxEventCondition::cfTimer1, [] { GamePartyInfo->SetTimer(0, 10); }, true},
      {"timer 1 above 10", TGmxEventCondition::cfTimer1, [] { GamePartyInfo->SetTimer(0, 11); }, false},
      {"timer 2 at most 20", TGmxEventCondition::cfTimer2, [] { GamePartyInfo->SetTimer(1, 20); }, true},
  };
  TGmxEventItem& e = DefineEvent(1, 3, 3);
  Page(e, 1, 0, "0 10210 0 1 1 0");
  TGmxEventCondition& c = Page(e, 2, 0, "0 10210 0 2 2 0").Condition;
  c.SwitchA = 4;
  c.SwitchB = 5;
  c.Variable = 7;
  c.Value = 3;
  c.Compare = 1;
  c.Item = 9;
  c.Hero = 3;
  c.Timer1 = 10;
  c.Timer2 = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    reset();
    c.Flags = k.flags;
    k.arrange();
    Reenter();
    EXPECT_EQ(Live(1).GetPageId(), k.holds ? 2 : 1);
  }
}

TEST_F(EventTest, VariableOperators) {
  struct Case {
    int32_t op, v;
    bool holds;
  };
  const Case cases[] = {{0, 5, true}, {0, 4, false}, {1, 5, true}, {1, 4, false}, {2, 5, true}, {2, 6, false},
                        {3, 6, true}, {3, 5, false}, {4, 4, true}, {4, 5, false}, {5, 4, true}, {5, 5, false},
                        {6, 5, false}};
  for (const Case& c : cases)
    EXPECT_EQ(TGmxgEventItem::CompareValue(c.op, c.v, 5), c.holds) << c.op << " " << c.v;
}

TEST_F(EventTest, NoPageHidesAndTheSamePageChangesNothing) {
  TGmxEventItem& e = DefineEvent(1, 3, 3);
  TGmxEventPageItem& p = Page(e, 1, 0, "0 10210 0 1 1 0");
  p.Condition.Flags = TGmxEventCondition::cfSwitchA;
  p.Condition.SwitchA = 1;
  p.SpriteName = "Villager";
  p.Direction = 3;
  Reenter();
  EXPECT_FALSE(Live(1).HasActivePage());
  EXPECT_EQ(Live(1).Through(), 1);
  GameSystem->SetSwitch(1, true);
  TGmxgEvent::RefreshPages();
  ASSERT_EQ(Live(1).GetPageId(), 1);
  EXPECT_EQ(Live(1).SpriteName(), "Villager");
  EXPECT_EQ(Live(1).Facing, 3);
  // a refresh that keeps the page keeps the movement
  Live(1).X = 4;
  Live(1).PageRouteIndex = 2;
  Live(1).Direction = 0;
  Run("0 10210 0 9 9 0");
  EXPECT_EQ(Live(1).X, 4);
  EXPECT_EQ(Live(1).PageRouteIndex, 2);
  EXPECT_EQ(Live(1).Direction, 0);
}

// After every command each event has the page, and the start request,
// pause, through flag, route index, facing and random draws, that choosing
// for every event gives, though only the events whose pages read what
// changed choose: random pages over a few switches, variables, items,
// heroes and timers; random commands, timer seconds, party changes, values
// changed outside a command, and starts and through flags set between.
TEST_F(EventTest, ChoosingForTheChangedOnlyMatchesChoosingForAll) {
  constexpr int32_t kEvents = 30, kSteps = 400;
  std::mt19937 maker(5);
  auto pick = [&](int32_t n) { return int32_t(maker() % uint32_t(n)); };
  for (int32_t id = 1; id <= kEvents; ++id) {
    TGmxEventItem& e = DefineEvent(id, pick(10), pick(10));
    e.Pages.Clear();
    for (int32_t n = 1, pages = 1 + pick(3); n <= pages; ++n) {
      TGmxEventPageItem& p = Page(e, n, uint8_t(pick(5)), pick(4) ? "0 10210 0 1 1 0" : "");
      TGmxEventCondition& c = p.Condition;
      for (uint8_t bit = 1; bit < 0x80; bit <<= 1)
        if (pick(4) == 0) c.Flags |= bit;
      c.SwitchA = 1 + pick(4);
      c.SwitchB = 1 + pick(4);
      c.Variable = 1 + pick(3);
      c.Compare = pick(6);
      c.Value = pick(4) - 1;
      c.Item = 1 + pick(3);
      c.Hero = 1 + pick(4);
      c.Timer1 = pick(4);
      c.Timer2 = pick(4);
      p.MoveType = uint8_t(pick(3) == 0 ? 6 : pick(2));
      p.Direction = uint8_t(pick(4));
      p.Frame = pick(3);
      p.AnimationType = uint8_t(pick(6));
      for (int32_t k = pick(3); k > 0; --k) p.Route.AddCommand(TGmxMoveRouteItem{pick(4), {}, {}});
    }
  }
  // The state after each step, as the events and the random generator hold it.
  auto play = [&](bool everyEvent) {
    std::mt19937 dice(9);
    auto roll = [&](int32_t n) { return int32_t(dice() % uint32_t(n)); };
    RandSeed(3);
    GameSystem->Clear();
    GamePartyInfo->Clear();
    Reenter();
    std::vector<std::string> states;
    for (int32_t step = 0; step < kSteps; ++step) {
      if (everyEvent) GameMap->PageInputs.ChangedAll();
      const std::string a = std::to_string(1 + roll(4)), b = std::to_string(1 + roll(4));
      switch (roll(9)) {
        case 0: Run("0 10210 0 " + a + " " + b + " " + std::to_string(roll(3))); break;
        case 1: Run("0 10220 0 " + a + " " + b + " " + std::to_string(roll(3)) + " 0 " + std::to_string(roll(4) - 1)); break;
        case 2: Run("0 10320 " + std::to_string(roll(2)) + " 0 " + a + " 0 1"); break;
        case 3: Run("0 10230 0 0 " + std::to_string(roll(4)) + " 0 0 " + std::to_string(roll(2))); break;
        case 4:
          roll(2) ? GamePartyInfo->AddMember(1 + roll(4)) : GamePartyInfo->RemoveMember(1 + roll(4));
          TGmxgEvent::RefreshPages();
          break;
        case 5:  // seconds go by: the timers choose pages as they pass
          GamePartyInfo->StartTimer(roll(2), false, false);
          for (int32_t f = 60 * (1 + roll(2)); f > 0; --f) GamePartyInfo->UpdateTimers();
          break;
        case 6:  // outside a command: the next choice must see it
          roll(2) ? GameSystem->SetSwitch(1 + roll(4), roll(2)) : GameSystem->SetVariable(1 + roll(3), roll(4) - 1);
          break;
        case 7: {
          TGmxgEventItem& e = TGmxgEvent::GetByIndex(roll(kEvents));
          roll(2) ? void(e.RequestStart()) : void(e.SetThrough(0));
          break;
        }
        default: TGmxgEvent::RefreshPages(); break;
      }
      std::string state = std::to_string(Random(1 << 30));
      for (int32_t i = 0; i < kEvents; ++i) {
        const TGmxgEventItem& e = TGmxgEvent::GetByIndex(i);
        for (int32_t v : {e.GetPageId(), int32_t(e.StartRequest), int32_t(e.Suspended), int32_t(e.Through()),
                          e.PageRouteIndex, int32_t(e.Direction), int32_t(e.Facing), e.MaxStopCount, e.AnimFrame})
          state += " " + std::to_string(v);
      }
      states.push_back(state);
    }
    return states;
  };
  const std::vector<std::string> changed = play(false), all = play(true);
  for (int32_t step = 0; step < kSteps; ++step) ASSERT_EQ(changed[size_t(step)], all[size_t(step)]) << "step " << step;
  std::set<int32_t> pages;
  for (int32_t i = 0; i < kEvents; ++i) pages.insert(TGmxgEvent::GetByIndex(i).GetPageId());
  EXPECT_GT(pages.size(), 2u);  // the commands moved the events between pages
}

TEST_F(EventTest, DecisionTouchAndAutoStartInOnePass) {
  // The party at (5, 5) facing right; event 1 ahead on the party's layer
  // (decision key), event 2 below the party's tile (touch), event 3 auto-start,
  // and an auto-start common event.
  Page(DefineEvent(1, 6, 5), 1, 0, "0 10220 0 1 1 1 0 1\n0 10220 0 2 2 0 1 1").Layer = 1;
  Page(DefineEvent(2, 5, 5), 1, 1, "0 10220 0 1 1 3 0 10\n0 10220 0 3 3 0 1 1");
  Page(DefineEvent(3, 9, 9), 1, 3, "0 10220 0 1 1 1 0 100\n0 10220 0 4 4 0 1 1\n0 12320");
  TGmxCommonEventItem& common = CommonEvents.GetOrCreate(1);
  common.Trigger = 3;
  common.UseSwitch = 1;
  common.SwitchId = 20;
  common.Script = BuildScript("0 10220 0 1 1 1 0 1000\n0 10220 0 5 5 0 1 1\n0 10210 0 20 20 1");
  GameCommonEvent->Reset();
  GameSystem->SetSwitch(20, true);
  Reenter();
  GameParty->Direction = GameParty->Facing = 1;
  ASSERT_TRUE(GameParty->StartEventsAhead(0, true));
  ASSERT_TRUE(GameParty->StartEventsHere(1, false));
  FieldFrame();
  // Event 1 ran first (its frame on top of the common event's), then the
  // common event; events 2 and 3 run in the next frames, in list order.
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(Var(5), 1001);
  FieldFrame();
  EXPECT_EQ(Var(3), 10010);
  FieldFrame();
  EXPECT_EQ(Var(4), 10110);
  EXPECT_FALSE(Live(3).Active);  // erased itself
  for (int i = 0; i < 5; ++i) FieldFrame();
  EXPECT_EQ(Var(1), 10110);
  EXPECT_FALSE(Scripter.IsRunning());
}

TEST_F(EventTest, StartedByKeyAndFacingTheParty) {
  TGmxEventPageItem& p = Page(DefineEvent(1, 6, 5), 1, 0, R"(
    0 12010 8
    1 10210 0 1 1 0
    0 22010
    1 10210 0 2 2 0)");
  p.Layer = 1;
  p.Direction = 2;
  Reenter();
  GameParty->Direction = GameParty->Facing = 1;
  ASSERT_TRUE(GameParty->StartEventsAhead(0, true));
  EXPECT_EQ(Live(1).Facing, 3);     // toward the party
  EXPECT_EQ(Live(1).Direction, 2);  // while it keeps its direction
  EXPECT_EQ(Live(1).Suspended, 1);
  FieldFrame();
  EXPECT_TRUE(Sw(1));
  EXPECT_FALSE(Sw(2));
  EXPECT_EQ(Live(1).Facing, 2);  // turned back when its script ended
  EXPECT_EQ(Live(1).Suspended, 0);
}

TEST_F(EventTest, AnEndLineOnlyPageNeverStarts) {
  TGmxEventPageItem& p = Page(DefineEvent(1, 6, 5), 1, 0, "");
  p.Layer = 1;
  p.Direction = 2;
  Reenter();
  GameParty->Direction = GameParty->Facing = 1;
  EXPECT_FALSE(Live(1).Start(true));
  EXPECT_EQ(Live(1).Facing, 2);
  EXPECT_FALSE(Live(1).IsStarting());
}

TEST_F(EventTest, EventTouchByLayer) {
  // Layer 1 walking into the party starts; layer 0 starts when the party stands on it.
  TGmxEventPageItem& walker = Page(DefineEvent(1, 4, 5), 1, 2, "0 10210 0 1 1 0");
  walker.Layer = 1;
  TGmxEventPageItem& floor = Page(DefineEvent(2, 5, 5), 1, 2, "0 10210 0 2 2 0");
  floor.Layer = 0;
  Reenter();
  Live(1).Move(1);  // blocked by the party
  EXPECT_TRUE(Live(1).IsStarting());
  EXPECT_EQ(Live(1).StartedBy, 0);
  Live(2).CheckTouchHere();
  EXPECT_TRUE(Live(2).IsStarting());
  for (int i = 0; i < 3; ++i) FieldFrame();
  EXPECT_TRUE(Sw(1));
  EXPECT_TRUE(Sw(2));
}

// An event may stand anywhere an int32 reaches.  Where map 1 (30 x 20)
// loops, a step from there lands on the wrapped neighbour; on a plain map
// it is refused.  A blocked step looks ahead for the party from there.
TEST_F(EventTest, StepsFromTheEndsOfInt32) {
  Page(DefineEvent(1, 3, 3), 1, etEventTouch, "0 10210 0 1 1 0").Layer = 1;
  const struct {
    int32_t x, y;
  } places[] = {{INT32_MAX, 3}, {INT32_MIN, 3}, {3, INT32_MAX}, {3, INT32_MIN}, {INT32_MAX, INT32_MIN}, {-806941184, 200000000}};
  constexpr int32_t kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1}, kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
  const auto wrap = [](int64_t v, int64_t size) { return int32_t((v % size + size) % size); };
  for (const uint8_t scroll : {0, 3}) {
    MapData(1).SetScrollType(scroll);
    Reenter();
    for (const bool blocked : {false, true}) {
      Chip().UpperFlags[0] = blocked ? 0 : 31;
      for (const auto& p : places) {
        for (int32_t d = 0; d < 8; ++d) {
          SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y) + " direction " + std::to_string(d) +
                       (scroll ? " looping" : " plain") + (blocked ? " blocked" : ""));
          TGmxgEventItem& e = Live(1);
          e.SetPosition(1, p.x, p.y);
          e.Move(d);
          const bool steps = scroll && !blocked;
          EXPECT_EQ(e.X, steps ? wrap(int64_t{p.x} + kDx[d], 30) : p.x);
          EXPECT_EQ(e.Y, steps ? wrap(int64_t{p.y} + kDy[d], 20) : p.y);
          EXPECT_FALSE(e.IsStarting());
        }
      }
    }
  }
  Chip().UpperFlags[0] = 31;
}

TEST_F(EventTest, ParallelPageRunsInItsOwnInterpreter) {
  // a wait of one frame per pass: once per frame, never more
  Page(DefineEvent(1, 2, 2), 1, 4, "0 10220 0 1 1 1 0 1");
  Reenter();
  for (int i = 0; i < 3; ++i) FieldFrame();
  EXPECT_EQ(Var(1), 3);
  EXPECT_FALSE(Scripter.IsRunning());
}

TEST_F(EventTest, APageChangeByItsOwnParallelScriptClearsAfterTheStep) {
  TGmxEventItem& e = DefineEvent(1, 2, 2);
  Page(e, 1, 4, R"(
    0 10220 0 1 1 1 0 1
    0 10210 0 3 3 0
    0 10220 0 2 2 1 0 1)");
  TGmxEventCondition& c = Page(e, 2, 4, "0 10220 0 4 4 1 0 1").Condition;
  c.Flags = TGmxEventCondition::cfSwitchA;
  c.SwitchA = 3;
  Reenter();
  FieldFrame();
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 0);  // its frame went with the old page
  EXPECT_EQ(Live(1).GetPageId(), 2);
  FieldFrame();
  EXPECT_EQ(Var(4), 1);
}

TEST_F(EventTest, CallsOfMapEventPagesAndMissingOnes) {
  TGmxEventItem& e = DefineEvent(4, 2, 2);
  Page(e, 1, 5, "0 10220 0 1 1 1 0 1");
  Page(e, 2, 5, "0 10220 0 1 1 1 0 10\n0 12320");
  Reenter();
  GameSystem->SetVariable(9, 4);
  GameSystem->SetVariable(8, 2);
  Run("0 12330 1 4 1\n0 12330 2 9 8");
  EXPECT_EQ(Var(1), 11);
  EXPECT_FALSE(Live(4).Active);  // the called page erased its own event
  for (const char* bad : {"0 12330 1 5 1", "0 12330 1 4 3", "0 12330 1 10005 1", "0 10220 0 1 1 0 6 77 1"}) {
    try {
      Run(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& x) {
      std::string what = x.what();
      EXPECT_NE(what.find("n'existe pas"), std::string::npos) << bad;
    }
  }
}

TEST_F(EventTest, MapChangeForgetsTheEventsOfEveryInterpreter) {
  TGmxCommonEventItem& common = CommonEvents.GetOrCreate(1);
  common.Trigger = 4;
  common.Script = BuildScript("0 12010 0 1 0\n1 11410 1\n0 22010");
  GameCommonEvent->Reset();
  Page(DefineEvent(1, 2, 2), 1, 5, "0 10210 0 1 1 0");
  Reenter();
  Scripter.Start(1, BuildScript("0 10210 0 1 1 0"));
  GameCommonEvent->GetByIndex(0).Interpreter.Start(1, common.Script);
  AddMap(2, 10, 10);
  Enter(2, 1, 1);
  EXPECT_EQ(Scripter.CurrentFrame()->EventId, 0);
  EXPECT_EQ(GameCommonEvent->GetByIndex(0).Interpreter.CurrentFrame()->EventId, 0);
}

TEST_F(EventTest, CommonEventTriggers) {
  TGmxCommonEventItem& a = CommonEvents.GetOrCreate(1);
  a.Trigger = 3;
  a.Script = BuildScript("");
  TGmxCommonEventItem& b = CommonEvents.GetOrCreate(2);
  b.Trigger = 4;
  b.UseSwitch = 1;
  b.SwitchId = 6;
  b.Script = BuildScript("0 10220 0 1 1 1 0 1");
  GameCommonEvent->Reset();
  EXPECT_FALSE(GameCommonEvent->GetByIndex(0).IsAutorunReady());  // only its end line
  FieldFrame();
  EXPECT_EQ(Var(1), 0);
  GameSystem->SetSwitch(6, true);
  FieldFrame();
  FieldFrame();
  EXPECT_EQ(Var(1), 2);
  EXPECT_THROW(GameCommonEvent->GetByIndex(2), Exception);
}

TEST_F(EventTest, SavedMidScriptResumesWithEventsAndCommonEvents) {
  TGmxCommonEventItem& common = CommonEvents.GetOrCreate(1);
  common.Trigger = 4;
  common.Script = BuildScript("0 10220 0 2 2 1 0 1\n0 11410 10");
  GameCommonEvent->Reset();
  Page(DefineEvent(1, 6, 5), 1, 0, "0 10220 0 1 1 1 0 1\n0 11410 10\n0 10220 0 1 1 1 0 1").Layer = 1;
  Reenter();
  // the map's own interpreter, the one the save file keeps
  auto& map = static_cast<TGmxgScripter&>(*Save->Scripter);
  GameScripter = &map;
  GameParty->Direction = GameParty->Facing = 1;
  GameParty->StartEventsAhead(0, true);
  ClearUpdated();
  GameCommonEvent->UpdateAll();
  map.Update();
  ASSERT_TRUE(map.IsRunning());
  const int32_t waiting = map.WaitFrames;
  EXPECT_GT(waiting, 0);
  Save->SaveSlot(1);
  const int32_t v2 = Var(2);
  EXPECT_EQ(Var(1), 1);

  Save->ResetAll();
  ASSERT_TRUE(Save->LoadSlot(1));
  auto& loaded = static_cast<TGmxgScripter&>(*Save->Scripter);
  ASSERT_TRUE(loaded.IsRunning());
  EXPECT_EQ(loaded.CurrentFrame()->EventId, 1);
  EXPECT_EQ(loaded.WaitFrames, waiting);
  EXPECT_EQ(Var(2), v2);
  EXPECT_TRUE(TGmxgEvent::GetById(1).Suspended);
  for (int i = 0; i <= waiting; ++i) map.Update();
  EXPECT_EQ(Var(1), 2);  // went on after the wait

  // The same save after the map file was saved again: nothing half-run.
  MapData(1).SaveCount = 3;
  Save->ResetAll();
  ASSERT_TRUE(Save->LoadSlot(1));
  EXPECT_FALSE(loaded.IsRunning());
  EXPECT_FALSE(TGmxgEvent::GetById(1).Suspended);
}

// Saves met one after the other, as the save fuzzer met them: one names a
// panorama the game lacks without the panorama's chunk, the others hold an
// interpreter's state whose records are well formed on the surface only.
// Each is refused before anything changes (none half-applied, never a reset
// to the title), and the game saves and loads on.
TEST_F(EventTest, DamagedSavesAreRefusedWholeBeforeAnythingChanges) {
  GameSystem->SetVariable(3, 7);
  Save->SaveSlot(1);
  const SaveChunkList good = SaveChunks(plat::ReadWholeFile(Save->GetSaveFileName(1)));
  auto write = [&](int slot, const SaveChunkList& chunks) {
    const std::vector<uint8_t> bytes = BuildSave(chunks);
    plat::WriteFileAtomic(Save->GetSaveFileName(slot), bytes.data(), bytes.size());
  };
  // The chunk `id` replaced by `payload`, moved to the end of the file.
  auto damaged = [&](int32_t id, std::vector<uint8_t> payload) {
    auto c = WithoutChunk(good, id);
    c.emplace_back(id, std::move(payload));
    return c;
  };
  auto nope = WithoutChunk(good, 112);
  for (auto& [id, payload] : nope) {
    if (id != 111) continue;
    TGmxgMap map;
    TMemoryStream in(payload);
    map.TCatalogBaseItem::LoadFromStream(in);
    map.PanoramaName = "Nope";
    TMemoryStream out;
    map.TCatalogBaseItem::SaveToStream(out);
    payload = out.Bytes();
  }
  write(2, nope);
  // A common event whose interpreter's stack runs out of the file.
  write(3, damaged(114, {1, 1, 1, 1, 1, 0}));
  // The map interpreter's stack: one frame whose record runs out of the file.
  write(4, damaged(113, {1, 1, 1, 0}));
  GameSystem->SetVariable(3, 8);
  for (int slot : {2, 3, 4}) {
    SCOPED_TRACE(slot);
    EXPECT_THROW(Save->LoadSlot(slot), Exception);
    EXPECT_EQ(Var(3), 8);
    EXPECT_EQ(GameParty->MapId, 1);
  }
  Save->SaveSlot(5);
  GameSystem->SetVariable(3, 9);
  ASSERT_TRUE(Save->LoadSlot(5));
  EXPECT_EQ(Var(3), 8);
}

TEST_F(EventTest, TeleportTargets) {
  TGmxgTeleport& t = *GameTeleport;
  EXPECT_EQ(t.Count(), 1);  // the escape point
  t.SetTarget(3, 1, 1, false, 0);
  t.SetTarget(3, 4, 5, true, 12);
  t.SetTarget(7, 2, 2, false, 0);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.GetById(3).X, 4);
  t.RemoveTarget(0);  // the escape point stays
  t.RemoveTarget(3);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.GetById(7).MapId, 7);  // ids are map ids and stay so
  EXPECT_THROW(t.GetById(3), Exception);
  // An area node's target puts the party on its parent map.
  AddMap(8, 20, 20);
  TGmxMapTreeItem& area = Maps.Node(9);
  area.Parent = 8;
  area.Kind = 2;
  t.SetTarget(9, 6, 7, true, 12);
  t.GetById(9).Execute();
  EXPECT_EQ(GameParty->MapId, 8);
  EXPECT_EQ(GameParty->X, 6);
  EXPECT_EQ(GameParty->Y, 7);
  EXPECT_EQ(GameParty->Facing, 2);
  EXPECT_TRUE(Sw(12));
  // saved and loaded with the escape point
  TMemoryStream m;
  t.SaveToStream(m);
  m.SetPosition(0);
  TGmxgTeleport back;
  back.LoadFromStream(m);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetById(9).SwitchId, 12);
}

}  // namespace

namespace {

// A common event that adds 1 and waits a tenth of a second (6 frames):
// started by the map's interpreter it comes round every 6 frames, as a
// parallel process every 7 (its end line takes a frame of its own).
TEST_F(EventTest, WaitingCommonEventsComeRoundByTheirTrigger) {
  struct Case {
    uint8_t trigger;
    int period;
  };
  for (const Case c : {Case{3, 6}, Case{4, 7}}) {
    SCOPED_TRACE(int(c.trigger));
    GameSystem->Clear();
    Scripter.Clear();
    TGmxCommonEventItem& e = CommonEvents.GetOrCreate(1);
    e.Trigger = c.trigger;
    e.Script = BuildScript("0 10220 0 1 1 1 0 1\n0 11410 1");
    GameCommonEvent->Reset();
    std::vector<int> runs;
    for (int frame = 1; frame <= 30; ++frame) {
      const int32_t before = Var(1);
      FieldFrame();
      if (Var(1) != before) runs.push_back(frame);
    }
    ASSERT_GE(runs.size(), 3u);
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i] - runs[i - 1], c.period);
  }
}

}  // namespace

namespace {

// Common event states come back from a save only while the database is the
// one they were saved with; otherwise every common event starts afresh.
TEST_F(EventTest, CommonEventStatesFollowTheDatabaseSaveCount) {
  for (int32_t id = 1; id <= 2; ++id) {
    TGmxCommonEventItem& e = CommonEvents.GetOrCreate(id);
    e.Trigger = 4;
    e.Script = BuildScript("0 10220 0 1 1 1 0 1\n0 11410 10");
  }
  GameCommonEvent->Reset();
  FieldFrame();
  ASSERT_TRUE(GameCommonEvent->GetByIndex(1).Interpreter.IsRunning());
  GameParty->DbSaveCount = DbSystem->SaveCount;
  TMemoryStream m;
  GameCommonEvent->SaveToStream(m);

  TGmxgCommonEvent same;
  m.SetPosition(0);
  same.LoadFromStream(m);
  EXPECT_EQ(same.GetByIndex(1).Interpreter.CurrentFrame()->Pc, 2);

  CommonEvents.GetOrCreate(3).Trigger = 5;  // the database changed since
  ++DbSystem->SaveCount;
  TGmxgCommonEvent other;
  m.SetPosition(0);
  other.LoadFromStream(m);
  EXPECT_EQ(other.Count(), 3);
  EXPECT_FALSE(other.GetByIndex(1).Interpreter.IsRunning());
  EXPECT_TRUE(m.AtEnd());
}

// An error a command raises names the command, its line and the script it
// stands in, once, in front of the original message; what ends the game or
// the program passes as it was raised.
TEST_F(EventTest, CommandErrorsNameTheCommandTheLineAndTheScript) {
  const std::string missing = std::string(": ") + SGmxNoCommonEvent;
  const char* fails = "0 10220 0 1 1 1 0 1\n0 10220 0 1 1 1 0 1\n0 1005 77";
  CommonEvents.SetCount(5);
  TGmxCommonEventItem& parallel = CommonEvents.GetOrCreate(4);
  parallel.Trigger = 4;
  parallel.Script = BuildScript(fails);
  CommonEvents.GetOrCreate(5).Script = BuildScript("0 10220 0 1 1 1 0 1\n0 1005 77");
  GameCommonEvent->Reset();
  TGmxEventItem& e = DefineEvent(3, 2, 2);
  Page(e, 1, 0, "0 10220 0 1 1 1 0 1");
  Page(e, 2, 0, fails);
  Page(DefineEvent(6, 3, 3), 1, 4, "0 1005 77");
  Reenter();
  auto checkGameOverRunsTheCommonEvents = [this] {
    Screens.Field.OnGameOverCheck = [] { GameCommonEvent->GetByIndex(3).Update(); };
    Run("0 10460 1 3 1 0 5 0");
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"a parallel common event", [] { GameCommonEvent->GetByIndex(3).Update(); },
       "command 1005, line 3 of common event 4 (call common event)"},
      {"a map event the map's interpreter started",
       [this] {
         Live(3).Start(true);
         Scripter.Update();
       },
       "command 1005, line 3 of event 3 on map 1 page 2 (call common event)"},
      {"a parallel map event", [this] { Live(6).Update(); },
       "command 1005, line 1 of event 6 on map 1 page 1 (call common event)"},
      {"a common event called by another script", [this] { Run("0 12330 0 5"); },
       "command 1005, line 2 of common event 5 (call common event)"},
      {"an interpreter run inside another's command", checkGameOverRunsTheCommonEvents,
       "command 1005, line 3 of common event 4 (call common event)"},
      {"a frame from a save, which names only its event",
       [this] {
         Scripter.Start(3, BuildScript("0 1005 77"));
         Scripter.Update();
       },
       "command 1005, line 1 of event 3 on map 1 (call common event)"},
      {"a script of no list", [this] { Run("0 1005 77"); }, "command 1005, line 1 (call common event)"},
  };
  for (const Case& c : cases) {
    GameCommonEvent->Reset();
    try {
      c.run();
      ADD_FAILURE() << c.name << ": nothing raised";
    } catch (const EGmxScriptError& x) {
      EXPECT_EQ(x.Message(), c.message + missing) << c.name;
      try {
        std::rethrow_if_nested(x);
        ADD_FAILURE() << c.name << ": nothing nested";
      } catch (const Exception& original) {
        EXPECT_EQ(original.Message(), SGmxNoCommonEvent) << c.name;
      }
    }
    Scripter.Clear();
    Screens.Field.OnGameOverCheck = nullptr;
  }

  // The game reset, the program's end, running out of memory and a silent
  // abort, raised inside a command.
  auto raisedInACommand = [this](std::function<void()> raise) {
    Screens.Field.OnGameOverCheck = std::move(raise);
    Run("0 10460 1 3 1 0 5 0");
  };
  EXPECT_THROW(raisedInACommand([] { throw ENimbusDrawReset{}; }), ENimbusDrawReset);
  EXPECT_THROW(raisedInACommand([] { throw ENimbusDrawAbort{}; }), ENimbusDrawAbort);
  EXPECT_THROW(raisedInACommand([] { throw EOutOfMemory(); }), EOutOfMemory);
  try {
    raisedInACommand([] { throw EAbort(); });
    ADD_FAILURE() << "no abort";
  } catch (const EAbort& x) {
    EXPECT_STREQ(x.what(), EAbort().what());
  }
  Screens.Field.OnGameOverCheck = nullptr;
}

}  // namespace
