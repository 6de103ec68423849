/*
 * Two helpers read the little-endian party and menu blocks, bounded both by the stored count and
 * by the block's real size. Music and sound records describe, copy and compare their playing
 * settings. A test-party member maps its five equipment slots to consecutive chunks. The system
 * record clears to a one-hero party, and its DescribeField writes each party or menu block no
 * longer than the bytes it holds.
 */
#include "data/LD_System.h"

#include <algorithm>

namespace {
// Entry `index` of a block of little-endian 16-bit values that claims `count`
// entries; never reads past the block, whatever the count says.
int32_t Word(const std::vector<uint8_t>& block, int32_t count, int32_t index) {
  // An index at or past the count reads as 0, even when the block holds more bytes.
  if (index < 0 || index >= count) return 0;
  size_t at = static_cast<size_t>(index) * 2;
  // Count 3 with a 4-byte block: index 1 reads bytes 2 and 3, while index 2 would need byte 5 and
  // so gives 0.
  if (at + 1 >= block.size()) return 0;
  // The low byte comes first, so bytes 0x05 0x01 give 261.
  return block[at] | (block[at + 1] << 8);
}

int32_t Entries(const std::vector<uint8_t>& block, int32_t count) {
  // The count is clamped in 64 bits to the whole entries present: count 5 with a 6-byte block
  // gives 3, a 5-byte block gives 2, and a negative count gives 0.
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(block.size() / 2)));
}
}  // namespace

// --- TGmxMusic -------------------------------------------------------------------

void TGmxMusic::Clear() {
  ClearFields();
  // The name is set after ClearFields, so a cleared music is the "(OFF)" one.
  Name = SGmxSoundOff;
}

void TGmxMusic::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, false);
  f.DescribeInt(2, FadeIn, 0);
  f.DescribeInt(3, Volume, 100);
  f.DescribeInt(4, Tempo, 100);
  f.DescribeInt(5, Balance, 50);
}

void TGmxMusic::Assign(TCatalogBaseItem& source) {
  // Only a TGmxMusic source is copied; any other kind of item leaves this one unchanged.
  if (auto* s = dynamic_cast<TGmxMusic*>(&source)) {
    Name = s->Name;
    FadeIn = s->FadeIn;
    Volume = s->Volume;
    Tempo = s->Tempo;
    Balance = s->Balance;
  }
}

// The name is compared as an exact string, so names differing only in letter case are unequal.
bool TGmxMusic::Equals(const TGmxMusic& o) const {
  return Name == o.Name && FadeIn == o.FadeIn && Volume == o.Volume && Tempo == o.Tempo && Balance == o.Balance;
}

// --- TGmxSound -------------------------------------------------------------------

void TGmxSound::Clear() {
  ClearFields();
  Name = SGmxSoundOff;
}

void TGmxSound::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, false);
  f.DescribeInt(3, Volume, 100);
  f.DescribeInt(4, Tempo, 100);
  f.DescribeInt(5, Balance, 50);
}

void TGmxSound::Assign(TCatalogBaseItem& source) {
  // Sounds have no fade-in, so four fields are copied.
  if (auto* s = dynamic_cast<TGmxSound*>(&source)) {
    Name = s->Name;
    Volume = s->Volume;
    Tempo = s->Tempo;
    Balance = s->Balance;
  }
}

bool TGmxSound::Equals(const TGmxSound& o) const {
  return Name == o.Name && Volume == o.Volume && Tempo == o.Tempo && Balance == o.Balance;
}

// --- TGmxTestPlayerItem --------------------------------------------------------------

void TGmxTestPlayerItem::DescribeField(TCatalogFields& f) {
  f.DescribeInt(1, HeroId, 1);
  f.DescribeInt(2, Level, 1);
  // Slots 0 to 4 go to chunks 11 to 15, each defaulting to 0.
  for (int32_t slot = 0; slot < 5; ++slot) f.DescribeInt(11 + slot, Equipment[static_cast<size_t>(slot)], 0);
}

// --- TGmxSystem --------------------------------------------------------------------

void TGmxSystem::Clear() {
  ClearFields();
  // These two bytes read back through Word as hero id 1.
  Party = {1, 0};
  // The single menu entry of a cleared record has no meaning of its own; the
  // game's files always carry the menu.
  Menu = {0, 0};
  Chunk82 = 1;
}

void TGmxSystem::DescribeField(TCatalogFields& f) {
  f.DescribeInt(10, Chunk10, 2000);
  for (int i = 0; i < 3; ++i) f.DescribeString(11 + i, VehicleSprite[static_cast<size_t>(i)], true);
  for (int i = 0; i < 3; ++i) f.DescribeInt(14 + i, VehicleIndex[static_cast<size_t>(i)], 0);
  f.DescribeString(17, TitleGraphic, true);
  f.DescribeString(18, GameOverGraphic, true);
  f.DescribeString(19, SystemGraphic, true);
  f.DescribeString(20, SystemGraphic2, true);
  // A count past its block writes the block as it is, not a padding the
  // count could make huge.
  f.DescribeInt(21, PartyCount, 1);
  // The product is taken in 64 bits so a huge PartyCount cannot overflow: with PartyCount 3 and a
  // 4-byte Party, min(6, 4) writes 4 bytes.
  f.DescribeGrowable(22, Party, std::min<int64_t>(int64_t{PartyCount} * 2, static_cast<int64_t>(Party.size())));
  f.DescribeInt(26, MenuCount, 1);
  f.DescribeGrowable(27, Menu, std::min<int64_t>(int64_t{MenuCount} * 2, static_cast<int64_t>(Menu.size())));
  // Musics use chunks 31 to 38, sounds 41 to 52 and transitions 61 to 66.
  for (int i = 0; i < 8; ++i) f.DescribeRecord(31 + i, Musics[static_cast<size_t>(i)]);
  for (int i = 0; i < 12; ++i) f.DescribeRecord(41 + i, Sounds[static_cast<size_t>(i)]);
  for (int i = 0; i < 6; ++i) f.DescribeBlock(61 + i, Transitions[static_cast<size_t>(i)]);
  f.DescribeInt(71, SystemOption1, 0);
  f.DescribeInt(72, SystemOption2, 0);
  f.DescribeInt(81, Chunk81, 1);
  f.DescribeBlock(82, Chunk82);
  f.DescribeString(84, BattleTestBackdrop, true);
  f.DescribeList(85, TestParty);
  f.DescribeInt(91, SaveCount, 0);
  f.DescribeInt(94, Chunk94, 1);
  f.DescribeInt(95, Chunk95, 0);
  f.DescribeInt(96, Chunk96, 0);
  f.DescribeInt(97, EquipByClass, 0);
  f.DescribeInt(98, Chunk98, 0);
  f.DescribeInt(99, ShowFrame, 0);
  f.DescribeString(100, FrameGraphic, true);
  f.DescribeByte(101, SideFacing, 0);
}

// With PartyCount 2 and Party bytes 1,0,4,0, index 1 gives hero 4 and index 2 gives 0.
int32_t TGmxSystem::GetPartyMember(int32_t index) const { return Word(Party, PartyCount, index); }

int32_t TGmxSystem::GetMenuCommand(int32_t index) const { return Word(Menu, MenuCount, index); }

// This is the bound that a loop over GetPartyMember should use, since PartyCount alone may run
// past the block.
int32_t TGmxSystem::PartySize() const { return Entries(Party, PartyCount); }

int32_t TGmxSystem::MenuSize() const { return Entries(Menu, MenuCount); }
