#include <cmath>
#include <ctime>
#include <fstream>

#include "WorldFixture.h"
#include "media/NimbusDraw.h"
#include "platform/Files.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Teleport.h"
#include "tests/support/Bytes.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/RecordChecks.h"
#include "tests/support/SaveChunks.h"
#include "tests/support/TestPictures.h"

namespace {

class SaveDataTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Save->NewGame();
  }
  void Play() {
    GameSystem->SetSwitch(12, true);
    GameSystem->SetVariable(30, -42);
    GamePartyInfo->GainGold(1234);
    GamePartyInfo->GainItem(6, 3);
    GameParty->SetPosition(1, 14, 9);
  }
  std::vector<uint8_t> Bytes(int slot) { return plat::ReadWholeFile(Save->GetSaveFileName(slot)); }
  void Write(int slot, const std::vector<uint8_t>& bytes) {
    plat::WriteFileAtomic(Save->GetSaveFileName(slot), bytes.data(), bytes.size());
  }
  void ExpectPlayed() {
    EXPECT_TRUE(GameSystem->GetSwitch(12));
    EXPECT_EQ(GameSystem->GetVariable(30), -42);
    EXPECT_EQ(GamePartyInfo->Gold, 1234);
    EXPECT_EQ(GamePartyInfo->GetItemCount(6), 3);
    EXPECT_EQ(GameParty->X, 14);
    EXPECT_EQ(GameParty->Y, 9);
    EXPECT_EQ(GameParty->MapId, 1);
  }
  // Slot 1 holds a game on map 2; the game goes on on map 1 as Play left it.
  void SaveOnMapTwoThenPlayOnMapOne() {
    AddMap(2, 20, 15);
    Play();
    Enter(2, 5, 5);
    Save->SaveSlot(1);
    Enter(1, 14, 9);
  }
};

TEST_F(SaveDataTest, RoundTripWithHeaderAndChunkOrder) {
  Play();
  Save->SaveSlot(1);
  EXPECT_TRUE(plat::FileExists((Folder / "Save01.gsd").string()));
  std::vector<uint8_t> file = Bytes(1);
  const uint8_t magic[] = {11, 'G', 'm', 'x', 'S', 'a', 'v', 'e', 'D', 'a', 't', 'a'};
  ASSERT_GE(file.size(), sizeof magic);
  EXPECT_TRUE(std::equal(magic, magic + sizeof magic, file.begin()));
  std::vector<int32_t> ids;
  for (auto& c : SaveChunks(file)) ids.push_back(c.first);
  EXPECT_EQ(ids, (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}));

  Save->ResetAll();
  EXPECT_FALSE(GameSystem->GetSwitch(12));
  EXPECT_EQ(GamePartyInfo->Gold, 0);
  ASSERT_TRUE(Save->LoadSlot(1));
  ExpectPlayed();
  EXPECT_EQ(GameMap->ScrollX, 14 * 256 - 2304);
  EXPECT_FALSE(Save->LoadSlot(2));

  ASSERT_TRUE(Save->LoadSlotHeader(1));
  EXPECT_EQ(GameSaveHeader->LeaderName, "Hero1");
  EXPECT_EQ(GameSaveHeader->GetFaceName(1), "Face2");
  EXPECT_EQ(GameSaveHeader->GetFaceName(4), "");
  EXPECT_GT(GameSaveHeader->TimeStamp, 40000.0);
}

TEST_F(SaveDataTest, ChunksApplyInIdOrderAndUnknownIdsAreSkipped) {
  Play();
  Save->SaveSlot(1);
  auto chunks = SaveChunks(Bytes(1));
  std::reverse(chunks.begin(), chunks.end());
  chunks.emplace_back(115, std::vector<uint8_t>{1, 2, 3});
  Write(2, BuildSave(chunks));
  Save->ResetAll();
  ASSERT_TRUE(Save->LoadSlot(2));
  ExpectPlayed();
}

