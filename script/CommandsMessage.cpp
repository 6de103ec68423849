// Messages and input: show message with its continuation lines, message
// options, the face, choices and their cases, number input, wait and key
// input.
#include <algorithm>

#include "data/GmxConstants.h"
#include "media/MultiInput.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_System.h"

namespace {

constexpr int32_t kMaxPageLines = 4;

// A page of an event's script: its face is shown.
void BeginEventPage(TGmxgMessageScreen& m) {
  Sys().FaceShown = 1;
  m.BeginPage();
}

// The window is free for a page of its own: hidden, or closing.
void BeginPageUnlessOpen(TGmxgMessageScreen& m) {
  if (!m.IsVisible() || m.ClosingStage() > 0) BeginEventPage(m);
}

// Lines from `from` on are the options of the choice line `choice` while they
// stand at its indent and are cases 0..3; deeper lines (the cases' bodies)
// are passed over.
template <typename Each>
void ForEachOption(const TGmxgScriptData& frame, int32_t from, const TGmxEventScriptLine& choice, Each each) {
  for (int32_t i = std::max(from, 0); i < frame.Script.Count(); ++i) {
    const TGmxEventScriptLine& l = frame.Script.GetLine(i);
    if (l.Indent > choice.Indent) continue;
    if (l.Indent < choice.Indent || l.Code != ecChoiceCase || l.GetParam(0) > 3) return;
    each(l);
  }
}

// Choice lines at the choice's indent, the cancel case among them, as the
// folding onto a message page counts them.
int32_t CaseLines(const TGmxgScriptData& frame, int32_t choiceIndex, const TGmxEventScriptLine& choice) {
  int32_t n = 0;
  for (int32_t i = choiceIndex + 1; i < frame.Script.Count(); ++i) {
    const TGmxEventScriptLine& l = frame.Script.GetLine(i);
    if (l.Indent > choice.Indent) continue;
    if (l.Indent < choice.Indent || l.Code != ecChoiceCase) break;
    ++n;
  }
  return choice.GetParam(0) == 5 ? n - 1 : n;
}

// The choices of `choice` on the page that is open; pc stands after it.
void SetUpChoices(ScriptContext& ctx, const TGmxEventScriptLine& choice) {
  TGmxgMessageScreen& m = Messages();
  TGmxgScriptData& frame = ctx.Frame();
  ctx.Branch(choice.Indent);  // the byte exists before the window writes it
  m.SetChoiceResult(choice.GetParam(0), TGmxgResultHandle(ctx.Scripter(), frame, choice.Indent));
  ForEachOption(frame, frame.Pc, choice, [&](const TGmxEventScriptLine& l) { m.AddChoice(l.Text); });
  ctx.Scripter().WaitingForMessage = 1;
}

void SetUpNumberInput(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  Messages().SetNumberInput(line.GetParam(0), line.GetParam(1));
  ctx.Scripter().WaitingForMessage = 1;
}

bool ShowMessage(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgMessageScreen& m = Messages();
  TGmxgScriptData& frame = ctx.Frame();
  BeginEventPage(m);
  m.AddLine(line.Text);
  while (const TGmxEventScriptLine* more = frame.Current()) {
    if (more->Code != ecMessageLine) break;
    m.AddLine(more->Text);
    ++frame.Pc;
  }
  ctx.Scripter().WaitingForMessage = 1;
  const TGmxEventScriptLine* next = frame.Current();
  if (!next) return true;
  if (next->Code == ecShowChoices) {
    if (CaseLines(frame, frame.Pc, *next) + m.PageLineCount() <= kMaxPageLines) {
      ++frame.Pc;
      SetUpChoices(ctx, *next);
    }
  } else if (next->Code == ecNumberInput && m.PageLineCount() < kMaxPageLines) {
    ++frame.Pc;
    SetUpNumberInput(ctx, *next);
  }
  return true;
}

bool MessageOptions(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgSystem& s = Sys();
  s.MessageTransparent = line.GetParam(0);
  s.MessagePosition = std::clamp(line.GetParam(1), 0, 2);
  s.MessageAvoidsParty = line.GetParam(2) != 0;
  s.EventsMoveDuringMessages = line.GetParam(3) != 0;
  return true;
}

bool FaceGraphic(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgSystem& s = Sys();
  s.FaceName = line.Text;
  s.FaceIndex = std::max(line.GetParam(0), 0);
  s.FaceRight = line.GetParam(1) != 0;
  s.FaceFlipped = line.GetParam(2) != 0;
  s.RefreshFace();
  return true;
}

bool ShowChoices(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  BeginPageUnlessOpen(Messages());
  SetUpChoices(ctx, line);
  return true;
}

bool ChoiceCase(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return RunCaseLine(ctx, line, static_cast<uint8_t>(line.GetParam(0)));
}

bool NumberInput(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  BeginPageUnlessOpen(Messages());
  SetUpNumberInput(ctx, line);
  return true;
}

bool Wait(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgBaseScripter& s = ctx.Scripter();
  if (line.ParamCount() >= 2 && line.GetParam(1) != 0) {
    s.WaitingForAnyKey = 1;
    TakeInputSnapshot();  // only a key pressed after the command counts
  } else {
    // A huge count waits as long as it can.
    StartWait(ctx, TenthsAsFrames(line.GetParam(0)));
  }
  return true;
}

bool KeyInput(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgBaseScripter& s = ctx.Scripter();
  auto flag = [&](int32_t i) -> uint8_t { return line.GetParam(i) != 0; };
  s.KeyInputVariable = line.GetParam(0);
  s.DirectionKeys = flag(2);
  s.DecisionKey = flag(3);
  s.CancelKey = flag(4);
  s.DigitKeys = s.OperatorKeys = s.ShiftKey = 0;
  s.DownKey = s.LeftKey = s.RightKey = s.UpKey = 0;
  s.TimeVariable = 0;
  s.MeasuringTime = 0;
  const int32_t n = line.ParamCount();
  if (n >= 11 || (n >= 6 && n != 10)) {
    s.DigitKeys = flag(5);
    s.OperatorKeys = flag(6);
    s.TimeVariable = line.GetParam(7);
    s.MeasuringTime = flag(8);
  }
  if (n >= 10) {
    const int32_t first = n == 10 ? 5 : 9;
    s.DirectionKeys = 0;
    s.ShiftKey = flag(first);
    s.DownKey = flag(first + 1);
    s.LeftKey = flag(first + 2);
    s.RightKey = flag(first + 3);
    s.UpKey = flag(first + 4);
  }
  if (n > 5 && s.DownKey && s.LeftKey && s.RightKey && s.UpKey) {
    s.DownKey = s.LeftKey = s.RightKey = s.UpKey = 0;
    s.DirectionKeys = 1;
  }
  if (s.MeasuringTime) s.ElapsedFrames = 0;
  if (line.GetParam(1) != 0) {
    s.WaitingForKeyInput = 1;
    TakeInputSnapshot();  // only a key pressed after the command counts
  } else {
    Sys().SetVariable(s.KeyInputVariable, s.GetInputKey(false));
    ScriptContext::RefreshPages();
  }
  return true;
}

const ScriptCommand kMessageCommands[] = {
    {ecShowMessage, "show message", PreWait::Message, &ShowMessage},
    {ecMessageOptions, "message options", PreWait::Message, &MessageOptions},
    {ecFaceGraphic, "face graphic", PreWait::Message, &FaceGraphic},
    {ecShowChoices, "show choices", PreWait::Message, &ShowChoices},
    {ecNumberInput, "number input", PreWait::Message, &NumberInput},
    {ecWait, "wait", PreWait::None, &Wait},
    {ecKeyInput, "key input", PreWait::None, &KeyInput},
    {ecChoiceCase, "choice case", PreWait::None, &ChoiceCase},
};

}  // namespace

std::span<const ScriptCommand> MessageCommands() { return kMessageCommands; }
