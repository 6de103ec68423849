#include "media/MultiInput.h"

#include <bit>
#include <climits>

#include "platform/Keys.h"
#include "platform/SysUtils.h"

using namespace plat;

namespace {

constexpr uint32_t PollPeriodMs = 10;

// Buttons sampled directly, whatever the key map says; Alt does not hide them.
uint32_t FixedBits(int vk) {
  switch (vk) {
    case VK_LBUTTON: return ibMouseLeft;
    case VK_RBUTTON: return ibMouseRight;
    case VK_SHIFT: return ibShift;
    case VK_CONTROL: return ibCtrl;
    default: return 0;
  }
}

}  // namespace

TMultiInput::TMultiInput(Platform& platform) : FPlatform(platform) {
  ResetKeyMap();
  CalibrateJoystick();
  FTimer = FPlatform.SetPeriodicTimer(PollPeriodMs, [this] { Poll(); });
  if (FTimer <= 0) throw EOutOfResources("Not enough timers available");
}

TMultiInput::~TMultiInput() { FPlatform.KillTimer(FTimer); }

void TMultiInput::ResetKeyMap() {
  for (auto& slots : KeyMap) slots.fill(0);
  auto set = [this](int button, std::initializer_list<int32_t> keys) {
    int slot = 0;
    for (int32_t vk : keys) KeyMap[button][slot++] = vk;
  };
  set(0, {VK_DOWN, VK_NUMPAD2, 'J'});
  set(1, {VK_LEFT, VK_NUMPAD4, 'H'});
  set(2, {VK_RIGHT, VK_NUMPAD6, 'L'});
  set(3, {VK_UP, VK_NUMPAD8, 'K'});
  set(4, {VK_SPACE, VK_RETURN, 0, 'Z'});
  set(5, {VK_ESCAPE, VK_NUMPAD0, VK_INSERT, 'X', 'C', 'V', 'B', 'N'});
  for (int d = 0; d < 10; ++d) set(10 + d, {VK_NUMPAD0 + d, '0' + d});
  set(20, {VK_ADD});
  set(21, {VK_SUBTRACT});
  set(22, {VK_MULTIPLY});
  set(23, {VK_DIVIDE});
  set(24, {VK_DECIMAL});
  CompileKeyMap();
}

void TMultiInput::CompileKeyMap() {
  std::array<uint32_t, 256> bits{};
  for (int button = 0; button < ButtonCount; ++button)
    for (int32_t vk : KeyMap[button])
      if (vk > 0 && vk < 256) bits[vk] |= 1u << button;
  for (int vk = 0; vk < 256; ++vk) FKeyBits[vk].store(bits[vk], std::memory_order_relaxed);
}

void TMultiInput::CalibrateJoystick() {
  NoJoystick = true;
  if (FPlatform.JoystickCount() < 1) return;
  JoystickCaps caps;
  if (!FPlatform.GetJoystickCaps(JoystickId, caps)) return;
  // Inverted ranges would wrap the unsigned halves into nonsense thresholds.
  if (caps.XMax < caps.XMin || caps.YMax < caps.YMin) return;
  // A deflection beyond a quarter of the half range counts.
  auto thresholds = [](uint32_t lo, uint32_t hi, uint32_t& low, uint32_t& high) {
    const uint32_t centre = uint32_t((uint64_t(lo) + hi) / 2);
    const uint32_t dead = uint32_t(uint64_t((hi - lo) / 2) * 25 / 100);
    low = centre - dead;
    high = centre + dead;
  };
  thresholds(caps.XMin, caps.XMax, JoyXLow, JoyXHigh);
  thresholds(caps.YMin, caps.YMax, JoyYLow, JoyYHigh);
  JoystickPos pos;
  NoJoystick = !FPlatform.GetJoystickPos(JoystickId, pos);
}