TEST_F(SaveDataTest, FailingSaveKeepsThePreviousFileAndTheGame) {
  Play();
  Save->SaveSlot(3);
  std::vector<uint8_t> before = Bytes(3);
  GamePartyInfo->GainGold(1);
  // A chunk whose writing fails half-way through the save.
  struct FailingChunk : TCatalogBaseItem {
    void DescribeField(TCatalogFields&) override {}
    void SaveToStream(TMemoryStream&) override { throw EWriteError("disk full"); }
  };
  Save->Scripter = std::make_unique<FailingChunk>();
  EXPECT_THROW(Save->SaveSlot(3), EWriteError);
  Save->Scripter.reset();
  EXPECT_EQ(Bytes(3), before);
  EXPECT_EQ(GamePartyInfo->Gold, 1235);
  // A target that cannot be replaced: the write fails, nothing is lost.
  std::filesystem::create_directories(Folder / "Save04.gsd" / "x");
  EXPECT_THROW(Save->SaveSlot(4), EWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(Folder / "Save04.gsd" / "x"));
  // A documents folder that cannot be made (a file stands in its way) is
  // the cause the error gives.
  std::ofstream(Folder / "docs") << "x";
  setenv("XDG_DOCUMENTS_DIR", (Folder / "docs").c_str(), 1);
  ExeReadOnly = 1;
  try {
    Save->SaveSlot(5);
    ADD_FAILURE() << "saved";
  } catch (const EWriteError& e) {
    EXPECT_NE(e.Message().find("Cannot create folder \"" + (Folder / "docs").string() + "/"), std::string::npos)
        << e.Message();
  }
  unsetenv("XDG_DOCUMENTS_DIR");
}

// A save killed midway leaves its temporary file; reading the list of saves
// removes it and keeps the save beside it.
TEST_F(SaveDataTest, ReadingTheListRemovesStaleTemporaries) {
  Play();
  Save->SaveSlot(2);
  const std::vector<uint8_t> saved = Bytes(2);
  for (const char* stale : {"Save02.gsd.tmp", "Save06.gsd.tmp"}) std::ofstream(Folder / stale) << "half a save";
  EXPECT_TRUE(Save->LoadSlotHeader(2));
  EXPECT_FALSE(Save->LoadSlotHeader(6));
  EXPECT_FALSE(std::filesystem::exists(Folder / "Save02.gsd.tmp"));
  EXPECT_FALSE(std::filesystem::exists(Folder / "Save06.gsd.tmp"));
  EXPECT_EQ(Bytes(2), saved);
}

TEST_F(SaveDataTest, CorruptSavesAreRefusedWithTheGameUntouched) {
  Play();
  Save->SaveSlot(1);
  auto good = SaveChunks(Bytes(1));
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(BuildSave(good, "GmxSaveDatb"));
  bad.push_back(BuildSave(WithoutChunk(good, 104)));
  std::vector<uint8_t> cut = Bytes(1);
  cut.resize(cut.size() - 5);  // the last chunk's record cut before its end
  bad.push_back(cut);
  {
    auto c = good;  // the party on a map the tree lacks
    auto& party = *std::find_if(c.begin(), c.end(), [](auto& p) { return p.first == 104; });
    TGmxgParty p;
    TMemoryStream s(party.second);
    p.TCatalogBaseItem::LoadFromStream(s);
    p.MapId = 77;
    TMemoryStream out;
    p.TCatalogBaseItem::SaveToStream(out);
    party.second = out.Bytes();
    bad.push_back(BuildSave(c));
  }
  {
    auto c = good;  // a nested length inside the system chunk past its end
    c[1].second.insert(c[1].second.begin(), {31, 0x8F, 0x7F});
    bad.push_back(BuildSave(c));
  }
  bad.push_back({});
  // Another game in progress: it must survive every refused load.
  GameSystem->SetVariable(30, 5);
  GamePartyInfo->LoseGold(34);
  GameParty->SetPosition(1, 3, 4);
  for (size_t i = 0; i < bad.size(); ++i) {
    Write(5, bad[i]);
    EXPECT_THROW(Save->LoadSlot(5), Exception) << "case " << i;
    EXPECT_EQ(GameSystem->GetVariable(30), 5) << "case " << i;
    EXPECT_EQ(GamePartyInfo->Gold, 1200) << "case " << i;
    EXPECT_EQ(GameParty->X, 3) << "case " << i;
    EXPECT_EQ(GamePartyInfo->GetItemCount(6), 3) << "case " << i;
    EXPECT_FALSE(Save->LoadSlotHeader(5) && i == 0) << "case " << i;
  }
}

