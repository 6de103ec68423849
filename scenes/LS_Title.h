// Scene 6: the program's logo once per run, then the title picture and the
// three commands new game, continue and quit.
#pragma once

#include <optional>

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

class TGmxTitleScene : public TGmxScene {
 public:
  explicit TGmxTitleScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;
  void ShowLogo();

  bool Started = false;
  bool FirstVisit = true;
  bool AnySave = false;
  TNimbusSheet Picture;
  TGmxWindow CommandWindow;

 private:
  void Start();
  void Leave();

  // The background colour with the picture over it, as last composed: a
  // still title copies it instead of composing it every frame.
  struct TBackdropKey {
    int Width = 0, Height = 0;
    int Brightness = 0;
    uint32_t Colour = 0;
    bool WithPicture = false;
    bool operator==(const TBackdropKey&) const = default;
  };
  TNimbusBoard FBackdrop;
  std::optional<TBackdropKey> FBackdropKey;  // none: compose afresh
};
