/*
 * Lays out and reveals the event message pages. BeginPage places and opens the window and clears
 * the page, AddLine and AddChoice expand the \V, \_ and \N codes into page lines, and Update runs
 * once a frame after the window has fully opened. Update counts down waits, waits for a key,
 * reveals text through RevealText, RunControlCode and ShowPiece, and then closes a plain page,
 * runs the number input or takes a choice. TGmxMessageScreen is the interpreters' way in: it sets
 * the choice target, the inn price and the number input. ClearPage resets all three, so they must
 * be set after BeginPage.
 */
#include "scenes/GameMessage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "data/GmxConstants.h"
#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

std::unique_ptr<TGmxMessagePool> MessagePool;
std::unique_ptr<TGmxMessageWindow> MessageWindow;

namespace {

// ASCII only: other bytes, including double-byte halves, come back unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A lead byte at the very end has no trail byte, so it counts as a single byte.
bool IsLead(std::string_view text, size_t i) { return plat::IsLeadByte(uint8_t(text[i])) && i + 1 < text.size(); }

}  // namespace

TGmxMessageWindow::TGmxMessageWindow(TGmxSceneHost& host) : TGmxWindow(host), GoldWindow(host) {}

// The margins of 14 and the width of Width - 28 leave 14 pixels on each side. Position, KeptOpen
// and TopMargin are kept.
void TGmxMessageWindow::ClearPage() {
  Lines.clear();
  Columns = 1;
  ItemCount = 0;
  LeftMargin = 14;
  ItemWidth = Width - 28;
  LineIndex = CharIndex = PenX = Colour = Wait = 0;
  Speed = 1;
  KeyWait = NoKeyClose = false;
  CancelValue = 0;
  ResultTarget = nullptr;
  NumberValue = NumberDigits = NumberVariable = 0;
  PriceCheck = false;
  Price = 0;
}

void TGmxMessageWindow::Reset() {
  Position = 0;
  Columns = 1;
  Setup(0, 0, 320, 32, false);
  ClearPage();
}

// On the field, Position 0, 1 and 2 put the window at y 0, 80 or 160. When the message avoids the
// party, the middle slot goes to the top if the party's screen y is 120 or more, and to the bottom
// otherwise. The top and bottom slots move only outside the band 113..151: for example, top with
// the party at y 100 becomes bottom.
void TGmxMessageWindow::BeginPage() {
  Columns = 1;
  if (GameSystem->SceneNumber != scField) {
    Position = 0;
    Setup(0, 0, 320, 80, false);
  } else {
    Position = std::clamp<int>(GameSystem->MessagePosition, 0, 2);
    if (GameSystem->MessageAvoidsParty) {
      const int y = GameParty->GetScreenY();
      if (Position == 1) {
        Position = y >= 120 ? 0 : 2;
      } else {
        if (y <= 112) Position = 2;
        if (y > 151) Position = 0;
      }
    }
    // The window animates only when it was not already open, so later pages of one conversation do
    // not replay the opening. Hide clears KeptOpen again.
    Setup(0, Position * 80, 320, 80, !KeptOpen);
    KeptOpen = true;
    if (GameSystem->MessageTransparent == 1) {
      FrameSurface.FillRect(FrameSurface.GetBoundsRect(), 0);
      BackgroundCopy.FillRect(BackgroundCopy.GetBoundsRect(), 0);
    }
  }
  ClearPage();
}

// The value is the last prefix that parsed. For "[12a]", "1" gives 1 and "12" gives 12; "12a"
// fails after a read, so parsing ends and 12 is returned. For "[a1]" nothing ever parses, so the
// result is -1.
int TGmxMessageWindow::ReadCodeNumber(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '[') return -1;
  ++pos;
  std::string collected;
  int value = -1;
  // Once a number has been read, the first prefix that is no number ends
  // it for good; a prefix ending in a blank is never one.  So a long
  // bracket costs one pass, not one per character.
  bool read = false, ended = false;
  while (pos < text.size() && text[pos] != ']') {
    collected += text[pos++];
    if (ended || collected.back() == ' ') continue;
    int32_t v;
    if (TryStrToInt(collected, v)) {
      value = v;
      read = true;
    } else if (read) {
      // "0x" is no number yet but grows into one.
      const size_t n = collected.size();
      ended = !(n >= 2 && (collected[n - 1] | 0x20) == 'x' && collected[n - 2] == '0');
    }
  }
  if (pos < text.size()) ++pos;  // the "]"; without one the number ran to the end
  return value;
}

