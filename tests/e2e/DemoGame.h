// The demo game built once per test program by the tool, and screenshots
// of the real program playing it.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/LD_EventScript.h"
#include "data/StreamUtils.h"
#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"

namespace fs = std::filesystem;

class DemoGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = fs::temp_directory_path() / ("velmor-demo-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    const std::string cmd = std::string(VELMOR_BINARY_DIR) + "/MakeDemo " + Folder.string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(Folder); }
  static inline fs::path Folder;
};


// One line of an event script, for a test that writes events into a copy
// of the demo.
inline TGmxEventScriptLine ScriptLine(int32_t code, std::vector<int32_t> params, const std::string& text = "") {
  TGmxEventScriptLine line;
  line.Code = code;
  line.Text = text;
  line.Params = std::move(params);
  return line;
}

// A screenshot, or any picture, as rows of RGB bytes.
struct Shot {
  int W = 0, H = 0;
  std::vector<std::vector<uint8_t>> Rows;
  const uint8_t* At(int x, int y) const { return &Rows[size_t(y)][size_t(x) * 3]; }
};

inline Shot LoadShot(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TBitmap bitmap;
  ReadPng(bitmap, bytes);
  Shot shot{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < shot.H; ++y) {
    const uint8_t* line = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() != pf8bit) {
      shot.Rows.emplace_back(line, line + shot.W * 3);
      continue;
    }
    // The demo's own pictures hold palette indexes; shots are blue, green, red.
    std::vector<uint8_t>& row = shot.Rows.emplace_back();
    for (int x = 0; x < shot.W; ++x) {
      const TPaletteEntry& c = bitmap.Palette[line[x]];
      row.insert(row.end(), {c.Blue, c.Green, c.Red});
    }
  }
  return shot;
}

// The leader's red shirt (pixels are blue, green, red).
inline bool Shirt(const uint8_t* p) { return p[2] > 150 && p[1] < 80 && p[0] < 80; }

// Pixels of the rectangle [x0, x1) x [y0, y1) for which `is` holds.
inline int Count(const Shot& s, int x0, int y0, int x1, int y1, bool (*is)(const uint8_t*)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(s.At(x, y));
  return n;
}

// Pixels of the rectangle that differ between the two shots.
inline int Differing(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += !std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
  return n;
}

// The horizontal distance by which `after` shows the rows [y0, y1) of
// `before` moved left; -1 when no shift up to 64 pixels fits.
inline int ShiftLeft(const Shot& before, const Shot& after, int y0, int y1) {
  for (int s = 0; s <= 64; ++s) {
    bool same = true;
    for (int y = y0; y < y1 && same; ++y)
      same = std::equal(after.At(0, y), after.At(before.W - s, y), before.At(s, y));
    if (same) return s;
  }
  return -1;
}

inline bool IsBlack(const Shot& shot) {
  for (const auto& row : shot.Rows)
    for (uint8_t b : row)
      if (b) return false;
  return true;
}


// The demo played headless from its own folder, in a fresh subfolder `name`
// that holds the keys, the screenshots (VELMOR_SHOTS=shots) and stderr.
// `env` adds the frame count, shot frames, seed...; no keys, no input script.
// The exit status, or -1 when the program did not end by itself.  With
// `timeoutSeconds`, a run still going after that long is killed and answers
// 124 (or 137), so that a hang fails rather than blocks.
inline int PlayDemo(const fs::path& folder, const std::string& name, const std::string& keys, const std::string& env,
                    const std::string& args = "TestPlay HideTitle Window", int timeoutSeconds = 0) {
  const fs::path run = folder / name;
  fs::remove_all(run);
  fs::create_directories(run / "shots");
  fs::remove(folder / "VELMOR");
  fs::create_symlink(VELMOR_EXE_PATH, folder / "VELMOR");
  std::string input;
  if (!keys.empty()) {
    std::ofstream(run / "keys.txt") << keys;
    input = "VELMOR_INPUT=keys.txt ";
  }
  const std::string cmd = "cd '" + run.string() + "' && env -u VELMOR_AUDIO_CAPTURE VELMOR_DISPLAY=headless " +
                          input + "VELMOR_SHOTS=shots " + env + " " +
                          (timeoutSeconds > 0 ? "timeout -k 5 " + std::to_string(timeoutSeconds) + " " : "") + "'" +
                          (folder / "VELMOR").string() + "' " + args +
                          " 2> err.txt";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A key pressed at `frame` and let go two frames later, as a line of the
// input script.
// The README, for the tests that play what it says.
inline std::string Readme() {
  std::ifstream file(std::string(VELMOR_SOURCE_DIR) + "/README.md");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The text from `start` up to `end` (not included), both found in `text`
// from `from` on; empty when either is missing.
inline std::string Between(const std::string& text, const std::string& start, const std::string& end,
                           size_t from = 0) {
  const size_t a = text.find(start, from);
  if (a == std::string::npos) return {};
  const size_t b = text.find(end, a + start.size());
  return b == std::string::npos ? std::string() : text.substr(a + start.size(), b - a - start.size());
}

// The whole number that follows `marker` in `text` from `from` on; -1 when
// there is none.
inline int NumberAfter(const std::string& text, const std::string& marker, size_t from = 0) {
  const size_t a = text.find(marker, from);
  int n = -1;
  if (a == std::string::npos || std::sscanf(text.c_str() + a + marker.size(), "%d", &n) != 1) return -1;
  return n;
}

inline std::string Key(int frame, const char* key) {
  return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 2) + " up " + key + "\n";
}

// From the field: the menu's "Save" (the row above the last), then slot 1.
inline std::string SaveToSlotOne(int frame) {
  return Key(frame, "Escape") + Key(frame + 30, "Up") + Key(frame + 36, "Up") + Key(frame + 44, "Return") +
         Key(frame + 90, "Return");
}

// A copy of the demo beside it, named after `tag`, for a test that changes
// its files; without the program link, saves and runs of the original.
inline fs::path CopyOfDemo(const fs::path& demo, const std::string& tag) {
  const fs::path game = demo.parent_path() / ("velmor-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(game);
  fs::copy(demo, game, fs::copy_options::recursive);
  std::vector<fs::path> leftovers;
  for (const auto& e : fs::directory_iterator(game))
    if (e.is_directory() ? fs::exists(e.path() / "shots") : e.path().filename() == "VELMOR" || e.path().extension() == ".gsd")
      leftovers.push_back(e.path());
  for (const fs::path& p : leftovers) fs::remove_all(p);
  return game;
}

// The screenshot a run of PlayDemo took at `frame`.
inline Shot ShotAt(const fs::path& run, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  return LoadShot(run / "shots" / name);
}

// Hands each chunk of a save file whose id has a reader to that reader;
// false when the file is not a save.
inline bool ReadSaveChunks(const fs::path& save, const std::map<int32_t, std::function<void(TMemoryStream&)>>& readers) {
  std::ifstream in(save, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TMemoryStream s(bytes);
  if (bytes.empty() || ReadVarString(s) != "GmxSaveData") return false;
  while (!s.AtEnd()) {
    const int32_t id = ReadVarInt(s);
    const uint32_t n = ReadVarUInt(s);
    TMemoryStream part(s.Take(n), n);
    if (auto r = readers.find(id); r != readers.end()) r->second(part);
  }
  return true;
}
