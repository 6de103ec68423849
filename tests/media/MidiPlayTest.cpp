#include "media/MidiPlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>

#include "media/NimbusErrors.h"
#include "tests/media/ChorusTestSupport.h"

using namespace chorus_test;

namespace {

std::vector<uint8_t> NoteOn(int ch, int key, int vel) { return {static_cast<uint8_t>(0x90 | ch), uint8_t(key), uint8_t(vel)}; }
std::vector<uint8_t> NoteOff(int ch, int key) { return {static_cast<uint8_t>(0x80 | ch), uint8_t(key), 0}; }
std::vector<uint8_t> Control(int ch, int c, int v) { return {static_cast<uint8_t>(0xB0 | ch), uint8_t(c), uint8_t(v)}; }
std::vector<uint8_t> EndOfTrack() { return {0xFF, 0x2F, 0x00}; }
std::vector<uint8_t> TempoMeta(uint32_t us) {
  return {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
}

struct MidiFixture : ::testing::Test {
  FakeServices Clock;
  std::vector<Sent> Log;
  std::unique_ptr<TMidiPlayer> Player;

  void SetUp() override {
    Player = std::make_unique<TMidiPlayer>(std::make_unique<RecordingMidiOut>(Clock, Log), Clock);
  }
  void Load(const std::vector<uint8_t>& file) { Player->LoadFromMemory(file.data(), file.size()); }
  std::vector<Sent> SentAt(uint32_t t) const {
    std::vector<Sent> r;
    for (const Sent& s : Log)
      if (s.Time == t) r.push_back(s);
    return r;
  }
  // Times at which a note-on went out, in order.
  std::vector<uint32_t> NoteOnTimes() const {
    std::vector<uint32_t> r;
    for (const Sent& s : Log)
      if (s.Message && (s.Message & 0xF0) == 0x90) r.push_back(s.Time);
    return r;
  }
};

// One note a beat, four beats, division 480, default tempo (a beat 500 ms).
std::vector<uint8_t> FourBeats(int firstDelta = 0) {
  return MidiFile(480, {Track({{uint32_t(firstDelta), NoteOn(0, 60, 100)},
                               {480, NoteOn(0, 62, 100)},
                               {480, NoteOn(0, 64, 100)},
                               {480, NoteOn(0, 65, 100)},
                               {480, NoteOff(0, 65)},
                               {0, EndOfTrack()}})});
}

}  // namespace

TEST_F(MidiFixture, StartUpMessagesGoOutAtTheirMilliseconds) {
  Load(FourBeats());
  Player->Play();
  Clock.Advance(140);
  // GM reset at 50 ms, nothing else before it.
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front().Time, 50u);
  EXPECT_EQ(Log.front().Long, (std::vector<uint8_t>{240, 126, 127, 9, 1, 247}));
  const auto bend = SentAt(100);
  ASSERT_EQ(bend.size(), 64u);
  EXPECT_EQ(bend[0].Message, Cc(0, 101, 0));
  EXPECT_EQ(bend[1].Message, Cc(0, 100, 0));
  EXPECT_EQ(bend[2].Message, Cc(0, 6, 2));
  EXPECT_EQ(bend[3].Message, Cc(0, 38, 0));
  EXPECT_EQ(bend[63].Message, Cc(15, 38, 0));
  const auto volumes = SentAt(120);
  ASSERT_EQ(volumes.size(), 16u);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(volumes[ch].Message, Cc(ch, 7, 100));
  const auto pans = SentAt(130);
  ASSERT_EQ(pans.size(), 16u);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(pans[ch].Message, Cc(ch, 10, 64));
  EXPECT_EQ(Log.size(), 1u + 64 + 16 + 16);  // nothing of the song before 141 ms
  Clock.Advance(1);
  // The reset-all-controllers of every channel, then the first note.
  const auto first = SentAt(141);
  ASSERT_EQ(first.size(), 17u);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(first[ch].Message, Cc(ch, 121, 0));
  EXPECT_EQ(first[16].Message, 0x90u | 60 << 8 | 100 << 16);
}

