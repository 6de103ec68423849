/*
 * Tests map units: tile id kinds and autotile shapes, layer lookup on looping axes, tile
 * placement, the file format, file paths through the game folder, and the random generator. The
 * helpers frame a map with its header string. MapBytes saves, LoadBytes checks the header and then
 * loads, Record builds a file from raw chunks, and Int encodes one varint. The byte tests compare
 * whole saves, so a change to chunk order or to a default value shows up here. Corrupt inputs must
 * fail with EReadError within a second.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/RuntimeData.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The header string comes first, the one LoadBytes checks, so the output can go straight back
// through LoadBytes.
std::vector<uint8_t> MapBytes(TGmxMap& map) {
  TMemoryStream s;
  WriteVarString(s, "GmxMapUnit");
  map.SaveToStream(s);
  return s.Bytes();
}

void LoadBytes(TGmxMap& map, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  s.SetFileName("Map0001.gmu");
  CheckHeader(s, "GmxMapUnit");
  map.LoadFromStream(s);
}

// A chunk record from (id, payload) pairs.
std::vector<uint8_t> Record(std::initializer_list<std::pair<int, std::vector<uint8_t>>> chunks) {
  // The header comes first and the terminator 0 last, as in a saved map, so a test can list chunks
  // in any order or leave them out.
  TMemoryStream s;
  WriteVarString(s, "GmxMapUnit");
  for (const auto& c : chunks) {
    WriteVarInt(s, static_cast<uint32_t>(c.first));
    WriteVarInt(s, static_cast<uint32_t>(c.second.size()));
    s.Write(c.second.data(), c.second.size());
  }
  s.WriteByte(0);
  return s.Bytes();
}

std::vector<uint8_t> Int(int32_t v) {
  TMemoryStream s;
  // The cast keeps the bit pattern, so Int(-1) writes the five-byte varint of 0xFFFFFFFF.
  WriteVarInt(s, static_cast<uint32_t>(v));
  return s.Bytes();
}

}  // namespace

TEST(MapTiles, KindsAndFirstIds) {
  struct {
    int id, kind;
  } kinds[] = {{-1, -1}, {-200, -1}, {0, 0}, {999, 0}, {1000, 1}, {2500, 2}, {2999, 2}, {3000, 3}, {3050, 4},
               {3100, 5}, {4000, 6}, {4049, 6}, {4550, 17}, {5000, 18}, {5143, 161}, {10000, 5018}};
  // Upper ids get no range of their own here: 10000 gives 10000 - 5000 + 18 = 5018, and 4049 still
  // belongs to kind 6, which starts at 4000.
  for (auto c : kinds) EXPECT_EQ(TileIdToKind(c.id), c.kind) << c.id;
  struct {
    int kind, id;
  } ids[] = {{0, 0}, {2, 2000}, {3, 3000}, {5, 3100}, {6, 4000}, {17, 4550}, {18, 5000}, {161, 5143}};
  // Kind 2 starts at 2000, even though 2500 was also read as kind 2.
  for (auto c : ids) EXPECT_EQ(KindToTileId(c.kind), c.id) << c.kind;
  // 5144 is one past 5143, the first id of kind 161.
  EXPECT_TRUE(IsKnownTileId(10143));
  EXPECT_FALSE(IsKnownTileId(5144));
  EXPECT_FALSE(IsKnownTileId(4700));
  EXPECT_FALSE(IsKnownTileId(-1));
  // the two shape tables agree on every shape 0..46
  for (int s = 0; s <= 46; ++s) EXPECT_EQ(BitsToShape[ShapeBits[static_cast<size_t>(s)]], s) << s;
  EXPECT_EQ(ShapeBits[47], 0);
}

TEST(MapLayer, GetTileWrapsOnlyOnLoopingAxes) {
  TGmxMap map;
  // The default layer is 20 by 15 cells, so x 19 and y 14 are the last column and row.
  map.Lower.SetTile(19, 0, 5001);
  map.Lower.SetTile(0, 14, 5002);
  EXPECT_EQ(map.Lower.GetTile(-1, 0), -1);
  map.SetScrollType(2);
  // Scroll type 2 wraps x only: both -1 and -21 land on column 19 of 20.
  EXPECT_EQ(map.Lower.GetTile(-1, 0), 5001);
  EXPECT_EQ(map.Lower.GetTile(-21, 0), 5001);
  EXPECT_EQ(map.Lower.GetTile(0, -1), -1);
  map.SetScrollType(1);
  // Scroll type 1 wraps y instead and drops the x wrap, so (20, 0) is outside again.
  EXPECT_EQ(map.Lower.GetTile(0, -1), 5002);
  EXPECT_EQ(map.Lower.GetTile(20, 0), -1);
  map.Lower.SetTile(20, 0, 7);  // ignored outside
  map.Lower.Resize(22, 2);
  // Resizing keeps the existing cells and fills new ones with 0. The upper layer is untouched and
  // still holds its fill of 10000.
  EXPECT_EQ(map.Lower.GetTile(19, 0), 5001);
  EXPECT_EQ(map.Lower.GetTile(21, 1), 0);
  EXPECT_EQ(map.Upper.GetTile(3, 3), 10000);
}

TEST(MapLayer, PlaceTileShapesTheCellAndItsNeighbours) {
  struct Case {
    const char* what;
    int brush, x, y;
    uint8_t scroll;
    std::vector<std::tuple<int, int, int>> want;  // x, y, id
  } cases[] = {
      {"autotile in open water", 4000, 5, 5, 0,
       {{5, 5, 4046}, {4, 4, 4}, {5, 4, 28}, {6, 4, 8}, {4, 5, 24}, {6, 5, 16}, {4, 6, 2}, {5, 6, 20}, {6, 6, 1}, {7, 5, 0}}},
      {"shape 49 is shape 0", 4049, 5, 5, 0, {{5, 5, 4046}}},
      {"no edge toward the border of a non-looping map", 4000, 0, 0, 0, {{0, 0, 4038}, {1, 0, 16}, {0, 1, 20}, {1, 1, 1}}},
      {"a looping map wraps the neighbours", 4000, 0, 0, 3, {{0, 0, 4046}, {19, 14, 4}, {19, 0, 24}, {0, 14, 28}}},
      {"deep water among shallow water takes every variant", 2000, 5, 5, 0, {{5, 5, 2750}, {5, 4, 0}}},
      {"lower tiles take no shape", 5005, 5, 5, 0, {{5, 5, 5005}, {5, 4, 28}}},
      {"a negative brush is written as it is", -3, 5, 5, 0, {{5, 5, -3}, {5, 4, 0}}},
  };
  for (const Case& c : cases) {
    TGmxMap map;
    map.SetScrollType(c.scroll);
    map.Lower.Brush = static_cast<int16_t>(c.brush);
    // PlaceTile writes the brush and reshapes the eight neighbours. In the first case, (7, 5), two
    // cells away, still holds 0.
    map.Lower.PlaceTile(c.x, c.y);
    for (auto [x, y, id] : c.want) EXPECT_EQ(map.Lower.GetTile(x, y), id) << c.what << " at " << x << "," << y;
  }
}

TEST(MapLayer, LinkedAutotilesJoinWithoutAnEdge) {
  TGmxMap map;
  map.AutotileLinks[7] = 6;  // kind 7 joins kind 6
  map.Lower.Brush = 4050;  // kind 7
  map.Lower.PlaceTile(6, 5);
  map.Lower.Brush = 4000;  // kind 6 to its left
  // The expected shape is BitsToShape[191], which is 255 with only bit 64 cleared.
  map.Lower.PlaceTile(5, 5);
  // kind 6 does not see kind 7 as different (7 links to 6): no right edge
  EXPECT_EQ(map.Lower.GetTile(5, 5), 4000 + BitsToShape[255 & ~64]);
}

TEST(MapFile, DefaultBytesAndRoundTrip) {
  TGmxMap map;
  // The header, then chunks 11 and 50 of one byte each, then chunks 60 to 62 of 36 zero bytes
  // each.
  std::vector<uint8_t> want = B({10, 'G', 'm', 'x', 'M', 'a', 'p', 'U', 'n', 'i', 't', 11, 1, 0, 50, 1, 2});
  for (int id : {60, 61, 62}) {
    want.push_back(static_cast<uint8_t>(id));
    want.push_back(36);
    want.insert(want.end(), 36, 0);
  }
  // 0x84 0x58 is 4 * 128 + 88 = 600, two bytes for each of the 20 * 15 lower cells.
  want.insert(want.end(), {71, 0x84, 0x58});
  want.insert(want.end(), 600, 0);
  want.insert(want.end(), {72, 0x84, 0x58});
  // 0x10 0x27 is 10000 low byte first, the upper layer's fill. Chunk 81 then holds a single 0
  // before the terminator.
  for (int i = 0; i < 300; ++i) want.insert(want.end(), {0x10, 0x27});
  want.insert(want.end(), {81, 1, 0, 0});
  EXPECT_EQ(MapBytes(map), want);

  // a map with everything set survives save and load byte for byte
  map.ChipSet = 3;
  map.Width = 30;
  map.Height = 7;
  map.Lower.Resize(30, 7);
  map.Upper.Resize(30, 7);
  map.Lower.SetTile(29, 6, 5010);
  map.Upper.SetTile(1, 1, 10005);
  map.SetScrollType(3);
  map.PanoramaName = "Sky";
  map.PanoramaSpeedV = -2;
  map.GenRoomHeight = 1;
  map.GenUpper3 = 0;
  map.GenTiles[0] = 0xA0;
  map.GenTiles[1] = 0x0F;
  map.Kept61[5] = 9;
  map.Kept45 = 45;
  TGmxEventItem& e = map.Events.GetOrCreate(4);
  e.Name = "Door";
  e.X = 3;
  TGmxEventScriptLine line;
  line.Code = 10110;
  line.Text = "Hello";
  line.SetParamCount(1);
  e.Pages.GetOrCreate(1).Script.Clear();
  e.Pages.GetOrCreate(1).Script.Add(line);
  e.Pages.GetOrCreate(1).Script.Add(TGmxEventScriptLine{});
  e.Pages.GetOrCreate(2).SpriteName = "Hero";
  map.SaveCount = 12;
  std::vector<uint8_t> bytes = MapBytes(map);
  TGmxMap back;
  LoadBytes(back, bytes);
  EXPECT_EQ(MapBytes(back), bytes);
  EXPECT_EQ(back.GenRoomHeight, 1);  // written although 1
  // GenTiles 0 and 1 form one value, low byte first: 0x0F * 256 + 0xA0 = 0x0FA0.
  EXPECT_EQ(back.GetGenValue(0), 0x0FA0);
  EXPECT_EQ(back.GetGenValue(18), 0);
  EXPECT_EQ(back.Lower.GetTile(29, 6), 5010);
  EXPECT_EQ(back.Upper.GetTile(1, 1), 10005);
  // Scroll type 3 sets the looping flags on both layers, and they survive the load.
  EXPECT_TRUE(back.Lower.LoopsHorizontally && back.Upper.LoopsVertically);
  EXPECT_EQ(back.Events.GetById(4).Pages.GetById(1).Script.GetLine(0).Text, "Hello");
}

TEST(MapFile, ReadRules) {
  TGmxMap map;
  // no chunk 50: room height 2
  LoadBytes(map, Record({{2, Int(3)}, {3, Int(2)}}));
  EXPECT_EQ(map.GenRoomHeight, 2);
  EXPECT_EQ(map.Lower.Width, 3);
  // The cell count comes from chunks 2 and 3: 3 * 2 = 6.
  EXPECT_EQ(map.Lower.Cells.size(), 6u);
  EXPECT_EQ(map.Upper.GetTile(2, 1), 10000);
  // a layer chunk of the wrong size is skipped: the layer has the map's size, filled
  LoadBytes(map, Record({{2, Int(3)}, {3, Int(2)}, {71, std::vector<uint8_t>(10, 1)}, {72, std::vector<uint8_t>(12, 1)}}));
  // Ten bytes do not match 3 * 2 cells * 2 bytes = 12, so the lower layer stays at 0. The 12 bytes
  // of chunk 72 do fit, giving 0x0101 in each upper cell.
  EXPECT_EQ(map.Lower.Cells, std::vector<int16_t>(6, 0));
  EXPECT_EQ(map.Upper.Cells, std::vector<int16_t>(6, 0x0101));
  // layers written before the size are read at the size known then
  LoadBytes(map, Record({{71, std::vector<uint8_t>(600, 2)}, {2, Int(3)}, {3, Int(2)}}));
  // The 600 bytes fit the default 20 by 15. But once chunks 2 and 3 set 3 by 2, the lower layer
  // holds only zeros, not 0x0202.
  EXPECT_EQ(map.Lower.Cells, std::vector<int16_t>(6, 0));
}

TEST(MapFile, CorruptInputsRaiseTheReadErrorQuickly) {
  std::vector<uint8_t> good;
  {
    TGmxMap map;
    map.Events.GetOrCreate(1);
    good = MapBytes(map);
  }
  // Each case is a whole file handed to LoadBytes. The wrong header has byte 10, its last letter,
  // replaced. 65536 * 65536 = 2^32, which wraps to 0 in 32 bits.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"wrong header", Record({}).size() ? [] { auto b = Record({}); b[10] = 'X'; return b; }() : B({})},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"no terminator", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"width 0", Record({{2, Int(0)}})},
      {"negative width", Record({{2, Int(-1)}})},
      {"huge width", Record({{2, Int(100000)}})},
      {"cells overflow 32 bits", Record({{2, Int(65536)}, {3, Int(65536)}})},
      {"too many cells", Record({{2, Int(9000)}, {3, Int(9000)}})},
      {"chunk size with bit 31 set", [] { auto b = Record({}); b.pop_back(); b.insert(b.end(), {2, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0}); return b; }()},
      {"event list with a huge count", [] { auto b = Record({}); b.pop_back(); b.insert(b.end(), {81, 5, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0}); return b; }()},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    TGmxMap map;
    EXPECT_THROW(LoadBytes(map, c.bytes), EReadError) << c.what;
    // The time limit means huge sizes and counts must be refused rather than acted on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
  }
}

TEST(MapFile, FilesGoThroughTheGameFolderAndTemporaryCopiesAreDeleted) {
  TTempFolder folder("map");
  const fs::path& root = folder.Path();
  fs::create_directories(root / "tmp" / "QVN_TEMP");
  // TMPDIR points into the test folder, so DeleteTempMap looks for QVN_TEMP there.
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  SetGameFolder(root.string());
  TGmxMap map;
  map.Width = 25;
  map.Lower.Resize(25, 15);
  map.SaveToFile(root.string() + "/" + MapFileName(7));
  // Saving to a file raises SaveCount to 1, and the loaded map reads that value back.
  EXPECT_EQ(map.SaveCount, 1);
  EXPECT_EQ(MapFileName(7), "Map0007.gmu");
  // Ids below 10000 are padded to four digits; 12345 is written in full.
  EXPECT_EQ(MapFileName(12345), "Map12345.gmu");
  TGmxMap back;
  // LoadMap finds Map0007.gmu through the game folder set above and takes 7 as the map's Id.
  back.LoadMap(7);
  EXPECT_EQ(back.Id, 7);
  EXPECT_EQ(back.Width, 25);
  EXPECT_EQ(back.SaveCount, 1);
  // No Map0008.gmu exists, so opening fails with EFOpenError rather than a read error.
  EXPECT_THROW(back.LoadMap(8), EFOpenError);

  std::ofstream(root / "tmp" / "QVN_TEMP" / "Map0003.gmu") << "x";
  // Deleting the temporary file also sets the map's Id to 3.
  back.DeleteTempMap(3);
  EXPECT_FALSE(fs::exists(root / "tmp" / "QVN_TEMP" / "Map0003.gmu"));
  EXPECT_EQ(back.Id, 3);
  // The environment and the game folder are reset so that later tests do not inherit them.
  unsetenv("TMPDIR");
  SetGameFolder("");
}

TEST(MapGenerate, EveryModeBuildsAWalkableMapDeterministically) {
  for (int mode = 0; mode <= 3; ++mode) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {5, 5}, {20, 15}, {60, 45}}) {
      // Builds a map, fills the 18 generator tiles and places the events. It then seeds the random
      // source, generates the upper layer and then the lower one, and returns the cells of both
      // layers.
      auto build = [&](uint32_t seed) {
        TGmxMap map;
        map.Width = w;
        map.Height = h;
        map.Lower.Resize(w, h);
        map.Upper.Resize(w, h);
        map.GenMode = mode;
        const int tiles[18] = {4000, 5001, 5002, 5003, 5004, 5005, 10001, 10002, 10003, 10004,
                               10011, 10012, 10013, 10014, 10021, 10022, 10023, 10024};
        for (int i = 0; i < 18; ++i) {
          // Each tile id goes into two bytes, low byte first, the same pairing that GetGenValue
          // reads.
          map.GenTiles[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(tiles[i] & 0xFF);
          map.GenTiles[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(tiles[i] >> 8);
        }
        TGmxEventItem& e = map.Events.GetOrCreate(1);
        e.X = w / 2;
        e.Y = h / 2;
        // Events at the int extremes lie far off the map, and generation must still finish.
        map.Events.GetOrCreate(2).X = 2147483647;  // off the map: harmless
        map.Events.GetOrCreate(3).Y = -2147483647 - 1;
        RandSeed(seed);
        map.Upper.Generate({}, nullptr);
        TGmxPoint party{1, 1};
        map.Lower.Generate({}, &party);
        return std::make_pair(map.Lower.Cells, map.Upper.Cells);
      };
      // The same seed must give identical layers twice, including on the 1 by 1 and 2 by 3 maps.
      auto a = build(42), b = build(42);
      EXPECT_EQ(a, b) << mode << " " << w << "x" << h;
      if (w >= 20) {
        // the event's cell is floor (5003 or a variant); the wall tiles exist
        int32_t at = a.first[static_cast<size_t>(w / 2 + (h / 2) * w)];
        EXPECT_TRUE(at == 5003 || at == 5004 || at == 5005) << mode << ": " << at;
        bool upperTouched = false;
        for (int16_t v : a.second) upperTouched |= v != 10000;
        // Only mode 3 writes to the upper layer; the other modes leave every upper cell at 10000.
        EXPECT_EQ(upperTouched, mode == 3) << mode;
        // the solid border: row 0 holds no floor
        for (int x = 0; x < w; ++x) {
          int32_t v = a.first[static_cast<size_t>(x)];
          EXPECT_FALSE(v == 5003 || v == 5004 || v == 5005) << mode << " x=" << x;
        }
      }
    }
  }
}
