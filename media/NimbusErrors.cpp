/*
 * Turns numeric result codes from the display, movie, sound, audio-compression and MIDI services
 * into readable names, and into exceptions that carry both the text and the code. Each service has
 * a static table of code-name pairs that Find searches from the top. The *ErrorName functions and
 * MidiErrorText wrap that lookup with a prefix or a fallback text. The exception constructors
 * build their messages from those names and keep the raw code in ErrorCode. The *Check functions
 * are the usual way in: a passing code returns quietly, an out-of-memory code becomes
 * EOutOfMemory, and any other failing code throws the service's own exception.
 */
#include "media/NimbusErrors.h"

#include <cstdio>

// Returned, with no prefix, by every *ErrorName function for a code missing from its table.
// MidiErrorText has its own fallback instead.
const char* const SUnspecifiedError = "Unspecified error";

namespace {

// One row of a lookup table. Name always points at a string literal, so the pointer Find returns
// stays valid for the life of the program.
struct CodeName {
  uint32_t Code;
  const char* Name;
};

// Each helper adds an offset to a fixed base so the tables can list codes by small numbers. For
// example, DD(450) is 0x88760000 + 0x1C2 = 0x887601C2, the same value as DDERR_SURFACELOST_CODE in
// the header.
constexpr uint32_t DD(uint32_t n) { return 0x88760000u + n; }
// The DirectShow table writes its offsets in hex, for example VFW(0x218) = 0x80040218, which
// equals VFW_E_CANNOT_RENDER_CODE.
constexpr uint32_t VFW(uint32_t n) { return 0x80040000u + n; }
// DS offsets are decimal like DD's: DS(120) = 0x88780078, matching DSERR_NODRIVER_CODE.
constexpr uint32_t DS(uint32_t n) { return 0x88780000u + n; }

// Names after "DDERR_".
const CodeName kDirectDraw[] = {
    {E_NOTIMPL_CODE, "UNSUPPORTED"}, {E_FAIL_CODE, "GENERIC"}, {0x800401F0u, "NOTINITIALIZED"},
    {E_OUTOFMEMORY_CODE, "OUTOFMEMORY"}, {E_INVALIDARG_CODE, "INVALIDPARAMS"},
    {DD(5), "ALREADYINITIALIZED"}, {DD(10), "CANNOTATTACHSURFACE"}, {DD(20), "CANNOTDETACHSURFACE"},
    {DD(40), "CURRENTLYNOTAVAIL"}, {DD(55), "EXCEPTION"}, {DD(90), "HEIGHTALIGN"},
    {DD(95), "INCOMPATIBLEPRIMARY"}, {DD(100), "INVALIDCAPS"}, {DD(110), "INVALIDCLIPLIST"},
    {DD(120), "INVALIDMODE"}, {DD(130), "INVALIDOBJECT"}, {DD(145), "INVALIDPIXELFORMAT"},
    {DD(150), "INVALIDRECT"}, {DD(160), "LOCKEDSURFACES"}, {DD(170), "NO3D"}, {DD(180), "NOALPHAHW"},
    {DD(205), "NOCLIPLIST"}, {DD(210), "NOCOLORCONVHW"}, {DD(212), "NOCOOPERATIVELEVELSET"},
    {DD(215), "NOCOLORKEY"}, {DD(220), "NOCOLORKEYHW"}, {DD(222), "NODIRECTDRAWSUPPORT"},
    {DD(225), "NOEXCLUSIVEMODE"}, {DD(230), "NOFLIPHW"}, {DD(240), "NOGDI"}, {DD(250), "NOMIRRORHW"},
    {DD(255), "NOTFOUND"}, {DD(260), "NOOVERLAYHW"}, {DD(280), "NORASTEROPHW"}, {DD(290), "NOROTATIONHW"},
    {DD(310), "NOSTRETCHHW"}, {DD(316), "NOT4BITCOLOR"}, {DD(317), "NOT4BITCOLORINDEX"},
    {DD(320), "NOT8BITCOLOR"}, {DD(330), "NOTEXTUREHW"}, {DD(335), "NOVSYNCHW"}, {DD(340), "NOZBUFFERHW"},
    {DD(350), "NOZOVERLAYHW"}, {DD(360), "OUTOFCAPS"}, {DD(380), "OUTOFVIDEOMEMORY"},
    {DD(382), "OVERLAYCANTCLIP"}, {DD(384), "OVERLAYCOLORKEYONLYONEACTIVE"}, {DD(387), "PALETTEBUSY"},
    {DD(400), "COLORKEYNOTSET"}, {DD(410), "SURFACEALREADYATTACHED"}, {DD(420), "SURFACEALREADYDEPENDENT"},
    {DD(430), "SURFACEBUSY"}, {DD(435), "CANTLOCKSURFACE"}, {DD(440), "SURFACEISOBSCURED"},
    {DD(450), "SURFACELOST"}, {DD(460), "SURFACENOTATTACHED"}, {DD(470), "TOOBIGHEIGHT"},
    {DD(480), "TOOBIGSIZE"}, {DD(490), "TOOBIGWIDTH"}, {DD(510), "UNSUPPORTEDFORMAT"},
    {DD(520), "UNSUPPORTEDMASK"}, {DD(537), "VERTICALBLANKINPROGRESS"}, {DD(540), "WASSTILLDRAWING"},
    {DD(560), "XALIGN"}, {DD(561), "INVALIDDIRECTDRAWGUID"}, {DD(562), "DIRECTDRAWALREADYCREATED"},
    {DD(563), "NODIRECTDRAWHW"}, {DD(564), "PRIMARYSURFACEALREADYEXISTS"}, {DD(565), "NOEMULATION"},
    {DD(566), "REGIONTOOSMALL"}, {DD(567), "CLIPPERISUSINGHWND"}, {DD(568), "NOCLIPPERATTACHED"},
    {DD(569), "NOHWND"}, {DD(570), "HWNDSUBCLASSED"}, {DD(571), "HWNDALREADYSET"},
    {DD(572), "NOPALETTEATTACHED"}, {DD(573), "NOPALETTEHW"}, {DD(574), "BLTFASTCANTCLIP"},
    {DD(575), "NOBLTHW"}, {DD(576), "NODDROPSHW"}, {DD(577), "OVERLAYNOTVISIBLE"},
    {DD(578), "NOOVERLAYDEST"}, {DD(579), "INVALIDPOSITION"}, {DD(580), "NOTAOVERLAYSURFACE"},
    {DD(581), "EXCLUSIVEMODEALREADYSET"}, {DD(582), "NOTFLIPPABLE"}, {DD(583), "CANTDUPLICATE"},
    {DD(584), "NOTLOCKED"}, {DD(585), "CANTCREATEDC"}, {DD(586), "NODC"}, {DD(587), "WRONGMODE"},
    {DD(588), "IMPLICITLYCREATED"}, {DD(589), "NOTPALETTIZED"}, {DD(590), "UNSUPPORTEDMODE"},
    {DD(591), "NOMIPMAPHW"}, {DD(592), "INVALIDSURFACETYPE"}, {DD(620), "DCALREADYCREATED"},
    {DD(640), "CANTPAGELOCK"}, {DD(660), "CANTPAGEUNLOCK"}, {DD(680), "NOTPAGELOCKED"},
};

// Names after "VFW_E_".
const CodeName kDirectShow[] = {
    {VFW(0x200), "INVALIDMEDIATYPE"}, {VFW(0x201), "INVALIDSUBTYPE"}, {VFW(0x202), "NEED_OWNER"},
    {VFW(0x203), "ENUM_OUT_OF_SYNC"}, {VFW(0x204), "ALREADY_CONNECTED"}, {VFW(0x205), "FILTER_ACTIVE"},
    {VFW(0x206), "NO_TYPES"}, {VFW(0x207), "NO_ACCEPTABLE_TYPES"}, {VFW(0x208), "INVALID_DIRECTION"},
    {VFW(0x209), "NOT_CONNECTED"}, {VFW(0x20A), "NO_ALLOCATOR"}, {VFW(0x20B), "RUNTIME_ERROR"},
    {VFW(0x20C), "BUFFER_NOTSET"}, {VFW(0x20D), "BUFFER_OVERFLOW"}, {VFW(0x20E), "BADALIGN"},
    {VFW(0x20F), "ALREADY_COMMITTED"}, {VFW(0x210), "BUFFERS_OUTSTANDING"}, {VFW(0x211), "NOT_COMMITTED"},
    {VFW(0x212), "SIZENOTSET"}, {VFW(0x213), "NO_CLOCK"}, {VFW(0x214), "NO_SINK"},
    {VFW(0x215), "NO_INTERFACE"}, {VFW(0x216), "NOT_FOUND"}, {VFW(0x217), "CANNOT_CONNECT"},
    {VFW(0x218), "CANNOT_RENDER"}, {VFW(0x219), "CHANGING_FORMAT"}, {VFW(0x21A), "NO_COLOR_KEY_SET"},
    {VFW(0x21B), "NOT_OVERLAY_CONNECTION"}, {VFW(0x21C), "NOT_SAMPLE_CONNECTION"},
    {VFW(0x21D), "PALETTE_SET"}, {VFW(0x21E), "COLOR_KEY_SET"}, {VFW(0x21F), "NO_COLOR_KEY_FOUND"},
    {VFW(0x220), "NO_PALETTE_AVAILABLE"}, {VFW(0x221), "NO_DISPLAY_PALETTE"},
    {VFW(0x222), "TOO_MANY_COLORS"}, {VFW(0x223), "STATE_CHANGED"}, {VFW(0x224), "NOT_STOPPED"},
    {VFW(0x225), "NOT_PAUSED"}, {VFW(0x226), "NOT_RUNNING"}, {VFW(0x227), "WRONG_STATE"},
    {VFW(0x228), "START_TIME_AFTER_END"}, {VFW(0x229), "INVALID_RECT"}, {VFW(0x22A), "TYPE_NOT_ACCEPTED"},
    {VFW(0x22B), "SAMPLE_REJECTED"}, {VFW(0x22C), "SAMPLE_REJECTED_EOS"}, {VFW(0x22D), "DUPLICATE_NAME"},
    {VFW(0x22E), "TIMEOUT"}, {VFW(0x22F), "INVALID_FILE_FORMAT"}, {VFW(0x230), "ENUM_OUT_OF_RANGE"},
    {VFW(0x231), "CIRCULAR_GRAPH"}, {VFW(0x232), "NOT_ALLOWED_TO_SAVE"},
    {VFW(0x233), "TIME_ALREADY_PASSED"}, {VFW(0x234), "ALREADY_CANCELLED"},
    {VFW(0x235), "CORRUPT_GRAPH_FILE"}, {VFW(0x236), "ADVISE_ALREADY_SET"},
    {VFW(0x238), "NO_MODEX_AVAILABLE"}, {VFW(0x239), "NO_ADVISE_SET"}, {VFW(0x23A), "NO_FULLSCREEN"},
    {VFW(0x23B), "IN_FULLSCREEN_MODE"}, {VFW(0x240), "UNKNOWN_FILE_TYPE"},
    {VFW(0x241), "CANNOT_LOAD_SOURCE_FILTER"}, {VFW(0x243), "FILE_TOO_SHORT"},
    {VFW(0x244), "INVALID_FILE_VERSION"}, {VFW(0x247), "INVALID_CLSID"}, {VFW(0x248), "INVALID_MEDIA_TYPE"},
    {VFW(0x249), "SAMPLE_TIME_NOT_SET"}, {VFW(0x251), "MEDIA_TIME_NOT_SET"},
    {VFW(0x252), "NO_TIME_FORMAT_SET"}, {VFW(0x253), "MONO_AUDIO_HW"}, {VFW(0x255), "NO_DECOMPRESSOR"},
    {VFW(0x256), "NO_AUDIO_HARDWARE"}, {VFW(0x259), "RPZA"}, {VFW(0x25B), "PROCESSOR_NOT_SUITABLE"},
    {VFW(0x25C), "UNSUPPORTED_AUDIO"}, {VFW(0x25D), "UNSUPPORTED_VIDEO"},
    {VFW(0x25E), "MPEG_NOT_CONSTRAINED"}, {VFW(0x25F), "NOT_IN_GRAPH"}, {VFW(0x261), "NO_TIME_FORMAT"},
    {VFW(0x262), "READ_ONLY"}, {VFW(0x264), "BUFFER_UNDERFLOW"}, {VFW(0x265), "UNSUPPORTED_STREAM"},
    {VFW(0x3F2), "BAD_KEY"},
};

// Unlike the DirectDraw and DirectShow tables, these names already hold their full prefix, so
// DSErrorName adds none.
const CodeName kDirectSound[] = {
    {E_NOTIMPL_CODE, "DSERR_UNSUPPORTED"}, {E_FAIL_CODE, "DSERR_GENERIC"},
    {0x80040110u, "DSERR_NOAGGREGATION"}, {E_OUTOFMEMORY_CODE, "DSERR_OUTOFMEMORY"},
    {E_INVALIDARG_CODE, "DSERR_INVALIDPARAM"}, {DS(10), "DSERR_ALLOCATED"}, {DS(30), "DSERR_CONTROLUNAVAIL"},
    {DS(50), "DSERR_INVALIDCALL"}, {DS(70), "DSERR_PRIOLEVELNEEDED"}, {DS(100), "DSERR_BADFORMAT"},
    {DS(120), "DSERR_NODRIVER"}, {DS(130), "DSERR_ALREADYINITIALIZED"}, {DS(150), "DSERR_BUFFERLOST"},
    {DS(160), "DSERR_OTHERAPPHASPRIO"}, {DS(170), "DSERR_UNINITIALIZED"},
};

// These codes are small plain integers with bit 31 clear, which is why AcmCheck fails on any
// nonzero value rather than testing the sign bit.
const CodeName kAcm[] = {
    {1, "MMSYSERR_ERROR"}, {2, "MMSYSERR_BADDEVICEID"}, {3, "MMSYSERR_NOTENABLED"},
    {4, "MMSYSERR_ALLOCATED"}, {5, "MMSYSERR_INVALHANDLE"}, {6, "MMSYSERR_NODRIVER"},
    {7, "MMSYSERR_NOMEM"}, {8, "MMSYSERR_NOTSUPPORTED"}, {9, "MMSYSERR_BADERRNUM"},
    {10, "MMSYSERR_INVALFLAG"}, {11, "MMSYSERR_INVALPARAM"}, {12, "MMSYSERR_HANDLEBUSY"},
    {13, "MMSYSERR_INVALIDALIAS"}, {14, "MMSYSERR_BADDB"}, {15, "MMSYSERR_KEYNOTFOUND"},
    {16, "MMSYSERR_READERROR"}, {17, "MMSYSERR_WRITEERROR"}, {18, "MMSYSERR_DELETEERROR"},
    {19, "MMSYSERR_VALNOTFOUND"}, {20, "MMSYSERR_NODRIVERCB"}, {512, "ACMERR_NOTPOSSIBLE"},
    {513, "ACMERR_BUSY"}, {514, "ACMERR_UNPREPARED"}, {515, "ACMERR_CANCELED"},
};

// Texts of MIDI output failures, in our own words.
const CodeName kMidiTexts[] = {
    {1, "An unspecified error occurred in the MIDI output."},
    {2, "The MIDI output device number is out of range."},
    {3, "The MIDI driver failed to enable."},
    {4, "The MIDI output device is already in use by another application."},
    {5, "The MIDI output device handle is invalid."},
    {6, "No MIDI output driver is installed."},
    {7, "Not enough memory for the MIDI output."},
    {8, "The MIDI output does not support this function."},
    {9, "Unknown MIDI error number."},
    {10, "An invalid flag was passed to the MIDI output."},
    {11, "An invalid parameter was passed to the MIDI output."},
    {12, "The MIDI output device is busy in another thread."},
    {64, "The MIDI header was not prepared."},
    {65, "The MIDI output is still playing something."},
    {66, "The MIDI map was not found."},
    {67, "The MIDI output port is not ready."},
    {68, "The MIDI output device is not present."},
    {69, "The MIDI setup is not valid."},
    {70, "The MIDI output does not support this open mode."},
    {71, "The MIDI output thru connection failed."},
};

// Linear search in table order: if a code appeared twice, the first row would win. The template
// deduces N, so each table is passed whole with no separate length.
template <size_t N>
const char* Find(const CodeName (&table)[N], uint32_t code) {
  for (const CodeName& e : table)
    if (e.Code == code) return e.Name;
  // Callers treat null as "not in the table" and substitute their own fallback text.
  return nullptr;
}

// Inserts arg literally in place of the first "%s" only; no other printf directive is interpreted.
// Format1("ACM Error(%s)", "ACMERR_BUSY") gives "ACM Error(ACMERR_BUSY)". A pattern without "%s"
// comes back unchanged.
std::string Format1(const char* pattern, const std::string& arg) {
  std::string s = pattern;
  size_t p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, arg);
  return s;
}

}  // namespace

