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
class EMp3DirectShowError : public Exception {
 public:
  using Exception::Exception;
  int32_t ErrorCode = 0;
};
