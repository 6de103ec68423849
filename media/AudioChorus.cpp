/*
 * Sits between the flat audio functions and the players. TAudioChorus builds a mixer, opens an
 * audio output that pulls from it and creates the MP3 player at once; the MIDI and wave players
 * wait for InitMidi and InitWave. Music commands reach every player that exists through
 * EachMusicPlayer, while PlayMusic picks a single player by the file's first four bytes or by its
 * extension. Sound effects live in the wave player's slots, where FindSound, FreeSoundSlot and the
 * FReserved marks choose the slot, so InitWave must run before any sound plays. Failures are
 * swallowed by Quietly and come back as false.
 */
#include "media/AudioChorus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/SysUtils.h"

namespace {

// The audio never raises to the game: what fails gives `failed` (a false, a
// 0) or leaves the rest of the command undone.
template <typename R, typename F>
R Quietly(R failed, F&& work) {
  try {
    return work();
  } catch (...) {
    return failed;
  }
}

}  // namespace

std::string ExpandFileName(const std::string& fileName) {
  // No name (a resource the game lacks) is no file, not the current folder.
  if (fileName.empty()) return {};
  std::string utf8 = plat::ToUtf8(fileName);
  std::error_code ec;
  std::filesystem::path p(utf8);
  // Relative names are joined to the current folder and normalised, so "sfx/../hit.wav" run from
  // /game becomes /game/hit.wav, and both spellings then match in FindSound.
  if (!p.is_absolute()) p = std::filesystem::current_path(ec) / p;
  return plat::FromUtf8(p.lexically_normal().string());
}

TAudioChorus::TAudioChorus() : TAudioChorus(TEnvironment{}) {}

TAudioChorus::TAudioChorus(TEnvironment env) : FMixer(std::make_unique<TSoundMixer>()) {
  FServices = env.Services ? std::move(env.Services) : CreatePlatformAudioServices();
  FCreateMidiOut = env.CreateMidiOut ? std::move(env.CreateMidiOut) : CreateSynthMidiOut;
  // Each empty member of env falls back to the platform's. Without OpenOutput and without a
  // current platform, FOutputOpen stays false.
  if (env.OpenOutput) {
    FOutputOpen = env.OpenOutput(*FMixer);
    FCloseOutput = std::move(env.CloseOutput);
  } else if (plat::HasCurrent()) {
    // The callback keeps a raw pointer. It stays valid because the destructor body closes the
    // output before FMixer, declared first and so destroyed last, goes away.
    TSoundMixer* mixer = FMixer.get();
    FOutputOpen = plat::Current().OpenAudio(plat::AudioSpec{TSoundMixer::OutputRate, 2},
                                            [mixer](int16_t* frames, int count) { mixer->Pull(frames, count); });
    if (FOutputOpen) FCloseOutput = [] { plat::Current().CloseAudio(); };
  }
  // A failing MP3 player leaves FMp3 null instead of making the constructor raise, and PlayMusic
  // then refuses .mp3 files.
  Quietly(false, [&] {
    FMp3 = std::make_unique<TMP3Player>(*FMixer, *FServices);
    return true;
  });
}

// The players go first, while the mixer they feed still lives, and the output closes last.
TAudioChorus::~TAudioChorus() {
  FMp3.reset();
  FMidi.reset();
  FWave.reset();
  if (FOutputOpen && FCloseOutput) FCloseOutput();
}

bool TAudioChorus::InitMidi() {
  return Quietly(false, [&] {
    try {
      // A second call keeps the existing player. An Exception from FCreateMidiOut, such as a
      // missing sound font, is written to stderr and gives false; Quietly catches any other throw.
      if (!FMidi) FMidi = std::make_unique<TMidiPlayer>(FCreateMidiOut(*FMixer), *FServices);
      return true;
    } catch (const Exception& e) {
      std::fprintf(stderr, "VELMOR: %s; MIDI music is silent.\n", plat::ToUtf8(e.Message()).c_str());
      return false;
    }
  });
}

bool TAudioChorus::InitWave() {
  return Quietly(false, [&] {
    if (!FWave) FWave = std::make_unique<TWavePlayer>(*FMixer, *FServices, FOutputOpen);
    // Runs on every call, even when the player already exists, because FreeSoundSlot hands out no
    // slot until there are SoundSlots sounds.
    FWave->SetSoundCount(SoundSlots);
    return true;
  });
}

void TAudioChorus::FreeMidi() { FMidi.reset(); }
void TAudioChorus::FreeWave() { FWave.reset(); }

template <typename F>
bool TAudioChorus::EachMusicPlayer(F&& command) {
  return Quietly(false, [&] {
    if (FMp3) command(*FMp3);
    if (FWave) command(FWave->MusicBuffer());
    if (FMidi) command(*FMidi);
    return true;
  });
}

bool TAudioChorus::PlayMusic(const std::string& fileName) {
  return Quietly(false, [&] {
    // Every player stops first, so a failed start leaves no music playing.
    StopMusic();
    const std::string name = ExpandFileName(fileName);
    const std::vector<uint8_t> head = plat::ReadFileHead(plat::ToUtf8(name), 4);
    if (head.size() < 4) return false;
    const char* magic = reinterpret_cast<const char*>(head.data());
    // MIDI and wave music are recognised by content, whatever the extension. A MIDI file met while
    // FMidi is null falls through to the extension test.
    if (std::string_view(magic, 4) == "MThd" && FMidi) {
      FMidi->LoadFromFile(name);
      // A file whose events could not be merged has nothing to play.
      if (FMidi->EventCount() == 0) return false;
      FMidi->Play();
      return true;
    }
    if (std::string_view(magic, 4) == "RIFF" && FWave) {
      FWave->MusicBuffer().LoadFromFile(name);
      // The sound effects in PlaySound pass false as the last flag, where music passes true.
      FWave->MusicBuffer().Play(100, 100, 50, true);
      return true;
    }
    std::string ext = std::filesystem::path(plat::ToUtf8(name)).extension().string();
    // Lower-cased so that "THEME.MP3" matches.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mp3" && FMp3) {
      FMp3->Play(name);
      return true;
    }
    return false;
  });
}

