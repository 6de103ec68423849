// The message of the exception a call raises, for tests of error texts.
#pragma once

#include <functional>
#include <string>

#include "platform/SysUtils.h"

// "(no error)" when the call raises nothing.
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}
