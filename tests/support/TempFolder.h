// A fresh folder under the system's temporary folder, named after `name`,
// the process and the running test, and removed with whatever it holds when
// the object goes, unless KEEP is set in the environment (to look at what a
// test left, the real program's shots among them).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TTempFolder {
 public:
  explicit TTempFolder(const std::string& name) {
    std::string test;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) test = info->name();
    FPath = std::filesystem::temp_directory_path() /
            ("velmor-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++Serial()) + "-" + test);
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() {
    if (std::getenv("KEEP")) return;
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string String() const { return FPath.string(); }

 private:
  static int& Serial() {
    static int serial = 0;
    return serial;
  }
  std::filesystem::path FPath;
};
