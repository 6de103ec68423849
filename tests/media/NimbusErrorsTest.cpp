/*
 * Checks the lookup tables that turn DirectDraw, DirectShow, DirectSound and ACM codes into names,
 * and the check functions built on them. A code found in a table gives its name, and any other
 * code gives "Unspecified error". Each check passes 0, raises EOutOfMemory for E_OUTOFMEMORY_CODE,
 * and otherwise raises its own class with the message "<Kind> Error(<name>)". The player keeps its
 * own DShowCheck and exception class in NimbusMp3, apart from the screen component's.
 */
#include <gtest/gtest.h>

#include "media/NimbusErrors.h"

TEST(NimbusErrors, TablesHaveEveryEntry) {
  // These counts fix each table's length, so adding or dropping an entry fails here before any
  // lookup is tried.
  EXPECT_EQ(DDErrorCount(), 100);
  EXPECT_EQ(DShowErrorCount(), 82);
  EXPECT_EQ(DSErrorCount(), 15);
  EXPECT_EQ(AcmErrorCount(), 24);
}

TEST(NimbusErrors, NamesOfCodes) {
  // The DirectDraw table also answers codes outside its 0x8876 range, such as 0x80004005. Codes in
  // no table fall back to "Unspecified error", as 0x88760001 does for DirectDraw and 0x12345678
  // does for DirectSound.
  struct { std::string (*lookup)(uint32_t); uint32_t code; const char* name; } cases[] = {
      {DDErrorName, 0x887601C2u, "DDERR_SURFACELOST"},
      {DDErrorName, 0x88760005u, "DDERR_ALREADYINITIALIZED"},
      {DDErrorName, 0x88760249u, "DDERR_CANTCREATEDC"},
      {DDErrorName, 0x887602A8u, "DDERR_NOTPAGELOCKED"},
      {DDErrorName, 0x80004005u, "DDERR_GENERIC"},
      {DDErrorName, 0x800401F0u, "DDERR_NOTINITIALIZED"},
      {DDErrorName, 0x88760001u, "Unspecified error"},
      {DShowErrorName, 0x80040200u, "VFW_E_INVALIDMEDIATYPE"},
      {DShowErrorName, 0x80040218u, "VFW_E_CANNOT_RENDER"},
      {DShowErrorName, 0x80040240u, "VFW_E_UNKNOWN_FILE_TYPE"},
      {DShowErrorName, 0x800403F2u, "VFW_E_BAD_KEY"},
      {DShowErrorName, 0x80040237u, "Unspecified error"},
      {DSErrorName, 0x88780078u, "DSERR_NODRIVER"},
      {DSErrorName, 0x887800AAu, "DSERR_UNINITIALIZED"},
      {DSErrorName, 0x80040110u, "DSERR_NOAGGREGATION"},
      {DSErrorName, 0x12345678u, "Unspecified error"},
      {AcmErrorName, 1, "MMSYSERR_ERROR"},
      {AcmErrorName, 20, "MMSYSERR_NODRIVERCB"},
      {AcmErrorName, 512, "ACMERR_NOTPOSSIBLE"},
      {AcmErrorName, 515, "ACMERR_CANCELED"},
      {AcmErrorName, 21, "Unspecified error"},
  };
  // The code is streamed in hex so that a failing case names the code as it is written in the
  // table above.
  for (auto c : cases) EXPECT_EQ(c.lookup(c.code), c.name) << std::hex << c.code;
}

TEST(NimbusErrors, ChecksRaiseTheirClassWithTheMessage) {
  try {
    DDCheck(0x887601C2u);
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_EQ(e.Message(), "DirectDraw Error(DDERR_SURFACELOST)");
    EXPECT_EQ(e.ErrorCode, 0x887601C2u);
  }
  try {
    DSCheck(0x88990001u);
    FAIL();
  } catch (const EDirectSoundError& e) {
    EXPECT_EQ(e.Message(), "DirectSound Error(Unspecified error)");
  }
  EXPECT_THROW(AcmCheck(512), EAcmError);
  EXPECT_THROW(MidiCheck(0x10002), EMidiError);  // only the low 16 bits count
  EXPECT_NO_THROW(MidiCheck(0x10000));
  // Code 7 raises EOutOfMemory and not EMidiError, so MidiCheck picks the out-of-memory class
  // before its own.
  EXPECT_THROW(MidiCheck(7), EOutOfMemory);
  for (auto check : {DDCheck, DShowCheck, DSCheck, AcmCheck}) {
    EXPECT_NO_THROW(check(0));
    // The out-of-memory code raises EOutOfMemory in all four checks, not the check's own class.
    EXPECT_THROW(check(E_OUTOFMEMORY_CODE), EOutOfMemory);
  }
  // Success codes of DirectShow are positive.
  EXPECT_NO_THROW(DShowCheck(1));
  // This code has its top bit clear, so the player's check treats it as success, as the
  // unqualified DShowCheck does with 1.
  EXPECT_NO_THROW(NimbusMp3::DShowCheck(0x00040242u));
  EXPECT_THROW(DShowCheck(0x80040216u), EDirectShowError);
  try {
    NimbusMp3::DShowCheck(0x80040216u);
    FAIL();
  } catch (const EDirectShowError&) {
    FAIL() << "the screen component's class caught the player's error";
  } catch (const NimbusMp3::EDirectShowError& e) {
    EXPECT_EQ(e.Message(), "DirectShow Error(VFW_E_NOT_FOUND)");
  }
}

TEST(NimbusErrors, FixedMessages) {
  EXPECT_EQ(EDirectShowError().Message(), "Unable to use DirectShow");
  EXPECT_EQ(EDirectSoundError().Message(), "Unable to use DirectSound");
  EXPECT_EQ(EInvalidWaveFile().Message(), "Invalid wave file");
  EXPECT_EQ(EInvalidMidiFile().Message(), "Arch. MIDI no v\xE1lido");
  EXPECT_EQ(EAcmError(7).Message(), "ACM Error(MMSYSERR_NOMEM)");
  // MidiErrorText must give a non-empty text of at most 127 characters for a MIDI code.
  EXPECT_LE(MidiErrorText(6).size(), 127u);
  EXPECT_FALSE(MidiErrorText(6).empty());
}
