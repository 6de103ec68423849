// Errors raised by the audio players.  Stand-in declarations until the
// multimedia error unit lands; the players include only this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

class EMidiError : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidMidiFile : public Exception {
 public:
  EInvalidMidiFile() : Exception("Arch. MIDI no v\xE1lido") {}
};
class EInvalidWaveFile : public Exception {
 public:
  EInvalidWaveFile() : Exception("Invalid wave file") {}
};
class EDirectSoundError : public Exception {
 public:
  using Exception::Exception;
  int32_t ErrorCode = 0;
};
class EAcmError : public Exception {
 public:
  using Exception::Exception;
  int32_t ErrorCode = 0;
};
// Raised by the MP3 player and by movie playback.
class EDirectShowError : public Exception {
 public:
  EDirectShowError(int32_t code, const char* name)
      : Exception(std::string("DirectShow Error(") + name + ")"), ErrorCode(code) {}
  int32_t ErrorCode = 0;
};
inline constexpr int32_t VFW_E_NOT_FOUND = static_cast<int32_t>(0x80040216u);
inline constexpr int32_t VFW_E_UNKNOWN_FILE_TYPE = static_cast<int32_t>(0x80040240u);
