#include "scenes/LS_SaveFile.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "media/MultiInput.h"
#include "media/NimbusBitmap.h"
#include "media/Chorus.h"
#include "platform/Files.h"
#include "tests/media/ChorusTestSupport.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/TestPictures.h"
#include "tests/world/WorldFixture.h"

namespace {

class SaveFileSceneTest : public WorldFixture {
 protected:
  FakeSceneHost Host;
  std::unique_ptr<TGmxSaveFileScene> Scene;
  TGmxCharSetGraphic Chars;  // the running game's sprites, where a test sets them

  void SetUp() override {
    WorldFixture::SetUp();
    Host.Install();
    Save->NewGame();
    GameSystem->SceneNumber = 5;
    DbVocabulary->SetTerm(147, "File");
    Scene = std::make_unique<TGmxSaveFileScene>(Host);
  }
  void Press(uint32_t pressed, uint32_t repeat = 0) { Host.Step(*Scene, pressed, repeat); }
  // Exactly one line of stderr, saying what failed, for which file, and why.
  void ExpectOneLine(const std::string& err, const std::string& what, int slot, const std::string& cause) {
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& part : {what, Save->GetSaveFileName(slot), cause})
      EXPECT_NE(err.find(part), std::string::npos) << part << " not in: " << err;
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Scene->Update();
  }
  // Rewrites the save time in a slot's header.
  void Stamp(int slot, double time) {
    const std::string path = Save->GetSaveFileName(slot);
    std::vector<uint8_t> file = plat::ReadWholeFile(path);
    TMemoryStream in(file);
    TMemoryStream out;
    WriteVarString(out, ReadVarString(in));
    while (!in.AtEnd()) {
      int32_t id = ReadVarInt(in);
      uint32_t n = ReadVarUInt(in);
      const uint8_t* p = in.Take(n);
      TMemoryStream payload;
      if (id == 100) {
        TGmxgSaveHeader h;
        TMemoryStream part(p, n);
        h.TCatalogBaseItem::LoadFromStream(part);
        h.TimeStamp = time;
        h.TCatalogBaseItem::SaveToStream(payload);
      } else {
        payload.Write(p, n);
      }
      WriteVarInt(out, static_cast<uint32_t>(id));
      WriteVarInt(out, static_cast<uint32_t>(payload.Size()));
      out.Write(payload.Memory(), payload.Size());
    }
    std::vector<uint8_t> bytes = out.Bytes();
    plat::WriteFileAtomic(path, bytes.data(), bytes.size());
  }
};

TEST_F(SaveFileSceneTest, SavingTwiceRaisesTheCountTwiceAndReturnsWhereAsked) {
  Scene->SaveMode = 1;
  GameSystem->LastSaveSlot = 4;
  Scene->Update();
  EXPECT_EQ(Scene->CurrentSlot, 4);
  EXPECT_EQ(Scene->TopSlot, 2);
  EXPECT_TRUE(Scene->SlotWindow(4).InputActive);
  Press(0, ibDown);
  EXPECT_EQ(Scene->CurrentSlot, 5);
  EXPECT_FALSE(Scene->SlotWindow(4).CursorShown);
  GamePartyInfo->GainGold(77);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(GameSystem->LastSaveSlot, 5);
  EXPECT_EQ(GameSystem->SaveCount, 1);
  EXPECT_FALSE(Scene->Started);

  GameSystem->SceneNumber = 5;
  Scene->ReturnToMenu = 1;
  Scene->Update();
  EXPECT_EQ(Scene->CurrentSlot, 5);  // the last saved slot
  EXPECT_TRUE(Scene->SlotWindow(5).HoldsSave());
  EXPECT_FALSE(Scene->SlotWindow(6).HoldsSave());
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 1);
  EXPECT_EQ(GameSystem->SaveCount, 2);
  EXPECT_EQ(Scene->ReturnToMenu, 1);  // the menu clears it

  // The file holds the count of its own save.
  GameSystem->SaveCount = 0;
  GamePartyInfo->LoseGold(77);
  ASSERT_TRUE(Save->LoadSlot(5));
  EXPECT_EQ(GameSystem->SaveCount, 2);
  EXPECT_EQ(GamePartyInfo->Gold, 77);
}

