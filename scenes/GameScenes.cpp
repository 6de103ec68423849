/*
 * Runs the frame step shared by the scenes, brightness fades, the white flash and the numbered
 * screen transitions between two off-screen boards. FrameStep draws and presents only while the
 * host's lag is under half its limit, but it always waits out the frame. ShowScreen and
 * EraseScreen fill BoardOld with the picture being left and BoardNew with the target picture, then
 * Transition plays 41 steps. Kind 0 fades or cross-fades, kinds 1 to 8 copy pieces of BoardNew
 * onto the screen, kinds 9 to 18 rebuild whole frames from both boards, and kind 19 swaps at once.
 */
#include "scenes/GameScenes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "data/GmxConstants.h"
#include "platform/SysUtils.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"

namespace {

// The screen size the boards use, and the step count of every transition after kind 0. Indices 0
// to 40 bring each sweep to exactly 320 by 240.
constexpr int kW = 320, kH = 240, kSteps = 41;

void CopyBoard(TNimbusBoard& dest, const TNimbusBoard& source) {
  dest.Draw(0, 0, source, TRect{0, 0, source.Width(), source.Height()});
}

}  // namespace

void StretchBoard(TNimbusBoard& dest, const TRect& destRect, const TNimbusBoard& source, const TRect& srcRect) {
  const int dw = destRect.Width(), dh = destRect.Height();
  const int sw = srcRect.Width(), sh = srcRect.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  std::vector<int> columns(dw);
  // Source columns are worked out once per call, not per row. Example: a 160-pixel source
  // stretched to 320 maps j = 3 to 3*160/320 = 1, so each source pixel fills two destination
  // pixels.
  for (int j = 0; j < dw; ++j) columns[j] = srcRect.Left + int(int64_t(j) * sw / dw);
  for (int i = 0; i < dh; ++i) {
    const int dy = destRect.Top + i;
    if (dy < 0 || dy >= dest.Height()) continue;
    const int sy = srcRect.Top + int(int64_t(i) * sh / dh);
    if (sy < 0 || sy >= source.Height()) continue;
    const uint16_t* src = source.ScanLine(sy);
    uint16_t* row = dest.ScanLine(dy);
    for (int j = 0; j < dw; ++j) {
      const int dx = destRect.Left + j, sx = columns[j];
      if (dx < 0 || dx >= dest.Width() || sx < 0 || sx >= source.Width()) continue;
      row[dx] = src[sx];
    }
  }
}

TGmxScene::TGmxScene(TGmxSceneHost& host) : FHost(host) {
  BoardOld.SetSize(kW, kH);
  BoardNew.SetSize(kW, kH);
}

void TGmxScene::Reset() {
  BoardOld.Clear();
  BoardNew.Clear();
}

void TGmxScene::FrameStep() {
  // Example: with MaxLag 10, drawing is skipped from lag 5 upward. The frame wait still runs, so
  // timing keeps going while the picture catches up.
  if (FHost.LagFrames() < FHost.MaxLag() / 2) {
    Draw();
    FHost.Present();
  }
  FHost.WaitFrame();
}

bool TGmxScene::ModalFrame(const std::function<bool()>& work) {
  FHost.UpdateInput();
  if (!work()) return false;
  FrameStep();
  return true;
}

void TGmxScene::WaitOutMusic() {
  for (int i = 0; i < 48; ++i) FHost.WaitFrame();
  GameSystem->StopMusic();
  for (int i = 0; i < 16; ++i) FHost.WaitFrame();
}

void TGmxScene::FadeIn(double step) {
  TNimbusBoard& screen = FHost.Screen();
  if (step > 0) {
    double level = screen.Brightness;
    // The level is kept as a double so that fractional steps add up: a step of 0.5 raises
    // brightness one point every other frame. The min caps the level at 100, so the loop ends even
    // when the step overshoots, for example 99 + 3.
    while (screen.Brightness != 100) {
      level += step;
      screen.Brightness = int(std::min<int64_t>(100, Trunc(level)));
      FrameStep();
    }
  } else {
    screen.Brightness = 100;  // a step that never arrives would wait forever
  }
  Draw();
  FHost.Present();
  FHost.FlushInput();
}

