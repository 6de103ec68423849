// What the benchmarks set up alike: a game folder of their own, the test
// database (tests/support/TestDatabase.h) with four heroes "Hero1".."Hero4"
// (walking graphic "Walker", title "Title", every statistic 50 + 10 per
// level) and heroes 1 and 2 as the starting party, the maps and the tree of
// tests/support/TestMaps.h, the field's requests faked and the save-data
// owner.  Each benchmark adds its own pictures, records and scene.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/RuntimeData.h"
#include "media/NimbusBitmap.h"
#include "platform/Files.h"
#include "scenes/LS_Field.h"
#include "tests/support/FakeFieldRequests.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMaps.h"
#include "tests/support/TestPictures.h"
#include "world/LGD_Links.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/SaveData.h"

class BenchWorld {
 public:
  std::filesystem::path Folder;
  TestDatabase Data;
  TestMaps Maps;
  TTestFieldRequests Requests;
  std::unique_ptr<TGmxgSaveData> Save;

  // The game folder is `name` under the temporary folder.
  explicit BenchWorld(const std::string& name) : Folder(std::filesystem::temp_directory_path() / name) {
    std::filesystem::create_directories(Folder);
    SetGameFolder(Folder.string());
    DbPlayer->SetCount(4);
    for (int32_t id = 1; id <= 4; ++id) {
      TGmxPlayerItem& h = DbPlayer->GetOrCreate(id);
      h.Name = "Hero" + std::to_string(id);
      h.Title = "Title";
      h.Sprite = "Walker";
      for (int32_t level = 1; level <= 99; ++level)
        for (int32_t stat = 0; stat < 6; ++stat) h.SetStat(stat, level, 50 + level * 10);
    }
    DbSystem->Party.assign({1, 0, 2, 0});
    DbSystem->PartyCount = 2;
    GameFieldRequests = &Requests;
    Save = std::make_unique<TGmxgSaveData>();
  }
  ~BenchWorld() {
    Save.reset();
    GameFieldRequests = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  // The heroes made anew from the database, all four in the party.
  void PartyOfFour() {
    GamePlayer->ResetAll();
    for (int32_t id = 1; id <= 4; ++id) GamePartyInfo->AddMember(id);
  }
  // Map 1 (100 x 100 unless told) without encounters, the party starting
  // in its middle.
  TGmxMap& AddFieldMap(int32_t width = 100, int32_t height = 100) {
    TGmxMap& map = Maps.Add(1, width, height);
    Maps.Node(1).EncounterRate = 0;
    Maps.SetStart(0, 1, width / 2, height / 2);
    return map;
  }
  // The field scene on `host`, started and on a lit screen.
  static std::unique_ptr<TGmxFieldScene> StartField(FakeSceneHost& host) {
    host.Install();
    auto scene = std::make_unique<TGmxFieldScene>(host);
    scene->Started = 1;
    host.board.Brightness = 100;
    return scene;
  }

  // An 8-bit w x h picture of coloured stripes, every fifth diagonal of
  // colour 0 (transparent in sheets).
  static TBitmap Pattern(int w, int h) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(w, h);
    for (int i = 0; i < 256; ++i) b.Palette[size_t(i)] = TPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = uint8_t((x * 7 + y * 3) % 256 * ((x + y) % 5 != 0));
    return b;
  }
  // A busy screen over the running game: 50 pictures of "card" (a quarter
  // rotating, a quarter waving, half of them halved by colour 0), heavy
  // rain and a tint easing.
  static void BusyScreen() {
    for (int32_t id = 1; id <= TGmxgPicture::Count; ++id) {
      const int32_t effect = id % 4 == 1 ? 1 : (id % 4 == 2 ? 2 : 0);
      GamePicture->GetById(id).Show("card", 20 + (id * 37) % 280, 20 + (id * 53) % 200, id % 2 == 0, 100,
                                     id % 5 * 10, id % 5 * 10, id % 2 == 1, 100, 90, 110, 100, effect, 4);
    }
    GameScreen->SetWeather(TGmxgScreen::wRain, 2);
    GameScreen->StartTint(60, 70, 120, 80, 100000);
  }
  // `bitmap` as a PNG file at `path` below the folder ("ChipSet/tiles.png").
  void WritePicture(const std::string& path, const TBitmap& bitmap) const {
    test::WritePictureFile(Folder / path, bitmap);
  }
};