// Makes one pass over the text. A lead byte is copied with its trail byte, so a trail byte that
// equals '\\' is never read as a code. Unknown codes keep their backslash and letter, which leaves
// them for RevealText. A doubled backslash stays doubled, so it survives the second pass.
std::string TGmxMessageWindow::Expand(std::string_view text, bool names) const {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (IsLead(text, i)) {
      out += text.substr(i, 2);
      i += 2;
      continue;
    }
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char code = Upper(text[i + 1]);
    if (code == '\\') {
      out += "\\\\";
      i += 2;
    } else if (!names && code == '_') {
      out += '\x01';
      i += 2;
    } else if ((!names && code == 'V') || (names && code == 'N')) {
      size_t pos = i + 2;
      const int n = ReadCodeNumber(text, pos);
      if (!names) {
        out += std::to_string(Sys().GetVariable(n));
      } else {
        int hero = n;
        const TGmxgPartyInfo& info = PartyInfo();
        // \N[0] names the first party member, and nothing is added when the party is empty. A
        // missing number gives -1, and then no name is added either.
        if (hero == 0 && info.MemberCount > 0) hero = info.GetMember(0);
        if (const TGmxgPlayerItem* h = hero >= 1 ? GmxHero(hero) : nullptr) out += h->GetName();
      }
      i = pos;
    } else {
      out += '\\';
      ++i;
    }
  }
  return out;
}

void TGmxMessageWindow::AddLine(std::string_view text) {
  // Lines after the fourth are dropped silently.
  if (LineCount() >= 4) return;
  // A leading "\$" opens the gold window as soon as the line is added, not when it is revealed.
  if (Lines.empty() && text.substr(0, 2) == "\\$") ShowGoldWindow();
  // Variables are expanded before names, so a nested code works. "\N[\V[1]]" becomes "\N[3]" when
  // variable 1 is 3, and that then names hero 3.
  Lines.push_back(Expand(Expand(text, false), true));
}

void TGmxMessageWindow::AddChoice(std::string_view text) {
  if (LineCount() >= 4) return;  // no row left for it
  // Only the first choice sets the top margin: 16 pixels per row plus 8, so after one text line
  // the choices start at 24.
  if (ItemCount == 0) TopMargin = LineCount() * 16 + 8;
  std::string line = "  ";
  line += text;
  AddLine(line);
  ++ItemCount;
}

// Works only on the field. A gold window that is already open and not closing is left alone. At
// closing stage 1 the window is hidden and then reopened without animation. It sits at the bottom
// (y 208) when the message is at the top, and at the top otherwise.
void TGmxMessageWindow::ShowGoldWindow() {
  if (GameSystem->SceneNumber != scField) return;
  if (GoldWindow.IsVisible() && GoldWindow.ClosingStage == 0) return;
  bool animated = true;
  if (GoldWindow.ClosingStage == 1) {
    GoldWindow.Hide();
    animated = false;
  }
  GoldWindow.SetupAndRefresh(232, Position == 0 ? 208 : 0, 88, 32, animated);
}

bool TGmxMessageWindow::FaceShown() const { return Sys().HasFace(); }

bool TGmxMessageWindow::FaceOnLeft() const { return FaceShown() && GameSystem->FaceRight == 0; }

void TGmxMessageWindow::NextLine(bool& instant) {
  ++LineIndex;
  CharIndex = 0;
  PenX = 0;
  // Instant mode is worked out again on each new line, so a '>' code lasts only to the end of its
  // line.
  instant = IsTestPlay && (FHost.Input().Held & ibShift);
}