TEST_F(SaveFileSceneTest, LastSavedSlotFromAFileIsClamped) {
  const struct {
    int32_t last, current, top;
  } cases[] = {{99, 15, 13}, {0, 1, 1}, {-7, 1, 1}, {15, 15, 13}, {3, 3, 1}};
  for (const auto& c : cases) {
    Scene->Reset();
    Scene->SaveMode = 1;
    GameSystem->LastSaveSlot = c.last;
    Scene->Update();
    EXPECT_EQ(Scene->CurrentSlot, c.current) << c.last;
    EXPECT_EQ(Scene->TopSlot, c.top) << c.last;
  }
}

TEST_F(SaveFileSceneTest, ListScrollsByOneSlotWithASlide) {
  Scene->SaveMode = 1;
  Scene->Update();
  Press(0, ibDown);
  Press(0, ibDown);
  EXPECT_EQ(Scene->TopSlot, 1);
  EXPECT_EQ(Scene->ScrollOffset, 0);
  Press(0, ibDown);  // below the third visible slot
  EXPECT_EQ(Scene->CurrentSlot, 4);
  EXPECT_EQ(Scene->TopSlot, 2);
  EXPECT_EQ(Scene->ScrollOffset, -64);
  Scene->Draw();
  EXPECT_EQ(Scene->SlotWindow(4).Y, 2 * 64 + 40 + 64);  // where it stood before the scroll
  Press(0, ibDown);  // ignored while sliding
  EXPECT_EQ(Scene->CurrentSlot, 4);
  Idle(6);
  EXPECT_EQ(Scene->ScrollOffset, -8);
  Press(0, ibDown);  // the last step of the slide, then the key
  EXPECT_EQ(Scene->CurrentSlot, 5);
  EXPECT_EQ(Scene->TopSlot, 3);
  Idle(8);
  for (int i = 0; i < 3; ++i) Press(0, ibUp);
  EXPECT_EQ(Scene->CurrentSlot, 2);  // above the first visible slot
  EXPECT_EQ(Scene->TopSlot, 2);
  EXPECT_EQ(Scene->ScrollOffset, 64);
  Press(0, ibUp);  // ignored while sliding
  EXPECT_EQ(Scene->CurrentSlot, 2);
  Idle(8);
  Press(0, ibUp);
  EXPECT_EQ(Scene->TopSlot, 1);
  Idle(8);
  Press(0, ibUp);  // already on slot 1
  EXPECT_EQ(Scene->CurrentSlot, 1);
  EXPECT_TRUE(Host.Sounds().empty());
}

TEST_F(SaveFileSceneTest, LoadStartsOnTheMostRecentSaveAndRestoresTheGame) {
  Scene->Update();
  EXPECT_EQ(Scene->CurrentSlot, 1);  // nothing saved
  Press(ibDecide);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));  // an empty slot
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, 6);

  GameSystem->SetSwitch(3, true);
  GamePartyInfo->GainGold(500);
  Maps.Events(1, {1});
  Enter(1, 5, 6);
  Save->SaveSlot(9);
  Stamp(9, 46000.5);
  Save->SaveSlot(2);
  Stamp(2, 45000.0);
  Save->SaveSlot(12);
  Stamp(12, 46000.5);  // as recent as 9: the first wins
  Save->ResetAll();
  GameSystem->SceneNumber = 5;
  Scene->Update();
  EXPECT_EQ(Scene->CurrentSlot, 9);
  EXPECT_EQ(Scene->TopSlot, 7);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_TRUE(GameSystem->GetSwitch(3));
  EXPECT_EQ(GamePartyInfo->Gold, 500);
  EXPECT_EQ(GameParty->X, 5);
  // the events choose their pages once the game is back
  ASSERT_EQ(GameMap->Events.Count(), 1);
  EXPECT_EQ(static_cast<PlainTestEvent*>(GameMap->Events.Items(0))->Refreshes, 1);
}

