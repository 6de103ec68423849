// Result codes of the display, movie, sound, audio-compression and MIDI
// services, their symbolic names, and the exceptions that carry them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

// Codes shared by several services.
inline constexpr uint32_t E_NOTIMPL_CODE = 0x80004001u;
inline constexpr uint32_t E_FAIL_CODE = 0x80004005u;
inline constexpr uint32_t E_OUTOFMEMORY_CODE = 0x8007000Eu;
inline constexpr uint32_t E_INVALIDARG_CODE = 0x80070057u;

// Codes the platform layer's own failures are reported under.
inline constexpr uint32_t DDERR_NODIRECTDRAWHW_CODE = 0x88760233u;
inline constexpr uint32_t DDERR_SURFACELOST_CODE = 0x887601C2u;
inline constexpr uint32_t DDERR_CANTCREATEDC_CODE = 0x88760249u;
inline constexpr uint32_t VFW_E_CANNOT_RENDER_CODE = 0x80040218u;
inline constexpr uint32_t VFW_E_UNKNOWN_FILE_TYPE_CODE = 0x80040240u;
inline constexpr uint32_t DSERR_NODRIVER_CODE = 0x88780078u;
inline constexpr uint32_t DSERR_BADFORMAT_CODE = 0x88780064u;
inline constexpr uint32_t MMSYSERR_NODRIVER_CODE = 6;
inline constexpr uint32_t MMSYSERR_NOMEM_CODE = 7;
inline constexpr uint32_t ACMERR_NOTPOSSIBLE_CODE = 512;

// The platform's text for a code outside the tables (that of E_FAIL).
extern const char* const SUnspecifiedError;

// Symbolic names ("DDERR_SURFACELOST", "VFW_E_NOT_FOUND", "DSERR_NODRIVER",
// "MMSYSERR_NOMEM", ...); any other code gives SUnspecifiedError.
std::string DDErrorName(uint32_t code);
std::string DShowErrorName(uint32_t code);
std::string DSErrorName(uint32_t code);
std::string AcmErrorName(uint32_t code);
// The text of a MIDI output error (at most 127 characters).
std::string MidiErrorText(uint32_t code);

// Table sizes, for checking.
int DDErrorCount();
int DShowErrorCount();
int DSErrorCount();
int AcmErrorCount();

class ECodedError : public Exception {
 public:
  ECodedError(std::string message, uint32_t code) : Exception(std::move(message)), ErrorCode(code) {}
  uint32_t ErrorCode;
};

class EDirectDrawError : public ECodedError {
 public:
  explicit EDirectDrawError(uint32_t code);
};

// The screen component's movie error.
class EDirectShowError : public ECodedError {
 public:
  explicit EDirectShowError(uint32_t code);
  // "Unable to use DirectShow": the movie graph cannot be made.
  EDirectShowError();
  // Adds the movie the error is about to the message.
  void NameMovie(const std::string& file) { FMessage += " (movie \"" + file + "\")"; }
};

// The MP3 player's own error of the same shape; a separate class, so that
// neither handler catches the other's.
namespace NimbusMp3 {
class EDirectShowError : public ECodedError {
 public:
  explicit EDirectShowError(uint32_t code);
};
void DShowCheck(uint32_t code);
}  // namespace NimbusMp3

class EDirectSoundError : public ECodedError {
 public:
  explicit EDirectSoundError(uint32_t code);
  // "Unable to use DirectSound": no sound device.
  EDirectSoundError();
};

class EAcmError : public ECodedError {
 public:
  explicit EAcmError(uint32_t code);
};

class EInvalidWaveFile : public Exception {
 public:
  EInvalidWaveFile();
};

class EMidiError : public ECodedError {
 public:
  explicit EMidiError(uint32_t code);
  // Our own explanation (why there is no synthesizer, naming its sound
  // font) in place of the table's text, whole: the table's limit is for
  // the table's texts.
  EMidiError(uint32_t code, std::string text);
};

class EInvalidMidiFile : public Exception {
 public:
  EInvalidMidiFile();
};

// Checks: raise the matching exception for a failing code; an out-of-memory
// code raises EOutOfMemory instead.
void DDCheck(uint32_t code);      // fails when not 0
void DShowCheck(uint32_t code);   // fails when negative (bit 31 set)
void DSCheck(uint32_t code);      // fails when not 0
void AcmCheck(uint32_t code);     // fails when not 0
void MidiCheck(uint32_t code);    // the low 16 bits; fails when not 0