// Checking a save reads its system chunk into an object of its own: the
// running skin (here the game's own background mode) is not reloaded from
// the database when the save is then refused.
TEST_F(SaveDataTest, CheckingASaveLeavesTheRunningSkinAlone) {
  Play();
  Save->SaveSlot(1);
  const auto chunks = WithoutChunk(SaveChunks(Bytes(1)), 104);
  Write(5, BuildSave(chunks));
  FakeSceneHost host;
  host.Install();
  GameSystem->SetSystemGraphic("Skin", 1, 0);
  GameSystem->ReloadSystemGraphic();
  ASSERT_EQ(host.graphic.BackgroundMode, 1);
  EXPECT_THROW(Save->LoadSlot(5), Exception);
  EXPECT_EQ(host.graphic.BackgroundMode, 1);
}

TEST_F(SaveDataTest, CountsAndIdsFromASaveAreChecked) {
  Save->SaveSlot(1);
  auto chunks = SaveChunks(Bytes(1));
  // Party info: six members (ids 1, 1, 2, 3, 99, 2) and items with a bad count.
  TMemoryStream info;
  auto put16 = [](std::vector<uint8_t>& v, int x) { v.push_back(uint8_t(x & 255)); v.push_back(uint8_t(x >> 8)); };
  std::vector<uint8_t> members, ids;
  for (int h : {1, 1, 2, 3, 99, 2}) put16(members, h);
  for (int i : {4, 3, 200, 8}) put16(ids, i);
  auto chunk = [&](int id, const std::vector<uint8_t>& bytes) {
    WriteVarInt(info, uint32_t(id));
    WriteVarInt(info, uint32_t(bytes.size()));
    info.Write(bytes.data(), bytes.size());
  };
  chunk(1, {6});
  chunk(2, members);
  chunk(11, {5});  // five entries claimed, four held
  chunk(12, ids);
  chunk(13, {7, 0, 9, 250});
  chunk(14, {1, 1, 1, 1});
  chunk(21, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});  // -1 as gold
  info.WriteByte(0);
  for (auto& c : chunks)
    if (c.first == 109) c.second = info.Bytes();
  // Party: speed, direction, layer and frequency out of their tables.
  for (auto& c : chunks) {
    if (c.first != 104) continue;
    TGmxgParty p;
    TMemoryStream s(c.second);
    p.TCatalogBaseItem::LoadFromStream(s);
    p.Speed = 40;
    p.Direction = 200;
    p.SetLayer(9);
    p.Frequency = -3;
    p.AnimType = 77;
    TMemoryStream out;
    p.TCatalogBaseItem::SaveToStream(out);
    c.second = out.Bytes();
  }
  Write(6, BuildSave(chunks));
  ASSERT_TRUE(Save->LoadSlot(6));
  EXPECT_EQ(GamePartyInfo->MemberCount, 3);
  EXPECT_EQ(GamePartyInfo->GetMember(2), 3);
  ASSERT_EQ(GamePartyInfo->ItemCount, 2);  // 3 held none, 200 unknown: 4 and 8 kept
  EXPECT_EQ(GamePartyInfo->GetItemIdAt(0), 4);
  EXPECT_EQ(GamePartyInfo->GetItemIdAt(1), 8);
  EXPECT_EQ(GamePartyInfo->GetItemCountAt(1), 99);
  EXPECT_EQ(GamePartyInfo->Gold, 0);
  EXPECT_EQ(GameParty->Speed, 6);
  EXPECT_LE(GameParty->Direction, 7);
  EXPECT_LE(GameParty->Layer(), 2);
  EXPECT_EQ(GameParty->Frequency, 1);
  EXPECT_LE(GameParty->AnimType, 5);
}

