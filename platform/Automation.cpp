/*
 * Drives an automated run from environment variables. It reads a key script, a frame limit,
 * screenshot frames and folder, audio and frame-time outputs, and a seed, and checks each one
 * before the game starts. BackendBase is called once per waited frame (FrameWaited). On that call
 * it feeds the script's key events into the async key state and the key-down queue, writes PNG
 * shots of the last kept frame, records frame work times, and asks for a close at the frame limit.
 * The first waited frame creates the shot folder; PostClose writes the exit shot once, and
 * FinishHooks or the destructor writes the frame times once.
 */
#include "platform/Automation.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Keys.h"
#include "platform/PngWriter.h"
#include "platform/SysUtils.h"

namespace plat {

namespace {

// A script of a million key events stays far below this.
constexpr size_t kMaxScriptSize = size_t(16) << 20;

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Up to 18 digits only, so value*10 plus a digit can never overflow 64 bits. Signs, spaces and an
// empty text all fail.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Left/right variants also drive the generic key: either shift key holds
// VK_SHIFT down, either control key VK_CONTROL, either Alt key VK_MENU.
int GenericOf(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

// The hooks' paths are the user's, not the game's: taken as written, never
// matched without regard to case (a folder "Shots" is not "shots").
bool IsWritableFolderAsWritten(const std::string& folder) {
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsFolderWritable(folder);
}

// True when the file can be created or overwritten (the folder it names is
// not a file).
bool CanWriteFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
  // A name too long, a part that is no folder: no file can be made there.
  if (errno != ENOENT) return false;
  const size_t slash = path.rfind('/');
  return IsWritableFolderAsWritten(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
}

// True when the folder is a writable one, or can be made: the nearest part
// of it that exists is a writable folder.  It is made only once the run goes
// ahead.
bool CanMakeFolder(std::string folder) {
  for (;;) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && IsFolderWritable(folder);
    if (errno != ENOENT || folder == "." || folder == "/") return false;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  }
}

}  // namespace

// Case and surrounding space are ignored. "F12" gives VK_F1+11, "keypad 7" gives VK_NUMPAD7, and
// single letters and digits map to their own codes. An unknown name gives 0, which callers treat
// as an error.
int VirtualKeyFromName(std::string_view name) {
  const std::string n = Lower(Trim(name));
  if (n.size() == 1) {
    char c = n[0];
    if (c >= 'a' && c <= 'z') return 'A' + (c - 'a');
    if (c >= '0' && c <= '9') return c;
  }
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    uint64_t f;
    if (ParseUnsigned(n.substr(1), f) && f >= 1 && f <= 12) return VK_F1 + static_cast<int>(f) - 1;
  }
  if (n.rfind("keypad ", 0) == 0 && n.size() == 8 && n[7] >= '0' && n[7] <= '9') return VK_NUMPAD0 + (n[7] - '0');
  static const struct { const char* name; int vk; } kNames[] = {
      {"mouse1", VK_LBUTTON}, {"mouse2", VK_RBUTTON},
      {"left", VK_LEFT}, {"right", VK_RIGHT}, {"up", VK_UP}, {"down", VK_DOWN},
      {"return", VK_RETURN}, {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},
      {"tab", VK_TAB}, {"backspace", VK_BACK}, {"pause", VK_PAUSE},
      {"insert", VK_INSERT}, {"delete", VK_DELETE}, {"home", VK_HOME}, {"end", VK_END},
      {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT},
      {"shift", VK_SHIFT}, {"left shift", VK_LSHIFT}, {"right shift", VK_RSHIFT},
      {"ctrl", VK_CONTROL}, {"left ctrl", VK_LCONTROL}, {"right ctrl", VK_RCONTROL},
      {"alt", VK_MENU}, {"left alt", VK_LMENU}, {"right alt", VK_RMENU},
      {"keypad *", VK_MULTIPLY}, {"keypad +", VK_ADD}, {"keypad -", VK_SUBTRACT},
      {"keypad .", VK_DECIMAL}, {"keypad /", VK_DIVIDE}, {"keypad enter", VK_RETURN},
  };
  for (const auto& k : kNames)
    if (n == k.name) return k.vk;
  return 0;
}

