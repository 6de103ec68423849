// The owner of the running-state objects of one game: new game, reset, and
// the save files "Save%.2d.gsd".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

class TGmxgSystem;
class TGmxgParty;
class TGmxgPartyInfo;
class TGmxgMap;
class TGmxgPanorama;
class TGmxgShip;

// What the save scene shows for a slot without loading the game.
class TGmxgSaveHeader : public TCatalogBaseItem {
 public:
  double TimeStamp = 0.0;
  std::string LeaderName;
  int32_t LeaderLevel = 0;
  int32_t LeaderHp = 0;
  std::array<std::string, 4> FaceNames;
  std::array<int32_t, 4> FaceIndexes{};

  TGmxgSaveHeader() { TGmxgSaveHeader::Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // Fills in the current time and party first.
  void SaveToStream(TMemoryStream& stream) override;
  std::string GetFaceName(int32_t member) const;
  int32_t GetFaceIndex(int32_t member) const;
};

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
  // Reads chunk 100 into the header only; false on any failure.
  bool LoadSlotHeader(int32_t slot);
  void SaveSlot(int32_t slot);

  void WriteChunks(TMemoryStream& stream);
  // Checks the whole save, then resets and applies it (full mode) or reads
  // the header only.
  void ReadChunks(TMemoryStream& stream);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  uint8_t HeaderOnly = 0;
  std::unique_ptr<TGmxgSaveHeader> Header;
  std::unique_ptr<TGmxgSystem> System;
  std::unique_ptr<TGmxgParty> Party;
  std::unique_ptr<TGmxgShip> Boat;
  std::unique_ptr<TGmxgShip> Ship;
  std::unique_ptr<TGmxgShip> Airship;
  std::unique_ptr<TGmxgPartyInfo> PartyInfo;
  std::unique_ptr<TGmxgMap> Map;
  std::unique_ptr<TGmxgPanorama> Panorama;

 private:
  struct TChunkRef {
    int32_t Id;
    size_t Offset;
    size_t Size;
  };
  // Magic, chunk bounds, the party's chunk and map, and a trial read of
  // every chunk into bare objects; raises EReadError, changes nothing.
  std::vector<TChunkRef> Validate(TMemoryStream& stream);
  void Apply(TMemoryStream& stream, const std::vector<TChunkRef>& chunks);
  TCatalogBaseItem* ObjectFor(int32_t id);
};

extern TGmxgSaveData* GameSaveData;
extern TGmxgSaveHeader* GameSaveHeader;