// The title and the save list read headers while a game may be running:
// nothing but chunk 100 may reach it, whatever the file holds.
TEST_F(SaveDataTest, HeaderReadsLeaveTheRunningGameAlone) {
  Play();
  Save->SaveSlot(1);
  auto good = SaveChunks(Bytes(1));
  auto only = [&](std::initializer_list<int32_t> ids) {
    decltype(good) c;
    for (auto& p : good)
      if (std::find(ids.begin(), ids.end(), p.first) != ids.end()) c.push_back(p);
    return c;
  };
  TGmxgParty elsewhere;  // a party chunk for a map that does not exist
  elsewhere.MapId = 99;
  TMemoryStream party;
  elsewhere.TCatalogBaseItem::SaveToStream(party);
  auto broken = good;  // a header whose nested length runs past its end
  broken[0].second.insert(broken[0].second.begin(), {11, 0x8F, 0x7F});
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool read;
    const char* leader;
  };
  std::vector<Case> cases = {
      {"party chunk only", BuildSave({{104, party.Bytes()}}), true, ""},
      {"no header, the rest of a save", BuildSave(only({101, 104, 109, 111, 112})), true, ""},
      {"header last", [&] { auto c = good; std::reverse(c.begin(), c.end()); return BuildSave(c); }(), true, "Hero1"},
      {"damaged header", BuildSave(broken), false, ""},
      {"foreign magic", BuildSave(good, "GmxMapUnit"), false, ""},
  };
  // The game in progress differs from the save in every part that counts.
  GameSystem->SetSwitch(12, false);
  GameSystem->SetVariable(30, 7);
  GamePartyInfo->GainGold(5);
  GameParty->SetPosition(1, 2, 3);
  for (const Case& c : cases) {
    Write(2, c.file);
    EXPECT_EQ(Save->LoadSlotHeader(2), c.read) << c.name;
    EXPECT_EQ(Save->HeaderOnly, 0) << c.name;
    EXPECT_FALSE(GameSystem->GetSwitch(12)) << c.name;
    EXPECT_EQ(GameSystem->GetVariable(30), 7) << c.name;
    EXPECT_EQ(GamePartyInfo->Gold, 1239) << c.name;
    EXPECT_EQ(GameParty->MapId, 1) << c.name;
    EXPECT_EQ(GameParty->X, 2) << c.name;
    EXPECT_EQ(GameSaveHeader->LeaderName, c.leader) << c.name;
  }
}

// A save that passes its checks but cannot be entered (its map file gone):
// the game goes on exactly as it was, its header included.
TEST_F(SaveDataTest, FailedLoadPutsTheGameBack) {
  SaveOnMapTwoThenPlayOnMapOne();
  Maps.RemoveFile(2);
  auto state = [&] {
    TMemoryStream s;
    Save->WriteChunks(s);
    auto c = SaveChunks(s.Bytes());
    c.erase(c.begin());  // the header is filled in anew on every write
    return c;
  };
  auto before = state();
  GameSaveHeader->LeaderName = "Kept";
  EXPECT_THROW(Save->LoadSlot(1), EFOpenError);
  EXPECT_EQ(GameSaveHeader->LeaderName, "Kept");
  EXPECT_TRUE(state() == before);
  ExpectPlayed();
}

// A last chunk that claims more bytes than the file holds is read from what
// there is, as the game's other files are.
TEST_F(SaveDataTest, LastChunkPastTheEndOfTheFileLoads) {
  Play();
  Save->SaveSlot(1);
  auto chunks = SaveChunks(Bytes(1));
  auto info = std::find_if(chunks.begin(), chunks.end(), [](auto& p) { return p.first == 109; });
  std::rotate(info, info + 1, chunks.end());  // the party info (the gold) last
  std::vector<uint8_t> file = BuildSave({chunks.begin(), chunks.end() - 1});
  TMemoryStream last;
  WriteVarInt(last, 109);
  WriteVarInt(last, uint32_t(chunks.back().second.size() + 40));
  last.Write(chunks.back().second.data(), chunks.back().second.size());
  std::vector<uint8_t> tail = last.Bytes();
  file.insert(file.end(), tail.begin(), tail.end());
  Write(2, file);
  Save->ResetAll();
  ASSERT_TRUE(Save->LoadSlot(2));
  ExpectPlayed();
  EXPECT_TRUE(Save->LoadSlotHeader(2));
  EXPECT_EQ(GameSaveHeader->LeaderName, "Hero1");
}

