// The map file "Map%.4d.gmu": size, tile set, looping, parallax background,
// random builder settings, two layers of 16-bit tile ids and the map's events;
// the tile-id classes, autotile shaping and the random map builder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_EventScript.h"

class TGmxChipSetItem;        // data/LD_ChipSet.h
class TGmxMap;

// --- tile ids ---------------------------------------------------------------------
// 0..2999 water autotiles, 3000..3999 animated tiles, 4000..4999 autotiles,
// 5000 and above lower tiles, 10000..10143 upper tiles; below 0 nothing.
int32_t TileIdToKind(int32_t id);  // -1 below 0
int32_t KindToTileId(int32_t kind);
// True for the ids the tile classes define: water 0..2999, animated 3000..3149,
// autotiles 4000..4599, lower 5000..5143, upper 10000..10143.  Others draw and
// pass as empty.
bool IsKnownTileId(int32_t id);

// Neighbour bits (set when that neighbour differs): 1 up-left, 2 up-right,
// 4 down-right, 8 down-left, 16 left, 32 up, 64 right, 128 down.
extern const std::array<uint8_t, 50> ShapeBits;    // shape -> bits
extern const std::array<uint8_t, 256> BitsToShape;  // bits -> shape

struct TGmxPoint {
  int32_t X = 0, Y = 0;
};

// Where the boat, ship and airship start when that is on the map being
// generated; the map tree knows the start positions.
using TGmxVehicleStarts = std::array<std::optional<TGmxPoint>, 3>;

// One layer of tile ids.
class TGmxMapLayer {
 public:
  TGmxMapLayer(TGmxMap* map, bool upper);

  int32_t Width = 20, Height = 15;
  uint8_t LoopsHorizontally = 0, LoopsVertically = 0;
  std::vector<int16_t> Cells;  // x + y * Width
  int16_t FillValue;           // 0 lower, 10000 upper
  int16_t Brush = 0;           // what PlaceTile writes
  TGmxMap* Map;

  bool IsUpper() const { return FillValue != 0; }
  // 20 x 15, every cell the fill value.
  void Reset();
  void Fill();
  // New cells the fill value; the overlapping part kept.
  void Resize(int32_t width, int32_t height);
  void SetTile(int32_t x, int32_t y, int32_t id);
  // Outside: wrapped on looping axes, else -1.
  int32_t GetTile(int32_t x, int32_t y) const;
  // Writes the brush at (x, y) with its autotile shape and reshapes the eight neighbours.
  void PlaceTile(int32_t x, int32_t y);
  // The random map builder.  The upper layer takes the events as points; the
  // lower layer also the party's target position when given, and the vehicles'
  // start positions on this map.  Draws from the program's Random.
  void Generate(const TGmxVehicleStarts& vehicles, const TGmxPoint* party);

 private:
  bool Wrap(int32_t& x, int32_t& y) const;
  void Shape(int32_t x, int32_t y, int32_t mask, int32_t d);
  int32_t Linked(int32_t kind) const;
};

// Base of the map files: a modified flag and the file operations.
class TGmxBaseMapUnit : public TCatalogItem {
 public:
  bool Modified = false;
  virtual void LoadFromFile(const std::string& path);
  virtual void SaveToFile(const std::string& path);
  // GameFolder + "Map%.4d.gmu"
  void LoadMap(int32_t id);
  // Deletes the temporary copy of the map under "QVN_TEMP" in the temporary folder.
  void DeleteTempMap(int32_t id);
};

// "Map%.4d.gmu" of a map id.
std::string MapFileName(int32_t id);
// Deletes <temp folder>QVN_TEMP/Map%.4d.gmu.
void DeleteTempMapFile(int32_t id);

// Largest map the loader accepts (a game's maps are at most 500 x 500).
inline constexpr int32_t MaxMapSide = 10000;
inline constexpr int64_t MaxMapCells = int64_t{1} << 22;

class TGmxMap : public TGmxBaseMapUnit {
 public:
  TGmxMap();
  ~TGmxMap() override;

  int32_t ChipSet{};
  int32_t Width{}, Height{};
  uint8_t ScrollType{};  // 0 none, 1 loops vertically, 2 horizontally, 3 both
  uint8_t PanoramaUsed{};
  std::string PanoramaName;
  uint8_t PanoramaLoopH{}, PanoramaLoopV{};
  uint8_t PanoramaAutoH{};
  int32_t PanoramaSpeedH{};
  uint8_t PanoramaAutoV{};
  int32_t PanoramaSpeedV{};
  uint8_t GenEnabled{};
  int32_t GenMode{};  // 0 paths, 1 rooms, 2 maze, 3 open
  uint8_t Kept42{};
  int32_t Kept43{}, Kept44{}, Kept45{}, Kept46{}, Kept47{};
  int32_t GenWide{};  // passages two tiles wide when above 0
  int32_t GenRoomWidth{};
  int32_t GenRoomHeight{};
  uint8_t GenSolidBorder{}, GenHighWalls{}, GenFloor1{}, GenFloor2{}, GenUpper2{}, GenUpper3{};
  std::array<uint8_t, 36> Kept60{}, Kept61{};
  std::array<uint8_t, 36> GenTiles{};  // 18 unsigned 16-bit tile ids
  TGmxMapLayer Lower, Upper;
  TGmxEvent Events;
  int32_t SaveCount{};

  // The autotile kind each kind 0..17 joins with (-1 none), as the tile set's
  // picture shows it: what shaping (PlaceTile, Generate) takes for the same
  // kind.  The running game sets it after a load; Clear makes every kind
  // stand alone.
  std::array<int8_t, 18> AutotileLinks;

  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // The base load, then the loop flags and the tile set (1 when the database
  // lacks the map's).
  void LoadFromFile(const std::string& path) override;
  // Adds 1 to the save count, then writes through a temporary file.
  void SaveToFile(const std::string& path) override;

  void SetScrollType(uint8_t type);
  bool LoopsHorizontally() const { return ScrollType == 2 || ScrollType == 3; }
  bool LoopsVertically() const { return ScrollType == 1 || ScrollType == 3; }
  // Entry 0..17 of the builder tiles; 0 outside.
  int32_t GetGenValue(int32_t index) const;
  // The tile-set record bound at the last load (nullptr without a database entry).
  TGmxChipSetItem* ChipSetRecord() const { return FChipSetRecord; }

 protected:
  // A size the loader refuses raises the read error; layers of a skipped
  // chunk become the map's size, filled.
  void AfterLoad(TMemoryStream& stream) override;
  // The layers take the map's size.
  void BeforeSave() override;

 private:
  void CheckSize(TMemoryStream& stream) const;
  void FitLayers();
  TGmxChipSetItem* FChipSetRecord = nullptr;
};

// The one map object of the program (created by the main program).
extern std::unique_ptr<TGmxMap> MapFile;
