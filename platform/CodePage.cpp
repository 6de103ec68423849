/*
 * Converts text between the game's 8-bit code page and UTF-8. CodePage reads VELMOR_CODEPAGE into
 * a shared global on first use, unless SetCodePage set it before, and every other function
 * branches on that value. Code page 1252 text goes to UTF-8 by hand through a table for bytes
 * 0x80..0x9F, while 932 text and every conversion from UTF-8 go through iconv.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// 0 means not yet read; CodePage and SetCodePage only ever store 932 or 1252.
int gCodePage = 0;

// Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point in one to three bytes; the callers here pass values below 0x10000.
// Example: 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // When iconv cannot open the converter, the text comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::vector<char> in(text.begin(), text.end());
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    // E2BIG only means the buffer filled; its bytes are already appended, so the loop goes on with
    // a fresh buffer.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // Unmappable or cut byte: replace and go on.
      out += '?';
      ++inPtr;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

int CodePage() {
  if (gCodePage == 0) {
    const char* env = std::getenv("VELMOR_CODEPAGE");
    gCodePage = (env && std::strcmp(env, "932") == 0) ? 932 : 1252;
  }
  return gCodePage;
}

void SetCodePage(int codePage) { gCodePage = codePage == 932 ? 932 : 1252; }

bool IsLeadByte(uint8_t b) {
  if (CodePage() != 932) return false;
  // Example: 0x82 and 0xE0 start a double-byte character; 0xA0 does not.
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string ToUtf8(std::string_view text) {
  if (CodePage() == 932) return Convert(text, "UTF-8", "CP932");
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      uint16_t cp = kCp1252High[c - 0x80];
      AppendUtf8(out, cp ? cp : '?');
    } else {
      // Bytes from 0xA0 up map to the code point of the same value.
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string FromUtf8(std::string_view text) {
  // //TRANSLIT lets iconv approximate what the code page lacks; what it still cannot map becomes
  // '?' in Convert.
  return Convert(text, CodePage() == 932 ? "CP932//TRANSLIT" : "WINDOWS-1252//TRANSLIT", "UTF-8");
}

}  // namespace plat
