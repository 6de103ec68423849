// Scene 7: the game-over picture until a key, then the game reset.
#pragma once

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"

class TGmxGameOverScene : public TGmxScene {
 public:
  explicit TGmxGameOverScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;

  bool Started = false;
  TNimbusSheet Picture;

 private:
  void Start();
  // Ends in the game reset, which does not come back (test hosts may).
  void Leave();
};
