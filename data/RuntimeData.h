// Program folders, the shared resource package and the search for resource
// files named in the game data (a name without folder or extension).
//
// Paths are UTF-8 and end with '/' where they name folders.  Resource names
// from the data are code-page bytes; the search converts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"  // Clamp

namespace plat {
class TIniFile;
}

// The game's folder with a trailing '/'; the main program sets it at start-up.
extern std::string GameFolder;
void SetGameFolder(const std::string& folder);
// Start-up flags of the main program: test play (or battle test) from the
// command line, and a game folder that cannot be written (saves then go to
// the documents folder).
extern uint8_t IsTestPlay;
extern uint8_t ExeReadOnly;

std::string GetExeDir();
std::string AddPathDelimiter(const std::string& path);
std::string GetTempDir();
std::string GetDocumentsDir();
bool IsAsciiLetter(char ch);

// The shared package folder with a trailing '/', or "" when there is none:
// the registry value, else the folder "MPK" beside the program (then stored
// in the registry).  Read again at every call.
std::string GetPackageDir();
void SetPackageDir(const std::string& path);
// The game's "VELMOR.ini", read once at start-up for all that it gives (the
// shared-package flag, the window title); one that is there but cannot be
// read raises EFOpenError naming it.
plat::TIniFile ReadGameIni();
// "FullPackageFlag" of section "VELMOR" in the game's ini.
bool IsFullPackage(const plat::TIniFile& gameIni);

// Extension lists, tried in this order.
extern const std::vector<std::string> PictureExts;  // bmp png xyz
extern const std::vector<std::string> MusicExts;    // mid wav mp3
extern const std::vector<std::string> SoundExts;    // wav
extern const std::vector<std::string> MovieExts;    // avi mpg
inline constexpr int PictureLast = 2, MusicLast = 2, SoundLast = 0, MovieLast = 1;

// <game folder><folder>/<name>.<ext> for each extension up to lastIndex, then
// the same in the package; the first that exists (letter case ignored) is the
// answer.  Nothing found, an empty name, or one that would leave the folder
// (absolute, "..", a drive) gives "", which no load opens.
std::string FindResourceFile(std::string_view name, const std::string& folder,
                             const std::vector<std::string>& extensions, int lastIndex);
inline std::string FindPicture(std::string_view name, const std::string& folder) {
  return FindResourceFile(name, folder, PictureExts, PictureLast);
}
// FindPicture for a picture the game cannot do without: a name found nowhere
// raises EFOpenError saying which folders were searched.
std::string FindPictureOrFail(std::string_view name, const std::string& folder);
inline std::string FindMusic(std::string_view name) { return FindResourceFile(name, "Music", MusicExts, MusicLast); }
inline std::string FindSound(std::string_view name) { return FindResourceFile(name, "Sound", SoundExts, SoundLast); }
inline std::string FindMovie(std::string_view name) { return FindResourceFile(name, "Movie", MovieExts, MovieLast); }

// True when the file begins with "RIFF"; false on any failure.
bool IsRiffFile(const std::string& path);