// A resource a save names but the game lacks (the map's panorama, the skin)
// refuses the save as the event naming it fails, before anything changes;
// a panorama named without its own chunk takes its picture all the same.
// Whatever happened, the next save loads.
TEST_F(SaveDataTest, ResourcesASaveNamesAreThereOrTheSaveIsRefused) {
  FakeSceneHost host;
  host.Install();
  test::WritePictureFile(Folder / "Panorama" / "sky.png", test::GreyPicture(48, 32, 3));
  Play();
  Save->SaveSlot(1);
  const auto good = SaveChunks(Bytes(1));
  auto with = [&](int32_t id, const std::function<void(TCatalogBaseItem&)>& change, bool keepPanorama) {
    auto c = keepPanorama ? good : WithoutChunk(good, 112);
    auto& chunk = *std::find_if(c.begin(), c.end(), [id](auto& p) { return p.first == id; });
    std::unique_ptr<TCatalogBaseItem> record;
    if (id == 111) record = std::make_unique<TGmxgMap>();
    else record = std::make_unique<TGmxgSystem>(TGmxgSystem::TBare{});
    TMemoryStream in(chunk.second);
    record->TCatalogBaseItem::LoadFromStream(in);
    change(*record);
    TMemoryStream out;
    record->TCatalogBaseItem::SaveToStream(out);
    chunk.second = out.Bytes();
    return BuildSave(c);
  };
  auto panorama = [](const char* name) {
    return [name](TCatalogBaseItem& r) { static_cast<TGmxgMap&>(r).PanoramaName = name; };
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* missing;  // the file the refusal names; null: loads
  };
  const Case cases[] = {
      {"missing panorama, no panorama chunk", with(111, panorama("Nope"), false), "Nope"},
      {"missing panorama with its chunk", with(111, panorama("Nope"), true), "Nope"},
      {"missing skin", with(101, [](TCatalogBaseItem& r) { static_cast<TGmxgSystem&>(r).SystemGraphicName = "Gone"; }, true),
       "Gone"},
      {"panorama there, no panorama chunk", with(111, panorama("sky"), false), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Save->ResetAll();
    Enter(1, 3, 4);
    GameSystem->SetVariable(30, 5);
    Write(2, c.file);
    if (c.missing) {
      try {
        Save->LoadSlot(2);
        ADD_FAILURE() << "loaded";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(std::string("\"") + c.missing + "\""), std::string::npos) << e.Message();
      }
      EXPECT_EQ(GameSystem->GetVariable(30), 5);
      EXPECT_EQ(GameParty->X, 3);
      EXPECT_EQ(GameMap->PanoramaName, "");
      EXPECT_EQ(GameSystem->SystemGraphicName, "");
    } else {
      ASSERT_TRUE(Save->LoadSlot(2));
      ExpectPlayed();
      EXPECT_EQ(GamePanorama->Name, "sky");
      EXPECT_EQ(GamePanorama->Width, 48);
    }
    const std::string panoramaName = GameMap->PanoramaName;
    Save->SaveSlot(3);
    Save->ResetAll();
    ASSERT_TRUE(Save->LoadSlot(3));
    EXPECT_EQ(GameMap->PanoramaName, panoramaName);
  }
}

// When the game before cannot be put back either, the program returns to
// the title from a clean reset rather than going on in a half-loaded game.
TEST_F(SaveDataTest, FailedLoadThatCannotPutTheGameBackReturnsToTheTitle) {
  SaveOnMapTwoThenPlayOnMapOne();
  // Every map file is gone, but the loaded one stays in memory as a loaded file does.
  Maps.RemoveAllFiles();
  EXPECT_THROW(Save->LoadSlot(1), ENimbusDrawReset);
  EXPECT_EQ(GameParty->MapId, 0);
  EXPECT_EQ(GamePartyInfo->Gold, 0);
  EXPECT_FALSE(GameSystem->GetSwitch(12));
}

