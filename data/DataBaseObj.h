// The database file "VELMOR.gdb": everything a game defines once, read into
// eighteen section singletons that the rest of the program reads directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/Catalog.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/LD_ChipSet.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Ground.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Monster.h"
#include "data/LD_Player.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"

inline constexpr const char* SGmxDataBaseHeader = "GmxDataBase";
inline constexpr const char* SGmxDataBaseFile = "VELMOR.gdb";

// The sections, owned by the one TGmxDataBase; null while there is none.
extern TGmxPlayer* DbPlayer;
extern TGmxSkill* DbSkill;
extern TGmxItem* DbItem;
extern TGmxMonster* DbMonster;
extern TGmxMonGroup* DbMonGroup;
extern TGmxGround* DbGround;
extern TGmxAttrib* DbAttrib;
extern TGmxStatus* DbStatus;
extern TGmxAnimation* DbAnimation;
extern TGmxChipSet* DbChipSet;
extern TGmxVocabulary* DbVocabulary;
extern TGmxSystem* DbSystem;
extern TGmxSwitch* DbSwitch;
extern TGmxVariable* DbVariable;
extern TGmxCommonEvent* DbCommonEvent;
extern TGmxJob* DbJob;
extern TGmxAnimation2* DbAnimation2;
extern TGmxBattle* DbBattle;

class TGmxDataBase;

// For the program's exit: the database is left standing, reachable from here,
// for the end of the process to take whole; freeing a large one item by item
// took about as long as loading it.  Keeping another frees the one kept.
void KeepDataBaseUntilExit(std::unique_ptr<TGmxDataBase> database);

class TGmxDataBase {
 public:
  // Section ids of the file.
  enum : int32_t {
    sdPlayer = 11,
    sdSkill = 12,
    sdItem = 13,
    sdMonster = 14,
    sdMonGroup = 15,
    sdGround = 16,
    sdAttrib = 17,
    sdStatus = 18,
    sdAnimation = 19,
    sdChipSet = 20,
    sdVocabulary = 21,
    sdSystem = 22,
    sdSwitch = 23,
    sdVariable = 24,
    sdCommonEvent = 25,
    sdBattle = 29,
    sdJob = 30,
    sdAnimation2 = 32,
  };

  // Creates the sections and publishes them in the globals, then resets.
  // Only one database exists at a time.
  TGmxDataBase();
  ~TGmxDataBase();
  TGmxDataBase(const TGmxDataBase&) = delete;
  TGmxDataBase& operator=(const TGmxDataBase&) = delete;

  // Every list section holds one default item with id 1; the three record
  // sections are cleared.
  void Reset();
  // <game folder>"VELMOR.gdb".
  void Load();
  void Load(const std::string& gameFolder);
  // Reads the whole file, then LoadFromStream.  EFOpenError when the file
  // cannot be read; EReadError when its content is wrong.
  void LoadFromFile(const std::string& path);
  // Header, then sections to the end of the stream.  A section missing from
  // the stream keeps its reset state.
  void LoadFromStream(TMemoryStream& stream);
  // Header and every section in id order.
  void SaveToStream(TMemoryStream& stream);
  // Adds 1 to the save count (System chunk 91), then writes the file through
  // a temporary file and a rename.
  void SaveToFile(const std::string& path);

  // Size in bytes and modification time of the last file loaded; 0 after a reset.
  int64_t FileSize() const { return FFileSize; }
  int64_t FileAge() const { return FFileAge; }

  // The section of an id, or nullptr for an id with no section.
  TCatalog* ListSection(int32_t id) const;
  TCatalogBaseItem* RecordSection(int32_t id) const;

 private:
  std::unique_ptr<TGmxPlayer> FPlayer;
  std::unique_ptr<TGmxJob> FJob;
  std::unique_ptr<TGmxSkill> FSkill;
  std::unique_ptr<TGmxItem> FItem;
  std::unique_ptr<TGmxMonster> FMonster;
  std::unique_ptr<TGmxMonGroup> FMonGroup;
  std::unique_ptr<TGmxGround> FGround;
  std::unique_ptr<TGmxAttrib> FAttrib;
  std::unique_ptr<TGmxStatus> FStatus;
  std::unique_ptr<TGmxAnimation> FAnimation;
  std::unique_ptr<TGmxChipSet> FChipSet;
  std::unique_ptr<TGmxVocabulary> FVocabulary;
  std::unique_ptr<TGmxSystem> FSystem;
  std::unique_ptr<TGmxSwitch> FSwitch;
  std::unique_ptr<TGmxVariable> FVariable;
  std::unique_ptr<TGmxCommonEvent> FCommonEvent;
  std::unique_ptr<TGmxAnimation2> FAnimation2;
  std::unique_ptr<TGmxBattle> FBattle;
  int64_t FFileSize = 0;
  int64_t FFileAge = 0;
};
