// The program's input object over a fake platform for one test: keys set on
// `Fake` reach the snapshot at the next `Update`.
#pragma once

#include <memory>

#include "media/MultiInput.h"
#include "tests/support/FakePlatform.h"

namespace test {

class ScopedFakeInput {
 public:
  ScopedFakeInput() : FPrevious(std::move(MainInput)) { MainInput = std::make_unique<TMultiInput>(Fake); }
  ~ScopedFakeInput() { MainInput = std::move(FPrevious); }
  ScopedFakeInput(const ScopedFakeInput&) = delete;
  ScopedFakeInput& operator=(const ScopedFakeInput&) = delete;
  void Update() { MainInput->Update(); }
  FakePlatform Fake;

 private:
  std::unique_ptr<TMultiInput> FPrevious;
};

}  // namespace test
