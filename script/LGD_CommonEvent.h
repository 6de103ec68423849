// The running state of the database's common events: each has a parallel
// interpreter that runs its script every frame while its trigger is parallel
// and its switch condition holds; an auto-start one waits for the map's
// interpreter.
#pragma once

#include <cstdint>

#include "data/Catalog.h"
#include "data/LD_CommonEvent.h"
#include "script/LGD_Scripter.h"

class TGmxCommonEventItem;

class TGmxgCommonEventItem : public TCatalogItem {
 public:
  TGmxgRegularScripter Interpreter;

  TGmxgCommonEventItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override { f.DescribeRecord(1, Interpreter); }

  // The database's common event of the same id, or none.
  const TGmxCommonEventItem* Definition() const;
  void Update();
  bool IsAutorunReady() const;
};

class TGmxgCommonEvent : public TCatalogListRecord<TGmxgCommonEventItem> {
 public:
  TGmxgCommonEvent() : TCatalogListRecord(SGmxNoCommonEvent) { TGmxgCommonEvent::Clear(); }
  ~TGmxgCommonEvent() override;
  // One state for each database common event.
  void Reset() override;
  // The states only when the database has not been saved since.
  void LoadFromStream(TMemoryStream& stream) override;

  // Raises the missing-common-event error beyond the list.
  TGmxgCommonEventItem& GetByIndex(int32_t index) const { return Items.GetByIndex(index); }
  // Position of the first state ready to auto-start, -1 for none.
  int32_t FirstAutorunReady() const;
  // Each frame, in list order.
  void UpdateAll();
  void ForgetEvents();
};

extern TGmxgCommonEvent* GameCommonEvent;
// GameCommonEvent; raises when it was not set.
TGmxgCommonEvent& CommonEvents();
