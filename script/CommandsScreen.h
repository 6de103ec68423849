// The commands that change what is seen and heard: screen erase and show,
// tint, flash, shake, camera pan, weather, pictures, map animations, music,
// sounds, movies and the system's musics, sounds, graphic and transitions.
#pragma once

#include <cstdint>
#include <string>

// What these commands ask of the scene that runs the map interpreter: its
// transitions and the screen component's movies.  The field scene sets
// GameSceneScreen when it is made.
class TGmxgSceneScreen {
 public:
  virtual ~TGmxgSceneScreen() = default;
  // The transitions of the running scene (kind 0..20).
  virtual void EraseScreen(int32_t transition) = 0;
  virtual void ShowScreen(int32_t transition) = 0;
  // Plays a movie file in a rectangle of the screen; returns when it ends.
  virtual void PlayMovie(const std::string& path, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

extern TGmxgSceneScreen* GameSceneScreen;