void TGmxScene::FadeOutAndReset(double step) {
  FadeOut(step);
  FHost.Screen().Clear();
  FHost.Present();
  Reset();
}

void TGmxScene::FadeOut(double step) {
  TNimbusBoard& screen = FHost.Screen();
  if (step > 0) {
    double level = screen.Brightness;
    while (screen.Brightness != 0) {
      level -= step;
      // The max floors the level at 0 for the same reason, so a step that passes zero still ends
      // the loop.
      screen.Brightness = int(std::max<int64_t>(0, Trunc(level)));
      FrameStep();
    }
  } else {
    screen.Brightness = 0;
  }
  Draw();
  FHost.Present();
  FHost.FlushInput();
}

void TGmxScene::Flash() {
  TNimbusBoard& screen = FHost.Screen();
  // Two passes, each of ten frames, going from 200 down to 110 in steps of 10. The screen returns
  // to normal brightness of 100 only after all 20 frames.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= 9; ++i) {
      screen.Brightness = 200 - 10 * i;
      FrameStep();
    }
  screen.Brightness = 100;
  Draw();
  FHost.Present();
  FHost.FlushInput();
}

void TGmxScene::ShowScreen(int kind) {
  TNimbusBoard& screen = FHost.Screen();
  // For kind 0 the brightness is left alone on purpose, because Transition picks a fade-in or a
  // cross-fade by it.
  if (kind != 0) screen.Brightness = 100;
  // The order matters. The old picture is saved first, the scene is drawn to capture the target,
  // and then the old picture is put back so that the transition starts from what was on screen.
  CopyBoard(BoardOld, screen);
  Draw();
  CopyBoard(BoardNew, screen);
  CopyBoard(screen, BoardOld);
  Transition(true, kind);
  FHost.FlushInput();
}

void TGmxScene::EraseScreen(int kind) {
  TNimbusBoard& screen = FHost.Screen();
  Draw();
  CopyBoard(BoardOld, screen);
  // Erasing has a cleared board as its target, so every kind sweeps toward an empty screen.
  BoardNew.Clear();
  Transition(false, kind);
  // Once the sweep ends, the scene is drawn again at brightness 0. The screen then holds the
  // scene's picture but shows it dark.
  screen.Brightness = 0;
  Draw();
  FHost.FlushInput();
}

void TGmxScene::Transition(bool show, int kind) {
  TNimbusBoard& screen = FHost.Screen();
  // Kind 19 copies the target in a single frame, with no waiting.
  if (kind == 19) {
    CopyBoard(screen, BoardNew);
    FHost.Present();
    return;
  }
  // Kind 0 needs no step loop here: FadeOut and FadeIn move 3 brightness points per frame and
  // CrossFade runs its own 41 frames.
  if (kind == 0) {
    if (!show)
      FadeOut(3);
    else if (screen.Brightness > 99)
      CrossFade();
    else
      FadeIn(3);
    return;
  }
  if (kind >= 1 && kind <= 3) {
    FOrder.resize(4800);
    // FOrder indexes the 4800 cells of 4 by 4 pixels (80 across, 60 down). Kind 3 reverses the
    // order so that the bottom is revealed first.
    for (int n = 0; n < 4800; ++n) FOrder[n] = kind == 3 ? 4799 - n : n;
    if (kind == 1) {
      // Kind 1 swaps each place with any place, which gives a scatter over the whole screen.
      for (int p = 0; p < 4800; ++p) std::swap(FOrder[p], FOrder[Random(4800)]);
    } else {
      // Kind 2 mixes only within a window starting 800 places back. The reveal stays roughly top
      // to bottom but looks ragged.
      for (int p = 800; p < 4000; ++p) std::swap(FOrder[p], FOrder[p - 800 + Random(1600)]);
    }
  }
  for (int i = 0; i < kSteps; ++i) {
    // Pieces are drawn even while lagging, because every step adds cells that later steps never
    // redraw. Composed kinds rebuild the whole frame, so a skipped step loses nothing.
    if (kind >= 1 && kind <= 8) StepPieces(show, kind, i);
    if (FHost.LagFrames() < FHost.MaxLag() / 2) {
      if (kind >= 9 && kind <= 18) Compose(show, kind, i);
      FHost.Present();
    }
    FHost.WaitFrame();
  }
}