// With a face shown, the choice rows are narrowed by the face. The left margin becomes 86 when the
// face is on the left. Wait = 1 makes the next Update return early.
void TGmxMessageWindow::CompletePage() {
  FrameCounter = 0;
  if (ItemCount > 0) {
    if (FaceShown()) {
      ItemWidth = Width - 100;
      LeftMargin = FaceOnLeft() ? 86 : 14;
    }
    SetInputActive(true);
  }
  Wait = 1;
}

// Each digit is a column, 12 pixels from the next. With a face on the left, the row starts at 92.
void TGmxMessageWindow::StartNumberInput() {
  NumberDigits = std::min(NumberDigits, MaxNumberDigits);
  Columns = NumberDigits;
  ItemCount = NumberDigits;
  LeftMargin = FaceOnLeft() ? 92 : 20;
  TopMargin = LineCount() * 16 + 8;
  ItemWidth = 6;
  ColumnWidth = 12;
  SetInputActive(true);
}

void TGmxMessageWindow::WriteResult(int value) {
  // A choice page needs a target from SetChoiceResult; without one, this raises.
  if (!ResultTarget) throw Exception(VELMOR_INSERT_FAILED);
  ResultTarget(value);
}

void TGmxMessageWindow::Update() {
  TGmxWindow::Update();
  GoldWindow.Update();
  // Nothing runs until the opening animation reaches stage 8.
  if (!IsVisible() || OpeningStage != 8) return;
  if (Wait > 0) {
    --Wait;
    return;
  }
  const uint32_t pressed = FHost.Input().Pressed;
  if (KeyWait) {
    if (!(pressed & (ibDecide | ibCancel))) return;
    KeyWait = false;
  }
  if (!PageComplete()) {
    RevealText();
    return;
  }
  // A page that takes no input closes on decide or cancel, or at once after '^'. A page with
  // number input starts it here and handles it in the same frame.
  if (!InputActive) {
    if (NumberDigits > 0) {
      StartNumberInput();
    } else {
      if (NoKeyClose || (pressed & (ibDecide | ibCancel))) Close();
      return;
    }
  }
  if (NumberDigits > 0) {
    UpdateNumberInput();
    return;
  }
  UpdateChoice(pressed);
}

// Runs until the reveal pauses: a wait, the page complete, or this frame's
// share of text outside instant mode.
void TGmxMessageWindow::RevealText() {
  bool instant = IsTestPlay && (FHost.Input().Held & ibShift);
  // Text starts at x 88 beside a left face, and at 8 otherwise. Pieces past the limit (226 with a
  // face, 298 without) are not drawn, but the pen still moves.
  const TPen pen{FaceOnLeft() ? 88 : 8, FaceShown() ? 226 : 298};
  while (!PageComplete()) {
    const std::string& line = Lines[size_t(LineIndex)];
    if (size_t(CharIndex) >= line.size()) {
      NextLine(instant);
      if (PageComplete()) {
        CompletePage();
        return;
      }
      continue;
    }
    const size_t at = size_t(CharIndex);
    // A backslash as the last byte of a line is shown as text.
    const bool escape = line[at] == '\\' && at + 1 < line.size();
    if (escape && Upper(line[at + 1]) != '\\') {
      if (RunControlCode(line, instant)) continue;
      return;
    }
    // A doubled backslash shows one.
    const size_t n = escape ? 1 : PieceLength(line, at);
    if (!ShowPiece(pen, std::string_view(line).substr(at, n), escape ? 2 : n, instant)) return;
  }
}

// The code after the backslash at the char index; false when the reveal
// pauses after it.
bool TGmxMessageWindow::RunControlCode(const std::string& line, bool& instant) {
  // \C accepts 0..19 and ignores other values. \S clamps to 1..20, so a missing number gives speed
  // 1. These two codes never pause the reveal.
  const char code = Upper(line[size_t(CharIndex) + 1]);
  size_t pos = size_t(CharIndex) + 2;
  if (code == 'C' || code == 'S') {
    const int n = ReadCodeNumber(line, pos);
    if (code == 'C') {
      if (n >= 0 && n <= 19) Colour = n;
    } else {
      Speed = std::clamp(n, 1, 20);
    }
    CharIndex = int(pos);
    return true;
  }
  switch (code) {
    case '!': KeyWait = true; break;
    case '$': ShowGoldWindow(); break;
    case '.': if (!instant) Wait = 15; break;
    case '|': if (!instant) Wait = 60; break;
    case '>': instant = true; break;
    case '<': instant = false; break;
    case '^': NoKeyClose = true; break;
    default: break;
  }
  // This restarts the blink of the down arrow.
  if (KeyWait) FrameCounter = 0;
  CharIndex = int(pos);
  if (instant) return true;
  // Outside instant mode, any other code, including an unknown one, pauses for at least Speed - 1
  // frames: speed 5 gives 4 frames.
  Wait = std::max(Wait, Speed - 1);
  return false;
}