// Each line reads "FRAME down|up KEY", and a '#' starts a comment. For example, "120 down left
// shift" presses the left Shift key at frame 120. The key name is the rest of the line, so it may
// hold spaces.
bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error) {
  events.clear();
  size_t pos = 0;
  int lineNo = 0;
  // The <= lets a last line with no newline be read; the break at the end of the text stops the
  // loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    std::string line = Trim(raw);
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    // FRAME, then "down" or "up", then the key name (which may hold spaces).
    size_t s1 = line.find_first_of(" \t");
    size_t a2 = s1 == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", s1);
    size_t s2 = a2 == std::string::npos ? std::string::npos : line.find_first_of(" \t", a2);
    size_t a3 = s2 == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", s2);
    ScriptEvent ev;
    std::string what = a3 == std::string::npos ? "" : Lower(line.substr(a2, s2 - a2));
    if (a3 == std::string::npos || !ParseUnsigned(line.substr(0, s1), ev.Frame) ||
        (what != "down" && what != "up")) {
      // Lines are counted from 1, comment and blank lines included, so the number matches the
      // file.
      error = "input script line " + std::to_string(lineNo) + ": expected \"FRAME down KEY\" or \"FRAME up KEY\"";
      return false;
    }
    ev.Down = what == "down";
    ev.Vk = VirtualKeyFromName(line.substr(a3));
    if (ev.Vk == 0) {
      error = "input script line " + std::to_string(lineNo) + ": unknown key \"" + line.substr(a3) + "\"";
      return false;
    }
    events.push_back(ev);
    if (end == text.size()) break;
  }
  // Stable, so events on the same frame keep the order they were written in; a down and an up on
  // one frame stay paired.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; });
  return true;
}

namespace {

// One variable of the hooks: its name and how its value (set and not empty)
// is read, checked and kept.  `Late` checks run once every value is taken.
// The rows' order is that of the checks: of two bad values, the first is
// the one named.
struct TVariable {
  const char* Name;
  bool (*Take)(const char* value, AutomationSettings::TBackend backend, AutomationSettings& s, std::string& error);
  bool (*Late)(AutomationSettings& s, std::string& error) = nullptr;
};

// A captureless lambda here converts to the table's function pointer. VELMOR_SHOTS must come
// before VELMOR_SHOT_AT, because that variable's Take checks ShotDir, which must already be set.
constexpr TVariable kVariables[] = {
    {"VELMOR_INPUT",
     [](const char* input, AutomationSettings::TBackend, AutomationSettings& s, std::string& error) {
       std::string text;
       try {
         // The size cap bounds the read, so a huge or endless file fails here instead of being
         // parsed.
         const std::vector<uint8_t> bytes = ReadWholeFile(input, kMaxScriptSize);
         text.assign(bytes.begin(), bytes.end());
       } catch (const Exception& e) {
         error = "VELMOR_INPUT: " + QuoteValueIn(e.what(), FromUtf8(input));
         return false;
       }
       if (!ParseInputScript(text, s.Script, error)) {
         error = "VELMOR_INPUT " + QuotedValue(input) + ": " + error;
         return false;
       }
       return true;
     }},
    {"VELMOR_FRAMES",
     [](const char* frames, AutomationSettings::TBackend, AutomationSettings& s, std::string& error) {
       // Zero is refused, because FrameLimit 0 means no limit.
       if (ParseUnsigned(Trim(frames), s.FrameLimit) && s.FrameLimit != 0) return true;
       error = "VELMOR_FRAMES: not a positive frame count: " + QuotedValue(frames);
       return false;
     }},
    {"VELMOR_SHOTS",
     [](const char* dir, AutomationSettings::TBackend, AutomationSettings& s, std::string&) {
       s.ShotDir = dir;
       return true;
     },
     [](AutomationSettings& s, std::string& error) {
       if (s.ShotDir.empty() || CanMakeFolder(s.ShotDir)) return true;
       error = "VELMOR_SHOTS: cannot write pictures into the folder " + QuotedValue(s.ShotDir);
       return false;
     }},
    {"VELMOR_SHOT_AT",
     [](const char* at, AutomationSettings::TBackend, AutomationSettings& s, std::string& error) {
       const std::string_view list = at;
       // "10, 20,,30," gives 10, 20 and 30: empty items are skipped, and each list adds to ShotAt.
       for (size_t p = 0; p <= list.size();) {
         size_t c = list.find(',', p);
         if (c == std::string_view::npos) c = list.size();
         const std::string item = Trim(list.substr(p, c - p));
         uint64_t n;
         if (!item.empty()) {
           if (!ParseUnsigned(item, n)) {
             error = "VELMOR_SHOT_AT: not a frame number: " + QuotedValue(item);
             return false;
           }
           s.ShotAt.push_back(n);
         }
         p = c + 1;
       }
       if (s.ShotAt.empty() || !s.ShotDir.empty()) return true;
       error = "VELMOR_SHOT_AT needs VELMOR_SHOTS, the folder the pictures go to";
       return false;
     }},
    {"VELMOR_AUDIO_CAPTURE",
     [](const char* cap, AutomationSettings::TBackend backend, AutomationSettings& s, std::string& error) {
       s.AudioCapture = cap;
       // A window's sound goes to the device: its backend only says that
       // the capture is ignored, and writes nothing.
       if (backend == AutomationSettings::TBackend::Window || CanWriteFile(s.AudioCapture)) return true;
       error = "VELMOR_AUDIO_CAPTURE: cannot write " + QuotedValue(s.AudioCapture);
       return false;
     }},
    {"VELMOR_FRAME_TIMES",
     [](const char* times, AutomationSettings::TBackend, AutomationSettings& s, std::string& error) {
       s.FrameTimes = times;
       if (CanWriteFile(s.FrameTimes)) return true;
       error = "VELMOR_FRAME_TIMES: cannot write " + QuotedValue(s.FrameTimes);
       return false;
     }},
    // Read again where the generator is seeded (SeedFromEnvironment).
    {"VELMOR_SEED",
     [](const char* seed, AutomationSettings::TBackend, AutomationSettings&, std::string& error) {
       uint64_t v;
       // This is the only range check. SeedFromEnvironment rereads the text and casts it, relying
       // on this check having passed.
       if (ParseUnsigned(Trim(seed), v) && v <= 0xFFFFFFFFu) return true;
       error = "VELMOR_SEED: not a number from 0 to 4294967295: " + QuotedValue(seed);
       return false;
     }},
    // The code page and the font are read where they are used; a wrong one
    // is refused here, before anything starts.
    {"VELMOR_CODEPAGE",
     [](const char* cp, AutomationSettings::TBackend, AutomationSettings&, std::string& error) {
       if (Trim(cp) == "1252" || Trim(cp) == "932") return true;
       error = "VELMOR_CODEPAGE: only 1252 and 932 are known, not " + QuotedValue(cp);
       return false;
     }},
    {"VELMOR_FONT",
     [](const char* font, AutomationSettings::TBackend, AutomationSettings&, std::string& error) {
       struct stat st;
       if (::stat(font, &st) == 0 && !S_ISREG(st.st_mode)) {
         error = "VELMOR_FONT: " + QuotedValue(font) + " is not a regular file";
         return false;
       }
       if (Font::Open("")->Usable()) return true;
       error = "VELMOR_FONT: " + QuotedValue(font) + " is not a font file that can be read";
       return false;
     }},
};

}  // namespace