void TGmxScene::StepPieces(bool show, int kind, int i) {
  TNimbusBoard& screen = FHost.Screen();
  auto copy = [&](int x, int y, int w, int h) { screen.Draw(x, y, BoardNew, TRect{x, y, x + w, y + h}); };
  switch (kind) {
    case 1:
    case 2:
    case 3:
      // 40 steps of 120 cells cover all 4800 cells. The guard keeps the last step, i = 40, from
      // reading past FOrder.
      if (i < 40)
        for (int e = 120 * i; e < 120 * i + 120; ++e) {
          const int cell = FOrder[e];
          // Example: cell 85 is column 5, row 1, so its 4 by 4 block starts at pixel (20, 4).
          copy((cell % 80) * 4, (cell / 80) * 4, 4, 4);
        }
      break;
    case 4:
      // Thirty bands of 8 rows each fill one row every five steps. A show runs from the bottom row
      // of each band upward, and an erase from the top downward.
      for (int k = 0; k < 30; ++k) copy(0, show ? 8 * k + 7 - i / 5 : 8 * k + i / 5, kW, 1);
      break;
    case 5:
      // The two combs interleave. Strips from the top cover rows 6k to 6k+2, and strips from the
      // bottom (237 - 6i) cover rows 6k+3 to 6k+5.
      copy(0, 6 * i, kW, 3);
      copy(0, 237 - 6 * i, kW, 3);
      break;
    case 6:
      // The same comb across columns: 8i covers columns 8k to 8k+3, and 316 - 8i covers 8k+4 to
      // 8k+7.
      copy(8 * i, 0, 4, kH);
      copy(316 - 8 * i, 0, 4, kH);
      break;
    case 7:
      // Four edges move inward by 3 rows or 4 columns a step, meeting at row 120 and column 160 on
      // step 40.
      copy(0, 3 * i, kW, 3);
      copy(0, 240 - 3 * i, kW, 3);
      copy(4 * i, 0, 4, kH);
      copy(320 - 4 * i, 0, 4, kH);
      break;
    case 8:
      // A centred rectangle 8i by 6i, which is full screen at i = 40.
      copy(160 - 4 * i, 120 - 3 * i, 8 * i, 6 * i);
      break;
  }
}

