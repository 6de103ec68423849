/*
 * Holds the running game's system state: scene, switches and variables, overrides of system music,
 * sounds, transitions and skin, and the music playing. Getters fall back to the database's entry
 * when an override is empty (names) or 255 (transitions), and setters store that empty form when
 * the value equals the database's. Switch and variable changes on the global GameSystem notify the
 * running page inputs, so event pages are chosen again. LoadFromStream reads the chunks, then
 * reloads skin and face; AfterLoad trims counts and ranges. A bare object skips the skin, sound
 * and face reloads.
 */
#include "world/LGD_System.h"

#include <cstring>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Map.h"

TGmxgSystem* GameSystem = nullptr;

namespace {
// Requires DbSystem to be set; every fallback to the database goes through here.
TGmxSystem& Db() { return *DbSystem; }

// The running map's events choose their pages by the running game's values.
TGmxgPageInputs* PageInputsOf(const TGmxgSystem* system) {
  // Only the global object notifies; any other object, such as a bare one, gets null and skips
  // notification.
  return system == GameSystem ? RunningPageInputs() : nullptr;
}
}  // namespace

// The face sheet is sized and made transparent before Clear, because Clear ends with RefreshFace.
TGmxgSystem::TGmxgSystem() : FFaceSheet(std::make_unique<TNimbusSheet>()) {
  FFaceSheet->SetSize(48, 48);
  FFaceSheet->Transparent = true;
  Clear();
}

// The bare sheet is never sized, since Clear returns before the face is refreshed.
TGmxgSystem::TGmxgSystem(TBare) : FFaceSheet(std::make_unique<TNimbusSheet>()), FBare(true) { Clear(); }

TGmxgSystem::~TGmxgSystem() = default;

void TGmxgSystem::Clear() {
  // Every page input is marked changed, so all pages are chosen again after the reset.
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->ChangedAll();
  ClearFields();
  SceneNumber = scField;
  Switches.shrink_to_fit();
  Variables.shrink_to_fit();
  BattleTerrain = 0;
  // 255 means the database's transition, as GetTransition reads it.
  Transitions.fill(255);
  // Musics 0..3 name "(OFF)"; the other musics and the sounds name nothing.
  for (int i = 0; i < 12; ++i) {
    // Slots 0..3 keep their names; every sound override is emptied.
    if (i >= 4) Musics[static_cast<size_t>(i)].Name.clear();
    Sounds[static_cast<size_t>(i)].Name.clear();
  }
  if (FBare) return;  // the running skin, sounds and face are not its own
  // The skin, the preloaded system sounds 1..4 and the face are reloaded from the values just
  // reset.
  ReloadSystemGraphic();
  PreloadSounds();
  RefreshFace();
}

void TGmxgSystem::DescribeField(TCatalogFields& f) {
  f.DescribeBlock(1, SceneNumber);
  f.DescribeInt(11, FrameCounter, 0);
  f.DescribeString(21, SystemGraphicName, true);
  f.DescribeInt(22, BackgroundMode, 0);
  f.DescribeInt(23, Font, 0);
  f.DescribeInt(31, SwitchCount, 0);
  // Switches take one byte each and variables four bytes each, so the variable block is
  // VariableCount * 4 bytes.
  f.DescribeGrowable(32, Switches, SwitchCount);
  f.DescribeInt(33, VariableCount, 0);
  f.DescribeGrowable(34, Variables, int64_t(VariableCount) * 4);
  f.DescribeInt(41, MessageTransparent, 0);
  f.DescribeInt(42, MessagePosition, 2);
  f.DescribeByte(43, MessageAvoidsParty, 1);
  f.DescribeByte(44, EventsMoveDuringMessages, 0);
  f.DescribeString(51, FaceName, true);
  f.DescribeInt(52, FaceIndex, 0);
  f.DescribeInt(53, FaceRight, 0);
  f.DescribeByte(54, FaceFlipped, 0);
  f.DescribeByte(55, FaceShown, 0);
  f.DescribeByte(61, MusicStopped, 0);
  // The storage order differs from the array: ids 71..74 hold slots 4..7, 75..78 hold slots 0..3,
  // and 79..82 hold slots 8..11.
  for (int i = 0; i < 4; ++i) f.DescribeRecord(71 + i, Musics[static_cast<size_t>(4 + i)]);
  for (int i = 0; i < 4; ++i) f.DescribeRecord(75 + i, Musics[static_cast<size_t>(i)]);
  for (int i = 0; i < 4; ++i) f.DescribeRecord(79 + i, Musics[static_cast<size_t>(8 + i)]);
  for (int i = 0; i < 12; ++i) f.DescribeRecord(91 + i, Sounds[static_cast<size_t>(i)]);
  // Transitions 1..6 are stored under ids 111..116.
  for (int i = 0; i < 6; ++i) f.DescribeBlock(111 + i, Transitions[static_cast<size_t>(i)]);
  f.DescribeByte(121, TeleportAllowed, 1);
  f.DescribeByte(122, EscapeAllowed, 1);
  f.DescribeByte(123, SaveAllowed, 1);
  f.DescribeByte(124, MenuAllowed, 1);
  f.DescribeString(125, BattleBackground, true);
  f.DescribeInt(131, SaveCount, 0);
  f.DescribeInt(132, LastSaveSlot, 1);
  f.DescribeByte(140, BattleWaitMode, 0);
}

