/*
 * Keeps the screen-wide effects and advances them one frame per Update: a tint eased toward its
 * target, a flash that fades and may restart, a sideways shake, a map animation, and weather
 * particles. DrawAnimation and DrawWeather then render from the same fields, offsetting everything
 * by ShakeX/ShakeY and WorldX/WorldY. DescribeField lists the saved fields, and AfterLoad brings
 * loaded values back into range. A bare screen builds no sheets and draws no random numbers, so it
 * can hold a save's chunk for checking.
 */
#include "world/LGD_Screen.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "platform/SysUtils.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_Ship.h"
#include "world/Wired.h"

TGmxgScreen* GameScreen = nullptr;

namespace {
// A non-finite value (NaN, infinity) falls back to def; anything else is clamped. For example,
// Sane(NaN, 100, 0, 200) gives 100 and Sane(250, 100, 0, 200) gives 200.
double Sane(double v, double def, double low, double high) { return std::isfinite(v) ? Clamp(v, low, high) : def; }
int32_t RoundInt(double v) { return int32_t(Round(v)); }

// An id of zero or below, or no animation database, gives nullptr.
const TGmxAnimationItem* AnimationRecord(int32_t id) { return DbAnimation && id > 0 ? DbAnimation->Find(id) : nullptr; }
}  // namespace

// The sheets are built only here; Clear resets state but never rebuilds them.
TGmxgScreen::TGmxgScreen() {
  BuildSheets();
  TGmxgScreen::Clear();
}

// FBare makes Clear skip ScatterParticles and AfterLoad skip ApplyWeatherColours, so no Random
// call and no sheet is touched.
TGmxgScreen::TGmxgScreen(TBare) : FBare(true) { TGmxgScreen::Clear(); }

void TGmxgScreen::BuildSheets() {
  RainSheet.SetSize(6, 26);
  RainSheet.Clear();
  RainSheet.Transparent = true;
  RainSheet.SetPaletteEntry(1, 255, 255, 255);
  // Rows 0 to 23 set one pixel at column 5 - row / 4: rows 0 to 3 use column 5 and rows 20 to 23
  // use column 0, making a slanted streak. Palette index 0 stays transparent.
  for (int row = 0; row < 24; ++row) RainSheet.ScanLine(row)[5 - row / 4] = 1;
  for (int row = 24; row < 26; ++row) RainSheet.ScanLine(row)[0] = RainSheet.ScanLine(row)[1] = 1;
  RainSheet.UpdatePalette();
  FogSheet.SetSize(16, 18);
  FogSheet.Clear();
  FogSheet.Transparent = false;
  // The fog tile takes random palette indices from Random(3) + 1; ApplyWeatherColours later gives
  // those indices their fog or sand colours.
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) FogSheet.ScanLine(row)[col] = uint8_t(Random(3) + 1);
  // Rows 16 and 17, columns 0 to 3, hold indices 4 to 7. DrawWeather uses these as 1 x 2 sand
  // grains, coloured only by the sandstorm palette.
  for (int row = 16; row < 18; ++row)
    for (int col = 0; col < 4; ++col) FogSheet.ScanLine(row)[col] = uint8_t(4 + col);
  FogSheet.UpdatePalette();
}

void TGmxgScreen::Clear() {
  // FogOpacity1/2 and the animation graphic are not among the described fields, so they are reset
  // here by hand.
  ClearFields();
  FogOpacity1 = FogOpacity2 = 0;
  AnimationGraphic.Clear();
  if (!FBare) ScatterParticles();
}

void TGmxgScreen::ScatterParticles() {
  // Particles[0] is never used. Random lives up to 39 spread the particles' respawns, so weather
  // starts already flowing instead of all at once.
  for (int32_t i = 1; i <= ParticleCount; ++i) {
    TParticle& p = Particles[size_t(i)];
    p = TParticle{};
    p.Life = Random(40);
    p.X = Random(320);
    p.Y = Random(160);
  }
}

