// A small running world with the interpreter's screens faked: the map
// interpreter is GameScripter.
#pragma once

#include "script/LGD_Scripter.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "tests/world/WorldFixture.h"

class ScriptFixture : public WorldFixture {
 protected:
  ScriptScreensWiring Screens;
  TGmxgScripter Scripter;

  void SetUp() override {
    WorldFixture::SetUp();
    GameScripter = &Scripter;
    Enter(1, 5, 5);
  }
  void TearDown() override {
    GameScripter = nullptr;
    WorldFixture::TearDown();
  }
  // Starts `text` on the main interpreter and runs `frames` field frames.
  void Run(std::string_view text, int frames = 1) {
    Scripter.Start(0, BuildScript(text));
    for (int i = 0; i < frames; ++i) Scripter.Update();
  }
  int32_t Var(int32_t id) const { return GameSystem->GetVariable(id); }
  bool Sw(int32_t id) const { return GameSystem->GetSwitch(id); }
};
