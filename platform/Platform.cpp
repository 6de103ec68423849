#include "platform/Platform.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/Automation.h"

namespace plat {
namespace {
Platform* gCurrent = nullptr;
}

Platform& Current() {
  if (!gCurrent) throw std::logic_error("no platform backend is running");
  return *gCurrent;
}
bool HasCurrent() { return gCurrent != nullptr; }
void SetCurrent(Platform* platform) { gCurrent = platform; }

std::unique_ptr<Platform> CreatePlatform(std::string& error) {
  const char* display = std::getenv("VELMOR_DISPLAY");
  std::string name = display ? display : "";
  if (name == "headless") return CreateHeadlessPlatform(error);
  if (!name.empty() && name != "sdl") {
    error = "VELMOR_DISPLAY: unknown backend \"" + name + "\" (use headless, or leave it unset)";
    return nullptr;
  }
  AutomationSettings settings;
  if (!AutomationSettings::FromEnvironment(settings, error)) return nullptr;
  return CreateSdlPlatform(std::move(settings), error);
}

}  // namespace plat