void TGmxgScreen::DescribeField(TCatalogFields& f) {
  // Each field gets an id and a default. The tint defaults to 100 (an unchanged screen); every
  // other field defaults to 0. Particles and fog opacities are not saved.
  f.DescribeInt(1, TintTargetRed, 100);
  f.DescribeInt(2, TintTargetGreen, 100);
  f.DescribeInt(3, TintTargetBlue, 100);
  f.DescribeInt(4, TintTargetSaturation, 100);
  f.DescribeDouble(11, TintRed, 100);
  f.DescribeDouble(12, TintGreen, 100);
  f.DescribeDouble(13, TintBlue, 100);
  f.DescribeDouble(14, TintSaturation, 100);
  f.DescribeInt(15, TintFrames, 0);
  f.DescribeInt(20, FlashMode, 0);
  f.DescribeInt(21, FlashRed, 0);
  f.DescribeInt(22, FlashGreen, 0);
  f.DescribeInt(23, FlashBlue, 0);
  f.DescribeDouble(24, FlashLevel, 0);
  f.DescribeInt(25, FlashFrames, 0);
  // 26, 27 and 50 keep a repeating flash and a mirrored animation across a
  // save; older saves lack them and restart from nothing.
  f.DescribeDouble(26, RepeatLevel, 0);
  f.DescribeInt(27, RepeatFrames, 0);
  f.DescribeInt(30, ShakeMode, 0);
  f.DescribeInt(31, ShakePower, 0);
  f.DescribeInt(32, ShakeSpeed, 0);
  f.DescribeInt(33, ShakeX, 0);
  f.DescribeInt(34, ShakeY, 0);
  f.DescribeInt(35, ShakeFrames, 0);
  f.DescribeInt(41, WorldX, 0);
  f.DescribeInt(42, WorldY, 0);
  f.DescribeInt(43, AnimationId, 0);
  f.DescribeInt(44, AnimationTarget, 0);
  f.DescribeInt(45, AnimationCounter, 0);
  f.DescribeByte(46, AnimationPlaying, 0);
  f.DescribeByte(47, AnimationWholeMap, 0);
  f.DescribeInt(48, Weather, 0);
  f.DescribeInt(49, WeatherStrength, 0);
  f.DescribeByte(50, AnimationMirrored, 0);
}

void TGmxgScreen::AfterLoad(TMemoryStream&) {
  // A NaN or infinite double read from a save becomes the field's default instead of spreading
  // through the easing arithmetic in Update.
  TintRed = Sane(TintRed, 100, 0, 200);
  TintGreen = Sane(TintGreen, 100, 0, 200);
  TintBlue = Sane(TintBlue, 100, 0, 200);
  TintSaturation = Sane(TintSaturation, 100, 0, 200);
  FlashLevel = Sane(FlashLevel, 0, 0, 31);
  RepeatLevel = Sane(RepeatLevel, 0, 0, 31);
  WeatherStrength = Clamp(WeatherStrength, 0, 2);
  AnimationCounter = std::max(0, AnimationCounter);
  // The fog palette lives only in FogSheet and is not saved, so it has to be rebuilt from Weather
  // and WeatherStrength.
  if (!FBare) ApplyWeatherColours();
}

// --- tint, flash, shake ----------------------------------------------------------------------

void TGmxgScreen::StartTint(int32_t red, int32_t green, int32_t blue, int32_t saturation, int32_t frames) {
  TintTargetRed = Clamp(red, 0, 200);
  TintTargetGreen = Clamp(green, 0, 200);
  TintTargetBlue = Clamp(blue, 0, 200);
  TintTargetSaturation = Clamp(saturation, 0, 200);
  // With zero frames the target applies at once. Otherwise Update eases toward it over TintFrames
  // frames.
  TintFrames = std::max(0, frames);
  if (TintFrames == 0) {
    TintRed = TintTargetRed;
    TintGreen = TintTargetGreen;
    TintBlue = TintTargetBlue;
    TintSaturation = TintTargetSaturation;
  }
}

void TGmxgScreen::StartFlash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames, int32_t mode) {
  FlashRed = Clamp(red, 0, 31);
  FlashGreen = Clamp(green, 0, 31);
  FlashBlue = Clamp(blue, 0, 31);
  FlashLevel = Sane(level, 0, 0, 31);
  FlashFrames = std::max(0, frames);
  FlashMode = mode;
  // A later fmRepeat restart in Update reloads these copies. Every call also overwrites the copies
  // and the mode, so it replaces any repeating flash.
  RepeatLevel = FlashLevel;
  RepeatFrames = FlashFrames;
}

