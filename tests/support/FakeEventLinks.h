// For tests of the world without the interpreters: plain map events that
// never start unless a test says so, and links that count what they are asked.
#pragma once

#include <functional>
#include <memory>

#include "world/LGD_Character.h"

struct PlainTestEvent : TGmxgEventBase {
  bool Page = false;
  int32_t Trig = 0;
  int Starts = 0;
  bool Starting = false;
  bool HasActivePage() const override { return Page; }
  int32_t Trigger() const override { return Trig; }
  bool Start(bool) override {
    ++Starts;
    return true;
  }
  bool IsStarting() const override { return Starting; }
  int Refreshes = 0;
  void RefreshPage() override { ++Refreshes; }
};

struct FakeEventLinks : TGmxgEventLinks {
  int Refreshes = 0, MapChanges = 0;
  bool Running = false, CommonReady = false;
  // Makes the events; plain inactive-page events by default.
  std::function<std::unique_ptr<TGmxgEventBase>(int32_t id)> Make;

  std::unique_ptr<TGmxgEventBase> NewMapEvent(int32_t id) override {
    if (Make) return Make(id);
    auto e = std::make_unique<PlainTestEvent>();
    e->SetId(id);
    return e;
  }
  void RefreshPages() override { ++Refreshes; }
  bool InterpreterRunning() override { return Running; }
  bool CommonEventReady() override { return CommonReady; }
  void MapChanged() override { ++MapChanges; }
};

// Wires a FakeEventLinks for the life of a test.
struct FakeEventLinksWiring {
  FakeEventLinks Links;
  FakeEventLinksWiring() { GameEventLinks = &Links; }
  ~FakeEventLinksWiring() { GameEventLinks = nullptr; }
  FakeEventLinksWiring(const FakeEventLinksWiring&) = delete;
  FakeEventLinksWiring& operator=(const FakeEventLinksWiring&) = delete;
};