void TMultiInput::Poll() {
  constexpr auto relaxed = std::memory_order_relaxed;
  if (!FPlatform.Active()) {
    State.store(0, relaxed);
    Latch.store(0, relaxed);
    Held.store(0, relaxed);
    Pressed.store(0, relaxed);
    Repeat.store(0, relaxed);
    return;
  }
  const uint32_t old = State.load(relaxed);
  uint32_t state = 0;
  // Keys that went down and up again between two polls: a tap shorter
  // than the poll period still counts as a press.
  uint32_t tapped = 0;

  if (!NoJoystick) {
    JoystickPos pos;
    if (FPlatform.GetJoystickPos(JoystickId, pos)) {
      if (pos.X < JoyXLow) state |= ibLeft;
      if (pos.X > JoyXHigh) state |= ibRight;
      if (pos.Y < JoyYLow) state |= ibUp;
      if (pos.Y > JoyYHigh) state |= ibDown;
      if (pos.Buttons & 0x5) state |= ibDecide;   // buttons 1 and 3
      if (pos.Buttons & 0x2) state |= ibCancel;   // button 2
      if (pos.Buttons & 0x38) state |= ibShift;   // buttons 4 to 6
    }
  }

  // Alt+Enter belongs to the screen component: while Alt is held no mapped
  // key counts.  The mapped keys are still queried so that their went-down
  // flags do not surface as presses once Alt is released.
  const int16_t altState = FPlatform.GetAsyncKeyState(VK_MENU);
  const bool alt = altState < 0;
  for (int vk = 1; vk < 256; ++vk) {
    const uint32_t mapped = alt ? 0 : FKeyBits[vk].load(relaxed);
    const uint32_t fixed = FixedBits(vk);
    if (vk != VK_MENU && FKeyBits[vk].load(relaxed) == 0 && fixed == 0) continue;
    const int16_t ks = vk == VK_MENU ? altState : FPlatform.GetAsyncKeyState(vk);
    const uint32_t bits = mapped | fixed;
    if (ks < 0) state |= bits;
    if (ks & 1) tapped |= bits;
  }

  State.store(state, relaxed);
  const uint32_t down = (state & ~old) | tapped;
  if (down) Latch.fetch_or(down, relaxed);
}

std::unique_ptr<TMultiInput> MainInput;

TInputSnapshot CurrentInput() { return MainInput ? MainInput->Snapshot() : TInputSnapshot{}; }

TInputSnapshot TakeInputSnapshot() { return MainInput ? MainInput->Update() : TInputSnapshot{}; }

TInputSnapshot TMultiInput::Snapshot() const {
  constexpr auto relaxed = std::memory_order_relaxed;
  return Make(Held.load(relaxed), Pressed.load(relaxed), Repeat.load(relaxed));
}

TInputSnapshot TMultiInput::Make(uint32_t held, uint32_t pressed, uint32_t repeat) const {
  return {held, pressed, repeat, Direction, FF9, FF10, FF12};
}

TInputSnapshot TMultiInput::UpdateOutsideKeys() {
  ReadOutsideKeys();
  return Snapshot();
}

void TMultiInput::ReadOutsideKeys() {
  FF9 = FPlatform.GetAsyncKeyState(VK_F9) < 0;
  FF10 = FPlatform.GetAsyncKeyState(VK_F10) < 0;
  FF12 = FPlatform.GetAsyncKeyState(VK_F12) < 0;
}

TInputSnapshot TMultiInput::Update() {
  const uint32_t held = State.load(std::memory_order_relaxed);
  const uint32_t pressed = Latch.exchange(0, std::memory_order_relaxed);
  Held.store(held, std::memory_order_relaxed);
  Pressed.store(pressed, std::memory_order_relaxed);
  ReadOutsideKeys();

  // Key repeat: the press frame, then every RepeatInterval frames from the
  // sixth interval on, while the newest (highest) pressed button stays held.
  if (pressed) {
    RepeatCounter = 1;
    RepeatButton = uint8_t(31 - std::countl_zero(pressed));
  }
  uint32_t repeat = 0;
  if (RepeatCounter > 0 && (held >> RepeatButton & 1)) {
    const uint32_t bit = 1u << RepeatButton;
    if (RepeatCounter == 1)
      repeat = bit;
    else if (RepeatInterval > 0 && RepeatCounter >= 6 * RepeatInterval && RepeatCounter % RepeatInterval == 0)
      repeat = bit;
    if (RepeatCounter < INT_MAX) ++RepeatCounter;
  }
  Repeat.store(repeat, std::memory_order_relaxed);

  // Four-way direction: of two held axes, the one that joined later wins.
  int dy = 0, dx = 0;
  if (held & ibDown) ++dy;
  if (held & ibUp) --dy;
  if (held & ibLeft) --dx;
  if (held & ibRight) ++dx;
  if (dx != 0 && dy != 0) {
    if (LastAxisHorizontal == 0)
      dy = 0;
    else
      dx = 0;
  } else if (dx != 0) {
    LastAxisHorizontal = 1;
  } else if (dy != 0) {
    LastAxisHorizontal = 0;
  }
  if (dy > 0)
    Direction = 2;
  else if (dx < 0)
    Direction = 4;
  else if (dx > 0)
    Direction = 6;
  else if (dy < 0)
    Direction = 8;
  else
    Direction = 0;
  return Make(held, pressed, repeat);
}

void TMultiInput::Flush() {
  Update();
  Update();
}
