// Keyboard, mouse buttons and the first joystick as 25 logical buttons.
// A 10 ms timer samples the devices on its own thread and collects presses;
// once per frame Update takes a snapshot the game reads without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Platform.h"

// Bits of the button sets.
enum : uint32_t {
  ibDown = 1u << 0,
  ibLeft = 1u << 1,
  ibRight = 1u << 2,
  ibUp = 1u << 3,
  ibDecide = 1u << 4,
  ibCancel = 1u << 5,
  ibMouseLeft = 1u << 6,
  ibMouseRight = 1u << 7,
  ibShift = 1u << 8,
  ibCtrl = 1u << 9,
  ibDigit0 = 1u << 10,  // digit d is bit 10 + d
  ibAdd = 1u << 20,
  ibSubtract = 1u << 21,
  ibMultiply = 1u << 22,
  ibDivide = 1u << 23,
  ibDecimal = 1u << 24,
};

// What one frame sees of the buttons, as TMultiInput::Update takes it.
struct TInputSnapshot {
  uint32_t Held = 0;     // down now
  uint32_t Pressed = 0;  // went down since the last snapshot
  uint32_t Repeat = 0;   // the newest pressed button, on its press frame and at the repeat rate
  int Direction = 0;     // four-way: 0 none, 2 down, 4 left, 6 right, 8 up
  // The keys outside the buttons, held now: in test play F9 the switch and
  // variable viewer, F10 drops the running event; F12 the game reset, which
  // waits for its release.
  bool F9 = false, F10 = false, F12 = false;
};

class TMultiInput {
 public:
  static constexpr int ButtonCount = 25;
  static constexpr int SlotsPerButton = 8;

  // Raises EOutOfResources when the poll timer cannot be created.
  explicit TMultiInput(plat::Platform& platform = plat::Current());
  ~TMultiInput();
  TMultiInput(const TMultiInput&) = delete;
  TMultiInput& operator=(const TMultiInput&) = delete;

  // Takes the per-frame snapshot (main thread) and gives it.
  TInputSnapshot Update();
  // Brings only the keys outside the buttons up to date in the snapshot and
  // gives it: a wait that watches one of them leaves the buttons' presses
  // and repeat count to the next Update.
  TInputSnapshot UpdateOutsideKeys();
  // The snapshot the last Update took; empty while the window is inactive.
  TInputSnapshot Snapshot() const;
  // Drops presses collected so far: Pressed and Repeat end up empty unless a
  // key goes down meanwhile.
  void Flush();
  // Clears all slots and writes the default keys.
  void ResetKeyMap();
  // One sample of the devices; the timer runs it every 10 ms.
  void Poll();

  int JoystickId = 0;
  int RepeatInterval = 4;  // frames
  // Virtual-key codes, button-major; 0 is an empty slot.  The poll reads a
  // per-key table built from it by ResetKeyMap.
  std::array<std::array<int32_t, SlotsPerButton>, ButtonCount> KeyMap{};

  // Written by the poll thread, read by the frame: one word each.
  std::atomic<uint32_t> State{0};  // as last sampled
  std::atomic<uint32_t> Latch{0};  // went down since the last snapshot
  // The snapshot.  The poll empties these while the window is inactive.
  std::atomic<uint32_t> Held{0};
  std::atomic<uint32_t> Pressed{0};
  bool FF9 = false, FF10 = false, FF12 = false;  // main thread only, like the snapshot
  std::atomic<uint32_t> Repeat{0};

  uint32_t JoyXLow = 0, JoyXHigh = 0, JoyYLow = 0, JoyYHigh = 0;
  uint8_t RepeatButton = 0;
  int RepeatCounter = 0;
  int Direction = 0;  // 0 none, 2 down, 4 left, 6 right, 8 up
  uint8_t LastAxisHorizontal = 0;
  bool NoJoystick = true;

 private:
  void CompileKeyMap();
  void ReadOutsideKeys();
  // A snapshot of these buttons with the rest as they stand.
  TInputSnapshot Make(uint32_t held, uint32_t pressed, uint32_t repeat) const;
  void CalibrateJoystick();

  plat::Platform& FPlatform;
  plat::TimerId FTimer = 0;
  // Buttons set by each virtual-key code.  Every key is queried once per
  // poll, so its went-down flag is read exactly once.
  std::array<std::atomic<uint32_t>, 256> FKeyBits{};
};

// The input object of the program, created by the main form at start-up.
extern std::unique_ptr<TMultiInput> MainInput;
// MainInput's snapshot, empty without an input object.
TInputSnapshot CurrentInput();
// Takes MainInput's snapshot afresh (TMultiInput::Update) and gives it; the
// frame loop, the modal waits and the commands that drop earlier presses all
// take it here.  Empty without an input object.
TInputSnapshot TakeInputSnapshot();