void TGmxScene::Compose(bool show, int kind, int i) {
  TNimbusBoard& s = FHost.Screen();
  const TRect all{0, 0, kW, kH};
  switch (kind) {
    case 9:
      // A push of 6 rows a step: 40 steps move the whole 240 rows, so at i = 40 the new board sits
      // at y = 0.
      s.Draw(0, -6 * i, BoardOld, all);
      s.Draw(0, 240 - 6 * i, BoardNew, all);
      break;
    case 10:
      s.Draw(0, 6 * i - 240, BoardNew, all);
      s.Draw(0, 6 * i, BoardOld, all);
      break;
    case 11:
      s.Draw(-8 * i, 0, BoardOld, all);
      s.Draw(320 - 8 * i, 0, BoardNew, all);
      break;
    case 12:
      s.Draw(8 * i - 320, 0, BoardNew, all);
      s.Draw(8 * i, 0, BoardOld, all);
      break;
    case 13:
      // An erase splits the old picture at row 120 and slides its halves apart while a middle band
      // of the new board widens. A show closes the new halves over the old board instead.
      if (!show) {
        s.Draw(0, -3 * i, BoardOld, TRect{0, 0, kW, 120});
        s.Draw(0, 120 + 3 * i, BoardOld, TRect{0, 120, kW, kH});
        s.Draw(0, 120 - 3 * i, BoardNew, TRect{0, 120 - 3 * i, kW, 120 + 3 * i});
      } else {
        s.Draw(0, 3 * i - 120, BoardNew, TRect{0, 0, kW, 120});
        s.Draw(0, 240 - 3 * i, BoardNew, TRect{0, 120, kW, kH});
        s.Draw(0, 3 * i, BoardOld, TRect{0, 3 * i, kW, 240 - 3 * i});
      }
      break;
    case 14:
      if (!show) {
        s.Draw(-4 * i, 0, BoardOld, TRect{0, 0, 160, kH});
        s.Draw(160 + 4 * i, 0, BoardOld, TRect{160, 0, kW, kH});
        s.Draw(160 - 4 * i, 0, BoardNew, TRect{160 - 4 * i, 0, 160 + 4 * i, kH});
      } else {
        s.Draw(4 * i - 160, 0, BoardNew, TRect{0, 0, 160, kH});
        s.Draw(320 - 4 * i, 0, BoardNew, TRect{160, 0, kW, kH});
        s.Draw(4 * i, 0, BoardOld, TRect{4 * i, 0, 320 - 4 * i, kH});
      }
      break;
    case 15: {
      // For a show the new board's quarters fly in from the corners over the old board. For an
      // erase the old board's quarters fly out and uncover the new board.
      const TNimbusBoard& under = show ? BoardOld : BoardNew;
      const TNimbusBoard& quarters = show ? BoardNew : BoardOld;
      s.Draw(0, 0, under, all);
      const int qx[2] = {show ? 4 * i - 160 : -4 * i, show ? 320 - 4 * i : 160 + 4 * i};
      const int qy[2] = {show ? 3 * i - 120 : -3 * i, show ? 240 - 3 * i : 120 + 3 * i};
      for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) s.Draw(qx[a], qy[b], quarters, TRect{160 * a, 120 * b, 160 * a + 160, 120 * b + 120});
      break;
    }
    case 16:
      Zoom(show, i);
      break;
    case 17:
      // A show starts with 41-pixel blocks and sharpens to 1. An erase coarsens from 1 to 40.
      if (show)
        DrawMosaic(BoardNew, 41 - i);
      else
        DrawMosaic(BoardOld, i + 1);
      break;
    case 18:
      if (show)
        DrawWave(BoardNew, 41 - i);
      else
        DrawWave(BoardOld, i + 1);
      break;
  }
}

void TGmxScene::Zoom(bool show, int i) {
  int cx = 160, cy = 120;
  // On the field the zoom centres on the party's screen position. Everywhere else it uses the
  // screen centre.
  if (GameSystem->SceneNumber == scField) {
    cx = GameParty->GetScreenX();
    cy = GameParty->GetScreenY();
  }
  TRect src;
  const TNimbusBoard* board;
  if (show) {
    // A show grows the source from nothing to 320 by 240 while its centre moves from the zoom
    // point to the screen centre. At i = 40, x = 6400 / 40 = 160 and the left edge clamps to 0.
    const int x = ((40 - i) * cx * 2 + 160 * i) / (80 - i);
    const int y = ((40 - i) * (cy - 8) * 2 + 120 * i) / (80 - i);
    const int left = Clamp(x - 4 * i, 0, 320 - 8 * i), top = Clamp(y - 3 * i, 0, 240 - 6 * i);
    src = Bounds(left, top, 8 * i, 6 * i);
    board = &BoardNew;
  } else {
    // An erase shrinks the source from full screen at i = 0 toward the zoom point (cy - 8). At i =
    // 40 the size is zero and StretchBoard draws nothing.
    const int x = (i * cx * 2 + (40 - i) * 160) / (i + 40);
    const int y = (i * (cy - 8) * 2 + (40 - i) * 120) / (i + 40);
    const int left = Clamp(x + 4 * i - 160, 0, 8 * i), top = Clamp(y + 3 * i - 120, 0, 6 * i);
    src = Bounds(left, top, 320 - 8 * i, 240 - 6 * i);
    board = &BoardOld;
  }
  StretchBoard(FHost.Screen(), TRect{0, 0, kW, kH}, *board, src);
}