// Saves a moment apart in one second are told apart; a save whose stamp
// kept whole seconds loads, its stamp as it was, and counts as older than a
// save later in its second.
TEST_F(SaveFileSceneTest, LoadStartsOnTheLatestOfTwoSavesInOneSecond) {
  GamePartyInfo->GainGold(7);
  Save->SaveSlot(2);
  GamePartyInfo->LoseGold(7);
  Save->SaveSlot(1);
  Save->SaveSlot(3);
  std::tm second{};
  second.tm_year = 2026 - 1900;
  second.tm_mon = 11;
  second.tm_mday = 13;
  second.tm_hour = 21;
  second.tm_min = 4;
  second.tm_sec = 5;
  Stamp(2, SaveStamp(second, 0) - 1);  // the day before
  Stamp(1, SaveStamp(second, 120));
  Stamp(3, SaveStamp(second, 125));  // 5 ms later
  const auto latest = [&] {
    Scene = std::make_unique<TGmxSaveFileScene>(Host);
    Scene->Update();
    return Scene->CurrentSlot;
  };
  EXPECT_EQ(latest(), 3);
  Stamp(2, SaveStamp(second, 0));  // the start of that second, as a stamp of whole seconds
  EXPECT_EQ(latest(), 3);
  ++second.tm_sec;
  const double next = SaveStamp(second, 0);
  Stamp(2, next);
  EXPECT_EQ(latest(), 2);
  ASSERT_TRUE(Save->LoadSlotHeader(2));
  EXPECT_EQ(GameSaveHeader->TimeStamp, next);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(GamePartyInfo->Gold, 7);  // that save's game
}

TEST_F(SaveFileSceneTest, SlotShowsTheLeaderAndFaces) {
  TBitmap b = test::GreyPicture(192, 192);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 192; ++x) b.ScanLine(y)[x] = uint8_t(1 + x / 48 + 4 * (y / 48));
  for (const char* name : {"Face1", "Face2"}) test::WritePictureFile(Folder / "FaceSet" / (std::string(name) + ".png"), b);
  Save->SaveSlot(1);
  Scene->Update();
  TGmxSaveFileWindow& w = Scene->SlotWindow(1);
  ASSERT_TRUE(w.HoldsSave());
  // Hero 1 shows face cell 1, hero 2 face cell 2; no third member.
  ASSERT_EQ(w.Faces[0].Width(), 48);
  EXPECT_EQ(w.Faces[0].ScanLine(10)[10], 2);
  EXPECT_EQ(w.Faces[1].ScanLine(10)[10], 3);
  EXPECT_EQ(w.Faces[2].Width(), 0);
  EXPECT_EQ(w.ItemWidth, 6 * 4 + 15);
  Scene->Draw();
  const uint16_t face1 = w.Faces[0].Palette16[2];
  EXPECT_EQ(Host.board.ScanLine(40 + 8 + 5)[96 + 5], face1);
  // A face index far below the picture, as a header may hold, shows no face
  // (row 2^28's pixel row wraps to 0 in 32 bits).
  GamePlayer->GetById(1).SetFace("Face1", (1 << 30) + 1);
  Save->SaveSlot(2);
  Scene = std::make_unique<TGmxSaveFileScene>(Host);
  Scene->Update();
  const TGmxSaveFileWindow& far = Scene->SlotWindow(2);
  ASSERT_EQ(far.Faces[0].Width(), 48);
  EXPECT_EQ(std::count(far.Faces[0].Pixels(), far.Faces[0].Pixels() + 48 * 48, 0), 48 * 48);
  EXPECT_EQ(far.Faces[1].ScanLine(10)[10], 3);
}

TEST_F(SaveFileSceneTest, FailedSaveBuzzesStaysAndKeepsTheOldFileAndCount) {
  GamePartyInfo->GainGold(10);
  Save->SaveSlot(3);
  const std::vector<uint8_t> old = plat::ReadWholeFile(Save->GetSaveFileName(3));
  // The temporary file cannot be made: the save fails before the rename.
  std::filesystem::create_directories(Save->GetSaveFileName(3) + ".tmp");
  Scene->SaveMode = 1;
  GameSystem->LastSaveSlot = 3;
  GameSystem->SaveCount = 6;
  Scene->Update();
  GamePartyInfo->GainGold(10);
  testing::internal::CaptureStderr();
  Press(ibDecide);
  ExpectOneLine(testing::internal::GetCapturedStderr(), "cannot save", 3, "Cannot create file");
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{2, 4}));  // the decision, then the buzzer
  EXPECT_EQ(GameSystem->SceneNumber, 5);
  EXPECT_TRUE(Scene->Started);
  EXPECT_EQ(GameSystem->SaveCount, 6);
  EXPECT_EQ(GameSystem->LastSaveSlot, 3);
  EXPECT_EQ(plat::ReadWholeFile(Save->GetSaveFileName(3)), old);
  // Another slot still saves.
  Press(0, ibDown);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(GameSystem->LastSaveSlot, 4);
  EXPECT_EQ(GameSystem->SaveCount, 7);
}

