// The live map events: characters whose look, movement and script come from
// the active page of their definition in the map file, chosen by the pages'
// conditions; they ask the map's interpreter to start them, or run their
// parallel page in an interpreter of their own.
#pragma once

#include <cstdint>

#include "data/GmxConstants.h"
#include "data/LD_EventScript.h"
#include "script/LGD_Scripter.h"
#include "world/LGD_Character.h"

class TGmxgEventItem : public TGmxgEventBase {
 public:
  uint8_t StartRequest{};
  int32_t PageRouteIndex{};
  uint8_t StartedBy{};
  TGmxgRegularScripter Interpreter;

  explicit TGmxgEventItem(int32_t id);
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  void LoadFromStream(TMemoryStream& stream) override;

  // The map file's event and its chosen page (none when no page holds).
  const TGmxEventItem* Definition() const { return FDefinition; }
  TGmxEventPageItem* ActivePage() const { return FPage; }
  int32_t GetPageId() const { return FPage ? FPage->Id : 0; }
  int32_t GetTrigger() const { return FPage ? int32_t(FPage->Trigger) : int32_t(etCalled); }
  void RefreshPage() override;
  // True when the request was made.
  bool RequestStart();
  void CheckTouchHere();
  void CheckTouchAhead();
  static bool CompareValue(int32_t op, int32_t a, int32_t b);
  static bool ConditionsHold(const TGmxEventCondition& c);

  bool HasActivePage() const override { return FPage != nullptr; }
  int32_t Trigger() const override { return GetTrigger(); }
  bool Start(bool byKey) override;
  bool IsStarting() const override { return StartRequest != 0; }

  void Move(int32_t direction) override;
  void UpdateSelf() override;
  void UpdateFacing() override;
  void Update() override;
  void Draw(TNimbusBoard& board) override;

 protected:
  void AfterLoad(TMemoryStream& stream) override;

 private:
  void TakePage(TGmxEventPageItem& page, const TGmxEventPageItem* previous);
  void Link();
  TGmxEventItem* FDefinition = nullptr;
  TGmxEventPageItem* FPage = nullptr;
};

// The live events of the current map, kept in the running map's list.
class TGmxgEvent {
 public:
  static int32_t Count();
  // Both raise the missing-event error when there is no such event.
  static TGmxgEventItem& GetByIndex(int32_t index);
  static TGmxgEventItem& GetById(int32_t id);
  static TGmxgEventItem* Find(int32_t id);
  // Every event chooses its page again, in list order.
  static void RefreshPages();
};

// The world's questions about events and interpreters, answered by this
// layer's objects; the main program points GameEventLinks at it.
class TGmxgScriptEventLinks : public TGmxgEventLinks {
 public:
  std::unique_ptr<TGmxgEventBase> NewMapEvent(int32_t id) override;
  void RefreshPages() override;
  bool InterpreterRunning() override;
  bool CommonEventReady() override;
  void MapChanged() override;
};

class TGmxgSaveData;
// Creates the interpreters' part of a game (the map interpreter, the common
// events, the battle interpreter) in the save-data owner, publishes them and
// answers the world's questions about events through them, and the save's
// checks of their chunks.
void AttachScriptState(TGmxgSaveData& save);
