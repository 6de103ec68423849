// Ini files: section and key names ignore letter case, an unreadable file
// reads as empty, and every write goes to the file at once (through a
// temporary file and a rename).  Values are bytes as stored (the game's code
// page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class TIniFile {
 public:
  // What a file that is there but cannot be read whole (a folder, a FIFO,
  // one over 256 MiB, one without permission) gives: nothing, or
  // EFOpenError naming it, for an ini file the program must not misread.
  enum class TUnreadable { Empty, Refused };
  // Path in UTF-8; the file is looked up without regard to case.
  explicit TIniFile(std::string path, TUnreadable unreadable = TUnreadable::Empty);

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives `def`.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // An integer that is not 0.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // Raise EWriteError when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  const std::string& FileName() const { return FPath; }

 private:
  // Index of the line holding the key in the section, or -1; `sectionEnd`
  // receives the line after the section's last line (-1 without the section).
  int FindKey(const std::string& section, const std::string& key, int* sectionEnd) const;
  void Save() const;

  std::string FPath;
  std::vector<std::string> FLines;
};

}  // namespace plat
