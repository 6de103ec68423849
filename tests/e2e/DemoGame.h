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
#include <string>
#include <vector>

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


// A screenshot as rows of RGB bytes.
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
  for (int y = 0; y < shot.H; ++y) shot.Rows.emplace_back(bitmap.ScanLine(y), bitmap.ScanLine(y) + shot.W * 3);
  return shot;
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
// The exit status, or -1 when the program did not end by itself.
inline int PlayDemo(const fs::path& folder, const std::string& name, const std::string& keys, const std::string& env,
                    const std::string& args = "TestPlay HideTitle Window") {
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
                          input + "VELMOR_SHOTS=shots " + env + " '" + (folder / "VELMOR").string() + "' " + args +
                          " 2> err.txt";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screenshot a run of PlayDemo took at `frame`.
inline Shot ShotAt(const fs::path& run, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  return LoadShot(run / "shots" / name);
}
