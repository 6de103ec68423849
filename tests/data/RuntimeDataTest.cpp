/*
 * Tests the resource search. The fixture builds a game folder and a package folder inside a
 * temporary folder, points the config home there and sets the game folder; TearDown clears the
 * game folder again. Lookups try the game folder before the package, match names and folder names
 * regardless of case, follow a set order of extensions and refuse any name with a path in it. The
 * working folder is never searched. The package folder comes from the stored path, or else an MPK
 * folder. Missing pictures raise errors that name where the search looked. Reading the game ini
 * refuses unusable files, and small helpers are checked too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/RuntimeData.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class ResourceSearch : public ::testing::Test {
 protected:
  TTempFolder folder{"rd"};
  const fs::path& root = folder.Path();
  void SetUp() override {
    fs::create_directories(root / "game" / "Picture");
    fs::create_directories(root / "game" / "MUSIC");
    fs::create_directories(root / "pkg" / "Picture");
    fs::create_directories(root / "pkg" / "Sound");
    fs::create_directories(root / "config");
    // The config home is set before SetPackageDir, so the stored package path lands inside the
    // temporary folder.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    SetGameFolder((root / "game").string());
  }
  // Clearing the game folder keeps later tests away from the deleted temporary folder.
  void TearDown() override { SetGameFolder(""); }
  void Touch(const fs::path& p, const char* text = "x") { std::ofstream(p) << text; }
  void UsePackage() { SetPackageDir((root / "pkg").string()); }
};

}  // namespace

TEST_F(ResourceSearch, GameFolderWinsThenExtensionOrderThenPackage) {
  UsePackage();
  Touch(root / "game" / "Picture" / "hero.png");
  Touch(root / "pkg" / "Picture" / "hero.bmp");
  Touch(root / "pkg" / "Picture" / "only.xyz");
  Touch(root / "pkg" / "Picture" / "only.png");
  Touch(root / "game" / "MUSIC" / "Theme.MID");
  Touch(root / "game" / "MUSIC" / "theme.mp3");
  Touch(root / "pkg" / "Sound" / "Ding.wav");
  struct {
    std::string got, want;
  } cases[] = {
      {FindPicture("hero", "Picture"), (root / "game" / "Picture" / "hero.png").string()},
      {FindPicture("ONLY", "picture"), (root / "pkg" / "Picture" / "only.png").string()},
      {FindMusic("theme"), (root / "game" / "MUSIC" / "Theme.MID").string()},
      {FindSound("ding"), (root / "pkg" / "Sound" / "Ding.wav").string()},
      {FindSound("missing"), ""},
      {FindSound(""), ""},
      {FindPicture("../Picture/hero", "Picture"), ""},
      {FindPicture("..\\..\\etc\\passwd", "Picture"), ""},
      {FindPicture("/etc/passwd", "Picture"), ""},
      {FindPicture("C:\\x", "Picture"), ""},
  };
  // The game's png wins over the package's bmp. The package's only.xyz is skipped for only.png.
  // Theme.MID wins over theme.mp3. Every name holding a path, drive or parent step gives "".
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // a movie only takes avi and mpg; a sound only wav
  Touch(root / "game" / "MUSIC" / "song.wav");
  // The folder name "Music" still finds the MUSIC folder.
  EXPECT_EQ(FindResourceFile("song", "Music", SoundExts, SoundLast), (root / "game" / "MUSIC" / "song.wav").string());
}

// Whatever the working folder holds, a name missing from the game and the
// package resolves to nothing that a load would open.
TEST_F(ResourceSearch, TheWorkingFolderIsNeverSearched) {
  const fs::path cwd = root / "cwd";
  for (const char* sub : {"", "Picture", "FaceSet", "Music", "Sound", "Movie"}) {
    fs::create_directories(cwd / sub);
    // Every subfolder gets a probe file with each extension, and also with none.
    for (const char* ext : {"", ".png", ".mid", ".wav", ".avi"}) Touch(cwd / sub / (std::string("probe_cwd") + ext));
  }
  const fs::path before = fs::current_path();
  fs::current_path(cwd);
  // Both searches, the one without the package and the one with it, must ignore the working
  // folder.
  for (bool package : {false, true}) {
    if (package) UsePackage();
    for (const std::string& found : {FindPicture("probe_cwd", "Picture"), FindPicture("probe_cwd", "FaceSet"),
                                     FindMusic("probe_cwd"), FindSound("probe_cwd"), FindMovie("probe_cwd")})
      EXPECT_EQ(found, "") << "package " << package;
  }
  EXPECT_THROW(FindPictureOrFail("probe_cwd", "Picture"), EFOpenError);
  fs::current_path(before);
}

TEST_F(ResourceSearch, PackageFromRegistryElseMpkBesideTheProgram) {
  // Before a package path is stored, the answer depends only on whether an MPK folder sits beside
  // the program.
  EXPECT_EQ(GetPackageDir(), plat::DirectoryExists(GetExeDir() + "MPK") ? GetExeDir() + "MPK/" : "");
  UsePackage();
  EXPECT_EQ(GetPackageDir(), (root / "pkg").string() + "/");
  // GetPackageDir adds a slash, but the stored path has none.
  EXPECT_EQ(plat::RegistryReadString(plat::kGameRegistryKey, "RuntimePackagePath", ""), (root / "pkg").string());
  // The registered folder vanished: no package, then the MPK beside the program.
  fs::remove_all(root / "pkg");
  EXPECT_EQ(GetPackageDir(), "");
  fs::create_directories(root / "game" / "MPK");
  // Once the stored folder has gone, the MPK folder found in the game folder is returned and
  // stored as the new path.
  EXPECT_EQ(GetPackageDir(), (root / "game" / "MPK").string() + "/");
  EXPECT_EQ(plat::RegistryReadString(plat::kGameRegistryKey, "RuntimePackagePath", ""), (root / "game" / "MPK").string());
}

TEST_F(ResourceSearch, AMissingPictureSaysWhereItWasLookedFor) {
  UsePackage();
  try {
    FindPictureOrFail("People", "CharSet");
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    for (const std::string& part : {std::string("\"People\""), std::string("\"CharSet\""),
                                    (root / "game").string(), (root / "pkg").string()})
      EXPECT_NE(e.Message().find(part), std::string::npos) << e.Message();
  }
  Touch(root / "pkg" / "Picture" / "People.png");
  EXPECT_EQ(FindPictureOrFail("people", "Picture"), (root / "pkg" / "Picture" / "People.png").string());
  // An empty name gives "" rather than throwing.
  EXPECT_EQ(FindPictureOrFail("", "Picture"), "");
}

TEST_F(ResourceSearch, FullPackageFlagAndRiff) {
  EXPECT_FALSE(IsFullPackage(ReadGameIni()));
  Touch(root / "game" / "velmor.INI", "[velmor]\nfullpackageflag=1\n");
  // The file name, the section and the key are all matched regardless of case.
  EXPECT_TRUE(IsFullPackage(ReadGameIni()));
  Touch(root / "game" / "a.wav", "RIFFxxxx");
  Touch(root / "game" / "b.wav", "RIF");
  EXPECT_TRUE(IsRiffFile((root / "game" / "a.wav").string()));
  // Three bytes are too few to hold "RIFF", and a missing file is not RIFF either.
  EXPECT_FALSE(IsRiffFile((root / "game" / "b.wav").string()));
  EXPECT_FALSE(IsRiffFile((root / "game" / "none.wav").string()));
}

// An ini file that is there but cannot be read is refused by its name, as a
// game file is, not read as one without the flag (which would ask for the
// shared package instead).  Its letter case is the system's.
TEST_F(ResourceSearch, AnIniThatCannotBeReadIsRefusedByName) {
  const fs::path ini = root / "game" / "Velmor.ini";
  const struct { const char* kind; std::function<void()> make; const char* why; } cases[] = {
      {"folder", [&] { fs::create_directory(ini); }, "not a regular file"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, "not a regular file"},
      {"over 256 MiB",
       [&] {
         Touch(ini, "[VELMOR]\nFullPackageFlag=1\n");
         // The file is one byte past 256 MiB.
         fs::resize_file(ini, (size_t(256) << 20) + 1);
       },
       "larger than 256 MiB"},
  };
  for (const auto& c : cases) {
    c.make();
    try {
      ReadGameIni();
      ADD_FAILURE() << c.kind << ": read";
    } catch (const EFOpenError& e) {
      // The message has the form "path": reason.
      EXPECT_NE(e.Message().find("\"" + ini.string() + "\": " + c.why), std::string::npos)
          << c.kind << ": " << e.Message();
    }
    // Each case removes its ini before the next one makes another.
    fs::remove(ini);
  }
  EXPECT_FALSE(IsFullPackage(ReadGameIni()));  // none at all is a game without the flag
}

TEST(RuntimeData, ClampAndLetters) {
  // With the bounds reversed, the result is the first bound, 10.
  EXPECT_EQ(Clamp(5, 10, 0), 10);
  EXPECT_EQ(Clamp(-1, 0, 99), 0);
  EXPECT_EQ(Clamp(150, 0, 99), 99);
  EXPECT_TRUE(IsAsciiLetter('z'));
  EXPECT_FALSE(IsAsciiLetter('\xE9'));
  // An empty path becomes a lone slash, and a path that already ends in one is left as it is.
  EXPECT_EQ(AddPathDelimiter(""), "/");
  EXPECT_EQ(AddPathDelimiter("a/"), "a/");
}