// Resets the settings first. Unset or empty variables are skipped, and the first failure stops the
// run with its error. The Late checks run only once every value has been taken.
bool AutomationSettings::FromEnvironment(AutomationSettings& s, std::string& error, TBackend backend) {
  s = AutomationSettings();
  for (const TVariable& v : kVariables)
    if (const char* value = std::getenv(v.Name); value && *value && !v.Take(value, backend, s, error)) return false;
  for (const TVariable& v : kVariables)
    if (v.Late && !v.Late(s, error)) return false;
  return true;
}

bool AutomationSettings::MakeShotFolder(const std::string& dir, std::string& error) {
  std::error_code ec;
  // The comma expression creates the folders first, then fails on a creation error or a folder
  // that is still not writable.
  if (!dir.empty() && (std::filesystem::create_directories(dir, ec), ec || !IsWritableFolderAsWritten(dir))) {
    error = "VELMOR_SHOTS: cannot write pictures into the folder " + QuotedValue(dir);
    return false;
  }
  return true;
}

std::optional<uint32_t> SeedFromEnvironment() {
  const char* seed = std::getenv("VELMOR_SEED");
  uint64_t v;
  // Returns nothing when the variable is unset or not a number, and the caller then seeds some
  // other way.
  if (seed && ParseUnsigned(Trim(seed), v)) return static_cast<uint32_t>(v);
  return std::nullopt;
}

// --- PNG ---------------------------------------------------------------------

bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height,
              int strideBytes, std::string& error) {
  // Pixels are 16-bit 5-6-5 colour, and rows are strideBytes apart, so padded rows can be read.
  if (width <= 0 || height <= 0 || !pixels) {
    error = "empty image";
    return false;
  }
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(
        reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * strideBytes);
    // Each row of the zlib stream starts with a filter-type byte, then three bytes of RGB per
    // pixel.
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      uint16_t p = row[x];
      int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      // Widens 5 bits to 8 by repeating the high bits, so 31 becomes 255 and 0 stays 0; green's 6
      // bits do the same, with 63 becoming 255.
      raw.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
      raw.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
      raw.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    error = "compression failed";
    return false;
  }
  std::vector<uint8_t> png;
  // Colour type 2 is 8-bit truecolour RGB, which matches the three bytes written for each pixel.
  AppendPngStart(png, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 2);
  AppendPngChunk(png, "IDAT", packed.data(), packedSize);
  AppendPngChunk(png, "IEND", nullptr, 0);
  try {
    // Written whole or not at all, to the path as given, so a failed write never leaves a half
    // picture.
    WriteFileAtomic(path, png.data(), png.size(), PathCase::AsWritten);
  } catch (const Exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

// --- the shared backend base ---------------------------------------------------

BackendBase::BackendBase(AutomationSettings settings) : FSettings(std::move(settings)) {
  for (auto& a : FHeld) a = false;
  for (auto& a : FWentDown) a = false;
  // FFrames is still 0 here, so only the events scripted for frame 0 are applied, before any frame
  // is waited.
  ApplyScript();  // events of frame 0
}

// Writes the frame times here if FinishHooks never ran; the flag keeps the file from being written
// twice.
BackendBase::~BackendBase() { WriteFrameTimes(); }

void BackendBase::StartHooks() {
  if (std::string error; !AutomationSettings::MakeShotFolder(FSettings.ShotDir, error)) {
    // Checked up front, so only a folder changed since then fails here.
    std::fprintf(stderr, "VELMOR: %s\n", error.c_str());
    std::fflush(stderr);
    FHookFailed = true;
    // Ends the run. The exit shot this asks for writes nothing, because the hooks never started.
    PostClose();
    return;
  }
  FHooksStarted = true;
  OnHooksStarted();
}

void BackendBase::FinishHooks() {
  // The order matters: the exit shot comes first, then the audio closes, then the frame times,
  // which need every frame.
  PostClose();  // the exit shot, unless the close wrote it
  CloseAudio();
  WriteFrameTimes();
}

void BackendBase::HookFailure(const char* variable, const std::string& error, const std::string& path) {
  std::fprintf(stderr, "VELMOR: %s: %s\n", variable, QuoteValueIn(error, path).c_str());
  std::fflush(stderr);
  FHookFailed = true;
}

void BackendBase::WriteFrameTimes() {
  // Once per run, and only after the hooks started, so a run that failed at the start leaves no
  // file.
  if (FSettings.FrameTimes.empty() || !FHooksStarted || FFrameTimesWritten) return;
  FFrameTimesWritten = true;
  std::string text;
  text.reserve(FFrameMicros.size() * 6);
  for (uint32_t us : FFrameMicros) text += std::to_string(us) + "\n";
  try {
    WriteFileAtomic(FSettings.FrameTimes, text.data(), text.size(), PathCase::AsWritten);
  } catch (const Exception& e) {
    HookFailure("VELMOR_FRAME_TIMES", e.what(), FSettings.FrameTimes);
  }
}

// Bit 0x8000 means the key is held now, and bit 1 means it went down since the last ask. The
// exchange clears bit 1, so each press is reported once.
int16_t BackendBase::GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  int16_t r = 0;
  if (FHeld[vk].load()) r = static_cast<int16_t>(0x8000);
  if (FWentDown[vk].exchange(false)) r = static_cast<int16_t>(r | 1);
  return r;
}

void BackendBase::SetKeyDownHandler(KeyDownHandler handler) { FKeyDownHandler = std::move(handler); }

// Codes outside 1..255 are ignored, so 0 from an unknown name can never reach the tables.
void BackendBase::KeyEvent(int vk, bool down, bool repeat) {
  if (vk <= 0 || vk > 255) return;
  FHeld[vk] = down;
  if (down && !repeat) FWentDown[vk] = true;
  int vkForHandler = vk;
  // A left or right variant also sets its generic key, which stays held while either side is down.
  // Releasing left Shift with right Shift still down keeps VK_SHIFT held.
  if (int g = GenericOf(vk)) {
    bool any = false;
    for (int other = 0; other < 256; ++other)
      if (GenericOf(other) == g && FHeld[other].load()) any = true;
    FHeld[g] = any;
    if (down && !repeat) FWentDown[g] = true;
    vkForHandler = g;
  }
  // Mouse buttons only change the held state. Keys are queued under their generic code, together
  // with whether Alt was down, for the main thread's handler.
  if (down && !repeat && vk != VK_LBUTTON && vk != VK_RBUTTON) {
    std::lock_guard<std::mutex> lock(FQueueLock);
    FKeyDowns.emplace_back(vkForHandler, FHeld[VK_MENU].load());
  }
}

