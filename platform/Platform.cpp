#include "platform/Platform.h"

#include <stdexcept>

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

}  // namespace plat
