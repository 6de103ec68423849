/*
 * A cleared common event takes the base page defaults with trigger 5; its script travels in chunks
 * 21 and 22.
 */
#include "data/LD_CommonEvent.h"

void TGmxCommonEventItem::Clear() {
  TGmxBaseEventPageItem::Clear();
  Trigger = 5;
}

void TGmxCommonEventItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeBlock(11, Trigger);
  f.DescribeByte(12, UseSwitch, 0);
  f.DescribeInt(13, SwitchId, 1);
  DescribeScript(f, 21, 22);
}