void BackendBase::DispatchKeyDowns() {
  for (;;) {
    std::pair<int, bool> ev;
    {
      std::lock_guard<std::mutex> lock(FQueueLock);
      if (FKeyDowns.empty()) return;
      ev = FKeyDowns.front();
      FKeyDowns.pop_front();
    }
    // The handler runs outside the lock, so it may itself cause new key events without deadlocking
    // on the queue.
    if (FKeyDownHandler) FKeyDownHandler(ev.first, ev.second);
  }
}

void BackendBase::PostClose() {
  // The exchange makes only the first close request write the exit shot, however many paths ask
  // for it.
  if (!FCloseRequested.exchange(true)) WriteExitShot();
}

void BackendBase::ApplyScript() {
  // Applies every event due by now in one pass, including any late ones, so a frame count jumping
  // ahead loses no event.
  while (FNextEvent < FSettings.Script.size() && FSettings.Script[FNextEvent].Frame <= FFrames) {
    const ScriptEvent& ev = FSettings.Script[FNextEvent++];
    KeyEvent(ev.Vk, ev.Down);
  }
}

void BackendBase::FrameWaited() {
  // The first waited frame creates the shot folder and starts the hooks, before any shot can be
  // asked for.
  if (FFrames == 0) StartHooks();
  if (!FSettings.FrameTimes.empty()) {
    const auto now = std::chrono::steady_clock::now();
    if (FFrames > 0) {
      // Frame work runs from the end of the last call to this one, minus any time excluded
      // meanwhile. The first call has no start and records nothing, and a negative result is kept
      // at 0.
      const auto work = std::chrono::duration_cast<std::chrono::microseconds>(now - FFrameStart - FExcluded);
      FFrameMicros.push_back(static_cast<uint32_t>(std::max<int64_t>(0, work.count())));
    }
  }
  ++FFrames;
  ApplyScript();
  // FFrames has already been incremented, so shot frame 1 is written after the first frame is
  // waited.
  if (!FSettings.ShotDir.empty() &&
      std::find(FSettings.ShotAt.begin(), FSettings.ShotAt.end(), FFrames) != FSettings.ShotAt.end())
    WriteShot(FFrames);
  // Counts from 1, so FrameLimit 100 asks for the close on the hundredth waited frame.
  if (FSettings.FrameLimit != 0 && FFrames >= FSettings.FrameLimit) PostClose();
  // Shots and the script are the probe's own work: the next frame starts here.
  FFrameStart = std::chrono::steady_clock::now();
  FExcluded = {};
}

void BackendBase::KeepFrame(const uint16_t* pixels, int width, int height, int strideBytes) {
  if (FSettings.ShotDir.empty() || !pixels || width <= 0 || height <= 0) return;
  // Once a close is asked for, frames are no longer kept, so the exit shot shows the last frame
  // before it.
  if (FCloseRequested.load()) return;  // the exit shot shows the game, not the closing
  FFrameWidth = width;
  FFrameHeight = height;
  FFrame.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(
        reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * strideBytes);
    // Copies row by row into a packed buffer of width pixels a row, which is why WriteShot passes
    // a stride of width*2.
    std::copy(row, row + width, FFrame.begin() + static_cast<ptrdiff_t>(y) * width);
  }
}

void BackendBase::WriteShot(uint64_t frame) {
  if (FSettings.ShotDir.empty() || !FHooksStarted) return;
  // A shot asked for before any frame was kept is written as a 320x240 black picture.
  if (FFrame.empty()) {  // nothing presented yet: a black frame
    FFrameWidth = 320;
    FFrameHeight = 240;
    FFrame.assign(320 * 240, 0);
  }
  char name[32];
  // Zero-padded to six digits, so frame 42 is "frame-000042.png" and names sort in frame order.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  std::string path = FSettings.ShotDir;
  if (path.back() != '/') path += '/';
  path += name;
  std::string error;
  if (WritePng(path, FFrame.data(), FFrameWidth, FFrameHeight, FFrameWidth * 2, error)) return;
  // A run whose pictures are missing has failed: say so and end it.
  HookFailure("VELMOR_SHOTS", error, FSettings.ShotDir);
  // Set before PostClose, so the close does not try another shot into the same failing folder.
  FExitShotWritten = true;  // it would fail the same way
  PostClose();
}

void BackendBase::WriteExitShot() {
  if (FExitShotWritten) return;
  // Set before writing, so a failing write's own PostClose cannot come back here.
  FExitShotWritten = true;
  WriteShot(FFrames);
}

}  // namespace plat