TEST_F(MidiFixture, LeadInIsHalfABeatBeforeTheFirstNote) {
  Load(FourBeats(960));
  Player->Play();
  EXPECT_EQ(Player->TickPosition(), 720u);
  Clock.Advance(141);
  // 240 ticks at 0.96 ticks a millisecond: the note a quarter second later.
  Clock.Advance(300);
  const auto notes = NoteOnTimes();
  ASSERT_FALSE(notes.empty());
  EXPECT_NEAR(static_cast<int>(notes[0]), 141 + 250, 2);
  // Later beats keep the tempo: 500 ms apart.
  Clock.Advance(1600);
  const auto all = NoteOnTimes();
  ASSERT_GE(all.size(), 4u);
  EXPECT_NEAR(static_cast<int>(all[1] - all[0]), 500, 2);
  EXPECT_NEAR(static_cast<int>(all[3] - all[0]), 1500, 2);
}

TEST(MidiTempoDivisor, Table) {
  struct Case {
    uint32_t Micros;
    int Percent;
    int Expected;
  };
  const Case cases[] = {
      {500000, 100, 500000},      // stays as it is
      {500000, 200, 250000},      // double speed halves it
      {500000, 50, 1000000},      //
      {500000, 0, 50000000 / 1024 * 1024},  // 0 counts as 1 %: nothing fits 16 bits x 128
      {500001, 100, 500000},      // 62500 x 8 leaves the smallest remainder (1)
      {16777215, 100, 16777215 / 1024 * 1024},
      {1, 10000, 1},              // would be 0 and stop the clock
      {600000, 150, 400000},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeTempoDivisor(c.Micros, c.Percent), c.Expected) << c.Micros << " " << c.Percent;
}

TEST_F(MidiFixture, TempoPercentAndTempoEventsChangeTheRate) {
  auto file = MidiFile(480, {Track({{0, TempoMeta(250000)},
                                    {0, NoteOn(0, 60, 100)},
                                    {480, NoteOn(0, 62, 100)},
                                    {480, EndOfTrack()}})});
  Load(file);
  Player->Play();
  EXPECT_EQ(Player->TempoMicros(), 250000u);
  EXPECT_EQ(Player->TempoDivisor(), 250000);
  Player->SetTempo(200);
  EXPECT_EQ(Player->TempoDivisor(), 125000);
  Player->SetTempo(0);
  EXPECT_EQ(Player->TempoDivisor(), ComputeTempoDivisor(250000, 1));
}

TEST_F(MidiFixture, TempoZeroIsIgnored) {
  Load(MidiFile(480, {Track({{0, TempoMeta(0)}, {0, NoteOn(0, 60, 100)}, {480, NoteOn(0, 62, 1)}, {0, EndOfTrack()}})}));
  Player->Play();
  EXPECT_EQ(Player->TempoMicros(), 500000u);
  Clock.Advance(1000);
  ASSERT_GE(NoteOnTimes().size(), 2u);
  EXPECT_NEAR(static_cast<int>(NoteOnTimes()[1]), 141 + 500, 2);
  EXPECT_EQ(Player->TempoMicros(), 500000u);
}

TEST_F(MidiFixture, LoopMarkerRestartsAtTheEarliestEventOfItsTick) {
  // Two tracks: the marker sits in track 1 at tick 480, a note of track 0 at
  // the same tick comes first in the merged list.
  auto file = MidiFile(480, {Track({{0, NoteOn(0, 60, 100)}, {480, NoteOn(0, 61, 100)}, {480, NoteOn(0, 62, 100)},
                                    {480, NoteOff(0, 62)}, {0, EndOfTrack()}}),
                             Track({{480, Control(1, 111, 0)}, {0, EndOfTrack()}})});
  Load(file);
  EXPECT_EQ(Player->LoopTick(), 480u);
  EXPECT_EQ(Player->EndTick(), 1440u);
  const int loopIndex = Player->LoopIndex();
  EXPECT_EQ(loopIndex, 16 + 1);  // after the resets and note 60: note 61 at tick 480
  Player->Play();
  Clock.Advance(141 + 1400);
  EXPECT_FALSE(Player->Looped());
  Clock.Advance(200);
  EXPECT_TRUE(Player->Looped());
  // After the jump the next notes are 61, 62 again, not 60.
  Clock.Advance(1100);
  std::vector<int> keys;
  for (const Sent& s : Log)
    if (s.Message && (s.Message & 0xF0) == 0x90) keys.push_back((s.Message >> 8) & 127);
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ((std::vector<int>(keys.begin(), keys.begin() + 6)), (std::vector<int>{60, 61, 62, 61, 62, 61}));
}