TEST_F(SaveDataTest, SavedRowsHaveDistinctChunksInAscendingIdsWithinTheSaveRange) {
  int32_t last = TGmxgSaveData::FirstChunk - 1;
  for (const TGmxgSaveRow* row : GmxgSaveChunks) {
    EXPECT_GT(row->Chunk, last) << row->Name;
    EXPECT_LE(row->Chunk, TGmxgSaveData::LastChunk) << row->Name;
    // The interpreters' states come from their own layer (none in this world).
    if (row->Chunk != 113 && row->Chunk != 114) {
      EXPECT_NE(row->Object(*Save), nullptr) << row->Name;
    }
    EXPECT_NE(row->Check, nullptr) << row->Name;
    last = row->Chunk;
  }
  EXPECT_EQ(last, TGmxgSaveData::LastChunk);
}

// Every row's reset: a played game reset writes what a game just reset does.
TEST_F(SaveDataTest, ResetAllBringsEverySavedObjectBackToAFreshGame) {
  auto saved = [this] {
    TMemoryStream s;
    Save->WriteChunks(s);
    auto c = SaveChunks(s.Bytes());
    c.erase(c.begin());  // the header is filled in anew on every write
    return c;
  };
  Save->ResetAll();
  const auto fresh = saved();
  Play();
  GameTeleport->SetTarget(3, 4, 5, true, 12);
  GamePlayer->GetById(1).Exp = 500;
  GameBoat->SetPosition(1, 3, 3);
  GameScreen->StartShake(3, 4, 30);
  GamePicture->GetById(1).X = 10;
  ASSERT_NE(saved(), fresh);
  Save->ResetAll();
  EXPECT_EQ(saved(), fresh);
}

// The stamp counts days from 30 December 1899 and keeps the time of day to
// the millisecond; a whole second is the very value a stamp of whole seconds
// was, so older saves compare with newer ones as they should.
TEST(SaveStamp, DaysAndTheTimeOfDayToTheMillisecond) {
  const struct {
    int year, month, day, hour, minute, second, ms;
    double stamp;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},
      {1900, 3, 1, 6, 0, 0, 0, 61.25},
      {1970, 1, 1, 0, 0, 0, 1, 25569 + 1 / 86400000.0},
      {2000, 2, 29, 23, 59, 59, 999, 36585 + 86399999 / 86400000.0},
      {2024, 3, 1, 12, 34, 56, 789, 45352 + 45296789 / 86400000.0},
      {2100, 12, 31, 18, 0, 0, 500, 73415.75 + 0.5 / 86400},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    EXPECT_NEAR(SaveStamp(tm, c.ms), c.stamp, 1e-9) << c.year << "-" << c.month << "-" << c.day;
    // One millisecond later is later.
    EXPECT_GT(SaveStamp(tm, c.ms + 1), SaveStamp(tm, c.ms)) << c.year;
    // A whole second, exactly as a stamp of whole seconds held it.
    const int seconds = c.hour * 3600 + c.minute * 60 + c.second;
    EXPECT_EQ(SaveStamp(tm, 0), std::floor(c.stamp) + seconds / 86400.0) << c.year;
  }
}

TEST_F(SaveDataTest, HeaderOfAMagicOnlyFileIsEmpty) {
  Write(7, BuildSave({}));
  EXPECT_TRUE(Save->LoadSlotHeader(7));
  EXPECT_EQ(GameSaveHeader->LeaderName, "");
  EXPECT_THROW(Save->LoadSlot(7), EReadError);  // no party
}

TEST_F(SaveDataTest, ReadOnlyGameFolderSavesUnderDocuments) {
  std::filesystem::path docs = Folder / "docs";
  setenv("XDG_DOCUMENTS_DIR", docs.string().c_str(), 1);
  ExeReadOnly = 1;
  std::string path = Save->GetSaveFileName(3);
  std::string game = Folder.filename().string();
  EXPECT_EQ(path, (docs / game / "Save03.gsd").string());
  // Nothing is made there before a save: not by asking the name, nor by
  // reading the list of saves.
  EXPECT_FALSE(Save->LoadSlotHeader(3));
  EXPECT_FALSE(Save->LoadSlot(3));
  EXPECT_FALSE(std::filesystem::exists(docs));
  Save->SaveSlot(3);
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_TRUE(std::filesystem::is_regular_file(docs / game / "Save03.gsd"));
}

