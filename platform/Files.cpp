#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace plat {

namespace {

bool Exists(const std::string& path, struct stat* st = nullptr) {
  struct stat s;
  if (::stat(path.c_str(), &s) != 0) return false;
  if (st) *st = s;
  return true;
}

bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

// The entry of `dir` whose name equals `name` without regard to case, or "".
std::string MatchInDir(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (SameIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string done;  // resolved prefix, ends with '/' unless empty
  size_t i = 0;
  if (path[0] == '/') {
    done = "/";
    i = 1;
  }
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    std::string next = part;
    if (!part.empty() && part != "." && part != ".." && !Exists(done + part)) {
      std::string m = MatchInDir(done, part);
      if (m.empty()) return done + path.substr(i);  // nothing further can match
      next = m;
    }
    done += next;
    if (slash == std::string::npos) break;
    done += '/';
    i = slash + 1;
  }
  return done;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && Exists(ResolveCase(path), &st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && Exists(ResolveCase(path), &st) && S_ISDIR(st.st_mode);
}

namespace {

// Opens a regular file for reading.  A FIFO or a device would block or never
// end, so it is refused before anything is read (O_NONBLOCK keeps the open of
// a FIFO from waiting for a writer).
int OpenRegular(const std::string& path, struct stat& st, PathCase pathCase = PathCase::Ignore) {
  const std::string real = pathCase == PathCase::Ignore ? ResolveCase(path) : path;
  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + FromUtf8(path) + "\": " + std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError("Cannot open file \"" + FromUtf8(path) + "\": not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reads up to `size` bytes; fewer at the end of the file.
size_t ReadUpTo(int fd, uint8_t* data, size_t size, const std::string& path) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw EFOpenError("Cannot read file \"" + FromUtf8(path) + "\": " + std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Reads pieces of a large buffer each mapped in one call just before the
// read fills it: faulting a big game file in page by page took thousands of
// page faults, and mapping it all first left the earliest pages out of the
// cache by the time the read wrote them.  The mapping is only a hint.
size_t ReadInPieces(int fd, uint8_t* data, size_t size, const std::string& path) {
  constexpr size_t kPiece = size_t(1) << 20;
  if (size < kPiece) return ReadUpTo(fd, data, size, path);
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  size_t got = 0;
  while (got < size) {
    const size_t n = std::min(kPiece, size - got);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data + got) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data + got + n)) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    const size_t read = ReadUpTo(fd, data + got, n, path);
    got += read;
    if (read < n) break;
  }
  return got;
}

// The whole of an open file into a buffer that `resize` makes (or remakes,
// keeping its bytes) at a size and answers; the bytes read.  One byte more
// than the size told is asked, to see a file that grew past the cap.
template <typename Resize>
size_t ReadAll(int fd, const struct stat& st, const std::string& path, size_t maxSize, Resize resize) {
  auto tooLarge = [&] {
    ::close(fd);
    return EFOpenError("Cannot read file \"" + FromUtf8(path) + "\": larger than " + std::to_string(maxSize >> 20) +
                       " MiB");
  };
  if (static_cast<uint64_t>(st.st_size) > maxSize) throw tooLarge();
  size_t size = static_cast<size_t>(st.st_size) + 1;
  size_t got = ReadInPieces(fd, resize(size), size, path);
  while (got == size) {
    if (size > maxSize) throw tooLarge();
    size_t grown = std::min(maxSize + 1, size * 2);
    got += ReadUpTo(fd, resize(grown) + got, grown - got, path);
    size = grown;
  }
  ::close(fd);
  return got;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t maxSize, PathCase pathCase) {
  struct stat st;
  int fd = OpenRegular(path, st, pathCase);
  std::vector<uint8_t> data;
  data.resize(ReadAll(fd, st, path, maxSize, [&data](size_t n) {
    data.resize(n);
    return data.data();
  }));
  return data;
}

FileBytes ReadWholeFileShared(const std::string& path, size_t maxSize) {
  struct stat st;
  int fd = OpenRegular(path, st);
  std::shared_ptr<uint8_t[]> data;
  size_t capacity = 0;
  const size_t got = ReadAll(fd, st, path, maxSize, [&](size_t n) {
    std::shared_ptr<uint8_t[]> grown = std::make_shared_for_overwrite<uint8_t[]>(n);
    if (data) std::memcpy(grown.get(), data.get(), std::min(capacity, n));
    data = std::move(grown);
    capacity = n;
    return data.get();
  });
  return {std::move(data), got};
}

std::vector<uint8_t> ReadFileHead(const std::string& path, size_t size) {
  struct stat st;
  int fd = OpenRegular(path, st);
  std::vector<uint8_t> data(size);
  data.resize(ReadUpTo(fd, data.data(), size, path));
  ::close(fd);
  return data;
}

namespace {
// Makes a folder's entries (a rename, a new subfolder) survive a power cut.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

void TAtomicFile::Open(const std::string& path, PathCase pathCase) {
  Abandon();
  FPath = path;
  FReal = pathCase == PathCase::Ignore ? ResolveCase(path) : path;
  // One temporary name per target: a write killed midway leaves at most one
  // file, which the next write of the target takes over.
  FTemp = FReal + ".tmp";
  ::unlink(FTemp.c_str());
  FFd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (FFd < 0) throw EWriteError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  FEnd = 0;
}

void TAtomicFile::Write(const void* data, size_t size) {
  WriteAt(FEnd, data, size);
  FEnd += size;
}

void TAtomicFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(FFd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
}

void TAtomicFile::Commit() {
  if (::fsync(FFd) != 0) Fail(errno);
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0 || ::rename(FTemp.c_str(), FReal.c_str()) != 0) {
    const int err = errno;
    ::unlink(FTemp.c_str());
    throw EWriteError("Cannot write file \"" + FPath + "\". " + std::strerror(err));
  }
  SyncFolder(FolderOf(FReal));
}

void TAtomicFile::Abandon() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
  ::unlink(FTemp.c_str());
}

void TAtomicFile::Fail(int err) {
  Abandon();
  throw EWriteError("Cannot write file \"" + FPath + "\". " + std::strerror(err));
}

void WriteFileAtomic(const std::string& path, const void* data, size_t size, PathCase pathCase) {
  TAtomicFile file;
  file.Open(path, pathCase);
  file.Write(data, size);
  file.Commit();
}

void WriteFileAtomic(const std::string& path, const std::string& bytes) { WriteFileAtomic(path, bytes.data(), bytes.size()); }

bool DeleteFile(const std::string& path) {
  if (path.empty()) return false;
  return ::unlink(ResolveCase(path).c_str()) == 0;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string real = ResolveCase(path);
  std::string cur;
  size_t i = 0;
  while (i <= real.size()) {
    size_t slash = real.find('/', i);
    if (slash == std::string::npos) slash = real.size();
    cur = real.substr(0, slash);
    if (!cur.empty() && !DirectoryExists(cur)) {
      if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
      SyncFolder(FolderOf(cur));
    }
    i = slash + 1;
  }
  return DirectoryExists(real);
}

bool IsFolderWritable(const std::string& folder) {
  std::string dir = ResolveCase(folder.empty() ? std::string(".") : folder);
  // Asked, not tried: a probe file would change the folder's time on every start.
  return DirectoryExists(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string AddPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string HomeDir() { return AddPathDelimiter(EnvOr("HOME", "/tmp")); }

std::string ExeDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::string TempDir() { return AddPathDelimiter(EnvOr("TMPDIR", "/tmp")); }

std::string DocumentsDir() { return AddPathDelimiter(EnvOr("XDG_DOCUMENTS_DIR", HomeDir() + "Documents")); }

std::string ConfigDir() { return AddPathDelimiter(EnvOr("XDG_CONFIG_HOME", HomeDir() + ".config")); }

}  // namespace plat
