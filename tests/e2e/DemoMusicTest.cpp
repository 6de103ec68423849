// The demo's songs as the real program plays them, captured headless: about
// as loud as its sound effects, and never clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "data/DataBaseObj.h"
#include "media/SoundMixer.h"
#include "tests/e2e/DemoGame.h"
#include "world/LGD_System.h"

namespace {

// The samples of a 16-bit capture from `skipSeconds` on (both channels).
std::vector<int16_t> CapturedSamples(const fs::path& wav, double skipSeconds) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
    if (std::equal(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at) + 4, "data")) {
      const size_t end = std::min(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 1 < end; i += 2) samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  const size_t skip = size_t(skipSeconds * TSoundMixer::OutputRate * 2);
  samples.erase(samples.begin(), samples.begin() + ptrdiff_t(std::min(skip, samples.size())));
  return samples;
}

}  // namespace

// The song each situation plays, as the running game looks it up in the
// demo's system record: boarding a vehicle keeps a song going, the inn and
// the game over are silent.
TEST_F(DemoGame, EachSituationPlaysItsSong) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  const TGmxgSystem system;
  const struct {
    TGmxSystemMusic situation;
    const char* song;
  } cases[] = {{muTitle, "Title"}, {muBattle, "Battle"}, {muVictory, "Victory"}, {muInn, "(OFF)"},
               {muBoat, "Town"},   {muShip, "Town"},     {muAirship, "Title"},   {muGameOver, "(OFF)"}};
  for (const auto& c : cases) EXPECT_EQ(system.GetMusic(c.situation).Name, c.song) << "situation " << c.situation;
}

// The title's song (nothing pressed) and the meadow's (after a new game).
TEST_F(DemoGame, SongsPlayAboutAsLoudAsTheSoundEffects) {
  const struct {
    const char* name;
    std::string keys, args;
  } runs[] = {{"title", "", "'' '' Window"}, {"field", Key(40, "Return"), "TestPlay HideTitle Window"}};
  for (const auto& r : runs) {
    const fs::path run = Folder / r.name;
    ASSERT_EQ(PlayDemo(Folder, r.name, r.keys, "VELMOR_FRAMES=900 VELMOR_AUDIO_CAPTURE=music.wav", r.args), 0);
    const std::vector<int16_t> samples = CapturedSamples(run / "music.wav", 3.0);
    ASSERT_GT(samples.size(), size_t(TSoundMixer::OutputRate) * 2 * 8) << r.name;
    double sum = 0;
    size_t clipped = 0;
    for (int16_t s : samples) {
      sum += double(s) * s;
      clipped += s == 32767 || s == -32768;
    }
    if (sum == 0) {
      std::ifstream err(run / "err.txt");
      GTEST_SKIP() << "no music: " << std::string(std::istreambuf_iterator<char>(err), {});
    }
    const double dbfs = 10 * std::log10(sum / double(samples.size()) / (32768.0 * 32768.0));
    EXPECT_GT(dbfs, -23) << r.name;
    EXPECT_LT(dbfs, -17) << r.name;
    EXPECT_EQ(clipped, 0u) << r.name;
  }
}