TEST_F(MidiFixture, WithoutMarkerTheSongLoopsFromItsStart) {
  Load(FourBeats());
  Player->Play();
  Clock.Advance(141 + 2000 + 100);
  EXPECT_TRUE(Player->Looped());
  const auto notes = NoteOnTimes();
  ASSERT_GE(notes.size(), 5u);
  EXPECT_NEAR(static_cast<int>(notes[4] - notes[0]), 2000, 2);  // right after the last event
}

TEST_F(MidiFixture, MarkerAtTheEndPlaysOnce) {
  auto file = MidiFile(480, {Track({{0, NoteOn(0, 60, 100)}, {480, NoteOff(0, 60)}, {0, Control(0, 111, 0)}})});
  Load(file);
  Player->Play();
  Clock.Advance(141 + 600);
  EXPECT_TRUE(Player->Looped());
  EXPECT_TRUE(Player->Playing());
  const size_t before = Log.size();
  Clock.Advance(2000);
  EXPECT_EQ(Log.size(), before);
  EXPECT_EQ(NoteOnTimes().size(), 1u);
}

TEST_F(MidiFixture, VolumeAndBalanceArithmetic) {
  auto file = MidiFile(480, {Track({{0, Control(2, 7, 100)}, {0, Control(2, 10, 64)}, {0, Control(3, 10, 10)},
                                    {0, NoteOn(2, 60, 90)}, {960, EndOfTrack()}})});
  Load(file);
  Player->Play();
  Player->SetVolume(50);  // before the start-up volumes: only stored
  Player->SetBalance(0);
  Clock.Advance(141);
  auto find = [&](int ch, int c) {
    for (const Sent& s : Log)
      if (s.Message && (s.Message & 0xFF) == unsigned(0xB0 | ch) && ((s.Message >> 8) & 127) == unsigned(c) &&
          s.Time == 141)
        return int(s.Message >> 16);
    return -1;
  };
  EXPECT_EQ(find(2, 7), 50);   // 100 x 50 %
  EXPECT_EQ(find(2, 10), 0);   // 64 - 100, clamped
  EXPECT_EQ(find(3, 10), 0);
  // Start-up volumes: 100 x 50 % on every channel; pans 64 + 0 x 2 - 100.
  for (const Sent& s : SentAt(120)) EXPECT_EQ(s.Message >> 16, 50u);
  for (const Sent& s : SentAt(130)) EXPECT_EQ(s.Message >> 16, 0u);
  Log.clear();
  Player->SetBalance(100);  // resends the stored pans: 64 + 100 and 10 + 100
  ASSERT_EQ(Log.size(), 16u);
  EXPECT_EQ(Log[2].Message, Cc(2, 10, 127));
  EXPECT_EQ(Log[3].Message, Cc(3, 10, 110));
  EXPECT_EQ(Log[0].Message, Cc(0, 10, 127));
}

TEST_F(MidiFixture, FadesResendTheChannelVolumes) {
  Load(MidiFile(480, {Track({{0, NoteOn(0, 60, 100)}, {96000, EndOfTrack()}})}));
  Player->Play();
  Clock.Advance(200);
  Log.clear();
  Player->FadeOut(1000);  // from level 100
  ASSERT_EQ(Log.size(), 16u);
  EXPECT_EQ(Log[0].Message, Cc(0, 7, 100));
  Clock.Advance(500);
  EXPECT_NEAR(Player->FadeLevel(), 50, 10);
  Clock.Advance(600);
  EXPECT_EQ(Player->FadeLevel(), 0);
  EXPECT_EQ(Log.back().Message, Cc(15, 7, 0));
  // The volumes go out every 100 ms while fading, not every tick.
  size_t volumeBursts = 0;
  for (const Sent& s : Log)
    if (s.Message == Cc(0, 7, s.Message >> 16) && s.Message) ++volumeBursts;
  EXPECT_LE(volumeBursts, 13u);
  Player->FadeIn(0);
  EXPECT_EQ(Player->FadeLevel(), 100);
}

TEST_F(MidiFixture, StopSilencesEveryChannel) {
  Load(FourBeats());
  Player->Play();
  Clock.Advance(300);
  Log.clear();
  Player->Stop();
  ASSERT_EQ(Log.size(), 32u);
  EXPECT_EQ(Log[0].Message, Cc(0, 64, 0));
  EXPECT_EQ(Log[1].Message, Cc(0, 123, 0));
  EXPECT_EQ(Log[31].Message, Cc(15, 123, 0));
  Log.clear();
  Player->Stop();  // only while playing
  EXPECT_TRUE(Log.empty());
}

