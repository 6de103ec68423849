#include "data/RuntimeData.h"

#include <cstring>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

std::string GameFolder;
uint8_t IsTestPlay = 0;
uint8_t ExeReadOnly = 0;

void SetGameFolder(const std::string& folder) { GameFolder = folder.empty() ? std::string() : plat::AddPathDelimiter(folder); }

const std::vector<std::string> PictureExts = {"bmp", "png", "xyz"};
const std::vector<std::string> MusicExts = {"mid", "wav", "mp3"};
const std::vector<std::string> SoundExts = {"wav"};
const std::vector<std::string> MovieExts = {"avi", "mpg"};

// The program file as started (GameFolder, links not resolved) once the main
// program has set it.
std::string GetExeDir() { return GameFolder.empty() ? plat::ExeDir() : GameFolder; }
std::string AddPathDelimiter(const std::string& path) { return plat::AddPathDelimiter(path); }
std::string GetTempDir() { return plat::TempDir(); }
std::string GetDocumentsDir() { return plat::DocumentsDir(); }

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

void SetPackageDir(const std::string& path) { plat::RegistryWriteString(plat::kGameRegistryKey, "RuntimePackagePath", path); }

std::string GetPackageDir() {
  std::string dir = plat::RegistryReadString(plat::kGameRegistryKey, "RuntimePackagePath", "");
  // A package folder that has since gone is no package.
  if (!dir.empty() && !plat::DirectoryExists(dir)) dir.clear();
  if (dir.empty()) {
    std::string mpk = GetExeDir() + "MPK";
    if (plat::DirectoryExists(mpk)) {
      dir = mpk;
      try {
        SetPackageDir(dir);
      } catch (const Exception&) {
        // an unwritable configuration folder only costs the next lookup
      }
    }
  }
  return dir.empty() ? dir : plat::AddPathDelimiter(dir);
}

plat::TIniFile ReadGameIni() {
  // One that cannot be read is refused, not taken for a game without the flag.
  return plat::TIniFile(GameFolder + "VELMOR.ini", plat::TIniFile::TUnreadable::Refused);
}

bool IsFullPackage(const plat::TIniFile& gameIni) { return gameIni.ReadBool("VELMOR", "FullPackageFlag", false); }

namespace {

// The name as a relative UTF-8 path with '/' separators, or "" when it would
// leave the folder it is looked up in.
std::string SafeRelativeName(std::string_view name) {
  std::string n = plat::ToUtf8(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.empty() || n[0] == '/' || n.find(':') != std::string::npos || n.find('\0') != std::string::npos) return {};
  size_t i = 0;
  while (i <= n.size()) {
    size_t slash = n.find('/', i);
    if (slash == std::string::npos) slash = n.size();
    if (n.compare(i, slash - i, "..") == 0 && slash - i == 2) return {};
    i = slash + 1;
  }
  return n;
}

}  // namespace

std::string FindResourceFile(std::string_view name, const std::string& folder,
                             const std::vector<std::string>& extensions, int lastIndex) {
  if (name.empty()) return {};
  std::string rel = SafeRelativeName(name);
  if (rel.empty()) return {};
  int last = lastIndex < static_cast<int>(extensions.size()) ? lastIndex : static_cast<int>(extensions.size()) - 1;
  auto search = [&](const std::string& base) -> std::string {
    for (int i = 0; i <= last; ++i) {
      std::string path = base + folder + "/" + rel + "." + extensions[static_cast<size_t>(i)];
      std::string real = plat::ResolveCase(path);
      if (plat::FileExists(real)) return real;
    }
    return {};
  };
  std::string found = search(GameFolder);
  if (!found.empty()) return found;
  // Without a package there is nowhere else to look (the current folder is
  // not part of the game).
  std::string package = GetPackageDir();
  if (!package.empty()) found = search(package);
  // A miss is "", not the bare name: opening that would read the current
  // folder.
  return found;
}

std::string FindPictureOrFail(std::string_view name, const std::string& folder) {
  std::string path = FindPicture(name, folder);
  if (name.empty() || !path.empty()) return path;
  const std::string package = GetPackageDir();
  throw EFOpenError("Cannot open file \"" + std::string(name) + "\": no such picture in the folder \"" + folder +
                    "\" of the game (" + plat::FromUtf8(GameFolder) + ")" +
                    (package.empty() ? std::string(" and no shared package")
                                     : " nor of the shared package (" + plat::FromUtf8(package) + ")"));
}

bool IsRiffFile(const std::string& path) {
  try {
    std::vector<uint8_t> head = plat::ReadFileHead(path, 4);
    return head.size() >= 4 && std::memcmp(head.data(), "RIFF", 4) == 0;
  } catch (...) {
    return false;
  }
}
