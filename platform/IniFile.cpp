/*
 * Parses an ini file into lines and serves each read or write by scanning those lines again. The
 * constructor splits the bytes at '\n' into FLines, dropping a '\r' before it. FindKey walks
 * FLines to find a key and the end of its section, and every read and write goes through it. A
 * write edits FLines, then Save rewrites the whole file, so comment and blank lines are kept as
 * they were.
 */
#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace plat {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Only ASCII letters fold, so bytes 0x80 and up in the game's code page match byte for byte.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line, or false.
bool SectionLine(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  // Text after ']' is ignored: "[ Main ] ;x" gives "Main".
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line, or false.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  // A ';' comment or a section line is never a key, even when it holds '='.
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // The split is at the first '=', so "a = b=c" gives key "a" and value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string path, TUnreadable unreadable) : FPath(std::move(path)) {
  std::vector<uint8_t> bytes;
  // Read as found, so that a refusal names it as a game file's does.
  const std::string real = ResolveCase(FPath);
  try {
    bytes = ReadWholeFile(real, kMaxFileSize, PathCase::AsWritten);
  } catch (const Exception&) {
    std::error_code ec;
    // A missing file is no ini at all.
    if (unreadable == TUnreadable::Empty || !std::filesystem::exists(real, ec)) return;
    throw;
  }
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      FLines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  // A last line without '\n' is kept, and a final newline adds no empty line.
  if (!line.empty()) FLines.push_back(line);
}

int TIniFile::FindKey(const std::string& section, const std::string& key, int* sectionEnd) const {
  bool in = false;
  int end = -1;
  for (size_t i = 0; i < FLines.size(); ++i) {
    std::string name, k, v;
    if (SectionLine(FLines[i], name)) {
      // Only the first section of the name is searched, and only its first matching key is used.
      if (in) break;
      in = SameText(name, section);
      if (in) end = static_cast<int>(i) + 1;
      continue;
    }
    if (!in) continue;
    // For "[A]", "x=1", "", "[B]", end is 2, so a new key goes before the blank line.
    if (!Trim(FLines[i]).empty()) end = static_cast<int>(i) + 1;
    if (KeyLine(FLines[i], k, v) && SameText(k, key)) {
      if (sectionEnd) *sectionEnd = end;
      return static_cast<int>(i);
    }
  }
  if (sectionEnd) *sectionEnd = end;
  return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  int i = FindKey(section, key, nullptr);
  if (i < 0) return def;
  std::string k, v;
  KeyLine(FLines[static_cast<size_t>(i)], k, v);
  // Only one pair of matching quotes is stripped: 'ab' gives ab.
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    v = v.substr(1, v.size() - 2);
  return v;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  std::string v = ReadString(section, key, "");
  if (v.empty()) return def;
  const char* p = v.c_str();
  bool neg = false;
  // The sign comes before the hex prefix, so "-$10" gives -16.
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int base = 10;
  if (*p == '$') {
    base = 16;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (!*p) return def;
  char* end = nullptr;
  long long n = std::strtoll(p, &end, base);
  // Trailing text such as "12a" gives def. Hex values up to $FFFFFFFF wrap: "$FFFFFFFF" gives -1.
  if (*end || n > 0xFFFFFFFFLL) return def;
  // "2147483648" is refused, but "-2147483648" is accepted.
  if (base == 10 && n > (neg ? 2147483648LL : 2147483647LL)) return def;
  return static_cast<int32_t>(static_cast<uint32_t>(neg ? -n : n));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // A value that is not an integer, such as "true", gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const {
  int end = -1;
  // The key is one NUL byte, which no ordinary line holds, so only the section end is used.
  FindKey(section, std::string(1, '\0'), &end);
  return end >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key, nullptr) >= 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  int end = -1;
  int i = FindKey(section, key, &end);
  std::string line = key + "=" + value;
  if (i >= 0) {
    FLines[static_cast<size_t>(i)] = line;
  } else if (end >= 0) {
    FLines.insert(FLines.begin() + end, line);
  } else {
    // A new section at the end is set off by one blank line.
    if (!FLines.empty() && !Trim(FLines.back()).empty()) FLines.push_back("");
    FLines.push_back("[" + section + "]");
    FLines.push_back(line);
  }
  // FLines is already changed when Save throws.
  Save();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::Save() const {
  std::string text;
  // Every line ends in CRLF, the last one too.
  for (const std::string& l : FLines) text += l + "\r\n";
  WriteFileAtomic(FPath, text);
}

}  // namespace plat
