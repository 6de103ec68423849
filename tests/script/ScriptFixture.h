// A small running world with the interpreters' part attached and their
// screens faked; the map interpreter is the fixture's Scripter.
#pragma once

#include "data/DataBaseObj.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "script/LGD_CommonEvent.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "tests/world/WorldFixture.h"
#include "world/LGD_Map.h"

class ScriptFixture : public WorldFixture {
 protected:
  ScriptScreensWiring Screens;
  TGmxgScripter Scripter;
  // The database's common events.
  TGmxCommonEvent CommonEvents;

  void SetUp() override {
    WorldFixture::SetUp();
    DbCommonEvent = &CommonEvents;
    AttachScriptState(*Save);
    GameScripter = &Scripter;
    Enter(1, 5, 5);
  }
  void TearDown() override {
    GameScripter = nullptr;
    WorldFixture::TearDown();
    GameEventLinks = nullptr;
    DbCommonEvent = nullptr;
  }
  // Starts `text` on the main interpreter and runs `frames` field frames.
  void Run(std::string_view text, int frames = 1) {
    Scripter.Start(0, BuildScript(text));
    for (int i = 0; i < frames; ++i) Scripter.Update();
  }
  int32_t Var(int32_t id) const { return GameSystem->GetVariable(id); }
  bool Sw(int32_t id) const { return GameSystem->GetSwitch(id); }

  // How often the map's events chose their pages: a plain event that counts.
  int Refreshes() {
    if (!FWatch) {
      auto e = std::make_unique<PlainTestEvent>();
      e->SetId(9999);
      FWatch = e.get();
      GameMap->Events.Add(std::move(e));
    }
    return FWatch->Refreshes;
  }
  // Map event `id` of map 1 at (x, y), for its pages; the party re-enters
  // the map so that the live events are built from it.
  TGmxEventItem& DefineEvent(int32_t id, int32_t x, int32_t y) {
    TGmxEventItem& e = MapData(1).Events.GetOrCreate(id);
    e.X = x;
    e.Y = y;
    return e;
  }
  void Reenter() {
    FWatch = nullptr;
    Enter(1, GameParty->X, GameParty->Y);
  }
  TGmxgEventItem& Live(int32_t id) { return TGmxgEvent::GetById(id); }
  // One field frame of the world: common events, characters, the interpreter.
  void FieldFrame() {
    ClearUpdated();
    GameCommonEvent->UpdateAll();
    UpdateCharacters();
    Scripter.Update();
  }

 private:
  PlainTestEvent* FWatch = nullptr;
};
