// Common events, and the names of the game's switches and variables.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/LD_EventScript.h"

inline constexpr const char* SGmxNoCommonEvent = GMX_MISSING("un \xE9v\xE8nement commun");
inline constexpr const char* SGmxNoSwitch = GMX_MISSING("un interrupteur");
inline constexpr const char* SGmxNoVariable = GMX_MISSING("une variable");

// One common event: a script any map or battle can call, or that starts by
// itself while its switch condition holds.
class TGmxCommonEventItem : public TGmxBaseEventPageItem {
 public:
  uint8_t Trigger{};  // 3 automatic, 4 parallel, 5 only when called
  uint8_t UseSwitch{};
  int32_t SwitchId{};

  TGmxCommonEventItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
};

class TGmxCommonEvent : public TCatalogOf<TGmxCommonEventItem> {
 public:
  TGmxCommonEvent() : TCatalogOf(SGmxNoCommonEvent) {}
};

// A switch or variable name.
class TGmxNameItem : public TCatalogItem {
 public:
  TGmxNameItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override { f.DescribeString(1, Name, true); }
};
using TGmxSwitchItem = TGmxNameItem;
using TGmxVariableItem = TGmxNameItem;

class TGmxSwitch : public TCatalogOf<TGmxSwitchItem> {
 public:
  TGmxSwitch() : TCatalogOf(SGmxNoSwitch) {}
};

class TGmxVariable : public TCatalogOf<TGmxVariableItem> {
 public:
  TGmxVariable() : TCatalogOf(SGmxNoVariable) {}
};