// Two single-byte characters at speed 1 and one at higher speeds, a
// double-byte character whole, a "$x" glyph pair together.
size_t TGmxMessageWindow::PieceLength(std::string_view line, size_t at) const {
  // Examples: "ab" is one piece at speed 1 and two at speed 3. "$a" stays together at any speed.
  // In "a$" the 'a' goes alone, so the '$' can start its own pair. A following backslash or lead
  // byte is never paired.
  const uint8_t first = uint8_t(line[at]);
  size_t n = at + 1 < line.size() ? 2 : 1;
  if (plat::IsLeadByte(first) || n == 1) return n;
  const uint8_t second = uint8_t(line[at + 1]);
  if (plat::IsLeadByte(second) || second == '\\' || (second == '$' && first != '$')) n = 1;
  if (n == 2 && Speed >= 2 && first != '$') n = 1;
  return n;
}

// Draws a piece at the pen and moves past `consumed` bytes; false when the
// reveal pauses after it.
bool TGmxMessageWindow::ShowPiece(const TPen& pen, std::string_view piece, size_t consumed, bool& instant) {
  // Each byte moves the pen 6 pixels, and the \x01 from \_ moves it 3. "$$" is one 6-pixel glyph.
  if (PenX <= pen.Limit) DrawText(PenX + pen.Left, LineIndex * 16 + 8, true, Colour, piece);
  if (piece == "$$") {
    PenX += 6;
  } else {
    for (char c : piece) PenX += c == '\x01' ? 3 : 6;
  }
  CharIndex += int(consumed);
  if (size_t(CharIndex) >= Lines[size_t(LineIndex)].size()) NextLine(instant);
  if (PageComplete()) {
    CompletePage();
    return false;
  }
  if (instant) return true;
  // At speed 1 there is no wait, but returning ends the frame, so two bytes show per frame. At
  // speed 2, one byte waits 1 frame; at speed 20, a pair waits 20 frames.
  if (Speed >= 2) Wait = std::max(Wait, int(piece.size()) * Speed / 2);
  return false;
}

void TGmxMessageWindow::UpdateChoice(uint32_t pressed) {
  if (pressed & ibDecide) {
    // With an inn price set, the first option is refused with a buzzer while the gold is short,
    // and the window stays open.
    if (PriceCheck && CursorIndex == 0 && GamePartyInfo->Gold < Price) {
      GameSystem->PlaySystemSound(ssBuzzer);
      return;
    }
    GameSystem->PlaySystemSound(ssDecide);
    WriteResult(CursorIndex);
    Close();
  } else if ((pressed & ibCancel) && CancelValue != 0) {
    GameSystem->PlaySystemSound(ssCancel);
    WriteResult(CancelValue - 1);
    Close();
  }
}

// The value as its digits show it, zero-padded.
std::string TGmxMessageWindow::NumberText() const {
  // Negative values show as 0. For example, 42 with 4 digits gives "0042".
  std::string text = std::to_string(std::max(NumberValue, 0));
  if (int(text.size()) < NumberDigits) text.insert(0, size_t(NumberDigits) - text.size(), '0');
  return text;
}

