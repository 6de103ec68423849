#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {
// The paths this program asked to sync, in order (fsync is taken over below).
std::vector<std::string> SyncedPaths;

std::string Text(const fs::path& path) {
  const std::vector<uint8_t> bytes = plat::ReadWholeFile(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

extern "C" int fsync(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n > 0) SyncedPaths.emplace_back(target, static_cast<size_t>(n));
  using TFsync = int (*)(int);
  static TFsync real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}

TEST(Files, CaseInsensitiveInEveryPart) {
  TTempFolder folder("files-case");
  fs::path root = folder.Path();
  fs::create_directories(root / "Game" / "CharSet");
  std::ofstream(root / "Game" / "CharSet" / "Hero.PNG") << "abc";
  std::string want = (root / "Game" / "CharSet" / "Hero.PNG").string();
  EXPECT_EQ(plat::ResolveCase((root / "GAME" / "charset" / "hero.png").string()), want);
  EXPECT_TRUE(plat::FileExists((root / "game" / "CHARSET" / "HERO.png").string()));
  EXPECT_FALSE(plat::FileExists((root / "game" / "CHARSET").string()));
  EXPECT_TRUE(plat::DirectoryExists((root / "game" / "CHARSET").string()));
  EXPECT_FALSE(plat::FileExists((root / "game" / "nothing" / "x").string()));
  EXPECT_EQ(Text(root / "game" / "charset" / "hero.png"), "abc");
  EXPECT_THROW(plat::ReadWholeFile((root / "none").string()), EFOpenError);
  // A path the user gave names that file only as written.
  const std::string userPath = (root / "game" / "charset" / "hero.png").string();
  EXPECT_THROW(plat::ReadWholeFile(userPath, plat::kMaxFileSize, plat::PathCase::AsWritten), EFOpenError);
  EXPECT_EQ(plat::ReadWholeFile(want, plat::kMaxFileSize, plat::PathCase::AsWritten).size(), 3u);
}

TEST(Files, AtomicWriteReplacesTheExistingCaseVariant) {
  TTempFolder folder("files-write");
  fs::path root = folder.Path();
  std::ofstream(root / "MAP0001.GMU") << "old";
  plat::WriteFileAtomic((root / "Map0001.gmu").string(), std::string("new"));
  EXPECT_EQ(Text(root / "MAP0001.GMU"), "new");
  EXPECT_EQ(Names(root), std::vector<std::string>{"MAP0001.GMU"});  // no temporary left
  // A path the user gave is another file beside its case variant.
  plat::WriteFileAtomic((root / "Map0001.gmu").string(), "mine", 4, plat::PathCase::AsWritten);
  EXPECT_EQ(Text(root / "MAP0001.GMU"), "new");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"MAP0001.GMU", "Map0001.gmu"}));
  EXPECT_THROW(plat::WriteFileAtomic((root / "no" / "such" / "dir" / "f").string(), std::string("x")), EWriteError);
  EXPECT_TRUE(plat::IsFolderWritable(root.string()));
  EXPECT_FALSE(plat::IsFolderWritable((root / "none").string()));
}

// Start-up asks whether the game folder can hold saves: asking must not
// write there, or every start (even one that fails) changes the folder.
TEST(Files, AskingWhetherAFolderIsWritableLeavesItUntouched) {
  TTempFolder folder("files-writable");
  const fs::path root = folder.Path();
  const auto before = fs::last_write_time(root);
  EXPECT_TRUE(plat::IsFolderWritable(root.string()));
  EXPECT_EQ(fs::last_write_time(root), before);
  EXPECT_TRUE(fs::is_empty(root));
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(plat::IsFolderWritable((root / "file").string()));
  fs::create_directory(root / "locked");
  fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(plat::IsFolderWritable((root / "locked").string()));
  }
  fs::permissions(root / "locked", fs::perms::owner_all);
}

// A write killed before its rename leaves its temporary file: the next write
// of the same file takes it over, so killed saves never pile up.
TEST(Files, AtomicWriteTakesOverTheTemporaryOfAKilledWrite) {
  TTempFolder folder("files-killed");
  fs::path root = fs::canonical(folder.Path());
  std::ofstream(root / "Save01.gsd.tmp") << "half a save";
  plat::WriteFileAtomic((root / "Save01.gsd").string(), std::string("save"));
  EXPECT_EQ(Names(root), std::vector<std::string>{"Save01.gsd"});
}

// A file written as it comes: in place only once committed, and a dropped
// one leaves the target and no temporary.
TEST(Files, AFileWrittenAsItComesIsInPlaceOnlyOnceCommitted) {
  TTempFolder folder("files-stream");
  fs::path root = fs::canonical(folder.Path());
  const std::string path = (root / "out.wav").string();
  plat::WriteFileAtomic(path, std::string("old"));
  {
    plat::TAtomicFile file;
    file.Open(path);
    file.Write("abcdef", 6);
  }
  EXPECT_EQ(Text(path), "old");
  EXPECT_EQ(Names(root), std::vector<std::string>{"out.wav"});
  plat::TAtomicFile file;
  file.Open(path);
  file.Write("abcdef", 6);
  file.WriteAt(1, "XY", 2);
  file.Write("g", 1);
  EXPECT_EQ(Text(path), "old");
  file.Commit();
  EXPECT_EQ(Text(path), "aXYdefg");
  EXPECT_EQ(Names(root), std::vector<std::string>{"out.wav"});
}