void TGmxgScreen::StopFlash() {
  FlashMode = fmStopped;
  FlashFrames = 0;
}

void TGmxgScreen::StartShake(int32_t power, int32_t speed, int32_t frames, int32_t mode) {
  // Clamping to 0..1000 keeps power * speed and the angle product in Update well inside int64.
  ShakePower = Clamp(power, 0, 1000);
  ShakeSpeed = Clamp(speed, 0, 1000);
  ShakeFrames = std::max(0, frames);
  ShakeMode = mode;
}

void TGmxgScreen::StopShake() {
  ShakeFrames = 0;
  // An endless shake would otherwise start again at the next update.
  ShakeMode = 0;
}

// The tint and flash are kept as doubles so easing can move by fractions; callers get the nearest
// integer.
int32_t TGmxgScreen::GetTintRed() const { return RoundInt(TintRed); }
int32_t TGmxgScreen::GetTintGreen() const { return RoundInt(TintGreen); }
int32_t TGmxgScreen::GetTintBlue() const { return RoundInt(TintBlue); }
int32_t TGmxgScreen::GetTintSaturation() const { return RoundInt(TintSaturation); }
int32_t TGmxgScreen::GetFlashLevel() const { return RoundInt(FlashLevel); }

// --- map animation -------------------------------------------------------------------------

void TGmxgScreen::ShowAnimation(int32_t id, bool mirrored, int32_t target, bool wholeMap) {
  AnimationId = id;
  AnimationTarget = target;
  // The counter restarts and playing is set only when a record was found, so an unknown id plays
  // nothing.
  AnimationCounter = 0;
  AnimationMirrored = mirrored ? 1 : 0;
  AnimationGraphic.SetAnimation(AnimationRecord(id), mirrored, false);
  AnimationWholeMap = wholeMap ? 1 : 0;
  AnimationPlaying = AnimationGraphic.Animation() ? 1 : 0;
}

void TGmxgScreen::RebindAnimation() {
  if (!AnimationPlaying || AnimationId <= 0) return;
  // Only the id and mirroring are saved, so the record is looked up again. If the id no longer
  // resolves, the animation stops.
  AnimationGraphic.SetAnimation(AnimationRecord(AnimationId), AnimationMirrored != 0, false);
  if (!AnimationGraphic.Animation()) AnimationPlaying = 0;
}

TGmxgCharacter* TGmxgScreen::FindAnimationTarget() const {
  // The party and vehicle codes are checked first. Any other value is an event id on the running
  // map, and an inactive event counts as gone.
  if (AnimationTarget == ctParty) return GameParty;
  if (AnimationTarget == ctBoat) return GameBoat;
  if (AnimationTarget == ctShip) return GameShip;
  if (AnimationTarget == ctAirship) return GameAirship;
  TGmxgEventBase* e = RunningMap().Events.Find(AnimationTarget);
  return e && e->Active ? e : nullptr;
}

// --- weather ----------------------------------------------------------------------------------

void TGmxgScreen::SetWeather(int32_t type, int32_t strength) {
  Weather = type;
  WeatherStrength = Clamp(strength, 0, 2);
  ApplyWeatherColours();
}

void TGmxgScreen::ApplyWeatherColours() {
  static constexpr uint8_t kFog[3][3] = {{255, 255, 255}, {240, 240, 240}, {230, 230, 230}};
  static constexpr uint8_t kSand[7][3] = {{240, 240, 180}, {230, 230, 170}, {220, 220, 160}, {255, 255, 240},
                                          {255, 255, 32},  {255, 180, 32},  {255, 32, 32}};
  static constexpr int32_t kOpacity1[3] = {32, 64, 96}, kOpacity2[3] = {64, 80, 160};
  // Rain and snow use the fixed white RainSheet, so only fog and sandstorm recolour FogSheet. Fog
  // fills indices 1 to 3; sandstorm fills 1 to 7, including the grains.
  if (Weather != wFog && Weather != wSandstorm) return;
  if (Weather == wFog)
    for (int i = 0; i < 3; ++i) FogSheet.SetPaletteEntry(1 + i, kFog[i][0], kFog[i][1], kFog[i][2]);
  else
    for (int i = 0; i < 7; ++i) FogSheet.SetPaletteEntry(1 + i, kSand[i][0], kSand[i][1], kSand[i][2]);
  // Strength picks both layer opacities: for example, strength 1 gives 64 for the first layer and
  // 80 for the second.
  const int s = Clamp(WeatherStrength, 0, 2);
  FogOpacity1 = kOpacity1[s];
  FogOpacity2 = kOpacity2[s];
  FogSheet.UpdatePalette();
}