void TGmxMessageWindow::UpdateNumberInput() {
  std::string text = NumberText();
  const uint32_t repeat = FHost.Input().Repeat;
  if (CursorIndex >= 0 && CursorIndex < int(text.size())) {
    char& digit = text[size_t(CursorIndex)];
    const int d = digit - '0';
    if (repeat & ibDown) {
      // Digits wrap: down on 0 gives 9, and up on 9 gives 0.
      digit = char('0' + (d + 9) % 10);
      GameSystem->PlaySystemSound(ssCursor);
    }
    if (repeat & ibUp) {
      digit = char('0' + (d + 1) % 10);
      GameSystem->PlaySystemSound(ssCursor);
    }
  }
  // Ten digits can say more than an int32 holds: the value stops at its largest.
  int64_t value = 0;
  for (char c : text) value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  // The value is rebuilt from the digits each frame; ten 9s give 2147483647.
  NumberValue = int(value);
  if (FHost.Input().Pressed & ibDecide) {
    GameSystem->PlaySystemSound(ssDecide);
    // The number goes to the variable only on decide, and there is no cancel.
    GameSystem->SetVariable(NumberVariable, NumberValue);
    Close();
  }
}

void TGmxMessageWindow::Draw() {
  if (!IsVisible()) return;
  TNimbusBoard& screen = FHost.Screen();
  if (NumberInputRunning()) {
    const std::string text = NumberText();
    const int y = LineCount() * 16 + 8;
    for (int i = 0; i < int(text.size()); ++i) {
      Contents.FillRect(GetContentsItemRect(i), 0);
      DrawText(LeftMargin + 12 * i, y, false, 0, std::string_view(text).substr(size_t(i), 1));
      DrawCursorItem(i, false);
    }
    // Last: a box is wider than the 12 pixels between digits, so the next digit's cell would cut it.
    DrawCursorItem(CursorIndex, true);
  }
  TGmxWindow::Draw();
  if (OpeningStage == 8 && FaceShown()) {
    TNimbusSheet& face = GameSystem->FaceSheet();
    screen.DrawSheet(X + (GameSystem->FaceRight == 0 ? 16 : 256), Y + 16, face, face.GetBoundsRect());
  }
  // The arrow shows for 20 frames and hides for 20, and only on a page that takes no input and is
  // waiting for a key.
  if (!InputActive && NumberDigits <= 0 && (FrameCounter / 20) % 2 == 0 && (KeyWait || PageComplete()) &&
      !NoKeyClose)
    GameSystemGraphic().DrawArrowDown(screen, X + Width / 2 - 8, Y + Height - 8);
  GoldWindow.Draw();
}

void TGmxMessageWindow::Hide() {
  Lines.clear();
  LineIndex = CharIndex = PenX = 0;
  GoldWindow.Hide();
  // This makes the next BeginPage play the opening animation again.
  KeptOpen = false;
  TGmxWindow::Hide();
}

bool TGmxMessageWindow::Close() {
  GoldWindow.Close();
  // In battle the window hides at once instead of closing with animation, and this returns false.
  if (GameSystem->SceneNumber == scBattle) {
    Hide();
    return false;
  }
  return TGmxWindow::Close();
}

// --- message pool -------------------------------------------------------------------

std::string TGmxMessagePool::Pop() {
  // An empty pool returns "", which looks the same as a page break, so callers check Count first.
  if (FLines.empty()) return {};
  std::string line = std::move(FLines.front());
  FLines.pop_front();
  return line;
}

// --- the interpreters' view --------------------------------------------------------

bool TGmxMessageScreen::IsClosingMessagePage() const {
  return FWindow.ClosingStage > 0 && Sys().FaceShown;
}

void TGmxMessageScreen::SetChoiceResult(int32_t cancelValue, const TGmxgResultHandle& result) {
  FWindow.CancelValue = cancelValue;
  // The index is written as a byte.
  FWindow.ResultTarget = [result](int index) { result.Write(static_cast<uint8_t>(index)); };
}

void TGmxMessageScreen::SetInnPending(int32_t price) {
  // FInnPending survives ClearPage, but PriceCheck and Price do not, so this must follow
  // BeginPage.
  FInnPending = true;
  FWindow.PriceCheck = true;
  FWindow.Price = price;
}

void TGmxMessageScreen::SetNumberInput(int32_t digits, int32_t variable) {
  FWindow.NumberDigits = digits;
  FWindow.NumberVariable = variable;
}
