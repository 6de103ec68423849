// The world with the field's input: map events that always have an active
// page, the keys read from a fake platform, and one frame of the map's
// characters.  A test's SetUp calls this one, shapes its maps, then starts
// the game.
#pragma once

#include <memory>

#include "WorldFixture.h"
#include "media/MultiInput.h"
#include "tests/support/FakePlatform.h"

class FieldFixture : public WorldFixture {
 protected:
  test::FakePlatform Platform;

  void SetUp() override {
    WorldFixture::SetUp();
    EventLinks.Make = [](int32_t id) {
      auto e = std::make_unique<PlainTestEvent>();
      e->SetId(id);
      e->Page = true;
      return e;
    };
    MainInput = std::make_unique<TMultiInput>(Platform);
  }
  void TearDown() override {
    MainInput.reset();
    WorldFixture::TearDown();
  }
  void Frame() {
    ClearUpdated();
    UpdateCharacters();
    ++GameSystem->FrameCounter;
  }
};
