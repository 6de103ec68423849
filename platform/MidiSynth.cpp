/*
 * Finds a General MIDI SoundFont, builds a FluidSynth synthesizer on it and wraps it as a
 * MidiSynth. The wrapper turns packed MIDI messages into synth calls and adds its output into a
 * float stereo mix. CreateMidiSynth quiets the library's log once per process, locates the font
 * and checks its header. It then configures and loads the synth, freeing whatever it made when a
 * step fails. The wrapper owns the settings and the synth and frees them with the synth first.
 */
#include "platform/MidiSynth.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SysUtils.h"

namespace plat {
namespace {

// FluidSynth reports through its own log; the game reports failures itself.
void QuietLog(int, const char*, void*) {}

// Installs the quiet handler once, however many synths are created.
std::once_flag gLogOnce;

class FluidMidiSynth : public MidiSynth {
 public:
  FluidMidiSynth(fluid_settings_t* settings, fluid_synth_t* synth) : FSettings(settings), FSynth(synth) {}
  ~FluidMidiSynth() override {
    delete_fluid_synth(FSynth);
    delete_fluid_settings(FSettings);
  }

  void ShortMsg(uint32_t message) override {
    // Status is in the low byte, then the two data bytes: 0x00403C90 is a note on, channel 0, key
    // 0x3C, velocity 0x40.
    const int status = message & 0xFF;
    const int ch = status & 0x0F;
    const int d1 = (message >> 8) & 0x7F;
    const int d2 = (message >> 16) & 0x7F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(FSynth, ch, d1); break;
      case 0x90:
        // A note on with velocity 0 is a note off.
        if (d2 == 0) fluid_synth_noteoff(FSynth, ch, d1);
        else fluid_synth_noteon(FSynth, ch, d1, d2);
        break;
      case 0xA0: fluid_synth_key_pressure(FSynth, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(FSynth, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(FSynth, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(FSynth, ch, d1); break;
      // Two 7-bit bytes, low first, make 14 bits: 0x00 0x40 gives 8192.
      case 0xE0: fluid_synth_pitch_bend(FSynth, ch, d1 | (d2 << 7)); break;
      default: break;
    }
  }

  void LongMsg(const uint8_t* data, size_t size) override {
    // FluidSynth takes the message without its framing bytes.
    if (size < 2 || data[0] != 0xF0) return;
    // F0 7E 7F 09 01 F7 passes the four bytes 7E 7F 09 01; without the final F7, the last byte is
    // kept.
    size_t len = size - 1;
    if (data[size - 1] == 0xF7) --len;
    if (len == 0) return;
    fluid_synth_sysex(FSynth, reinterpret_cast<const char*>(data + 1), static_cast<int>(len), nullptr, nullptr,
                      nullptr, 0);
  }

  void Reset() override { fluid_synth_system_reset(FSynth); }

  void RenderAdd(float* mix, int frames) override {
    FLeft.resize(frames);
    FRight.resize(frames);
    // Left and right are rendered into separate reused buffers and then added into the interleaved
    // mix. A failed render leaves the mix as it was.
    if (fluid_synth_write_float(FSynth, frames, FLeft.data(), 0, 1, FRight.data(), 0, 1) != FLUID_OK) return;
    for (int i = 0; i < frames; ++i) {
      mix[2 * i] += FLeft[i];
      mix[2 * i + 1] += FRight[i];
    }
  }

 private:
  fluid_settings_t* FSettings;
  fluid_synth_t* FSynth;
  std::vector<float> FLeft, FRight;
};

// A file that does not begin as a SoundFont never reaches the library,
// whose loaders write their own complaints beside our one line.
bool IsSoundFont(const std::string& path) {
  try {
    const std::vector<uint8_t> head = ReadFileHead(path, 12);
    return head.size() == 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "sfbk", 4) == 0;
  } catch (const ::Exception&) {
    return false;
  }
}

}  // namespace

std::string FindSoundFont() {
  std::error_code ec;
  if (const char* env = std::getenv("VELMOR_SOUNDFONT"); env && *env)
    return std::filesystem::is_regular_file(env, ec) && ::access(env, R_OK) == 0 ? std::string(env) : std::string();
  // The first existing regular file wins; an unreadable one then fails the header read in
  // IsSoundFont.
  for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                           "/usr/share/soundfonts/default.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2"})
    if (std::filesystem::is_regular_file(path, ec)) return path;
  return {};
}

std::string NoSoundFontMessage() {
  // The two messages match the two ways FindSoundFont comes back empty.
  const char* env = std::getenv("VELMOR_SOUNDFONT");
  if (env && *env)
    return "No General MIDI sound font found (VELMOR_SOUNDFONT names " + QuotedValue(env) +
           ", which is missing or not a regular file that can be read)";
  return "No General MIDI sound font found (set VELMOR_SOUNDFONT)";
}

std::unique_ptr<MidiSynth> CreateMidiSynth(int rate, std::string& error) {
  std::call_once(gLogOnce, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, QuietLog, nullptr);
  });
  const std::string font = FindSoundFont();
  if (font.empty()) {
    error = NoSoundFontMessage();
    return nullptr;
  }
  if (!IsSoundFont(font)) {
    error = "Cannot load the sound font " + QuotedValue(font) + ": not a SoundFont (no RIFF sfbk header)";
    return nullptr;
  }
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) {
    error = "Cannot start the MIDI synthesizer";
    return nullptr;
  }
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  // The synth locks around its own calls, so messages and rendering may come from different
  // threads.
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setint(settings, "synth.chorus.active", 1);
  // Loud General MIDI songs stay below full scale (at 0.4 one in three
  // thousand samples clipped); quiet ones stay well audible.
  fluid_settings_setnum(settings, "synth.gain", 0.25);
  fluid_settings_setint(settings, "synth.polyphony", 128);
  // Samples are read when a program first needs them: the bank is large.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth) {
    delete_fluid_settings(settings);
    error = "Cannot start the MIDI synthesizer";
    return nullptr;
  }
  // The 1 asks for presets to be reset after loading.
  if (fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    error = "Cannot load the sound font " + QuotedValue(font);
    return nullptr;
  }
  return std::make_unique<FluidMidiSynth>(settings, synth);
}

}  // namespace plat
