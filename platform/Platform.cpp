/*
 * Keeps the running backend in one global, chooses a backend from VELMOR_DISPLAY, and holds text
 * helpers for messages: line wrapping by UTF-8 characters and shortening of long user-set values.
 */
#include "platform/Platform.h"

#include <algorithm>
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

void SleepPastInSteps(Platform& platform, uint32_t sinceMs, double dueMs) {
  const double left = dueMs - static_cast<double>(platform.TimeMs() - sinceMs);
  // The unsigned difference stays right across the clock's wrap. The sleep is at least 1 ms, since
  // a fraction left such as 0.4 truncates to 0. For example, sinceMs 100, TimeMs 110 and dueMs
  // 15.5 give Sleep(5).
  if (left > 0) platform.Sleep(std::max<uint32_t>(1, static_cast<uint32_t>(left)));
}

namespace {
size_t Characters(std::string_view utf8) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per character.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte offset after `count` characters.
size_t OffsetOf(std::string_view utf8, size_t count) {
  size_t i = 0;
  for (; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && count-- == 0) break;
  return i;
}
}  // namespace

std::string WrapText(std::string_view text, size_t columns) {
  columns = std::max<size_t>(columns, 1);
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = text.substr(start, end - start);
    for (;;) {
      if (Characters(rest) <= columns) {
        out += rest;
        break;
      }
      const size_t limit = OffsetOf(rest, columns);
      // With columns 5 and "hello world", limit is 5 (the space), so the line is "hello" and the
      // rest "world". A space at offset 0 would give an empty line, so it counts as none.
      size_t cut = rest.rfind(' ', limit), next = cut + 1;
      if (cut == std::string_view::npos || cut == 0) {
        cut = rest.rfind('/', limit - 1);
        // The cut goes after the '/', keeping it on the first line; with none, the line breaks at
        // limit, mid-word.
        cut = cut == std::string_view::npos || cut == 0 ? limit : cut + 1;
        next = cut;
      }
      out += rest.substr(0, cut);
      out += '\n';
      rest = rest.substr(next);
    }
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string QuotedValue(std::string_view value) {
  if (value.size() <= kQuotedValueMax) return std::string(value);
  // Backs up to a lead byte so no character is split: a 300-byte value gives at most its first 120
  // bytes, then "... (300 bytes)".
  size_t cut = 120;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  return std::string(value.substr(0, cut)) + "... (" + std::to_string(value.size()) + " bytes)";
}

std::string QuoteValueIn(std::string message, std::string_view value) {
  if (value.size() <= kQuotedValueMax) return message;
  const std::string quoted = QuotedValue(value);
  // The search resumes after the inserted text, so only the message's own copies are replaced.
  for (size_t at = message.find(value); at != std::string::npos; at = message.find(value, at + quoted.size()))
    message.replace(at, value.size(), quoted);
  return message;
}

std::unique_ptr<Platform> CreatePlatform(StartFailure& failure) {
  const char* display = std::getenv("VELMOR_DISPLAY");
  std::string name = display ? display : "";
  if (name == "headless") return CreateHeadlessPlatform(failure.Message);
  if (!name.empty() && name != "sdl") {
    failure.Message = "VELMOR_DISPLAY: unknown backend \"" + QuotedValue(name) + "\" (use headless, or leave it unset)";
    return nullptr;
  }
  AutomationSettings settings;
  if (!AutomationSettings::FromEnvironment(settings, failure.Message, AutomationSettings::TBackend::Window))
    return nullptr;
  return CreateSdlPlatform(std::move(settings), failure);
}

}  // namespace plat
