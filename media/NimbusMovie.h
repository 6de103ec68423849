// Movie playback for the screen component: the video scaled into the movie
// rectangle of the screen, the sound through the game's mixer, modal until
// the movie ends, fails or the application closes.
#pragma once

#include <functional>
#include <string>

class TNimbusDraw;
class TSoundMixer;

// The mixer that takes a movie's sound, asked each time the movie needs it:
// the application's close frees the audio while the movie is still on the
// stack.  Empty, or answering null: the movie plays silent.
using TMovieMixer = std::function<TSoundMixer*()>;

// The body of TNimbusDraw::PlayMovie.  Raises EDirectShowError when the file
// cannot be played, ENimbusDrawAbort when the application closes meanwhile.
void PlayNimbusMovie(TNimbusDraw& draw, const TMovieMixer& mixer, const std::string& fileName, int x, int y,
                     int width, int height);

// Makes `draw`'s PlayMovie play through PlayNimbusMovie, its sound going to
// the audio singleton's mixer while one exists.
void InstallNimbusMovie(TNimbusDraw& draw);
