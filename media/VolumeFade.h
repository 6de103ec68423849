// The fade of a music or sound volume, shared by the wave, MP3 and MIDI
// players: a level from 0 to 100 percent that a fade moves along the clock.
// The players step it on their own timers; only where a fade out starts
// differs (full level for wave and MP3, the level reached for MIDI).
#pragma once

#include <cstdint>

struct TVolumeFade {
  bool FadingIn = false, FadingOut = false;
  int FadeDuration = 0;    // ms
  int FadeLevel = 100;     // percent
  int FadeStartLevel = 0;  // the level the running fade started from
  uint32_t FadeStart = 0;  // the clock's ms

  bool Fading() const { return FadingIn || FadingOut; }
  // Up from silence; 0 ms is full level at once.
  void FadeIn(int ms, uint32_t now);
  // Down from `startLevel`; 0 ms is silence at once.
  void FadeOut(int ms, uint32_t now, int startLevel);
  // No fade, full level (a voice played afresh).
  void Cancel();
  // The level at `now`; a fade that arrives ends there.
  void Step(uint32_t now);
};

// A wave or MP3 volume (0..100) at a fade level, in hundredths of a decibel:
// 35 a percent below full, silence at 0.
int FadedVolumeMB(int volume, int fadeLevel);