void TGmxgSystem::LoadFromStream(TMemoryStream& stream) {
  // The base reads the chunks; the skin and face are then rebuilt from the names just loaded.
  TCatalogBaseItem::LoadFromStream(stream);
  ReloadSystemGraphic();
  RefreshFace();
}

void TGmxgSystem::AfterLoad(TMemoryStream&) {
  if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->ChangedAll();
  // Counts from a save never exceed their blocks, nor the largest id.
  SwitchCount = Clamp<int32_t>(SwitchCount, 0, MaxIds);
  // A count is cut to the bytes actually stored: a SwitchCount of 500 with 300 stored bytes
  // becomes 300.
  if (static_cast<size_t>(SwitchCount) > Switches.size()) SwitchCount = static_cast<int32_t>(Switches.size());
  // Only ever shortened (erase, not resize: nothing to fill).
  Switches.erase(Switches.begin() + SwitchCount, Switches.end());
  // Any nonzero byte reads as on and is stored as 1.
  for (auto& b : Switches) b = b ? 1 : 0;
  VariableCount = Clamp<int32_t>(VariableCount, 0, MaxIds);
  // With a count of 10 but 30 stored bytes, the count becomes 7 and the erase below leaves 28
  // bytes.
  if (static_cast<size_t>(VariableCount) > Variables.size() / 4)
    VariableCount = static_cast<int32_t>(Variables.size() / 4);
  Variables.erase(Variables.begin() + static_cast<ptrdiff_t>(VariableCount) * 4, Variables.end());
  // An unknown scene falls back to the field.
  if (SceneNumber >= SceneCount) SceneNumber = scField;
  MessagePosition = Clamp<int32_t>(MessagePosition, 0, 2);
  if (FaceIndex < 0) FaceIndex = 0;
  // Save slots run 1..15; anything else resets to 1.
  if (LastSaveSlot < 1 || LastSaveSlot > 15) LastSaveSlot = 1;
}

bool TGmxgSystem::GetSwitch(int32_t id) const {
  // Ids past SwitchCount, never written, read as off.
  if (id < 1 || id > SwitchCount) return false;
  return Switches[static_cast<size_t>(id - 1)] != 0;
}

void TGmxgSystem::SetSwitch(int32_t id, bool on) {
  if (id < 1 || id > MaxIds) return;
  // The current value is read before growing, and a notification goes out only when it really
  // changes.
  if (GetSwitch(id) != on)
    if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->Changed(TGmxgPageInputs::piSwitch, id);
  if (id > SwitchCount) {
    // Writing id 10 with a count of 4 grows the block to 10 bytes; ids 5..9 start off.
    Switches.resize(static_cast<size_t>(id), 0);
    SwitchCount = id;
  }
  Switches[static_cast<size_t>(id - 1)] = on ? 1 : 0;
}