// A slot gone or damaged since the list was read: the buzzer, and the
// screen, the list with its cursor on the slot tried, the music and the
// game as they were.
TEST_F(SaveFileSceneTest, RefusedLoadLeavesTheScreenTheListAndTheMusic) {
  plat::ForceDirectories(GameFolder + "Music");
  chorus_test::WriteFile(GameFolder + "Music/Tune.wav", chorus_test::Pcm16Wave(1, 22050, std::vector<int16_t>(2205, 1000)));
  TGmxMusic tune;
  tune.Name = "Tune";
  Save->SaveSlot(1);
  Stamp(1, 2.0);  // the most recent: the list starts there
  Save->SaveSlot(2);
  Stamp(2, 1.0);
  Save->ResetAll();
  const std::vector<uint8_t> good = plat::ReadWholeFile(Save->GetSaveFileName(2));
  for (const bool damage : {false, true}) {
    Scene->Reset();
    GameSystem->SceneNumber = 5;
    GameSystem->PlayMusic(tune, true);
    Scene->Update();
    ASSERT_EQ(Scene->CurrentSlot, 1);
    Press(0, ibDown);
    ASSERT_EQ(Scene->CurrentSlot, 2);
    if (damage) {
      plat::WriteFileAtomic(Save->GetSaveFileName(2), good.data(), good.size() / 2);
    } else {
      std::filesystem::remove(Save->GetSaveFileName(2));
    }
    const int frames = Host.frames;
    testing::internal::CaptureStderr();
    Press(ibDecide);
    ExpectOneLine(testing::internal::GetCapturedStderr(), "cannot load", 2, damage ? "Stream read error" : "gone");
    EXPECT_EQ(Host.Sounds(), (std::vector<int>{2, 4}));  // the decision, then the buzzer
    EXPECT_EQ(GameSystem->SceneNumber, 5);
    EXPECT_EQ(GameParty->MapId, 0);  // the game as it was: reset
    // No fade, no wait: the list stands as it was, the cursor on the slot tried.
    EXPECT_EQ(Host.frames, frames);
    EXPECT_EQ(Host.board.Brightness, 100);
    EXPECT_TRUE(Scene->Started);
    Scene->Update();
    EXPECT_EQ(Scene->CurrentSlot, 2);
    EXPECT_TRUE(Scene->SlotWindow(2).InputActive);
    EXPECT_FALSE(Scene->SlotWindow(1).CursorShown);
    // The music plays on.
    EXPECT_EQ(GameSystem->MusicStopped, 0);
    EXPECT_EQ(GameSystem->Musics[TGmxgSystem::mNow].Name, "Tune");
    EXPECT_NE(ChorusMusicPlaying(), 0);
    plat::WriteFileAtomic(Save->GetSaveFileName(2), good.data(), good.size());
  }
}

// A save naming a sprite the game lacks loads as far as the check, then
// fails while the game can still be put back: the title's game stays, the
// slot stays listed, and stderr names the save and the sprite.
TEST_F(SaveFileSceneTest, ASaveNamingAMissingSpriteLeavesTheGameAndTheList) {
  CharGraphic = &Chars;
  test::WritePictureFile(Folder / "CharSet" / "Walker.png", test::GreyPicture(288, 256, 1));
  Maps.Events(1, {1});
  Enter(1, 5, 6);
  GameMap->Events.Items(0)->SetSpriteName("Gone");  // as a move route leaves it
  Save->SaveSlot(1);
  Save->ResetAll();
  GameSystem->SceneNumber = 5;
  Scene->Update();
  ASSERT_TRUE(Scene->SlotWindow(1).HoldsSave());
  testing::internal::CaptureStderr();
  Press(ibDecide);
  ExpectOneLine(testing::internal::GetCapturedStderr(), "cannot load", 1, "\"Gone\"");
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{2, 4}));
  EXPECT_EQ(GameSystem->SceneNumber, 5);
  EXPECT_EQ(GameParty->MapId, 0);
  Scene->Update();
  EXPECT_TRUE(Scene->SlotWindow(1).HoldsSave());
  // With the sprite there, the same save loads.
  test::WritePictureFile(Folder / "CharSet" / "Gone.png", test::GreyPicture(288, 256, 1));
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(GameParty->X, 5);
}

}  // namespace
