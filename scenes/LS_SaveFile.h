// Scene 5: the fifteen save slots, three at a time, for saving (from the
// menu or the save command) or loading (from the title's continue).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

// One slot: its number, the leading hero's name, level and hit points, and
// the faces of up to four members, as the slot's header gives them.
class TGmxSaveFileWindow : public TGmxWindow {
 public:
  TGmxSaveFileWindow(TGmxSceneHost& host, int32_t slot);
  // Reads the slot's header and draws its contents.
  void Setup(bool saving);
  void Draw() override;
  void Hide() override;
  bool HoldsSave() const { return SaveTime > 0; }

  int32_t Slot;
  double SaveTime = 0;
  std::array<TNimbusSheet, 4> Faces;
};

class TGmxSaveFileScene : public TGmxScene {
 public:
  static constexpr int32_t SlotCount = 15;

  explicit TGmxSaveFileScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;

  // The slot window of slot 1..15.
  TGmxSaveFileWindow& SlotWindow(int32_t slot) { return *FSlots[static_cast<size_t>(slot - 1)]; }

  bool Started = false;
  uint8_t SaveMode = 0;  // 1 save, 0 load; set by the caller
  TGmxHelpWindow HelpWindow;
  uint8_t ReturnToMenu = 0;  // set by the caller: back to the menu after saving or cancelling
  int32_t TopSlot = 1;
  int32_t CurrentSlot = 1;
  int32_t FrameCounter = 0;
  int32_t ScrollOffset = 0;

 private:
  void Start();
  void Leave();
  void MoveTo(int32_t slot);
  void SaveCurrent();
  void LoadCurrent();
  std::array<std::unique_ptr<TGmxSaveFileWindow>, SlotCount> FSlots;
};

// The program's save scene (scene 5), or null while it does not exist.
TGmxSaveFileScene* SaveFileScene();
