// The demo game built once per test program by the tool, and screenshots
// of the real program playing it.
#pragma once

#include <gtest/gtest.h>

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

