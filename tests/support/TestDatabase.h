// A database for the world's tests, benchmarks and fuzzers, published in the
// Db* singletons while it lives: a fresh database plus items 1..50 that do
// nothing and are never used up.
#pragma once

#include "data/DataBaseObj.h"

class TestDatabase : public TGmxDataBase {
 public:
  static constexpr int32_t ItemCount = 50;
  TestDatabase() {
    DbItem->SetCount(ItemCount);
    for (int32_t id = 1; id <= ItemCount; ++id) DbItem->GetOrCreate(id).Uses = 0;
  }
};