TEST_F(MidiFixture, SysExIsSentWhenDue) {
  auto file = MidiFile(480, {Track({{0, {0xF0, 0x03, 0x43, 0x10, 0xF7}}, {0, NoteOn(0, 60, 100)}, {480, EndOfTrack()}})});
  Load(file);
  Player->Play();
  Clock.Advance(145);
  std::vector<std::vector<uint8_t>> longs;
  for (const Sent& s : Log)
    if (!s.Message) longs.push_back(s.Long);
  ASSERT_EQ(longs.size(), 2u);
  EXPECT_EQ(longs[1], (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0xF7}));
}

namespace {

// What a song sends, and the positions read on the way, when the main thread
// acts at the given milliseconds.
struct Action {
  uint32_t At;
  std::function<void(TMidiPlayer&)> Do;
};
struct SongRun {
  std::vector<Sent> Log;
  std::vector<std::tuple<uint32_t, int64_t, bool>> Reads;  // position, remainder, looped
  uint64_t Calls = 0;
};
SongRun PlaySong(const std::vector<uint8_t>& file, const std::vector<Action>& actions, uint32_t ms, bool everyMs) {
  SongRun run;
  FakeServices clock;
  clock.IgnoreDelays = everyMs;
  TMidiPlayer player(std::make_unique<RecordingMidiOut>(clock, run.Log), clock);
  player.LoadFromMemory(file.data(), file.size());
  player.Play();
  size_t next = 0;
  for (uint32_t t = 1; t <= ms; ++t) {
    clock.Advance(1);
    for (; next < actions.size() && actions[next].At == t; ++next) actions[next].Do(player);
    if (t % 37 == 0) run.Reads.emplace_back(player.TickPosition(), player.TickRemainder(), player.Looped());
  }
  run.Calls = clock.Calls;
  return run;
}

}  // namespace

// The timer sleeps between the ticks that send something; the song must not
// notice: same messages at the same milliseconds, same positions, with tempo
// events, odd divisions, SysEx, loops, fades and changes from outside.
TEST(MidiSleepingTimer, SendsWhatATickEveryMillisecondSends) {
  const std::vector<uint8_t> sysex = {0xF0, 0x03, 0x43, 0x10, 0xF7};
  // Division 96 at 500000 us: 0.192 ticks a millisecond, the remainder matters.
  const auto looping = MidiFile(96, {Track({{0, TempoMeta(500000)}, {0, NoteOn(0, 60, 100)}, {96, NoteOn(0, 62, 100)},
                                            {7, Control(0, 7, 90)}, {89, TempoMeta(250000)}, {13, NoteOn(1, 64, 80)},
                                            {50, sysex}, {0, NoteOn(0, 65, 100)}, {100, TempoMeta(1000000)},
                                            {1, NoteOff(0, 65)}, {150, NoteOn(0, 67, 100)}, {45, EndOfTrack()}}),
                                     Track({{200, Control(1, 111, 0)}, {0, EndOfTrack()}})});
  // Ends with a SysEx after the marker: the end is seen one tick later.
  const auto once = MidiFile(480, {Track({{960, NoteOn(0, 60, 100)}, {480, NoteOff(0, 60)}, {0, Control(0, 111, 0)},
                                          {0, sysex}})});
  const auto tempo = [](int v) { return [v](TMidiPlayer& p) { p.SetTempo(v); }; };
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    std::vector<Action> Actions;
    uint32_t Ms;
  };
  const Case cases[] = {
      {"looping song, changed from outside",
       looping,
       {{45, tempo(300)},  // before the song starts
        {700, tempo(150)},
        {1500, [](TMidiPlayer& p) { p.FadeOut(800); }},
        {2600, [](TMidiPlayer& p) { p.FadeIn(450); }},
        {3001, [](TMidiPlayer& p) { p.SetVolume(70); }},
        {3300, [](TMidiPlayer& p) { p.SetBalance(20); }},
        {4200, tempo(37)},
        {5030, [](TMidiPlayer& p) { p.Stop(); }},
        {5123, [](TMidiPlayer& p) { p.Play(); }},
        {5124, [](TMidiPlayer& p) { p.FadeIn(3000); }},
        {6000, tempo(10000)},  // several loops a tick
        {6100, tempo(1)}},
       9000},
      {"song that plays once, read after its end", once, {{1000, tempo(250)}}, 6000},
  };
  for (const Case& c : cases) {
    const SongRun every = PlaySong(c.File, c.Actions, c.Ms, true);
    const SongRun sleeping = PlaySong(c.File, c.Actions, c.Ms, false);
    ASSERT_EQ(every.Log.size(), sleeping.Log.size()) << c.Name;
    for (size_t i = 0; i < every.Log.size(); ++i) {
      EXPECT_EQ(every.Log[i].Time, sleeping.Log[i].Time) << c.Name << ", message " << i;
      EXPECT_EQ(every.Log[i].Message, sleeping.Log[i].Message) << c.Name << ", message " << i;
      EXPECT_EQ(every.Log[i].Long, sleeping.Log[i].Long) << c.Name << ", message " << i;
    }
    EXPECT_EQ(every.Reads, sleeping.Reads) << c.Name;
    EXPECT_LT(sleeping.Calls * 4, every.Calls) << c.Name;
  }
}