std::string DDErrorName(uint32_t code) {
  const char* n = Find(kDirectDraw, code);
  // The prefix is added only on a hit. An unknown code such as 0x88760001 gives "Unspecified
  // error", not "DDERR_Unspecified error".
  return n ? std::string("DDERR_") + n : SUnspecifiedError;
}
std::string DShowErrorName(uint32_t code) {
  const char* n = Find(kDirectShow, code);
  return n ? std::string("VFW_E_") + n : SUnspecifiedError;
}
std::string DSErrorName(uint32_t code) {
  const char* n = Find(kDirectSound, code);
  return n ? n : SUnspecifiedError;
}
std::string AcmErrorName(uint32_t code) {
  const char* n = Find(kAcm, code);
  return n ? n : SUnspecifiedError;
}
std::string MidiErrorText(uint32_t code) {
  const char* n = Find(kMidiTexts, code);
  // The fallback is the same text as table entry 9, so an unknown code and code 9 read alike.
  std::string s = n ? n : "Unknown MIDI error number.";
  // resize counts bytes, not characters. This limit applies only to table texts; the two-argument
  // EMidiError constructor bypasses it.
  if (s.size() > 127) s.resize(127);
  return s;
}

// std::size is fixed at compile time from each array, so these counts follow any edit to the
// tables.
int DDErrorCount() { return static_cast<int>(std::size(kDirectDraw)); }
int DShowErrorCount() { return static_cast<int>(std::size(kDirectShow)); }
int DSErrorCount() { return static_cast<int>(std::size(kDirectSound)); }
int AcmErrorCount() { return static_cast<int>(std::size(kAcm)); }

