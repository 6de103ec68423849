// Files and folders of the host.  Paths are UTF-8; game files come from a
// case-insensitive system, so lookups ignore letter case in every path part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The path with every part matched without regard to letter case against what
// exists ("MUSIC/theme.MID" finds "Music/Theme.mid").  The exact path wins when
// it exists; a part that matches nothing is kept as written.
std::string ResolveCase(const std::string& path);

// Case-insensitive existence tests.
bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);  // a folder

// How a path is found: a game file matches an existing one whatever its
// letter case; a path the user gave (the run's hooks, the font) is taken as
// written.
enum class PathCase { Ignore, AsWritten };

// No game file comes near this size; a larger one is refused unread.
inline constexpr size_t kMaxFileSize = size_t(256) << 20;

// The whole file; EFOpenError when it cannot be opened or read, is not a
// regular file (a FIFO, a device, a folder) or is larger than `maxSize`.
std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t maxSize = kMaxFileSize,
                                   PathCase pathCase = PathCase::Ignore);
// The same in a buffer of its own that is not zero-filled first (a large
// game file is then written once, by the read), to be shared by what keeps
// parts of it.
struct FileBytes {
  std::shared_ptr<const uint8_t[]> Data;
  size_t Size = 0;
};
FileBytes ReadWholeFileShared(const std::string& path, size_t maxSize = kMaxFileSize);
// At most the first `size` bytes of a regular file; EFOpenError when it
// cannot be opened.
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t size);
// A file written into a temporary beside `path` and, at Commit, flushed to
// disk and renamed over `path`; EWriteError on failure. Until it commits (and
// when it fails or is dropped) the target is left untouched. Every file the
// program writes goes through here, whole (WriteFileAtomic) or as it comes
// (the headless audio capture).
class TAtomicFile {
 public:
  TAtomicFile() = default;
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  ~TAtomicFile() { Abandon(); }
  void Open(const std::string& path, PathCase pathCase = PathCase::Ignore);
  bool IsOpen() const { return FFd >= 0; }
  void Write(const void* data, size_t size);
  // Over bytes already written (a header whose sizes are known at the end).
  void WriteAt(uint64_t offset, const void* data, size_t size);
  void Commit();
  // Drops the temporary; the target stays as it was.
  void Abandon();

 private:
  [[noreturn]] void Fail(int err);
  std::string FPath, FReal, FTemp;
  int FFd = -1;
  uint64_t FEnd = 0;  // where Write goes on
};
void WriteFileAtomic(const std::string& path, const void* data, size_t size, PathCase pathCase = PathCase::Ignore);
void WriteFileAtomic(const std::string& path, const std::string& bytes);
// Deletes a file (case-insensitive); false when there was none.
bool DeleteFile(const std::string& path);
// Creates the folder and its parents; false on failure.
bool ForceDirectories(const std::string& path);

// True when a file can be created in the folder.
bool IsFolderWritable(const std::string& folder);

// Folders, each with a trailing '/'.
std::string ExeDir();        // the folder of the running program
std::string TempDir();       // $TMPDIR else /tmp
std::string DocumentsDir();  // $XDG_DOCUMENTS_DIR else ~/Documents
std::string ConfigDir();     // $XDG_CONFIG_HOME else ~/.config
std::string HomeDir();

// The path with a trailing '/' ("" becomes "/").
std::string AddPathDelimiter(const std::string& path);

}  // namespace plat
