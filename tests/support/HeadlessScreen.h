// A headless backend of its own (its virtual clock starts at 0), current
// while the object lives, with a 320x240 window screen at 60 frames a second
// and a lag limit of 20 frames.
#pragma once

#include <memory>
#include <string>

#include "media/NimbusDraw.h"
#include "platform/Platform.h"

class THeadlessScreen {
 public:
  // False, with the reason in `error`, when the backend cannot start.
  bool Start(std::string& error) {
    Platform = plat::CreateHeadlessPlatform(error);
    if (!Platform) return false;
    plat::SetCurrent(Platform.get());
    Draw = std::make_unique<TNimbusDraw>(true);
    Draw->SetFrameRate(60);
    Draw->SetMaxLag(20);
    Draw->SetScreenMode(smWindow);
    Draw->Initialize();
    return true;
  }
  void Stop() {
    Draw.reset();
    if (Platform) plat::SetCurrent(nullptr);
    Platform.reset();
  }
  ~THeadlessScreen() { Stop(); }

  std::unique_ptr<plat::Platform> Platform;
  std::unique_ptr<TNimbusDraw> Draw;
};