// An unknown code still builds a message, for example "DirectDraw Error(Unspecified error)", while
// ErrorCode keeps the exact value for handlers.
EDirectDrawError::EDirectDrawError(uint32_t code)
    : ECodedError(Format1("DirectDraw Error(%s)", DDErrorName(code)), code) {}
EDirectShowError::EDirectShowError(uint32_t code)
    : ECodedError(Format1("DirectShow Error(%s)", DShowErrorName(code)), code) {}
// Code 0 marks a failure with no service result behind it. It is the only way this file builds an
// EDirectShowError with code 0, since DShowCheck never throws for 0.
EDirectShowError::EDirectShowError() : ECodedError("Unable to use DirectShow", 0) {}
// Builds the same message as the screen component's class. Only the type differs, so a catch for
// one class does not catch the other.
NimbusMp3::EDirectShowError::EDirectShowError(uint32_t code)
    : ECodedError(Format1("DirectShow Error(%s)", DShowErrorName(code)), code) {}
EDirectSoundError::EDirectSoundError(uint32_t code)
    : ECodedError(Format1("DirectSound Error(%s)", DSErrorName(code)), code) {}
// As with DirectShow, code 0 here means no service code was involved.
EDirectSoundError::EDirectSoundError() : ECodedError("Unable to use DirectSound", 0) {}
EAcmError::EAcmError(uint32_t code) : ECodedError(Format1("ACM Error(%s)", AcmErrorName(code)), code) {}
EInvalidWaveFile::EInvalidWaveFile() : Exception("Invalid wave file") {}
// The message is the table text, or the fallback text, with no "MIDI Error(...)" wrapper, unlike
// the other services.
EMidiError::EMidiError(uint32_t code) : ECodedError(MidiErrorText(code), code) {}
EMidiError::EMidiError(uint32_t code, std::string text) : ECodedError(std::move(text), code) {}
EInvalidMidiFile::EInvalidMidiFile() : Exception("Arch. MIDI no v\xE1lido") {}

