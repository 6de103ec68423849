// The MIDI output device: a General MIDI software synthesizer whose sound is
// rendered on demand (into the game's mixer), not played by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class MidiSynth {
 public:
  virtual ~MidiSynth() = default;
  // Packed short message: status, data 1, data 2 in the low three bytes.
  virtual void ShortMsg(uint32_t message) = 0;
  // A complete system-exclusive message, 0xF0 ... 0xF7.
  virtual void LongMsg(const uint8_t* data, size_t size) = 0;
  // Silences everything and returns every channel to its defaults.
  virtual void Reset() = 0;
  // Adds `frames` stereo frames of the synthesizer's output into `mix`
  // (interleaved floats, full scale 1).  Safe beside the message calls.
  virtual void RenderAdd(float* mix, int frames) = 0;
};

// The sound font: VELMOR_SOUNDFONT, else the General MIDI bank of the
// system.  Empty when none exists.
std::string FindSoundFont();
// Why FindSoundFont found none, naming the file VELMOR_SOUNDFONT set (UTF-8).
std::string NoSoundFontMessage();

// A synthesizer at `rate` Hz, or null with `error` set.
std::unique_ptr<MidiSynth> CreateMidiSynth(int rate, std::string& error);

}  // namespace plat
