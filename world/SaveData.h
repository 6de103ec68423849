// The owner of the running-state objects of one game: new game, reset, and
// the save files "Save%.2d.gsd".
#pragma once

#include "world/Wired.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

class TGmxgSystem;
class TGmxgParty;
class TGmxgPartyInfo;
class TGmxgMap;
class TGmxgPanorama;
class TGmxgPlayer;
class TGmxgMonster;
class TGmxgScreen;
class TGmxgPicture;
class TGmxgShip;
class TGmxgTeleport;

// A save's time stamp: the local date and time as days since 30 December
// 1899, the time of day, to the millisecond, its fraction.
double SaveStamp(const std::tm& local, int milliseconds);

// What the save scene shows for a slot without loading the game.
class TGmxgSaveHeader : public TCatalogBaseItem {
 public:
  double TimeStamp{};
  std::string LeaderName;
  int32_t LeaderLevel{};
  int32_t LeaderHp{};
  std::array<std::string, 4> FaceNames;
  std::array<int32_t, 4> FaceIndexes{};

  TGmxgSaveHeader() { TGmxgSaveHeader::Clear(); }
  void DescribeField(TCatalogFields& f) override;
  // Fills in the current time and party first.
  void SaveToStream(TMemoryStream& stream) override;
  std::string GetFaceName(int32_t member) const;
  int32_t GetFaceIndex(int32_t member) const;
};

class TGmxgSaveData;

// The checks of the interpreters' chunks (113, 114), which only their own
// layer can read: a payload read into a fresh object of the kind, touching
// nothing running.
class TGmxgScriptStateChecks {
 public:
  virtual ~TGmxgScriptStateChecks() = default;
  virtual void CheckScripter(TMemoryStream& payload) = 0;
  virtual void CheckCommonEvents(TMemoryStream& payload) = 0;
};

// A running object an owner makes and publishes in its global (of the
// object's type or of an interface it implements); the global is cleared
// when the object goes, unless another took its place.
template <class T, class Global = T>
class TGmxgOwned {
 public:
  template <class... Args>
  explicit TGmxgOwned(Global*& global, Args&&... args)
      : FGlobal(global), FObject(std::make_unique<T>(std::forward<Args>(args)...)) {
    FGlobal = FObject.get();
  }
  ~TGmxgOwned() {
    if (FGlobal == FObject.get()) FGlobal = nullptr;
  }
  TGmxgOwned(const TGmxgOwned&) = delete;
  TGmxgOwned& operator=(const TGmxgOwned&) = delete;
  T* get() const { return FObject.get(); }
  T* operator->() const { return FObject.get(); }
  T& operator*() const { return *FObject; }

 private:
  Global*& FGlobal;
  std::unique_ptr<T> FObject;
};

// One object the save data owns, a row of the table that drives its reset,
// save and load: adding an object is one row.  Rows stand in the order of
// the reset (the heroes before the party info that takes in the starting
// members); saving and applying run in ascending chunk ids.
struct TGmxgSaveRow {
  const char* Name;  // for error messages
  void (*Reset)(TGmxgSaveData& owner);
  // The rest for saved objects only.
  int32_t Chunk = 0;  // 0: not saved
  // Null when the object is not there (the interpreters' states of a world
  // without them): the chunk is then neither written nor applied.
  TCatalogBaseItem* (*Object)(TGmxgSaveData& owner) = nullptr;
  // Reads a payload into a fresh object of that kind with the running
  // object's own reading, and looks for what applying it would load, raising
  // where applying would; touches nothing of the running game.
  void (*Check)(TGmxgSaveData& owner, TMemoryStream& payload) = nullptr;
  bool Required = false;  // a save without it is refused
};
extern const std::vector<TGmxgSaveRow> GmxgSaveRows;
// The saved rows in ascending chunk ids, the order of writing and applying.
extern const std::vector<const TGmxgSaveRow*> GmxgSaveChunks;

