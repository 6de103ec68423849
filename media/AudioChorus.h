// The audio singleton: owns the MIDI, wave and MP3 players and the mixer
// they play into, routes music files to the player that can play them and
// places sound effects into 16 slots.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/MP3Player.h"
#include "media/MidiPlay.h"
#include "media/SoundMixer.h"
#include "media/WavePlayer.h"

class TAudioChorus {
 public:
  static constexpr int SoundSlots = 16;

  // What the singleton runs on.  Empty members take the platform's.
  struct TEnvironment {
    std::unique_ptr<TAudioServices> Services;
    // Opens the audio output with the mixer's pull; false when there is none.
    std::function<bool(TSoundMixer&)> OpenOutput;
    std::function<void()> CloseOutput;
    // The MIDI output device; raises EMidiError when there is none.
    std::function<std::unique_ptr<TMidiOut>(TSoundMixer&)> CreateMidiOut;
  };

  TAudioChorus();
  explicit TAudioChorus(TEnvironment env);
  ~TAudioChorus();
  TAudioChorus(const TAudioChorus&) = delete;
  TAudioChorus& operator=(const TAudioChorus&) = delete;

  bool InitMidi();
  bool InitWave();
  void FreeMidi();
  void FreeWave();
  bool PlayMusic(const std::string& fileName);
  void StopMusic();
  void FadeInMusic(int ms);
  void FadeOutMusic(int ms);
  void SetMusicVolume(int percent);
  void SetMusicTempo(int percent);
  void SetMusicBalance(int balance);
  bool MusicPlaying();
  bool MusicLooped();
  int MusicPosition();
  bool PlaySound(const std::string& fileName, int volume, int tempo, int balance);
  bool StopSounds();
  bool LoadSound(const std::string& fileName);
  bool ReleaseSound(const std::string& fileName);

  int FindSound(const std::string& name);
  int FindReservedSound(const std::string& name);
  int FreeSoundSlot();

  TMidiPlayer* Midi() { return FMidi.get(); }
  TWavePlayer* Wave() { return FWave.get(); }
  TMP3Player* Mp3() { return FMp3.get(); }
  TSoundMixer& Mixer() { return *FMixer; }
  TAudioServices& Services() { return *FServices; }
  bool Reserved(int slot) const { return FReserved.at(slot); }
  int LastSlot() const { return FLastSlot; }
  bool OutputOpen() const { return FOutputOpen; }

 private:
  // Runs `command` on each music player there is: the MP3 player, the wave
  // player's music buffer, the MIDI player.  False when one raised, which
  // ends the command there.
  template <typename F>
  bool EachMusicPlayer(F&& command);

  std::unique_ptr<TSoundMixer> FMixer;
  std::unique_ptr<TAudioServices> FServices;
  std::function<void()> FCloseOutput;
  std::function<std::unique_ptr<TMidiOut>(TSoundMixer&)> FCreateMidiOut;
  bool FOutputOpen = false;
  std::unique_ptr<TMidiPlayer> FMidi;
  std::unique_ptr<TWavePlayer> FWave;
  std::unique_ptr<TMP3Player> FMp3;
  std::array<bool, SoundSlots> FReserved{};
  int FLastSlot = 0;
};

// The full path of a file name, as the file-name comparisons use it.
std::string ExpandFileName(const std::string& fileName);