// A process that stood still for seconds (suspended, swapped out) goes on
// where the song was, not with a burst of every note it missed.
TEST_F(MidiFixture, AStalledTimerLosesTheStall) {
  std::vector<TrackEvent> notes;
  for (int i = 0; i < 100; ++i) notes.push_back({48, NoteOn(0, 60 + i % 12, 100)});  // every 50 ms
  notes.push_back({0, EndOfTrack()});
  Load(MidiFile(480, {Track(notes)}));
  Player->Play();
  Clock.Advance(400);
  const size_t before = NoteOnTimes().size();
  Clock.Time += 3000;  // no timer ran meanwhile
  Clock.Advance(1);
  EXPECT_LE(NoteOnTimes().size(), before + 2);
  Clock.Advance(1000);
  const auto after = NoteOnTimes();
  EXPECT_NEAR(static_cast<int>(after.size() - before), 21, 2);
}

TEST_F(MidiFixture, BadEventsLeaveThePlayerEmpty) {
  const std::vector<std::vector<uint8_t>> tracks = {
      {0x90, 60, 100, 0, 0x3C, 0x40},            // fine: running status after a status
      {0x3C, 0x40},                              // running status before any status
      {0xFF, 0x01, 0x7F, 'a'},                   // meta longer than the track
      {0xF0, 0x8F, 0xFF, 0xFF, 0x7F},            // SysEx longer than the track
      {0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x00, 0x80, 60, 0},  // five-byte delta
      {0xFF, 0x51, 0x02, 0x07, 0xA1},            // tempo of two bytes
      {0xF1, 0x00},                              // system common byte
      {0x90, 60},                                // note cut short
  };
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::vector<uint8_t> t = {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(tracks[i].size() + 1), 0};
    t.insert(t.end(), tracks[i].begin(), tracks[i].end());
    EXPECT_NO_THROW(Load(MidiFile(96, {t}))) << i;
    EXPECT_EQ(Player->EventCount() > 0, i == 0) << i;
    Player->Play();
    EXPECT_EQ(Player->Playing(), i == 0) << i;
  }
}

// However a load fails (no file, bad framing, a bad event), the song before
// it stops and is forgotten with its name, loop and length.
TEST_F(MidiFixture, AFailedLoadStopsAndForgetsTheSongBefore) {
  const auto song = MediaDir() / "midi-before.mid";
  WriteFile(song, MidiFile(480, {Track({{0, NoteOn(0, 60, 100)},
                                        {480, Control(0, 111, 0)},
                                        {480, NoteOff(0, 60)},
                                        {0, EndOfTrack()}})}));
  auto badFraming = FourBeats();
  badFraming[12] = badFraming[13] = 0;  // division 0
  // running status before any status
  const auto badEvent = MidiFile(96, {{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 0x3C, 0x40}});
  const struct {
    const char* name;
    std::function<void()> load;
    bool raises;
  } cases[] = {
      {"no file", [&] { Player->LoadFromFile((MediaDir() / "midi-none.mid").string()); }, true},
      {"bad framing", [&] { Load(badFraming); }, true},
      {"bad event", [&] { Load(badEvent); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player->LoadFromFile(song.string());
    Player->Play();
    Clock.Advance(300);
    ASSERT_TRUE(Player->Playing());
    ASSERT_EQ(Player->LoopTick(), 480u);
    ASSERT_EQ(Player->FileName(), song.string());
    Log.clear();
    if (c.raises)
      EXPECT_ANY_THROW(c.load());
    else
      EXPECT_NO_THROW(c.load());
    EXPECT_FALSE(Player->Playing());
    EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](const Sent& s) { return (s.Message & 0xFFF0) == 0x7BB0; }),
              16);  // all notes off on every channel
    EXPECT_EQ(Player->EventCount(), 0);
    EXPECT_EQ(Player->EndTick(), 0u);
    EXPECT_EQ(Player->LoopTick(), 0u);
    EXPECT_EQ(Player->LoopIndex(), 0);
    EXPECT_EQ(Player->FileName(), "");
  }
}