class TGmxgSaveData {
 public:
  static constexpr int32_t FirstChunk = 100;
  static constexpr int32_t LastChunk = 114;
  static constexpr const char* Magic = "GmxSaveData";

  TGmxgSaveData();
  ~TGmxgSaveData();
  TGmxgSaveData(const TGmxgSaveData&) = delete;
  TGmxgSaveData& operator=(const TGmxgSaveData&) = delete;

  void ResetAll();
  void NewGame();
  std::string GetSaveFileName(int32_t slot) const;
  // False when the slot's file does not exist.  A file that fails its checks
  // raises EReadError and leaves the running game as it was.
  bool LoadSlot(int32_t slot);
  // Reads chunk 100 into the header and nothing else, whatever the file
  // holds; false on any failure, the header then cleared.
  bool LoadSlotHeader(int32_t slot);
  void SaveSlot(int32_t slot);

  void WriteChunks(TMemoryStream& stream);
  // Checks the whole save, then resets and applies it (full mode) or reads
  // the header only.  A full read that fails after the check puts the game
  // back as it was; when even that fails, the game is reset and the reset
  // exception (ENimbusDrawReset) returns the program to the title.
  void ReadChunks(TMemoryStream& stream);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  uint8_t HeaderOnly = 0;
  // Each running object is made and published by its member, in this order
  // (the heroes before the party that names them), and unpublished with it.
  TGmxgOwned<TGmxgSaveHeader> Header;
  TGmxgOwned<TGmxgSystem> System;
  TGmxgOwned<TGmxgPlayer> Player;
  // The troop of the running battle (not saved).
  TGmxgOwned<TGmxgMonster> Monster;
  TGmxgOwned<TGmxgScreen> Screen;
  TGmxgOwned<TGmxgPicture> Picture;
  TGmxgOwned<TGmxgParty> Party;
  TGmxgOwned<TGmxgShip> Boat;
  TGmxgOwned<TGmxgShip> Ship;
  TGmxgOwned<TGmxgShip> Airship;
  TGmxgOwned<TGmxgPartyInfo> PartyInfo;
  TGmxgOwned<TGmxgMap> Map;
  TGmxgOwned<TGmxgTeleport> Teleport;
  TGmxgOwned<TGmxgPanorama> Panorama;
  // The interpreters' part of the game, made by their own layer (script/,
  // AttachScriptState) and owned here: the map interpreter (chunk 113), the
  // common events (chunk 114) and the battle interpreter (not saved).  A
  // world without them saves and loads without those chunks.
  std::unique_ptr<TCatalogBaseItem> Scripter;
  std::unique_ptr<TCatalogBaseItem> CommonEvent;
  std::unique_ptr<TCatalogBaseItem> BattleScripter;
  // Their chunks' checks, set with them by the script layer's
  // AttachScriptState (script/LGD_Event.cpp); null in a world without them,
  // whose chunks 113 and 114 are then only walked.
  TGmxgScriptStateChecks* ScriptChecks = nullptr;

 private:
  // A chunk's payload starts at Offset and is read from there, as far as its
  // object reads.
  struct TChunkRef {
    int32_t Id;
    size_t Offset;
  };
  // The magic, then where each chunk of the table starts (the last of a
  // repeated id), in ascending ids.  Sizes are not checked: a last chunk
  // that claims more than the file holds is read from what there is.
  std::vector<TChunkRef> Scan(TMemoryStream& stream);
  // Scan, the party's chunk there, and a trial read of every chunk into a
  // fresh object with what applying would load looked for; raises
  // EReadError, changes nothing.
  std::vector<TChunkRef> Validate(TMemoryStream& stream);
  void Apply(TMemoryStream& stream, const std::vector<TChunkRef>& chunks);
  void ReadHeaderOnly(TMemoryStream& stream);
  // With `asIs`, the header is written as it stands (the rollback's
  // snapshot) rather than filled in from the party.
  void Write(TMemoryStream& stream, bool asIs);
};

extern TGmxgSaveData* GameSaveData;
extern TGmxgSaveHeader* GameSaveHeader;
