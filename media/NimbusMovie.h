// Movie playback for the screen component: the video scaled into the movie
// rectangle of the screen, the sound through the game's mixer, modal until
// the movie ends, fails or the application closes.
#pragma once

#include <string>

class TNimbusDraw;
class TSoundMixer;

// The body of TNimbusDraw::PlayMovie.  Raises EDirectShowError when the file
// cannot be played, ENimbusDrawAbort when the application closes meanwhile.
// `mixer` takes the sound (none: the movie plays silent).
void PlayNimbusMovie(TNimbusDraw& draw, TSoundMixer* mixer, const std::string& fileName, int x, int y, int width,
                     int height);

// Makes `draw`'s PlayMovie play through PlayNimbusMovie, its sound going to
// the audio singleton's mixer while one exists.
void InstallNimbusMovie(TNimbusDraw& draw);