// Weather moves with the map's content: scrolling down moves it up.
void TGmxgScreen::ShiftWeatherUp(int32_t n) { WorldY = int32_t((int64_t(WorldY) - n + WorldH) % WorldH); }
void TGmxgScreen::ShiftWeatherDown(int32_t n) { WorldY = int32_t((int64_t(WorldY) + n + WorldH) % WorldH); }
// Adding the width before the modulo keeps the result non-negative when moving left past zero:
// WorldX 10 shifted left by 30 gives (10 - 30 + 5120) % 5120 = 5100.
void TGmxgScreen::ShiftWeatherLeft(int32_t n) { WorldX = int32_t((int64_t(WorldX) - n + WorldW) % WorldW); }
void TGmxgScreen::ShiftWeatherRight(int32_t n) { WorldX = int32_t((int64_t(WorldX) + n + WorldW) % WorldW); }

// --- per frame ----------------------------------------------------------------------------------

void TGmxgScreen::Update() {
  if (TintFrames > 0) --TintFrames;
  if (FlashFrames > 0) --FlashFrames;
  if (ShakeFrames > 0) --ShakeFrames;
  // The counter drops before the divisor is computed, so the last frame divides by 1 and lands
  // exactly on the target. From 100 toward 200 over 2 frames: 150, then 200.
  const double d = double(TintFrames) + 1;
  TintRed += (TintTargetRed - TintRed) / d;
  TintGreen += (TintTargetGreen - TintGreen) / d;
  TintBlue += (TintTargetBlue - TintBlue) / d;
  TintSaturation += (TintTargetSaturation - TintSaturation) / d;

  // The flash fades the same way: level 30 with 2 frames becomes 15, then 0. Only then does
  // fmRepeat reload the level and frame count kept by StartFlash.
  FlashLevel -= FlashLevel / (double(FlashFrames) + 1);
  if (FlashFrames <= 0 && FlashMode == fmRepeat) {
    FlashLevel = RepeatLevel;
    FlashFrames = RepeatFrames;
  }

  if (ShakeFrames <= 0) {
    if (ShakeMode == smEndless) {
      // An endless shake refills its counter so the next update keeps shaking; StopShake clears
      // the mode to end it.
      ShakeFrames = 65535;
    } else {
      ShakeX = ShakeY = 0;
    }
  } else {
    const int64_t power = Clamp(ShakePower, 0, 1000), speed = Clamp(ShakeSpeed, 0, 1000);
    // ShakeX chases a sine target of amplitude 2 * power + 1 and moves at most limit per frame.
    // For example, power 5 and speed 4 give limit 6. ShakeY is always 0.
    const int angle = int((int64_t(ShakeFrames) * (speed + 2) * 4) % 256);
    const int64_t e = Trunc(NimbusSin(angle) * double(power * 2 + 1));
    const int64_t limit = power * speed / 4 + 1;
    ShakeX = int32_t(Clamp<int64_t>(e, int64_t(ShakeX) - limit, int64_t(ShakeX) + limit));
    ShakeY = 0;
  }

  if (AnimationPlaying) {
    const TGmxAnimationItem* record = AnimationGraphic.Animation();
    TGmxgCharacter* target = FindAnimationTarget();
    // An animation over a character that is gone shows and flashes nothing.
    if (!record || (!AnimationWholeMap && record->Chunk9 != 1 && !target)) {
      AnimationPlaying = 0;
    } else {
      // The counter advances before use, so counter 1 shows frame 0 and counter 3 shows frame 1.
      // The timing plays once per frame, on odd counts. With 10 frames the animation stops when
      // the counter reaches 20.
      ++AnimationCounter;
      const int64_t frames2 = int64_t(record->FrameCount()) * 2;
      if (AnimationCounter < frames2) {
        const int32_t f = AnimationCounter / 2;
        const TGmxAnimationGraphic::TFlash s = AnimationGraphic.GetScreenFlash(f);
        // The screen flash is restarted every tick with zero frames and fmOnce, which also cancels
        // any repeating flash.
        StartFlash(s.Red, s.Green, s.Blue, s.Level, 0, fmOnce);
        if (target) {
          const TGmxAnimationGraphic::TFlash t = AnimationGraphic.GetTargetFlash(f);
          target->StartFlash(t.Red, t.Green, t.Blue, t.Level, 0);
        }
        if (AnimationCounter % 2 == 1) AnimationGraphic.PlayTiming(f);
      }
      if (AnimationCounter >= frames2) AnimationPlaying = 0;
    }
  }
  UpdateWeather();
}

