// Text glyphs for the game's windows: a 12-pixel bitmap font read with
// FreeType, rendered monochrome into a 12x12 cell.  Whatever face name the
// game asks for maps to the one bitmap font of the system (6-pixel Latin,
// 12-pixel kana and kanji).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

// One rendered character: 1 where the pixel is lit, row-major, 12x12.
struct Glyph12 {
  std::array<uint8_t, 144> Bits{};
  int Advance = 0;  // width in pixels the font gives the character
};

class Font {
 public:
  static constexpr int kCell = 12;

  // Opens the font that stands in for `faceName` at height 12.  Never fails:
  // without a usable font file every character renders blank.
  static std::unique_ptr<Font> Open(std::string_view faceName);
  // The font file all faces map to (VELMOR_FONT overrides it).
  static std::string FontPath();

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& FaceName() const { return FFaceName; }
  bool Usable() const;

  // Renders one character unit of the game's code page (one byte, or a lead
  // byte and its trail byte) with its top-left at (0, 0) of the cell.
  const Glyph12& Render(std::string_view unit);
  // The same for a Unicode code point.
  const Glyph12& RenderCodePoint(uint32_t codePoint);

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  std::string FFaceName;
  std::unordered_map<uint32_t, Glyph12> FCache;
};

// First code point of a UTF-8 string (0xFFFD for a malformed start, 0 when empty).
uint32_t FirstCodePoint(std::string_view utf8);

}  // namespace plat