TEST_F(SaveDataTest, NewGameNeedsAStartPosition) {
  Maps.SetStart(0, 0, 0, 0);
  GamePartyInfo->GainGold(5);
  try {
    Save->NewGame();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Vous devez d\xE9" "finir une position de d\xE9" "part pour votre \xE9quipe.");
  }
  EXPECT_EQ(GamePartyInfo->Gold, 0);
}

}  // namespace

namespace {
// What each running-state record saves once cleared, as it did before its
// Clear came from its field table; and Clear after every field was changed
// gives the same bytes (the map keeps the events it entered with, so its
// list is not changed there).
TEST_F(SaveDataTest, EveryRecordClearsToTheBytesItAlwaysSaved) {
  struct Case {
    const char* name;
    std::function<TCatalogBaseItem&()> record;
    size_t size;
    uint64_t fingerprint;
  };
  TGmxgTeleportItem target;  // the targets' list is empty when cleared
  const Case cases[] = {
      {"system", []() -> TCatalogBaseItem& { return *GameSystem; }, 166, 0xDA4168502C03234Aull},
      {"screen", []() -> TCatalogBaseItem& { return *GameScreen; }, 1, 0x44BD2BD473CCF799ull},
      {"pictures", []() -> TCatalogBaseItem& { return *GamePicture; }, 101, 0xADD5FA097A5403C0ull},
      {"party", []() -> TCatalogBaseItem& { return *GameParty; }, 30, 0x88BA4C85B6B98CE0ull},
      {"boat", []() -> TCatalogBaseItem& { return *GameBoat; }, 33, 0xDB9EEFF69531683Dull},
      {"airship", []() -> TCatalogBaseItem& { return *GameAirship; }, 33, 0x163C83ABDFB1EAFEull},
      {"hero", []() -> TCatalogBaseItem& { return GamePlayer->GetById(2); }, 75, 0x24B826A8F9A3FB00ull},
      {"party info", []() -> TCatalogBaseItem& { return *GamePartyInfo; }, 19, 0xC2D73FD47A4EE83Dull},
      {"teleport targets", []() -> TCatalogBaseItem& { return *GameTeleport; }, 3, 0xA09ACA4F35AA53D6ull},
      {"map", []() -> TCatalogBaseItem& { return *GameMap; }, 298, 0xC437CB74D4562D08ull},
      {"panorama", []() -> TCatalogBaseItem& { return *GamePanorama; }, 1, 0x44BD2BD473CCF799ull},
      {"teleport target", [&]() -> TCatalogBaseItem& { return target; }, 1, 0x44BD2BD473CCF799ull},
  };
  for (const Case& c : cases) {
    TCatalogBaseItem& r = c.record();
    r.Clear();
    std::vector<uint8_t> fresh = r.SaveToBytes();
    EXPECT_EQ(fresh.size(), c.size) << c.name;
    EXPECT_EQ(Fingerprint(fresh), c.fingerprint) << c.name << ": " << HexDump(fresh);
    if (&r == GameMap) continue;
    if (auto* vehicle = dynamic_cast<TGmxgShip*>(&r)) {
      const int32_t kind = vehicle->VehicleKind;  // what the vehicle is, not a state
      ScribbleFields(r);
      vehicle->VehicleKind = kind;
    } else {
      ScribbleFields(r);
    }
    r.Clear();
    EXPECT_EQ(HexDump(r.SaveToBytes()), HexDump(fresh)) << c.name;
  }
}
}  // namespace

namespace {
// A hero the save names with no fields of its own takes every default from
// its database record, as a reset gives it.
TEST_F(SaveDataTest, HeroSavedBareLoadsTheDefaultsOfItsDatabaseRecord) {
  GamePlayer->ResetAll();
  const std::vector<uint8_t> reset = GamePlayer->GetById(2).SaveToBytes();
  TMemoryStream bare(B({1, 2, 0}));  // one hero, id 2, no chunks
  GamePlayer->LoadFromStream(bare);
  EXPECT_EQ(HexDump(GamePlayer->GetById(2).SaveToBytes()), HexDump(reset));
}
}  // namespace
