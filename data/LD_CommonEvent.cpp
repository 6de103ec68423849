#include "data/LD_CommonEvent.h"

void TGmxCommonEventItem::Clear() {
  Name.clear();
  Trigger = 5;
  UseSwitch = 0;
  SwitchId = 1;
  TGmxBaseEventPageItem::Clear();
}

void TGmxCommonEventItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeBlock(11, Trigger);
  f.DescribeByte(12, UseSwitch, 0);
  f.DescribeInt(13, SwitchId, 1);
  DescribeScript(f, 21, 22);
}

TGmxCommonEventItem& TGmxCommonEvent::GetByIndex(int32_t index) const {
  if (TGmxCommonEventItem* item = Items(index)) return *item;
  throw Exception(SGmxNoCommonEvent);
}

