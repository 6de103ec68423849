// The game's 8-bit code page.  Game files, the database and the program's
// own drawn texts are bytes in this code page (Windows-1252, or 932 when
// VELMOR_CODEPAGE=932); they become UTF-8 only where they meet Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// 1252 or 932, read once from VELMOR_CODEPAGE (tests may set it).
int CodePage();
void SetCodePage(int codePage);

// True when `b` starts a double-byte character in the current code page.
bool IsLeadByte(uint8_t b);

std::string ToUtf8(std::string_view text);    // code page -> UTF-8
std::string FromUtf8(std::string_view text);  // UTF-8 -> code page ('?' where unmappable)

}  // namespace plat