int32_t TGmxgSystem::GetVariable(int32_t id) const {
  if (id < 1 || id > VariableCount) return 0;
  int32_t v;
  // The value is copied byte-wise, so the byte array needs no int alignment.
  std::memcpy(&v, Variables.data() + size_t(id - 1) * 4, 4);
  return v;
}

void TGmxgSystem::SetVariable(int32_t id, int32_t value) {
  if (id < 1 || id > MaxIds) return;
  if (GetVariable(id) != value)
    if (TGmxgPageInputs* inputs = PageInputsOf(this)) inputs->Changed(TGmxgPageInputs::piVariable, id);
  if (id > VariableCount) {
    // Growing zero-fills the new variables, so skipped ids read 0.
    Variables.resize(static_cast<size_t>(id) * 4, 0);
    VariableCount = id;
  }
  std::memcpy(Variables.data() + size_t(id - 1) * 4, &value, 4);
}

const TGmxMusic& TGmxgSystem::GetMusic(int n) const {
  n = Clamp(n, 1, 8);
  // Music n is kept in slot 3 + n, so music 1 is slot 4 and music 8 slot 11.
  const TGmxMusic& o = Musics[static_cast<size_t>(3 + n)];
  return o.Name.empty() ? Db().Musics[static_cast<size_t>(n - 1)] : o;
}

void TGmxgSystem::SetMusic(int n, const TGmxMusic& music) {
  if (n < 1 || n > 8) return;
  TGmxMusic& o = Musics[static_cast<size_t>(3 + n)];
  if (music.Equals(Db().Musics[static_cast<size_t>(n - 1)])) {
    o.Name.clear();
  } else {
    // The const_cast is there because Assign takes a non-const record.
    o.Assign(const_cast<TGmxMusic&>(music));
  }
}

const TGmxSound& TGmxgSystem::GetSound(int n) const {
  n = Clamp(n, 1, 12);
  const TGmxSound& o = Sounds[static_cast<size_t>(n - 1)];
  return o.Name.empty() ? Db().Sounds[static_cast<size_t>(n - 1)] : o;
}

void TGmxgSystem::SetSound(int n, const TGmxSound& sound) {
  if (n < 1 || n > 12) return;
  // Sounds 1..4 stay loaded (see PreloadSounds): the old one is released before the change and the
  // new one loaded after.
  bool preloaded = n <= 4;
  if (preloaded) ChorusReleaseSound(GetSoundPath(GetSound(n).Name).c_str());
  TGmxSound& o = Sounds[static_cast<size_t>(n - 1)];
  if (sound.Equals(Db().Sounds[static_cast<size_t>(n - 1)])) {
    o.Name.clear();
  } else {
    o.Assign(const_cast<TGmxSound&>(sound));
  }
  if (preloaded) ChorusLoadSound(GetSoundPath(GetSound(n).Name).c_str());
}

uint8_t TGmxgSystem::GetTransition(int n) const {
  // Out-of-range transitions read 0.
  if (n < 1 || n > 6) return 0;
  uint8_t v = Transitions[static_cast<size_t>(n - 1)];
  return v == 255 ? Db().Transitions[static_cast<size_t>(n - 1)] : v;
}

void TGmxgSystem::SetTransition(int n, uint8_t value) {
  if (n < 1 || n > 6) return;
  Transitions[static_cast<size_t>(n - 1)] = value == Db().Transitions[static_cast<size_t>(n - 1)] ? 255 : value;
}

void TGmxgSystem::SetSystemGraphic(const std::string& name, int32_t mode, int32_t font) {
  const TGmxSystem& db = Db();
  // Any one differing value stores all three; all three equal to the database stores the empty
  // name and zeros.
  if (name != db.SystemGraphic || mode != db.SystemOption1 || font != db.SystemOption2) {
    SystemGraphicName = name;
    BackgroundMode = mode;
    Font = font;
  } else {
    SystemGraphicName.clear();
    BackgroundMode = 0;
    Font = 0;
  }
  ReloadSystemGraphic();
}

