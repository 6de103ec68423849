// The game's skin: the "System" picture (window background and frame,
// cursors, arrows, digits, text colours), the "System2" picture (battle
// cursors, gauges, small digits), an optional full-screen frame, and the
// built-in "EXFONT" letters.  Windows, the message window and the scenes
// draw through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "media/NimbusSheet.h"

namespace plat {
class Font;
}

class TGmxSystemGraphic {
 public:
  TGmxSystemGraphic();
  ~TGmxSystemGraphic();
  TGmxSystemGraphic(const TGmxSystemGraphic&) = delete;
  TGmxSystemGraphic& operator=(const TGmxSystemGraphic&) = delete;

  // Finds and loads the pictures (folders "System", "System2", "Frame");
  // load errors are raised.  An empty frame name leaves no frame.
  void Load(const std::string& systemName, const std::string& system2Name, const std::string& frameName);
  // The same from pictures already resolved to paths (empty: none).
  void LoadFiles(const std::string& systemPath, const std::string& system2Path, const std::string& framePath);
  // 0 selects the face "Sylfaen", any other value "KESTREL".
  void SetFont(int setting);
  const std::string& FontFace() const { return FFontFace; }
  // Colour of System pixel (0, 32): red in the low byte, then green, blue.
  uint32_t GetBackgroundColor() const;
  int ShadowIndex() const;

  // --- onto the screen board ------------------------------------------------
  void DrawArrowUp(TNimbusBoard& board, int x, int y);
  void DrawArrowDown(TNimbusBoard& board, int x, int y);
  void DrawShadow(TNimbusBoard& board, int x, int y, int level);
  void DrawSystemCell(TNimbusBoard& board, int x, int y, int d, int c);
  void DrawTime(TNimbusBoard& board, int x, int y, int frames);
  void DrawNumber(TNimbusBoard& board, int x, int y, int value);
  void DrawGauge(TNimbusBoard& board, int x, int y, int n, int kind);
  void DrawTimeGauge(TNimbusBoard& board, int x, int y, int n, int kind);
  void DrawTargetCursor(TNimbusBoard& board, int x, int y, int counter);
  void DrawHeroCursor(TNimbusBoard& board, int x, int y, int counter);
  void DrawFrame(TNimbusBoard& board);

  // --- onto a window's own sheet ----------------------------------------------
  void DrawWindow(TNimbusSheet& sheet, int x, int y, int width, int height);
  void DrawWindowBackground(TNimbusSheet& sheet, int x, int y, int width, int height);
  void DrawWindowBorder(TNimbusSheet& sheet, int x, int y, int width, int height);
  void DrawCursor(TNimbusSheet& sheet, const TRect& rect, int image);
  void DrawText(TNimbusSheet& sheet, int x, int y, std::string_view text, int colour);
  // Renders the glyphs of `text` ahead of its drawing, so that a scene can
  // take their cost when it starts rather than in the frame that shows them.
  void PrepareText(std::string_view text);

  // Renders one character unit (1 or 2 bytes) white on black into the 12x12
  // glyph cell; `exLetter` (A-Z, a-z) picks an "EXFONT" glyph instead.
  void RenderGlyph(std::string_view unit, char exLetter);
  const uint8_t* GlyphBoard() const { return FGlyph; }

  TNimbusSheet System;
  TNimbusSheet System2;
  TNimbusSheet TimeGauge;
  TNimbusSheet Letters;
  TNimbusSheet Frame;
  int BackgroundMode = 0;  // 0 stretched, else tiled

 private:
  void DrawGaugeFrom(TNimbusBoard& board, TNimbusSheet& sheet, int row, int x, int y, int n);
  // Copies a piece of the System sheet, index 0 left out, clipped to both.
  void Piece(TNimbusSheet& sheet, int x, int y, int sx, int sy, int w, int h);

  std::unique_ptr<plat::Font> FFont;
  std::string FFontFace = "Lucida console";
  uint8_t FGlyph[144] = {};
};

// The window skin of the running game: set by its owner, the main program, and
// reloaded by the running system state when the game changes it.
extern TGmxSystemGraphic* SystemGraphic;
// The same for those that cannot go on without it; raises when it is not set.
TGmxSystemGraphic& GameSystemGraphic();