// Any nonzero value fails, including positive ones: DDCheck(1) throws EDirectDrawError(1).
void DDCheck(uint32_t code) {
  if (code == 0) return;
  // Out of memory is tested before the generic throw, so handlers for EOutOfMemory see it from
  // every service.
  if (code == E_OUTOFMEMORY_CODE) throw EOutOfMemory();
  throw EDirectDrawError(code);
}
void DShowCheck(uint32_t code) {
  // Only the sign bit decides. A positive status such as 1 returns quietly, while 0x80040216
  // throws EDirectShowError carrying that code.
  if (!(code & 0x80000000u)) return;
  if (code == E_OUTOFMEMORY_CODE) throw EOutOfMemory();
  throw EDirectShowError(code);
}
// The same test and order as the global DShowCheck, but it throws the MP3 player's class.
void NimbusMp3::DShowCheck(uint32_t code) {
  if (!(code & 0x80000000u)) return;
  if (code == E_OUTOFMEMORY_CODE) throw EOutOfMemory();
  throw NimbusMp3::EDirectShowError(code);
}
void DSCheck(uint32_t code) {
  if (code == 0) return;
  if (code == E_OUTOFMEMORY_CODE) throw EOutOfMemory();
  throw EDirectSoundError(code);
}
void AcmCheck(uint32_t code) {
  if (code == 0) return;
  if (code == E_OUTOFMEMORY_CODE) throw EOutOfMemory();
  throw EAcmError(code);
}
void MidiCheck(uint32_t code) {
  // Only the low 16 bits are kept, so 0x00010007 becomes 7 and raises EOutOfMemory, and 0x00010000
  // counts as success.
  code &= 0xFFFFu;
  if (code == 0) return;
  // MIDI reports memory failure as the small MMSYSERR code, not as E_OUTOFMEMORY_CODE, so the test
  // differs from the other checks.
  if (code == MMSYSERR_NOMEM_CODE) throw EOutOfMemory();
  throw EMidiError(code);
}