// A rename and a new folder are entries of their folder: both folders are
// synced, or a save reported done may vanish at a power cut.
TEST(Files, WritesAndNewFoldersSyncTheirFolder) {
  TTempFolder folder("files-sync");
  fs::path root = fs::canonical(folder.Path());
  auto synced = [](const fs::path& p) {
    return std::find(SyncedPaths.begin(), SyncedPaths.end(), p.string()) != SyncedPaths.end();
  };
  SyncedPaths.clear();
  plat::WriteFileAtomic((root / "Save02.gsd").string(), std::string("x"));
  ASSERT_FALSE(SyncedPaths.empty());
  EXPECT_EQ(SyncedPaths.back(), root.string());  // after the file itself
  SyncedPaths.clear();
  ASSERT_TRUE(plat::ForceDirectories((root / "Documents" / "Game").string()));
  EXPECT_TRUE(synced(root));
  EXPECT_TRUE(synced(root / "Documents"));
}

TEST(IniFile, NamesIgnoreCaseAndWritesPersist) {
  TTempFolder folder("files-ini");
  fs::path root = folder.Path();
  std::ofstream(root / "Game.ini") << "; comment\r\n[VELMOR]\r\nGameTitle = My Game\r\nFlag=1\r\nHex=$10\r\nBad=12x\r\n";
  plat::TIniFile ini((root / "game.INI").string());
  EXPECT_EQ(ini.ReadString("velmor", "gametitle", "?"), "My Game");
  EXPECT_TRUE(ini.ReadBool("Velmor", "FLAG", false));
  EXPECT_EQ(ini.ReadInteger("VELMOR", "Hex", 0), 16);
  EXPECT_EQ(ini.ReadInteger("VELMOR", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadString("Other", "GameTitle", "d"), "d");
  ini.WriteInteger("velmor", "flag", 0);
  ini.WriteString("New", "Key", "v");
  plat::TIniFile again((root / "Game.ini").string());
  EXPECT_FALSE(again.ReadBool("VELMOR", "Flag", true));
  EXPECT_EQ(again.ReadString("NEW", "KEY", ""), "v");
  EXPECT_EQ(again.ReadString("VELMOR", "GameTitle", ""), "My Game");
  plat::TIniFile missing((root / "none.ini").string());
  EXPECT_EQ(missing.ReadInteger("a", "b", 3), 3);
}

// Only regular files are read whole, and none past the cap: a FIFO would
// block, a device never end.  Both whole-file readers answer alike.
TEST(Files, WholeReadsRefuseWhatIsNotAFileOrTooLarge) {
  const TTempFolder folder("files-whole");
  fs::path root = folder.Path();
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  std::ofstream(root / "small") << "0123456789";
  const auto shared = [](const std::string& path, size_t cap) {
    plat::FileBytes f = plat::ReadWholeFileShared(path, cap);
    return std::vector<uint8_t>(f.Data.get(), f.Data.get() + f.Size);
  };
  struct {
    std::string path;
    size_t cap;
    const char* cause;
  } refused[] = {
      {(root / "fifo").string(), plat::kMaxFileSize, "not a regular file"},
      {"/dev/zero", plat::kMaxFileSize, "not a regular file"},
      {root.string(), plat::kMaxFileSize, "not a regular file"},
      {(root / "none").string(), plat::kMaxFileSize, "No such file"},
      {(root / "small").string(), 9, "larger than"},
  };
  for (const auto& c : refused)
    for (bool sharedReader : {false, true}) {
      try {
        sharedReader ? shared(c.path, c.cap) : plat::ReadWholeFile(c.path, c.cap);
        ADD_FAILURE() << c.path << " was read";
      } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find(c.path), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
      }
    }
  EXPECT_THROW(plat::ReadFileHead((root / "fifo").string(), 4), EFOpenError);
  EXPECT_EQ(plat::ReadWholeFile((root / "small").string(), 10).size(), 10u);
  EXPECT_EQ(shared((root / "small").string(), 10).size(), 10u);
  EXPECT_EQ(plat::ReadFileHead((root / "small").string(), 4).size(), 4u);
  // files read in mapped pieces come back byte for byte, whatever their
  // size against a piece; a file that tells no size (as /proc's do) too
  std::vector<uint8_t> large(5 << 20);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  for (size_t size : {size_t{0}, size_t{1}, (size_t{1} << 20) - 1, size_t{1} << 20, (size_t{1} << 20) + 1, large.size()}) {
    std::vector<uint8_t> part(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(size));
    std::ofstream(root / "large", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(size));
    EXPECT_TRUE(plat::ReadWholeFile((root / "large").string()) == part) << size;
    EXPECT_TRUE(shared((root / "large").string(), plat::kMaxFileSize) == part) << size;
  }
  const std::vector<uint8_t> told = plat::ReadWholeFile("/proc/self/cmdline");
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(shared("/proc/self/cmdline", plat::kMaxFileSize), told);
}
