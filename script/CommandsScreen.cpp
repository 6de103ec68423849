/*
 * Implements the event commands that change what is seen and heard: system musics, sounds, graphic
 * and transitions, screen erase and show, tint, flash, shake, camera pan, weather, pictures,
 * battle animations on the map, music, sounds and movies. Handlers read the line's parameters and
 * apply them to the system, the screen effects, the party or the picture list, and timed effects
 * can call StartWait so the interpreter pauses for the effect's frame count. Transitions and
 * movies go through the TGmxgSceneScreen interface the field scene wires into GameSceneScreen.
 * Every handler returns true, and the table at the end binds each one to its command code.
 */
#include "script/CommandsScreen.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/NimbusErrors.h"
#include "media/MultiInput.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Party.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

// Null until the field scene sets it; Scene() reaches it through GmxgWired.
TGmxgSceneScreen* GameSceneScreen = nullptr;

namespace {

TGmxgSceneScreen& Scene() { return GmxgWired(GameSceneScreen, "The scene's screen"); }

// A music record from the line's text and four parameters from `first` on:
// fade-in, volume, tempo, balance.
struct TLineMusic : TGmxMusic {
  // Play music reads these from param 0, change system music from param 1, after its situation.
  TLineMusic(const TGmxEventScriptLine& l, int32_t first) {
    Name = l.Text;
    FadeIn = l.GetParam(first);
    Volume = l.GetParam(first + 1);
    Tempo = l.GetParam(first + 2);
    Balance = l.GetParam(first + 3);
  }
};

// A sound record from the text and three parameters: volume, tempo, balance.
struct TLineSound : TGmxSound {
  TLineSound(const TGmxEventScriptLine& l, int32_t first) {
    Name = l.Text;
    Volume = l.GetParam(first);
    Tempo = l.GetParam(first + 1);
    Balance = l.GetParam(first + 2);
  }
};

// --- system settings ---------------------------------------------------------------------

bool ChangeSystemMusic(ScriptContext&, const TGmxEventScriptLine& l) {
  // Situations 0..6 are system musics 2..8 (battle .. game over).
  const int32_t situation = l.GetParam(0);
  // A situation outside 0..6 changes nothing, and the script goes on.
  if (situation < 0 || situation > 6) return true;
  Sys().SetMusic(situation + 2, TLineMusic(l, 1));
  return true;
}

bool ChangeSystemSound(ScriptContext&, const TGmxEventScriptLine& l) {
  const int32_t situation = l.GetParam(0);
  if (situation < 0 || situation > 11) return true;
  // Situations 0..11 become system sounds 1..12; e.g. situation 3 sets sound 4, and 12 is ignored.
  Sys().SetSound(situation + 1, TLineSound(l, 1));
  return true;
}

bool ChangeSystemGraphic(ScriptContext&, const TGmxEventScriptLine& l) {
  Sys().SetSystemGraphic(l.Text, l.GetParam(0), l.GetParam(1));
  return true;
}

bool ChangeTransition(ScriptContext&, const TGmxEventScriptLine& l) {
  const int32_t situation = l.GetParam(0);
  if (situation < 0 || situation > 5) return true;
  // Situations 0..5 become transitions 1..6; the kind is clamped into a byte, so 300 becomes 255
  // and -1 becomes 0.
  Sys().SetTransition(situation + 1, uint8_t(Clamp(l.GetParam(1), 0, 255)));
  return true;
}

// --- screen ----------------------------------------------------------------------------

void HideMessage() {
  // Closes the message window only when it is shown, so erase and show screen never leave it over
  // the transition.
  if (Messages().IsVisible()) Messages().Close();
}

bool EraseScreen(ScriptContext&, const TGmxEventScriptLine& l) {
  HideMessage();
  const int32_t t = l.GetParam(0);
  // A negative transition uses system transition 1; e.g. -1 takes the set default, 5 uses kind 5.
  Scene().EraseScreen(t < 0 ? Sys().GetTransition(1) : t);
  return true;
}

bool ShowScreen(ScriptContext&, const TGmxEventScriptLine& l) {
  HideMessage();
  const int32_t t = l.GetParam(0);
  // A negative transition uses system transition 2 here.
  Scene().ShowScreen(t < 0 ? Sys().GetTransition(2) : t);
  return true;
}

bool TintScreen(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  // Param 4 is the duration in tenths of a second, converted to frames; params 0..3 are the tint's
  // four values.
  const int32_t frames = TenthsAsFrames(l.GetParam(4));
  ScreenEffects().StartTint(l.GetParam(0), l.GetParam(1), l.GetParam(2), l.GetParam(3), frames);
  // Param 5 set makes the script wait out the tint.
  if (l.GetParam(5)) StartWait(ctx, frames);
  return true;
}

// The flash and shake lines' mode at `modeIndex` (older lines lack it: once):
// 0 once, waited for when the parameter at `waitIndex` is set; 1 without end;
// 2 stop.  `start` is told whether the effect is endless.
template <typename Start, typename Stop>
void RunEffect(ScriptContext& ctx, const TGmxEventScriptLine& l, int32_t modeIndex, int32_t waitIndex, int32_t frames,
               Start start, Stop stop) {
  // A line with no param at modeIndex counts as mode 0; a mode above 2 does nothing.
  switch (l.ParamCount() <= modeIndex ? 0 : l.GetParam(modeIndex)) {
    case 0:
      start(false);
      // Only a one-time effect can be waited for; an endless one would never end the wait.
      if (l.GetParam(waitIndex)) StartWait(ctx, frames);
      break;
    case 1: start(true); break;
    case 2: stop(); break;
    default: break;
  }
}

bool FlashScreen(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  const int32_t frames = TenthsAsFrames(l.GetParam(4));
  RunEffect(
      ctx, l, 6, 5, frames,
      [&](bool endless) {
        // Flash lines carry the mode at param 6 and the wait flag at param 5.
        ScreenEffects().StartFlash(l.GetParam(0), l.GetParam(1), l.GetParam(2), l.GetParam(3), frames,
                            endless ? TGmxgScreen::fmRepeat : TGmxgScreen::fmOnce);
      },
      [] { ScreenEffects().StopFlash(); });
  return true;
}

bool ShakeScreen(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  const int32_t frames = TenthsAsFrames(l.GetParam(2));
  RunEffect(
      ctx, l, 4, 3, frames,
      [&](bool endless) {
        // An endless shake is started with 65535 frames and the endless mode instead of the line's
        // duration.
        if (endless) ScreenEffects().StartShake(l.GetParam(0), l.GetParam(1), 65535, TGmxgScreen::smEndless);
        else ScreenEffects().StartShake(l.GetParam(0), l.GetParam(1), frames);
      },
      [] { ScreenEffects().StopShake(); });
  return true;
}

bool PanScreen(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  TGmxgParty& party = Party();
  switch (l.GetParam(0)) {
    case 0:
    // Modes 0 and 1 only set whether the camera follows the party, and never wait.
    case 1: party.CameraFollows = uint8_t(l.GetParam(0)); return true;
    // Mode 2 pans by params 1 and 2 with param 3; mode 3 returns with param 3.
    case 2: party.PanScreen(l.GetParam(1), l.GetParam(2), l.GetParam(3)); break;
    case 3: party.ResetPan(l.GetParam(3)); break;
    // Any other mode does nothing and never waits.
    default: return true;
  }
  // The wait uses the frames left as the party reports them right after the pan started.
  if (l.GetParam(4)) StartWait(ctx, party.GetPanFramesLeft());
  return true;
}

bool Weather(ScriptContext&, const TGmxEventScriptLine& l) {
  ScreenEffects().SetWeather(l.GetParam(0), l.GetParam(1));
  return true;
}

// --- pictures --------------------------------------------------------------------------

// A picture id outside 1..50 raises.
TGmxgPictureItem& Picture(const TGmxEventScriptLine& l) { return Pictures().GetById(l.GetParam(0)); }

// x and y: p2 and p3, or the variables they name when p1 is set.
int32_t PictureX(const TGmxEventScriptLine& l) { return ScriptContext::Value(l.GetParam(1), l.GetParam(2)); }
// Both coordinates share the flag in p1, so either both are constants or both come from variables.
int32_t PictureY(const TGmxEventScriptLine& l) { return ScriptContext::Value(l.GetParam(1), l.GetParam(3)); }

bool ShowPicture(ScriptContext&, const TGmxEventScriptLine& l) {
  TGmxgPictureItem& p = Picture(l);
  // Only lines with more than fifteen params carry a separate bottom value at 14; shorter ones
  // reuse param 6 for it.
  const int32_t bottom = l.ParamCount() > 15 ? l.GetParam(14) : l.GetParam(6);
  p.Show(l.Text, PictureX(l), PictureY(l), l.GetParam(4) != 0, l.GetParam(5), l.GetParam(6), bottom,
         l.GetParam(7) != 0, l.GetParam(8), l.GetParam(9), l.GetParam(10), l.GetParam(11), l.GetParam(12),
         l.GetParam(13));
  return true;
}

bool MovePicture(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  TGmxgPictureItem& p = Picture(l);
  // Move lines keep the bottom value at 16 when they have more than sixteen params.
  const int32_t bottom = l.ParamCount() > 16 ? l.GetParam(16) : l.GetParam(6);
  // Param 14 is the duration in tenths of a second, and param 15 set waits it out.
  const int32_t frames = TenthsAsFrames(l.GetParam(14));
  p.MoveTo(PictureX(l), PictureY(l), l.GetParam(5), l.GetParam(6), bottom, l.GetParam(8), l.GetParam(9),
           l.GetParam(10), l.GetParam(11), l.GetParam(12), l.GetParam(13), frames);
  if (l.GetParam(15)) StartWait(ctx, frames);
  return true;
}

bool ErasePicture(ScriptContext&, const TGmxEventScriptLine& l) {
  Picture(l).Erase();
  return true;
}

// --- map animation ------------------------------------------------------------------------

bool ShowAnimation(ScriptContext& ctx, const TGmxEventScriptLine& l) {
  // ctThisEvent in param 1 targets the event whose script is running.
  const int32_t target = l.GetParam(1) == ctThisEvent ? ctx.OwnerEventId() : l.GetParam(1);
  ScreenEffects().ShowAnimation(l.GetParam(0), false, target, l.GetParam(3) != 0);
  if (l.GetParam(2)) {
    const TGmxAnimationItem* a = DbAnimation ? DbAnimation->Find(l.GetParam(0)) : nullptr;
    // Waits two frames per animation frame, e.g. 20 for a ten-frame animation; one missing from
    // the database waits 0.
    StartWait(ctx, a ? 2 * a->FrameCount() : 0);
  }
  return true;
}

// --- music and sound -----------------------------------------------------------------------

bool PlayMusic(ScriptContext&, const TGmxEventScriptLine& l) {
  Sys().PlayMusic(TLineMusic(l, 0), false);
  return true;
}

bool FadeOutMusic(ScriptContext&, const TGmxEventScriptLine& l) {
  Sys().FadeOutMusic(l.GetParam(0));
  return true;
}

bool MemoriseMusic(ScriptContext&, const TGmxEventScriptLine&) {
  TGmxgSystem& s = Sys();
  // Copies the playing music into the memorised slot for play memorised music to bring back.
  s.Musics[TGmxgSystem::mMemorised].Assign(s.Musics[TGmxgSystem::mNow]);
  return true;
}

bool PlayMemorisedMusic(ScriptContext&, const TGmxEventScriptLine&) {
  TGmxgSystem& s = Sys();
  // The memorised music restarts with no fade-in, whatever fade it had.
  s.Musics[TGmxgSystem::mMemorised].FadeIn = 0;
  s.PlayMusic(s.Musics[TGmxgSystem::mMemorised], false);
  return true;
}

bool PlaySound(ScriptContext&, const TGmxEventScriptLine& l) {
  // The sound-off name stops all sounds instead of playing one.
  if (l.Text == SGmxSoundOff)
    ChorusStopSounds();
  else
    Sys().PlaySound(TLineSound(l, 0));
  return true;
}

bool PlayMovie(ScriptContext&, const TGmxEventScriptLine& l) {
  TGmxgSystem& s = Sys();
  // Wave music shares the wave player, which the movie needs for itself.
  if (IsRiffFile(TGmxgSystem::GetMusicPath(s.Musics[TGmxgSystem::mNow].Name))) s.FadeOutMusic(0);
  // Param 0 chooses whether params 1 and 2 are constants or variable numbers.
  const int32_t x = ScriptContext::Value(l.GetParam(0), l.GetParam(1));
  const int32_t y = ScriptContext::Value(l.GetParam(0), l.GetParam(2));
  // The wave player is released for the movie; restore brings it back and preloads the sounds on
  // every way out.
  ChorusFreeWave();
  auto restore = [&s] {
    ChorusInitWave();
    s.PreloadSounds();
  };
  const std::string path = FindMovie(l.Text);
  try {
    Scene().PlayMovie(path, x, y, l.GetParam(3), l.GetParam(4));
    TakeInputSnapshot();  // drops the keys pressed during the movie
  } catch (EDirectShowError& e) {
    restore();
    // The player's message names no file; a missing one goes by the game's name.
    e.NameMovie(path.empty() ? "Movie/" + l.Text : path);
    throw;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // The music that was playing restarts with no fade-in once the movie ends.
  s.Musics[TGmxgSystem::mNow].FadeIn = 0;
  s.PlayMusic(s.Musics[TGmxgSystem::mNow], false);
  return true;
}

// The screen transitions, the picture commands and movies are marked PreWait::Window; the others
// use PreWait::None.
constexpr ScriptCommand kScreenCommands[] = {
    {ecChangeSystemMusic, "change system music", PreWait::None, &ChangeSystemMusic},
    {ecChangeSystemSound, "change system sound", PreWait::None, &ChangeSystemSound},
    {ecChangeSystemGraphic, "change system graphic", PreWait::None, &ChangeSystemGraphic},
    {ecChangeTransition, "change transition", PreWait::None, &ChangeTransition},
    {ecEraseScreen, "erase screen", PreWait::Window, &EraseScreen},
    {ecShowScreen, "show screen", PreWait::Window, &ShowScreen},
    {ecTintScreen, "tint screen", PreWait::None, &TintScreen},
    {ecFlashScreen, "flash screen", PreWait::None, &FlashScreen},
    {ecShakeScreen, "shake screen", PreWait::None, &ShakeScreen},
    {ecPanScreen, "pan screen", PreWait::None, &PanScreen},
    {ecWeather, "weather", PreWait::None, &Weather},
    {ecShowPicture, "show picture", PreWait::Window, &ShowPicture},
    {ecMovePicture, "move picture", PreWait::Window, &MovePicture},
    {ecErasePicture, "erase picture", PreWait::Window, &ErasePicture},
    {ecShowAnimation, "show battle animation", PreWait::None, &ShowAnimation},
    {ecPlayMusic, "play music", PreWait::None, &PlayMusic},
    {ecFadeOutMusic, "fade out music", PreWait::None, &FadeOutMusic},
    {ecMemoriseMusic, "memorise music", PreWait::None, &MemoriseMusic},
    {ecPlayMemorisedMusic, "play memorised music", PreWait::None, &PlayMemorisedMusic},
    {ecPlaySound, "play sound", PreWait::None, &PlaySound},
    {ecPlayMovie, "play movie", PreWait::Window, &PlayMovie},
};

}  // namespace

// Returns a view over the static table.
std::span<const ScriptCommand> ScreenCommands() { return kScreenCommands; }
