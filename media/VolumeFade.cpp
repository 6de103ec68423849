/*
 * Moves a percentage level between 0 and 100 along the millisecond clock: FadeIn or FadeOut
 * records the start time, the start level and the duration, and each later Step recomputes the
 * level from the time elapsed. FadedVolumeMB then turns a volume and that level into hundredths of
 * a decibel.
 */
#include "media/VolumeFade.h"

#include "media/SoundMixer.h"

void TVolumeFade::FadeIn(int ms, uint32_t now) {
  FadingIn = true;
  FadingOut = false;
  FadeDuration = ms;
  FadeLevel = 0;
  FadeStartLevel = 0;
  FadeStart = now;
  if (ms == 0) {
    FadingIn = false;
    FadeLevel = 100;
  }
}

void TVolumeFade::FadeOut(int ms, uint32_t now, int startLevel) {
  FadingIn = false;
  FadingOut = true;
  FadeDuration = ms;
  FadeLevel = startLevel;
  FadeStartLevel = startLevel;
  FadeStart = now;
  if (ms == 0) {
    FadingOut = false;
    FadeLevel = 0;
  }
}

void TVolumeFade::Cancel() {
  FadingIn = FadingOut = false;
  FadeDuration = 0;
  FadeLevel = 100;
}

void TVolumeFade::Step(uint32_t now) {
  // A negative duration holds the level: stepped, it would leave 0..100 and
  // turn a fade out into a rise to full volume.
  if (!Fading() || FadeDuration <= 0) return;
  // Elapsed time over the duration, in percent, counted from the fade's start rather than added
  // per tick; 250 ms into a 1000 ms fade gives 25. The unsigned subtraction still works when the
  // clock wraps.
  const int moved = MulDiv(static_cast<int>(now - FadeStart), 100, FadeDuration);
  if (FadingIn) {
    FadeLevel = FadeStartLevel + moved;
    if (FadeLevel >= 100) {
      FadeLevel = 100;
      FadingIn = false;
    }
  }
  if (FadingOut) {
    FadeLevel = FadeStartLevel - moved;
    if (FadeLevel <= 0) {
      FadeLevel = 0;
      FadingOut = false;
    }
  }
}

int FadedVolumeMB(int volume, int fadeLevel) {
  const int level = volume * fadeLevel;
  // Volume 100 at level 100 gives 10000/100*35-3500 = 0, which is full; volume 50 at level 100
  // gives 50*35-3500 = -1750.
  return level == 0 ? -10000 : (level / 100) * 35 - 3500;
}
