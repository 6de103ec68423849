// Stand-ins for what the interpreters ask of the screens above them: a
// message window that is never shown unless a test says so, and a field that
// counts what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "script/LGD_Scripter.h"

// The interpreter reads this window's state only through the overrides; tests set Visible,
// Closing, ClosingMessagePage and Pool directly, and inspect Lines, Choices and the counters.
struct FakeMessageScreen : TGmxgMessageScreen {
  // The window starts hidden until BeginPage or Reset opens it.
  bool Visible = false;
  int32_t Closing = 0;
  bool ClosingMessagePage = false;
  std::vector<std::string> Lines;
  std::deque<std::string> Pool;
  int32_t Pages = 0, Closes = 0;
  bool Inn = false;
  int32_t Price = 0;
  std::vector<std::string> Choices;
  int32_t CancelValue = -1;
  TGmxgResultHandle Result;
  int32_t Digits = 0, NumberVariable = 0;

  bool IsVisible() const override { return Visible; }
  int32_t ClosingStage() const override { return Closing; }
  bool IsClosingMessagePage() const override { return ClosingMessagePage; }
  // Every call is counted, but only a visible window enters closing stage 1; a hidden one stays at
  // stage 0.
  void Close() override {
    ++Closes;
    if (Visible) Closing = 1;
  }
  void BeginPage() override {
    ++Pages;
    Open();
  }
  void Reset() override { Open(); }
  // Open clears the page, the choices, the number input and the cancel value, then shows the
  // window at stage 0. It leaves Pool, the inn state and the counters untouched.
  void Open() {
    Lines.clear();
    Choices.clear();
    CancelValue = -1;
    Digits = NumberVariable = 0;
    Visible = true;
    Closing = 0;
  }
  void AddLine(const std::string& text) override { Lines.push_back(text); }
  int32_t PageLineCount() const override { return static_cast<int32_t>(Lines.size()); }
  void AddChoice(const std::string& text) override {
    Choices.push_back(text);
    // Each choice is also added as an indented line, so PageLineCount includes the choices.
    Lines.push_back("  " + text);
  }
  void SetChoiceResult(int32_t cancelValue, const TGmxgResultHandle& result) override {
    CancelValue = cancelValue;
    Result = result;
  }
  void SetNumberInput(int32_t digits, int32_t variable) override {
    Digits = digits;
    NumberVariable = variable;
  }
  bool PoolHasLines() const override { return !Pool.empty(); }
  // Callers must check PoolHasLines first, because front() needs a non-empty deque.
  std::string PopPoolLine() override {
    std::string s = Pool.front();
    Pool.pop_front();
    return s;
  }
  void AddPoolLine(const std::string& line) override { Pool.push_back(line); }
  bool InnPending() const override { return Inn; }
  void SetInnPending(int32_t price) override {
    Inn = true;
    Price = price;
  }
  int32_t InnPrice() const override { return Price; }
  // Price keeps its last value after the pending flag is cleared.
  void ClearInnPending() override { Inn = false; }
};

struct FakeFieldActions : TGmxgFieldActions {
  int32_t Rests = 0, GameOverChecks = 0;
  void RestAtInn() override { ++Rests; }
  // Runs inside the check (the real one runs frames there).
  std::function<void()> OnGameOverCheck;
  void CheckGameOver() override {
    // The count goes up before the hook runs, so the hook sees a count that includes this call.
    ++GameOverChecks;
    if (OnGameOverCheck) OnGameOverCheck();
  }
};

// Wires the fakes for the life of a test.
struct ScriptScreensWiring {
  FakeMessageScreen Messages;
  FakeFieldActions Field;
  // The constructor points the globals at the members and the destructor nulls them. Copying is
  // deleted, so only one object ever clears them.
  ScriptScreensWiring() {
    GameMessageScreen = &Messages;
    GameFieldActions = &Field;
  }
  ~ScriptScreensWiring() {
    GameMessageScreen = nullptr;
    GameFieldActions = nullptr;
  }
  ScriptScreensWiring(const ScriptScreensWiring&) = delete;
  ScriptScreensWiring& operator=(const ScriptScreensWiring&) = delete;
};