void TGmxScene::DrawMosaic(const TNimbusBoard& board, int size) {
  if (size < 1) size = 1;
  TNimbusBoard& screen = FHost.Screen();
  // A fresh random offset on every call makes the block grid jitter from frame to frame.
  const int b = Random(size), h = size / 2;
  int columns[kW];
  // Each pixel samples one point per block. Example: size 4, b = 1, h = 2 maps x = 1 to 4 onto
  // column 2 and x = 5 onto column 6.
  for (int x = 0; x < kW; ++x) columns[x] = Clamp(size * ((b + h + x) / size) - h, 0, kW - 1);
  const int width = std::min(kW, screen.Width());
  for (int y = 0; y < kH && y < screen.Height(); ++y) {
    const int row = Clamp(size * ((b + h + y) / size) - h, 0, kH - 1);
    if (row >= board.Height()) continue;
    const uint16_t* src = board.ScanLine(row);
    uint16_t* dest = screen.ScanLine(y);
    for (int x = 0; x < width; ++x)
      if (columns[x] < board.Width()) dest[x] = src[columns[x]];
  }
}

void TGmxScene::DrawWave(const TNimbusBoard& board, int a) {
  TNimbusBoard& screen = FHost.Screen();
  const int width = std::min({kW, screen.Width(), board.Width()});
  for (int y = 0; y < kH && y < screen.Height() && y < board.Height(); ++y) {
    // Each row is shifted sideways by its own amount. The amount grows with a and changes along y.
    const int s = int(Trunc(NimbusSin(16 * a + 8 * y) * 2 * a));
    const uint16_t* src = board.ScanLine(y);
    uint16_t* dest = screen.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int sx = x + s;  // s > 0: the row moves left
      // Pixels shifted in from beyond the row's width become 0.
      dest[x] = sx >= 0 && sx < width ? src[sx] : 0;
    }
  }
}

void TGmxScene::CrossFade() {
  TNimbusBoard& screen = FHost.Screen();
  const int width = std::min({screen.Width(), BoardOld.Width(), BoardNew.Width()});
  const int height = std::min({screen.Height(), BoardOld.Height(), BoardNew.Height()});
  for (int i = 0; i < kSteps; ++i) {
    if (FHost.LagFrames() < FHost.MaxLag() / 2) {
      // The weight of the old board falls from 256 to 0 over 41 frames, and l + m is always 257.
      // Example: at i = 20, l = 128 and m = 129.
      const unsigned l = unsigned(256 - Trunc(i * 6.4)), m = 257 - l;
      for (int y = 0; y < height; ++y) {
        const uint16_t* o = BoardOld.ScanLine(y);
        const uint16_t* n = BoardNew.ScanLine(y);
        uint16_t* d = screen.ScanLine(y);
        for (int x = 0; x < width; ++x) {
          // Each RGB565 channel (5 bits red, 6 bits green, 5 bits blue) is blended on its own and
          // then shifted down by 8, so the two weights act as fractions of 256.
          const unsigned r = (l * (o[x] >> 11) + m * (n[x] >> 11)) >> 8;
          const unsigned g = (l * ((o[x] >> 5) & 63) + m * ((n[x] >> 5) & 63)) >> 8;
          const unsigned b = (l * (o[x] & 31) + m * (n[x] & 31)) >> 8;
          d[x] = uint16_t((std::min(r, 31u) << 11) | (std::min(g, 63u) << 5) | std::min(b, 31u));
        }
      }
      FHost.Present();
    }
    FHost.WaitFrame();
  }
  FHost.FlushInput();
}