void TGmxgScreen::UpdateWeather() {
  switch (Weather) {
    case wRain:
      // Rain and snow use particles 1 to 100, and DrawWeather shows at most 100 of them. A dead
      // particle respawns on a one-in-ten (rain) or one-in-twenty (snow) draw.
      for (int32_t i = 1; i <= 100; ++i) {
        TParticle& p = Particles[size_t(i)];
        if (p.Life > 0) {
          --p.Life;
          p.X -= 1;
          p.Y += 4;
        } else if (Random(10) == 0) {
          p.Life = 12;
          p.X = Random(320);
          p.Y = Random(160);
        }
      }
      break;
    case wSnow:
      for (int32_t i = 1; i <= 100; ++i) {
        TParticle& p = Particles[size_t(i)];
        if (p.Life > 0) {
          --p.Life;
          p.X -= Random(2);
          p.Y += Random(2) + 2;
        } else if (Random(20) == 0) {
          p.Life = 30;
          p.X = Random(320);
          p.Y = Random(160);
        }
      }
      break;
    case wSandstorm:
      // Particles 1 and 2 are skipped because their X fields serve as the fog scroll counters in
      // DrawWeather.
      for (int32_t i = 3; i <= ParticleCount; ++i) {
        TParticle& p = Particles[size_t(i)];
        if (p.Life > 0) {
          --p.Life;
          p.StepX += p.SpeedX;
          p.StepY += p.SpeedY;
          // Positions are clamped so the accumulating steps cannot overflow int32.
          p.X = int32_t(Clamp<int64_t>(p.X + Trunc(p.StepX), -100000, 100000));
          p.Y = int32_t(Clamp<int64_t>(p.Y + Trunc(p.StepY), -100000, 100000));
          p.Opacity = std::min(p.Opacity + 2, 100000);
        } else if (Random(10) == 0) {
          const double c = NimbusCos(Random(127) + 1);
          const double s = NimbusSin(Random(127) + 1);
          const int32_t r = Random(80) + 16;
          p.Life = 80;
          // A grain respawns on a point around (160, 0), with X doubled to widen the spread, and
          // then keeps moving in that same direction.
          p.X = int32_t(Trunc(r * c * 2)) + 160;
          p.Y = int32_t(Trunc(r * s));
          p.Opacity = 180;
          p.StepX = p.StepY = 0;
          p.SpeedX = 2 * c;
          p.SpeedY = s;
        }
      }
      break;
    default: break;
  }
}

// --- drawing ------------------------------------------------------------------------------------

void TGmxgScreen::DrawAnimation(TNimbusBoard& board) {
  if (!AnimationPlaying) return;
  const TGmxAnimationItem* record = AnimationGraphic.Animation();
  if (!record) return;
  const int32_t f = AnimationCounter / 2;
  const bool large = record->Chunk3 != 0;
  if (AnimationWholeMap) {
    // WorldX / 16 is in pixels, and the world wraps at 5120 / 16 = 320 and 2560 / 16 = 160. A grid
    // of copies spaced by those amounts therefore covers the screen at any scroll.
    for (int j = -1; j <= 2; ++j)
      for (int k = -1; k <= 1; ++k)
        AnimationGraphic.DrawFrame(board, WorldX / 16 + k * 320 + ShakeX, WorldY / 16 + j * 160 + ShakeY, f, large);
  } else if (record->Chunk9 == 1) {
    AnimationGraphic.DrawFrame(board, 160 + ShakeX, 120 + ShakeY, f, large);
  } else if (TGmxgCharacter* target = FindAnimationTarget()) {
    // Chunk10 values 0, 1 and 2 raise the animation 24, 12 and 0 pixels above the target; values
    // above 2 use 0.
    static constexpr int kRaise[3] = {24, 12, 0};
    const int raise = record->Chunk10 <= 2 ? kRaise[record->Chunk10] : 0;
    AnimationGraphic.DrawFrame(board, target->GetScreenX() + ShakeX, target->GetScreenY() + ShakeY - raise, f, large);
  }
}