TEST_F(MidiFixture, EventLimitIsKept) {
  // 16 reset messages + file events: 99984 fit, one more does not.
  for (int extra : {0, 1}) {
    std::vector<TrackEvent> events(99984 + extra, TrackEvent{0, {0x90, 60, 0}});
    Load(MidiFile(96, {Track(events)}));
    EXPECT_EQ(Player->EventCount(), extra ? 0 : 100000) << extra;
  }
}

TEST_F(MidiFixture, BadFramingRaises) {
  auto good = FourBeats();
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0});  // magic
  auto b = good;
  b[7] = 7;  // header length
  bad.push_back(b);
  b = good;
  b[12] = b[13] = 0;  // division 0
  bad.push_back(b);
  b = good;
  b[14] = 'X';  // no MTrk
  bad.push_back(b);
  b = good;
  b[21] = 0xFF;  // track longer than the file
  bad.push_back(b);
  b = good;
  b.resize(14);  // tracks announced, none there
  bad.push_back(b);
  // a first delta time of five bytes
  bad.push_back(MidiFile(480, {{'M', 'T', 'r', 'k', 0, 0, 0, 5, 0x81, 0x81, 0x81, 0x81, 0x01}}));
  for (size_t i = 0; i < bad.size(); ++i) {
    try {
      Load(bad[i]);
      ADD_FAILURE() << "case " << i << " loaded";
    } catch (const EInvalidMidiFile& e) {
      EXPECT_STREQ(e.what(), "Arch. MIDI no v\xE1lido") << i;
    }
    EXPECT_EQ(Player->EventCount(), 0) << i;
  }
}

namespace {

// A General MIDI song from a Debian game package, fetched into the build
// folder the first time (never committed).
std::filesystem::path FetchGameSong() {
  const auto dir = MediaDir() / "gm";
  auto find = [&]() -> std::filesystem::path {
    std::error_code ec;
    std::vector<std::filesystem::path> songs;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".mid") songs.push_back(it->path());
    std::sort(songs.begin(), songs.end());
    // The package's songs run ten minutes and more; this one is among the
    // shortest, and the loudest of them (it clipped at a gain above 0.25).
    for (const auto& s : songs)
      if (s.filename() == "music006.mid") return s;
    return songs.empty() ? std::filesystem::path() : songs.front();
  };
  if (auto song = find(); !song.empty()) return song;
  std::filesystem::create_directories(dir);
  Shell("cd '" + dir.string() + "' && apt-get download planetblupi-music-midi && dpkg -x planetblupi-music-midi_*.deb x");
  return find();
}

}  // namespace