void TGmxgSystem::ReloadSystemGraphic() {
  const TGmxSystem& db = Db();
  // A non-empty name makes the mode and font of this object apply too; otherwise the database's
  // three are used.
  bool own = !SystemGraphicName.empty();
  TGmxSystemGraphic* graphic = SystemGraphic;
  // Without a system graphic object nothing is reloaded.
  if (!graphic) return;
  graphic->Load(own ? SystemGraphicName : db.SystemGraphic, db.SystemGraphic2,
                db.ShowFrame ? db.FrameGraphic : std::string());
  graphic->BackgroundMode = own ? BackgroundMode : db.SystemOption1;
  graphic->SetFont(own ? Font : db.SystemOption2);
}

std::string TGmxgSystem::GetMusicPath(const std::string& name) { return FindMusic(name); }
std::string TGmxgSystem::GetSoundPath(const std::string& name) { return FindSound(name); }

void TGmxgSystem::PlayMusic(const TGmxMusic& music, bool force) {
  // Copy first: the record may be one of ours (the memorised music).
  std::string name = music.Name;
  int32_t fadeIn = music.FadeIn, volume = music.Volume, tempo = music.Tempo, balance = music.Balance;
  // The track restarts only when forced, stopped or renamed; volume, tempo and balance are applied
  // every time.
  if (force || MusicStopped || Musics[mNow].Name != name) {
    // The off name stops the music instead of loading a file.
    if (name == SGmxSoundOff) {
      ChorusStopMusic();
    } else {
      ChorusPlayMusic(GetMusicPath(name).c_str());
      ChorusFadeInMusic(fadeIn);
    }
  }
  ChorusSetMusicVolume(volume);
  ChorusSetMusicTempo(tempo);
  ChorusSetMusicBalance(balance);
  TGmxMusic& now = Musics[mNow];
  now.Name = name;
  now.FadeIn = fadeIn;
  now.Volume = volume;
  now.Tempo = tempo;
  now.Balance = balance;
  MusicStopped = 0;
  // Starting a music takes time: the frames it cost are not made up.
  if (MainDraw) MainDraw->ResetFrameTiming();
}

void TGmxgSystem::FadeOutMusic(int32_t ms) {
  // A second fade while stopped does nothing.
  if (MusicStopped) return;
  ChorusFadeOutMusic(ms);
  MusicStopped = 1;
}

void TGmxgSystem::StopMusic() {
  ChorusStopMusic();
  MusicStopped = 1;
}

void TGmxgSystem::PlaySound(const TGmxSound& sound) {
  // The off name plays nothing.
  if (sound.Name == SGmxSoundOff) return;
  ChorusPlaySound(GetSoundPath(sound.Name).c_str(), sound.Volume, sound.Tempo, sound.Balance);
}

void TGmxgSystem::PreloadSounds() {
  // Only system sounds 1..4 are kept loaded; SetSound reloads them when they change.
  for (int n = 1; n <= 4; ++n) ChorusLoadSound(GetSoundPath(GetSound(n).Name).c_str());
}

void TGmxgSystem::RefreshFace() {
  TNimbusSheet& face = *FFaceSheet;
  face.SetSize(48, 48);
  // The sheet is cleared first, so an empty face name leaves it blank.
  face.Clear();
  if (FaceName.empty()) return;
  LoadFaceCell(face, FaceName, FaceIndex);
  // Mirroring follows loading, so the flipped cell is the one shown.
  if (FaceFlipped) face.Mirror();
}

void LoadFaceCell(TNimbusSheet& sheet, const std::string& name, int32_t index) {
  sheet.SetSize(48, 48);
  sheet.Transparent = true;
  // With four 48-pixel cells a row, index 5 is the second cell of the second row.
  sheet.LoadFromFileAt(FindPicture(name, "FaceSet"), CellOrigin(index, 4, 48), false);
}

bool TestPlayKeyHeld(int vk) {
  if (!IsTestPlay) return false;
  const TInputSnapshot in = CurrentInput();
  // Only F9 and F10 are reported; any other key reads false.
  return vk == plat::VK_F9 ? in.F9 : vk == plat::VK_F10 ? in.F10 : false;
}
