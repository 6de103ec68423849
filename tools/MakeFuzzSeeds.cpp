// Writes the fuzz harnesses' seeds (CORPUS_FOLDER/<Harness>/) from a demo
// game folder made by MakeDemo: its small files as they are, pictures also as
// BMP and XYZ, the scripts of its common events and map event pages as
// command-list blocks, and the save of a game just begun.  scripts/test.sh
// writes them afresh for each fuzz run, beside the committed finds.
//   MakeFuzzSeeds DEMO_FOLDER CORPUS_FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_EventScript.h"
#include "data/LD_Map.h"
#include "data/RuntimeData.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusPng.h"
#include "media/NimbusXyz.h"
#include "platform/Files.h"
#include "script/LGD_Event.h"
#include "world/SaveData.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Read(const fs::path& path) { return plat::ReadWholeFile(path.string()); }

void Write(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Copy(const fs::path& demo, const fs::path& corpus, const std::string& harness,
          std::initializer_list<const char*> files) {
  for (const char* file : files) Write(corpus / harness, fs::path(file).filename().string(), Read(demo / file));
}

// Each distinct script once, named by its source.
class Scripts {
 public:
  explicit Scripts(fs::path folder) : FFolder(std::move(folder)) {}
  void Add(const std::string& name, const TGmxEventScriptList& script) {
    if (script.Count() < 2) return;  // an empty page holds only its end
    TMemoryStream s;
    script.SaveToStream(s);
    const std::vector<uint8_t>& bytes = s.Bytes();
    // Kept as strings: GCC 12 warns falsely on ordering byte vectors at -O3.
    if (FSeen.emplace(bytes.begin(), bytes.end()).second) Write(FFolder, name, bytes);
  }

 private:
  fs::path FFolder;
  std::set<std::string> FSeen;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: MakeFuzzSeeds DEMO_FOLDER CORPUS_FOLDER\n";
    return 2;
  }
  try {
    const fs::path demo = fs::absolute(argv[1]), corpus = fs::absolute(argv[2]);
    Copy(demo, corpus, "DataBaseObjFuzz", {"VELMOR.gdb"});
    Copy(demo, corpus, "LD_MapTreeFuzz", {"VELMOR.gmt"});
    Copy(demo, corpus, "LD_MapFuzz", {"Map0001.gmu", "Map0002.gmu", "Map0003.gmu"});
    Copy(demo, corpus, "MidiPlayFuzz", {"Music/Title.mid", "Music/Victory.mid", "Music/Night.mid"});
    Copy(demo, corpus, "WavePlayerFuzz", {"Sound/Cursor.wav", "Sound/Step.wav"});
    Copy(demo, corpus, "NimbusPngFuzz", {"Monster/Slime.png", "System/Skin.png", "CharSet/Heroes.png"});
    Copy(demo, corpus, "NimbusBitmapFuzz", {"Monster/Slime.png"});
    for (const char* picture : {"Monster/Slime.png", "System2/Battle.png"}) {
      TBitmap bitmap;
      ReadPng(bitmap, Read(demo / picture));
      const std::string stem = fs::path(picture).stem().string();
      std::vector<uint8_t> xyz;
      WriteXyz(bitmap, xyz);
      Write(corpus / "NimbusXyzFuzz", stem + ".xyz", xyz);
      Write(corpus / "NimbusBitmapFuzz", stem + ".bmp", bitmap.SaveToBmp());
    }

    SetGameFolder(plat::AddPathDelimiter(demo.string()));
    TGmxDataBase data;
    data.Load(GameFolder);
    Scripts scripts(corpus / "LGD_ScripterFuzz");
    for (int32_t i = 0; i < DbCommonEvent->Count(); ++i)
      scripts.Add("common-" + std::to_string(DbCommonEvent->Items(i)->Id), DbCommonEvent->Items(i)->Script);
    for (int32_t id = 1; plat::FileExists(GameFolder + MapFileName(id)); ++id) {
      TGmxMap map;
      map.LoadFromFile(GameFolder + MapFileName(id));
      for (int32_t e = 0; e < map.Events.Count(); ++e) {
        const TGmxEventItem& event = *map.Events.Items(e);
        for (int32_t p = 0; p < event.Pages.Count(); ++p)
          scripts.Add("map" + std::to_string(id) + "-event" + std::to_string(event.Id) + "-page" +
                          std::to_string(event.Pages.Items(p)->Id),
                      event.Pages.Items(p)->Script);
      }
    }

    TGmxgSaveData save;
    AttachScriptState(save);
    save.ResetAll();
    TMemoryStream chunks;
    save.WriteChunks(chunks);
    Write(corpus / "SaveDataFuzz", "new-game.gsd", chunks.Bytes());
  } catch (const std::exception& e) {
    std::cerr << "MakeFuzzSeeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
