// The running system state of one game: the scene the frame loop runs, the
// frame counter, the switches and variables of the event scripts, the
// settings event commands override for the rest of the game, and the music
// that plays.  Overrides equal to the database's are stored in their empty
// form, so a saved game follows later edits of the database.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/GmxConstants.h"
#include "data/LD_System.h"

class TNimbusSheet;

class TGmxgSystem : public TCatalogBaseItem {
 public:
  uint8_t SceneNumber{};
  int32_t FrameCounter{};
  std::string SystemGraphicName;
  int32_t BackgroundMode{};
  int32_t Font{};
  int32_t SwitchCount{};
  std::vector<uint8_t> Switches;
  int32_t VariableCount{};
  std::vector<uint8_t> Variables;  // 4 bytes a variable, little-endian
  int32_t MessageTransparent{};
  int32_t MessagePosition{};
  uint8_t MessageAvoidsParty{};
  uint8_t EventsMoveDuringMessages{};
  std::string FaceName;
  int32_t FaceIndex{};
  int32_t FaceRight{};
  uint8_t FaceFlipped{};
  uint8_t FaceShown{};
  uint8_t MusicStopped{};
  // 0 now, 1 before boarding, 2 before battle, 3 memorised, 4..11 overrides of system musics 1..8
  std::array<TGmxMusic, 12> Musics;
  std::array<TGmxSound, 12> Sounds;
  std::array<uint8_t, 6> Transitions{};
  uint8_t TeleportAllowed{};
  uint8_t EscapeAllowed{};
  uint8_t SaveAllowed{};
  uint8_t MenuAllowed{};
  std::string BattleBackground;
  int32_t BattleTerrain{};
  int32_t SaveCount{};
  int32_t LastSaveSlot{};
  uint8_t BattleWaitMode{};

  enum { mNow = 0, mBeforeBoarding = 1, mBeforeBattle = 2, mMemorised = 3 };

  TGmxgSystem();
  // A bare object for checking a save's chunk, without reloading graphics or sounds.
  struct TBare {};
  explicit TGmxgSystem(TBare);
  ~TGmxgSystem() override;
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // The chunks, then the system graphic and the face they name.
  void LoadFromStream(TMemoryStream& stream) override;

  bool GetSwitch(int32_t id) const;
  void SetSwitch(int32_t id, bool on);
  int32_t GetVariable(int32_t id) const;
  void SetVariable(int32_t id, int32_t value);

  // System music n (1..8), sound n (1..12), transition n (1..6): the override
  // when set, else the database's.
  const TGmxMusic& GetMusic(int n) const;
  void SetMusic(int n, const TGmxMusic& music);
  const TGmxSound& GetSound(int n) const;
  void SetSound(int n, const TGmxSound& sound);
  uint8_t GetTransition(int n) const;
  void SetTransition(int n, uint8_t value);
#define GMX_MUSIC(n) \
  const TGmxMusic& GetMusic##n() const { return GetMusic(n); }
  GMX_MUSIC(1) GMX_MUSIC(2) GMX_MUSIC(3) GMX_MUSIC(4) GMX_MUSIC(5) GMX_MUSIC(6) GMX_MUSIC(7) GMX_MUSIC(8)
#undef GMX_MUSIC
  const TGmxSound& GetSound1() const { return GetSound(ssCursor); }
  const TGmxSound& GetSound2() const { return GetSound(ssDecide); }
  const TGmxSound& GetSound3() const { return GetSound(ssCancel); }
  const TGmxSound& GetSound4() const { return GetSound(ssBuzzer); }
  uint8_t GetTransition1() const { return GetTransition(1); }
  uint8_t GetTransition2() const { return GetTransition(2); }
  uint8_t GetTransition3() const { return GetTransition(3); }

  void SetSystemGraphic(const std::string& name, int32_t mode, int32_t font);
  void ReloadSystemGraphic();

  void PlayMusic(const TGmxMusic& music, bool force);
  void FadeOutMusic(int32_t ms);
  void StopMusic();
  void PlaySound(const TGmxSound& sound);
  // System sound n (`TGmxSystemSound`).
  void PlaySystemSound(int n) { PlaySound(GetSound(n)); }
  static std::string GetMusicPath(const std::string& name);
  static std::string GetSoundPath(const std::string& name);
  void PreloadSounds();
  void RefreshFace();
  bool HasFace() const { return !FaceName.empty() && FaceShown; }
  TNimbusSheet& FaceSheet() { return *FFaceSheet; }

  // Largest id a save may grow the arrays to.
  static constexpr int32_t MaxIds = 1 << 20;

 private:
  std::unique_ptr<TNimbusSheet> FFaceSheet;
  bool FBare{};

 protected:
  // Counts within their blocks, values in their ranges.
  void AfterLoad(TMemoryStream& stream) override;
};

extern TGmxgSystem* GameSystem;

// Makes `sheet` a 48x48 face whose index 0 is clear and loads into it cell
// `index` (four a row) of the face picture `name`; a picture found nowhere or
// that cannot be read leaves it blank.
void LoadFaceCell(TNimbusSheet& sheet, const std::string& name, int32_t index);

// A test-play key outside the button map (F9 opens the debug scene, F10 drops
// the running event), as the frame's input snapshot holds it; false outside
// test play or without an input object.
bool TestPlayKeyHeld(int vk);
