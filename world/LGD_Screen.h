// The effects on the whole screen: a tint that eases to its target, a flash
// that fades (once or over and over), a sideways shake, a battle animation
// over a map character or the whole map, and weather (rain, snow, fog,
// sandstorm) with its particles.
#pragma once

#include <array>
#include <cstdint>

#include "data/Catalog.h"
#include "media/NimbusSheet.h"
#include "world/GR_Animation.h"

class TGmxgCharacter;

class TGmxgScreen : public TCatalogBaseItem {
 public:
  enum : int32_t { fmOnce = 0, fmRepeat = 1, fmStopped = 2 };
  enum : int32_t { smEndless = 2 };
  enum : int32_t { wNone = 0, wRain = 1, wSnow = 2, wFog = 3, wSandstorm = 4 };
  static constexpr int32_t ParticleCount = 255;
  static constexpr int32_t WorldW = 5120, WorldH = 2560;  // 1/16 pixel

  int32_t TintTargetRed{}, TintTargetGreen{}, TintTargetBlue{}, TintTargetSaturation{};
  double TintRed{}, TintGreen{}, TintBlue{}, TintSaturation{};
  int32_t TintFrames{};
  int32_t FlashMode{};
  int32_t FlashRed{}, FlashGreen{}, FlashBlue{};  // 0..31
  double FlashLevel{};
  int32_t FlashFrames{};
  // What a repeating flash starts again with.
  double RepeatLevel{};
  int32_t RepeatFrames{};
  int32_t ShakeMode{};
  int32_t ShakePower{}, ShakeSpeed{};
  int32_t ShakeX{}, ShakeY{};  // pixels
  int32_t ShakeFrames{};
  int32_t WorldX{}, WorldY{};  // 1/16 pixel
  int32_t AnimationId{};
  // The party or a vehicle (`TGmxCharacterTarget`), else a map event id.
  int32_t AnimationTarget{};
  int32_t AnimationCounter{};  // two per animation frame
  uint8_t AnimationPlaying{};
  uint8_t AnimationWholeMap{};
  uint8_t AnimationMirrored{};
  int32_t Weather{};
  int32_t WeatherStrength{};  // 0..2

  struct TParticle {
    int32_t Life = 0;
    int32_t X = 0, Y = 0;
    int32_t Opacity = 0;
    double StepX = 0, StepY = 0;  // accumulated
    double SpeedX = 0, SpeedY = 0;
  };
  // 1..255 used.
  std::array<TParticle, ParticleCount + 1> Particles{};
  int32_t FogOpacity1{}, FogOpacity2{};
  TNimbusSheet RainSheet;  // 6 x 26: a slanted streak and a 2 x 2 flake
  TNimbusSheet FogSheet;   // 16 x 18: a 16 x 16 fog tile and sand grains
  TGmxAnimationGraphic AnimationGraphic;

  TGmxgScreen();
  // A screen for checking a save's chunk: no sheets, no random numbers drawn.
  struct TBare {};
  explicit TGmxgScreen(TBare);
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  void StartTint(int32_t red, int32_t green, int32_t blue, int32_t saturation, int32_t frames);
  void StartFlash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames, int32_t mode);
  void StopFlash();
  void StartShake(int32_t power, int32_t speed, int32_t frames, int32_t mode = 0);
  void StopShake();
  int32_t GetTintRed() const;
  int32_t GetTintGreen() const;
  int32_t GetTintBlue() const;
  int32_t GetTintSaturation() const;
  int32_t GetFlashLevel() const;

  void ShowAnimation(int32_t id, bool mirrored, int32_t target, bool wholeMap);
  // After a save is loaded: the playing animation bound again.
  void RebindAnimation();
  // The character the animation plays over; nullptr when it is gone.
  TGmxgCharacter* FindAnimationTarget() const;

  void SetWeather(int32_t type, int32_t strength);
  void ApplyWeatherColours();
  void ShiftWeatherUp(int32_t n);
  void ShiftWeatherDown(int32_t n);
  void ShiftWeatherLeft(int32_t n);
  void ShiftWeatherRight(int32_t n);

  void Update();
  void UpdateWeather();
  void DrawAnimation(TNimbusBoard& board);
  void DrawWeather(TNimbusBoard& board);

 private:
  void BuildSheets();
  void ClearParticles();
  void ScatterParticles();
  bool FBare{};

 protected:
  // Values kept in their ranges, then the fog colours.
  void AfterLoad(TMemoryStream& stream) override;
};

extern TGmxgScreen* GameScreen;
