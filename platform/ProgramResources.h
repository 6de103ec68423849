// The program's own built-in resources, as the files the game would find in
// an executable's resource section: the "EXFONT" letter sheet (type "BITMAP",
// an 8-bit BMP file) and the "LOGO1" title logo (type "XYZ", an XYZ picture).
// Both are our own drawings, built from the code below when asked for.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace plat {

// The bytes of the resource; empty when the program has none of that name
// and type (names and types compare without regard to case).
std::vector<uint8_t> LoadProgramResource(std::string_view name, std::string_view type);

}  // namespace plat
