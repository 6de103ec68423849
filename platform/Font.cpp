#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace plat {

struct Font::Impl {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  std::vector<uint8_t> Bytes;  // the font file, unpacked when gzipped: the face reads them
  int Ascent = 10;
  ~Impl() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

std::string Font::FontPath() {
  if (const char* env = std::getenv("VELMOR_FONT"); env && *env) return env;
  return "/usr/share/fonts/X11/misc/b12.pcf.gz";
}

namespace {

constexpr size_t kLimit = size_t(64) << 20;  // far beyond any bitmap font

// The font file's bytes, read as the path is written; empty when it is not a
// regular file (a FIFO would block start-up for good) or cannot be read.
std::vector<uint8_t> ReadFontFile(const std::string& path) {
  try {
    return ReadWholeFile(path, kLimit, PathCase::AsWritten);
  } catch (const ::EFOpenError&) {
    return {};
  }
}

// A gzipped font unpacked whole in one pass: FreeType's own gzip reader
// inflates the file again from its start at each backward seek, which made
// opening the default font most of the program's start-up.  Empty when the
// bytes cannot be unpacked.
std::vector<uint8_t> Gunzip(std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  z.next_in = packed.data();
  z.avail_in = uInt(packed.size());
  int ret = Z_OK;
  while (ret == Z_OK) {
    const size_t have = out.size();
    if (have >= kLimit) break;
    out.resize(std::min(kLimit, std::max<size_t>(have * 2, packed.size() * 4)));
    z.next_out = out.data() + have;
    z.avail_out = uInt(out.size() - have);
    ret = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
  }
  inflateEnd(&z);
  if (ret != Z_STREAM_END) return {};
  return out;
}

}  // namespace

std::unique_ptr<Font> Font::Open(std::string_view faceName) {
  std::unique_ptr<Font> font(new Font);
  font->FFaceName = std::string(faceName);
  font->FImpl = std::make_unique<Impl>();
  Impl& impl = *font->FImpl;
  if (FT_Init_FreeType(&impl.Library) != 0) {
    impl.Library = nullptr;
    return font;
  }
  // "Sylfaen", "KESTREL", "WARBLE" and "Lucida console" all come here.
  impl.Bytes = ReadFontFile(FontPath());
  if (impl.Bytes.size() >= 2 && impl.Bytes[0] == 0x1F && impl.Bytes[1] == 0x8B) impl.Bytes = Gunzip(impl.Bytes);
  if (impl.Bytes.empty() ||
      FT_New_Memory_Face(impl.Library, impl.Bytes.data(), FT_Long(impl.Bytes.size()), 0, &impl.Face) != 0) {
    impl.Face = nullptr;
    return font;
  }
  if (FT_Set_Pixel_Sizes(impl.Face, 0, kCell) != 0 && impl.Face->num_fixed_sizes > 0)
    FT_Select_Size(impl.Face, 0);
  impl.Ascent = static_cast<int>(impl.Face->size->metrics.ascender >> 6);
  if (impl.Ascent <= 0 || impl.Ascent > kCell) impl.Ascent = 10;
  return font;
}

Font::~Font() = default;

bool Font::Usable() const { return FImpl && FImpl->Face; }

uint32_t FirstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(0);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || s.size() < static_cast<size_t>(extra) + 1) return 0xFFFD;
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}

const Glyph12& Font::Render(std::string_view unit) {
  return RenderCodePoint(FirstCodePoint(ToUtf8(unit)));
}

const Glyph12& Font::RenderCodePoint(uint32_t codePoint) {
  auto found = FCache.find(codePoint);
  if (found != FCache.end()) return found->second;
  Glyph12& glyph = FCache[codePoint];
  if (!Usable()) return glyph;
  FT_Face face = FImpl->Face;
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
    return glyph;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.Advance = static_cast<int>(slot->advance.x >> 6);
  const int left = slot->bitmap_left;
  const int top = FImpl->Ascent - slot->bitmap_top;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int y = top + static_cast<int>(row);
    if (y < 0 || y >= kCell) continue;
    const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned col = 0; col < bitmap.width; ++col) {
      const int x = left + static_cast<int>(col);
      if (x < 0 || x >= kCell) continue;
      bool lit = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col >> 3] >> (7 - (col & 7))) & 1
                 : bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? line[col] >= 128
                                                            : false;
      if (lit) glyph.Bits[y * kCell + x] = 1;
    }
  }
  return glyph;
}

}  // namespace plat