TEST(MidiRealSong, RendersNonSilentForItsWholeLength) {
  const auto song = FetchGameSong();
  if (song.empty()) GTEST_SKIP() << "no General MIDI song could be fetched (apt-get download planetblupi-music-midi)";
  TSoundMixer mixer;
  std::unique_ptr<TMidiOut> out;
  try {
    out = CreateSynthMidiOut(mixer);
  } catch (const EMidiError& e) {
    GTEST_SKIP() << "no synthesizer: " << e.what();
  }
  FakeServices clock;
  std::vector<int16_t> capture;
  clock.Mixer = &mixer;
  clock.Capture = &capture;
  TMidiPlayer player(std::move(out), clock);
  player.LoadFromFile(song.string());
  ASSERT_GT(player.EventCount(), 16) << song;
  player.Play();
  // Play until the song loops (at most half an hour of virtual time).
  uint32_t loopedAt = 0;
  for (uint32_t t = 0; t < 1800000 && !loopedAt; t += 100) {
    clock.Advance(100);
    if (player.Looped()) loopedAt = clock.Time;
  }
  ASSERT_GT(loopedAt, 5000u) << song;
  // Every two-second window from the first note to the loop sounds.
  const size_t rate = TSoundMixer::OutputRate;
  int silent = 0, windows = 0;
  double peak = 0;
  for (size_t s = rate / 2; (s + 2 * rate) / rate * 1000 <= loopedAt; s += 2 * rate) {
    const double rms = Rms(capture, s, s + 2 * rate);
    peak = std::max(peak, rms);
    ++windows;
    if (rms < 30) ++silent;
  }
  EXPECT_EQ(silent, 0) << song << ": " << silent << " of " << windows << " windows silent";
  EXPECT_GT(peak, 500);  // and loud enough
  // Hardly a sample clipped: under one in ten thousand.
  size_t clipped = 0;
  for (int16_t v : capture) clipped += (v == 32767 || v == -32768);
  EXPECT_LT(clipped, capture.size() / 10000) << clipped << " of " << capture.size() << " samples clipped";
  std::printf("clipped %zu of %zu samples (%.4f%%), loudest window rms %.0f\n", clipped, capture.size(),
              100.0 * double(clipped) / double(capture.size()), peak);
}

// The sound bank is read at the first message that makes sound, not when the
// output is made; a bank that cannot be read says so once.
TEST(MidiSynthOut, SoundBankLoadsAtTheFirstSoundingMessage) {
  const auto junk = MediaDir() / "junk.sf2";
  std::filesystem::create_directories(MediaDir());
  WriteFile(junk, std::vector<uint8_t>(64, 7));
  setenv("VELMOR_SOUNDFONT", junk.c_str(), 1);
  TSoundMixer mixer;
  std::unique_ptr<TMidiOut> out;
  ASSERT_NO_THROW(out = CreateSynthMidiOut(mixer));
  testing::internal::CaptureStderr();
  out->ShortMsg(0x7BB0);  // all notes off: nothing to load for
  out->Reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  out->ShortMsg(0x7F3C90);
  out->ShortMsg(0x7F3E90);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("MIDI music is silent"), std::string::npos) << said;
  EXPECT_EQ(said.find("silent"), said.rfind("silent")) << said;
  // A sound font that is not there at all, or not a file, is known at once
  // and named.
  // A long path keeps its reason and its name whole.
  const auto longPath = MediaDir() / std::string(80, 'd') / (std::string(80, 'f') + ".sf2");
  for (const auto& none : {MediaDir() / "none.sf2", MediaDir(), longPath}) {
    setenv("VELMOR_SOUNDFONT", none.c_str(), 1);
    try {
      CreateSynthMidiOut(mixer);
      ADD_FAILURE() << none;
    } catch (const EMidiError& e) {
      EXPECT_NE(e.Message().find("VELMOR_SOUNDFONT names " + none.string() + ", which is missing"), std::string::npos)
          << e.Message();
    }
  }
  unsetenv("VELMOR_SOUNDFONT");
}

// A sound font that is no SoundFont (no RIFF "sfbk" header) is told in our
// one line, naming it, and never handed to the synthesizer, whose own
// complaints would come besides.
TEST(MidiSynthOut, AFileThatIsNoSoundFontGetsOneLineNamingIt) {
  std::filesystem::create_directories(MediaDir());
  const std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  const struct { const char* name; std::vector<uint8_t> bytes; } cases[] = {
      {"junk.sf2", std::vector<uint8_t>(64, 7)},
      {"wave.sf2", wave},
      {"short.sf2", {'R', 'I', 'F', 'F'}},
      {"empty.sf2", {}},
  };
  for (const auto& c : cases) {
    const auto path = MediaDir() / c.name;
    WriteFile(path, c.bytes);
    setenv("VELMOR_SOUNDFONT", path.c_str(), 1);
    TSoundMixer mixer;
    std::unique_ptr<TMidiOut> out = CreateSynthMidiOut(mixer);
    testing::internal::CaptureStderr();
    out->ShortMsg(0x7F3C90);
    out->ShortMsg(0x7F3E90);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VELMOR: Cannot load the sound font " + path.string() +
                  ": not a SoundFont (no RIFF sfbk header); MIDI music is silent.\n")
        << c.name;
  }
  unsetenv("VELMOR_SOUNDFONT");
}
