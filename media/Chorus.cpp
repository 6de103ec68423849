/*
 * Puts the one TAudioChorus held in MainAudio behind flat functions. Result turns each bool into
 * -1 or 0, and WithAudio catches every exception, so a missing singleton or a throw both read as
 * 0. ChorusCreate must run first, because until it has, every other call returns 0.
 */
#include "media/Chorus.h"

#include <string>

#include "media/AudioChorus.h"

std::unique_ptr<TAudioChorus> MainAudio;

namespace {
constexpr int kTrue = -1;
constexpr int kFalse = 0;

int Result(bool ok) { return ok ? kTrue : kFalse; }

// Runs `f` on the singleton; 0 without one or on any failure.
template <typename F>
int WithAudio(F f) {
  if (!MainAudio) return kFalse;
  try {
    return f(*MainAudio);
  } catch (...) {
    return kFalse;
  }
}

// A null name becomes empty, which PlaySound and LoadSound refuse once ExpandFileName has kept it
// empty.
std::string Name(const char* fileName) { return fileName ? std::string(fileName) : std::string(); }
}  // namespace

int ChorusCreate() {
  // A second create fails and keeps the existing singleton.
  if (MainAudio) return kFalse;
  try {
    MainAudio = std::make_unique<TAudioChorus>();
    return kTrue;
  } catch (...) {
    return kFalse;
  }
}

int ChorusFree() {
  // A second free, or a free before any create, returns 0.
  if (!MainAudio) return kFalse;
  try {
    MainAudio.reset();
  } catch (...) {
  }
  return kTrue;
}

int ChorusInitMidi() {
  return WithAudio([](TAudioChorus& a) { return Result(a.InitMidi()); });
}
int ChorusInitWave() {
  return WithAudio([](TAudioChorus& a) { return Result(a.InitWave()); });
}
int ChorusFreeWave() {
  return WithAudio([](TAudioChorus& a) {
    // Succeeds even when no wave player exists.
    a.FreeWave();
    return kTrue;
  });
}
int ChorusPlayMusic(const char* fileName) {
  return WithAudio([&](TAudioChorus& a) { return Result(a.PlayMusic(Name(fileName))); });
}
int ChorusFadeInMusic(int ms) {
  return WithAudio([&](TAudioChorus& a) {
    a.FadeInMusic(ms);
    return kTrue;
  });
}
int ChorusFadeOutMusic(int ms) {
  return WithAudio([&](TAudioChorus& a) {
    a.FadeOutMusic(ms);
    return kTrue;
  });
}
int ChorusSetMusicVolume(int percent) {
  return WithAudio([&](TAudioChorus& a) {
    a.SetMusicVolume(percent);
    return kTrue;
  });
}
int ChorusSetMusicTempo(int percent) {
  return WithAudio([&](TAudioChorus& a) {
    a.SetMusicTempo(percent);
    return kTrue;
  });
}
int ChorusSetMusicBalance(int balance) {
  return WithAudio([&](TAudioChorus& a) {
    a.SetMusicBalance(balance);
    return kTrue;
  });
}
int ChorusStopMusic() {
  return WithAudio([](TAudioChorus& a) {
    a.StopMusic();
    return kTrue;
  });
}
int ChorusMusicPlaying() {
  return WithAudio([](TAudioChorus& a) { return Result(a.MusicPlaying()); });
}
int ChorusMusicLooped() {
  return WithAudio([](TAudioChorus& a) { return Result(a.MusicLooped()); });
}
int ChorusPlaySound(const char* fileName, int volume, int tempo, int balance) {
  return WithAudio([&](TAudioChorus& a) { return Result(a.PlaySound(Name(fileName), volume, tempo, balance)); });
}
int ChorusStopSounds() {
  return WithAudio([](TAudioChorus& a) { return Result(a.StopSounds()); });
}
int ChorusLoadSound(const char* fileName) {
  return WithAudio([&](TAudioChorus& a) { return Result(a.LoadSound(Name(fileName))); });
}
int ChorusReleaseSound(const char* fileName) {
  return WithAudio([&](TAudioChorus& a) { return Result(a.ReleaseSound(Name(fileName))); });
}
int ChorusMusicPosition() {
  // Returns the position itself rather than -1 or 0. That is seconds or MIDI ticks, and 0 also
  // stands for no singleton or a failure.
  return WithAudio([](TAudioChorus& a) { return a.MusicPosition(); });
}
