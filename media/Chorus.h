// The flat audio functions: the only way the game makes sound.  They work on
// the one audio singleton, never raise, and return -1 for success and 0 for
// failure.
#pragma once

#include <memory>

class TAudioChorus;

// The audio singleton, from ChorusCreate to ChorusFree.
extern std::unique_ptr<TAudioChorus> MainAudio;

int ChorusCreate();
int ChorusFree();
int ChorusInitMidi();
int ChorusInitWave();
int ChorusFreeWave();
int ChorusPlayMusic(const char* fileName);
int ChorusFadeInMusic(int ms);
int ChorusFadeOutMusic(int ms);
int ChorusSetMusicVolume(int percent);
int ChorusSetMusicTempo(int percent);
int ChorusSetMusicBalance(int balance);
int ChorusStopMusic();
int ChorusMusicPlaying();
int ChorusMusicLooped();
int ChorusPlaySound(const char* fileName, int volume, int tempo, int balance);
int ChorusStopSounds();
int ChorusLoadSound(const char* fileName);
int ChorusReleaseSound(const char* fileName);
int ChorusMusicPosition();