void TGmxgScreen::DrawWeather(TNimbusBoard& board) {
  if (Weather < wRain || Weather > wSandstorm) return;
  const int strength = Clamp(WeatherStrength, 0, 2);
  // Both sheets take the current tint and flash, so weather is coloured like the rest of the
  // screen.
  for (TNimbusSheet* s : {&RainSheet, &FogSheet})
    s->Color1.SetAll(Clamp(GetTintRed(), 0, 200), Clamp(GetTintGreen(), 0, 200), Clamp(GetTintBlue(), 0, 200),
                     Clamp(GetTintSaturation(), 0, 200), FlashRed, FlashGreen, FlashBlue,
                     Clamp(GetFlashLevel(), 0, 31), true);
  const int ox = WorldX / 16 + ShakeX, oy = WorldY / 16 + ShakeY;
  if (Weather == wRain || Weather == wSnow) {
    const bool rain = Weather == wRain;
    // Strength 0 to 2 shows 20, 60 or 100 particles. A scattered Life above maxLife stays hidden
    // until it counts down.
    const int n = strength * 40 + 20, maxLife = rain ? 12 : 30;
    const TRect src = rain ? Bounds(0, 0, 6, 24) : Bounds(0, 24, 2, 2);
    for (int i = 1; i <= n; ++i) {
      const TParticle& p = Particles[size_t(i)];
      if (p.Life < 1 || p.Life > maxLife) continue;
      // Opacity fades with remaining life: rain with Life 12 at strength 2 is drawn at 84.
      RainSheet.Opacity = p.Life * (strength + (rain ? 5 : 7));
      for (int j = -1; j <= 2; ++j)
        for (int k = -1; k <= 1; ++k) board.DrawSheet(ox + k * 320 + p.X, oy + j * 160 + p.Y, RainSheet, src);
    }
    return;
  }
  int32_t& a = Particles[1].X;
  int32_t& b = Particles[2].X;
  // These counters advance once per draw, not per Update. The mask keeps them non-negative so the
  // divisions and modulos below never go negative.
  a = (a + 1) & 0x3FFFFFFF;
  b = (b + 1) & 0x3FFFFFFF;
  const int w = int(Trunc(NimbusSin((a / 32) % 256) * 8));
  const TRect tile = Bounds(0, 0, 16, 16);
  FogSheet.Opacity = FogOpacity1;
  // The first layer slides right one pixel every 4 draws. The second slides left every 8 draws and
  // bobs vertically by w.
  for (int r = 0; r <= 14; ++r)
    for (int i = -16; i <= 19; ++i) board.DrawSheet(ShakeX + 16 * i + (a / 4) % 16, ShakeY + 16 * r, FogSheet, tile);
  FogSheet.Opacity = FogOpacity2;
  for (int r = -16; r <= 15; ++r)
    for (int i = 0; i <= 20; ++i)
      board.DrawSheet(ShakeX + 16 * i - (b / 8) % 16, ShakeY + 16 * r + w - 4, FogSheet, tile);
  if (Weather != wSandstorm) return;
  // Strength 0 to 2 draws grains 3 to 127, 191 or 255. Each grain is one 1 x 2 column of the
  // sheet's rows 16 and 17.
  const int last = strength * 64 + 127;
  for (int i = 3; i <= last; ++i) {
    const TParticle& p = Particles[size_t(i)];
    FogSheet.Opacity = std::min(255, p.Opacity);
    board.DrawSheet(ShakeX + p.X, ShakeY + p.Y, FogSheet, Bounds(i % 4, 16, 1, 2));
  }
}