void TAudioChorus::StopMusic() {
  EachMusicPlayer([](auto& player) { player.Stop(); });
}

void TAudioChorus::FadeInMusic(int ms) {
  EachMusicPlayer([ms](auto& player) { player.FadeIn(ms); });
}

void TAudioChorus::FadeOutMusic(int ms) {
  EachMusicPlayer([ms](auto& player) { player.FadeOut(ms); });
}

void TAudioChorus::SetMusicVolume(int percent) {
  EachMusicPlayer([percent](auto& player) { player.SetVolume(percent); });
}

void TAudioChorus::SetMusicTempo(int percent) {
  EachMusicPlayer([percent](auto& player) { player.SetTempo(percent); });
}

void TAudioChorus::SetMusicBalance(int balance) {
  EachMusicPlayer([balance](auto& player) { player.SetBalance(balance); });
}

bool TAudioChorus::MusicPlaying() {
  bool playing = false;
  // True when any player plays; a throw from one player makes the whole answer false.
  return EachMusicPlayer([&](auto& player) { playing = playing || player.Playing(); }) && playing;
}

bool TAudioChorus::MusicLooped() {
  bool looped = false;
  // The wave music buffer keeps no loop mark.
  return EachMusicPlayer([&](auto& player) {
    if constexpr (requires { player.Looped(); }) looped = looped || player.Looped();
  }) && looped;
}

// The last player that plays gives it: seconds, or the MIDI player's tick.
int TAudioChorus::MusicPosition() {
  int pos = 0;
  return EachMusicPlayer([&](auto& player) {
    // Players are asked in the order MP3, wave buffer, MIDI. An MP3 at 12.7 s alone gives 12, but
    // if the MIDI player also plays, its tick wins.
    if (!player.Playing()) return;
    if constexpr (requires { player.TickPosition(); })
      pos = static_cast<int>(player.TickPosition());
    else
      pos = static_cast<int>(Trunc(player.Position()));
  }) ? pos : 0;
}

int TAudioChorus::FindSound(const std::string& name) {
  if (!FWave) return -1;
  // Bounded by both SoundSlots and the wave player's count, so no slot is found before InitWave
  // has sized the player.
  for (int i = 0; i < SoundSlots && i < FWave->SoundCount(); ++i)
    if (FWave->Sound(i).FileName() == name) return i;
  return -1;
}

int TAudioChorus::FindReservedSound(const std::string& name) {
  if (!FWave) return -1;
  for (int i = 0; i < SoundSlots && i < FWave->SoundCount(); ++i)
    if (FReserved[i] && FWave->Sound(i).FileName() == name) return i;
  return -1;
}

int TAudioChorus::FreeSoundSlot() {
  if (!FWave || FWave->SoundCount() < SoundSlots) return -1;
  // The first slot that is neither reserved nor playing wins. When every slot is busy, slots are
  // taken in turn after the last one given, so FLastSlot 15 gives 0 and the sound in that slot is
  // replaced.
  for (int i = 0; i < SoundSlots; ++i) {
    if (!FReserved[i] && !FWave->Sound(i).Playing()) {
      FLastSlot = i;
      return i;
    }
  }
  FLastSlot = (FLastSlot + 1) % SoundSlots;
  return FLastSlot;
}

bool TAudioChorus::PlaySound(const std::string& fileName, int volume, int tempo, int balance) {
  return Quietly(false, [&] {
    const std::string name = ExpandFileName(fileName);
    if (name.empty()) return false;  // an empty slot holds no name either
    // A file already in a slot, reserved or not, plays from there without being loaded again.
    int slot = FindSound(name);
    if (slot < 0) {
      slot = FreeSoundSlot();
      if (slot < 0) return false;
      FWave->Sound(slot).LoadFromFile(name);
    }
    FWave->Sound(slot).Play(volume, tempo, balance, false);
    return true;
  });
}

bool TAudioChorus::StopSounds() {
  return Quietly(false, [&] {
    if (FWave)
      for (int i = 0; i < FWave->SoundCount(); ++i) FWave->Sound(i).Stop();
    return true;
  });
}

bool TAudioChorus::LoadSound(const std::string& fileName) {
  return Quietly(false, [&] {
    const std::string name = ExpandFileName(fileName);
    if (name.empty()) return false;
    // A slot that already holds the file is kept for it: reserving a second
    // copy would shrink the free slots on every load of a saved game.
    int slot = FindSound(name);
    if (slot < 0) {
      slot = FreeSoundSlot();
      // With no slot to give, the load still reports success but reserves nothing.
      if (slot < 0) return true;
      FWave->Sound(slot).LoadFromFile(name);
    }
    FReserved[slot] = true;
    return true;
  });
}

bool TAudioChorus::ReleaseSound(const std::string& fileName) {
  return Quietly(false, [&] {
    // Only a reserved slot is released. Its sound stays loaded, and PlaySound can still find it.
    const int slot = FindReservedSound(ExpandFileName(fileName));
    if (slot >= 0) FReserved[slot] = false;
    return true;
  });
}
