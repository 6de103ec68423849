#include "WorldFixture.h"

#include <algorithm>
#include <vector>

#include "tests/support/TestPictures.h"

namespace {

using MapTest = WorldFixture;

// An 8-bit picture of w x h, every pixel 0, written as folder/name.png of the game.
void WriteBlankPicture(const std::filesystem::path& game, const std::string& folder, const std::string& name,
                       int w, int h, const std::function<void(TBitmap&)>& paint = {}) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(w, h);
  if (paint) paint(b);
  test::WritePictureFile(game / folder / (name + ".png"), b);
}

TEST_F(MapTest, ScrollClampsAndWraps) {
  AddMap(2, 10, 10);
  AddMap(3, 20, 15).SetScrollType(3);  // loops both ways
  AddMap(4, 40, 30);
  struct Case { int32_t map; bool horizontal; int32_t value, expect; } cases[] = {
      {2, true, 100, -2560},   {2, true, -1, 0},        {2, true, 0, -2560},
      {3, true, -256, 4864},   {3, true, 5120, 0},      {3, true, -5120 - 256, -256},
      {3, false, -256, 3584},  {4, true, 100000, 5120}, {4, true, 300, 300},
      {4, false, 100000, 3840}, {4, false, -7, 0},
  };
  for (const Case& c : cases) {
    Enter(c.map, 0, 0);
    if (c.horizontal) {
      GameMap->SetScrollX(c.value);
      EXPECT_EQ(GameMap->ScrollX, c.expect) << "map " << c.map << " x " << c.value;
    } else {
      GameMap->SetScrollY(c.value);
      EXPECT_EQ(GameMap->ScrollY, c.expect) << "map " << c.map << " y " << c.value;
    }
  }
}

TEST_F(MapTest, SubstitutionsChainAndStayInTheTable) {
  Enter(1, 0, 0);
  GameMap->SubstituteTile(0, 5, 7);
  GameMap->SubstituteTile(0, 7, 9);
  EXPECT_EQ(GameMap->LowerSub[5], 9);
  EXPECT_EQ(GameMap->LowerSub[7], 9);
  GameMap->SubstituteTile(2, 9, 1);  // no such layer
  EXPECT_EQ(GameMap->LowerSub[5], 9);
  GameMap->SubstituteTile(1, 0, 500);
  EXPECT_EQ(GameMap->UpperSub[0], 143);
  Maps.SetTile(1, 0, 0, 0, 5005);
  EXPECT_EQ(GameMap->GetLowerTile(0, 0), 5009);
  EXPECT_EQ(GameMap->GetLowerTile(-1, 0), -1);
}

TEST_F(MapTest, Passability) {
  auto& m = MapData(1);
  m.Upper.Cells[0] = 10001;                       // upper tile that allows no direction
  m.Upper.Cells[1] = 10002;                       // drawn above, lower decides
  m.Lower.Cells[1] = 5001;
  m.Upper.Cells[2] = 10002;
  m.Lower.Cells[2] = 4000 + 20;                   // an autotile of shape 20 with the 0x20 flag
  Chip().UpperFlags[1] = 0x00;
  Chip().UpperFlags[2] = 0x1F;
  Chip().LowerFlags[19] = 0x01;             // 5001: only down
  Chip().LowerFlags[6] = 0x20;              // autotile slot 6
  Enter(1, 5, 5);
  EXPECT_FALSE(GameMap->IsPassable(0, 0, 4, 0));
  EXPECT_FALSE(GameMap->IsPassable(0, 0, 0, 0));
  EXPECT_TRUE(GameMap->IsPassable(1, 0, 0, 0));
  EXPECT_FALSE(GameMap->IsPassable(1, 0, 1, 0));
  EXPECT_TRUE(GameMap->IsPassable(1, 0, 4, 0));
  EXPECT_TRUE(GameMap->IsPassable(2, 0, 3, 0));   // shape 20 crosses
  Maps.SetTile(1, 0, 2, 0, 4000 + 24);
  EXPECT_FALSE(GameMap->IsPassable(2, 0, 3, 0));  // shape 24 does not
  EXPECT_FALSE(GameMap->IsPassable(3, 0, 8, 0));  // no bit above 7
  EXPECT_FALSE(GameMap->IsPassable(3, 0, -1, 0));
}

TEST_F(MapTest, TileSpriteEventsBlockUnlessDrawnAbove) {
  Maps.Events(1, {1, 2});
  Enter(1, 5, 5);
  ASSERT_EQ(GameMap->Events.Count(), 2);
  TGmxgEventBase* e = GameMap->Events.Items(0);
  e->X = 3;
  e->Y = 3;
  e->SetLayer(0);
  e->SpriteIndex = 5;
  Chip().UpperFlags[5] = 0x00;
  EXPECT_FALSE(GameMap->IsPassable(3, 3, 0, 0));
  EXPECT_TRUE(GameMap->IsPassable(3, 3, 0, 1));  // the event itself is excluded
  Chip().UpperFlags[5] = 0x10;
  EXPECT_TRUE(GameMap->IsPassable(3, 3, 0, 0));
  EXPECT_EQ(GameMap->FindEventAt(3, 3), 1);
}

// The last event of the list on a tile answers, whether a few stand there or
// a crowd too large for the tile index's answer.
TEST_F(MapTest, TheLastEventOnATileAnswersHoweverManyStandThere) {
  for (int32_t count : {3, 20}) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= count; ++id) ids.push_back(id);
    Maps.Events(1, ids);
    Enter(1, 5, 5);
    ASSERT_EQ(GameMap->Events.Count(), count);
    for (int32_t i = 0; i < count; ++i) {
      TGmxgEventBase* e = GameMap->Events.Items(i);
      e->SetPosition(1, 2, 2);
      e->SetLayer(0);
      e->SetThrough(false);
      // Tile sprites: the first and the last but one.
      const bool tile = i == 0 || i == count - 2;
      e->SetSpriteName(tile ? "" : "Walker");
      e->SpriteIndex = i == 0 ? 3 : 7;
    }
    const int32_t lastTile = GameMap->Events.Items(count - 2)->Id;
    EXPECT_EQ(GameMap->FindEventAt(2, 2), GameMap->Events.Items(count - 1)->Id) << count;
    EXPECT_EQ(GameMap->GetTileSpriteEventAt(2, 2, 0), 10007) << count;
    EXPECT_EQ(GameMap->GetTileSpriteEventAt(2, 2, lastTile), 10003) << count;
    EXPECT_EQ(GameMap->FindEventAt(3, 2), 0) << count;
    EXPECT_EQ(GameMap->GetTileSpriteEventAt(3, 2, 0), 0) << count;
  }
}

// The map's answers about a tile's events (the last one, the last tile
// sprite but a mover) stay those of a pass over every event while events
// walk, jump, are placed on and off the map, change layer, through flag and
// sprite, the frames go by and the game is saved and loaded.
TEST_F(MapTest, TileSpritesFollowEveryChangeAsAFullPassWould) {
  constexpr int32_t kCount = 24, kSpan = 4;
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= kCount; ++id) ids.push_back(id);
  Maps.Events(1, ids);
  auto event = [](int32_t i) { return GameMap->Events.Items(i); };
  // A few tiles, and the map's edge (30 x 20) on either side.
  auto coordinate = [] { return Random(10) == 0 ? 29 + Random(3) : Random(kSpan); };
  std::vector<int32_t> places{-1, 19, 20, 29, 30, 31};
  for (int32_t v = 0; v < kSpan; ++v) places.push_back(v);
  auto scan = [](int32_t x, int32_t y, int32_t excluded, bool tileSprite) {
    int32_t found = 0;
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i) {
      const TGmxgEventBase* e = GameMap->Events.Items(i);
      if (e->X != x || e->Y != y) continue;
      if (!tileSprite) found = e->Id;
      else if (e->SpriteName().empty() && e->Layer() == 0 && !e->Through() && e->Id != excluded)
        found = 10000 + Clamp(e->SpriteIndex, 0, 143);
    }
    return found;
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    Enter(1, 2, 2);
    RandSeed(seed);
    for (int32_t i = 0; i < kCount; ++i) {
      event(i)->SetPosition(1, coordinate(), coordinate());
      event(i)->SetLayer(uint8_t(Random(3)));
      event(i)->SetSpriteName(Random(2) ? "" : "Walker");
    }
    // The party looks like a tile sprite but is no event.
    GameParty->SetLayer(0);
    GameParty->SetSpriteName("");
    for (int step = 0; step < 400; ++step) {
      TGmxgEventBase* e = event(Random(kCount));
      switch (Random(11)) {
        case 0: e->StepLeft = 0; e->Move(Random(8)); break;
        case 1: e->StepLeft = 0; e->Jump(e->X + Random(3) - 1, e->Y + Random(3) - 1); break;
        case 2: e->SetPosition(1, coordinate(), coordinate()); break;
        case 3: e->SetLayer(uint8_t(Random(3))); break;
        case 4: e->SetThrough(!e->Through()); break;
        case 5: e->SetSpriteName(Random(2) ? "" : "Walker"); break;
        case 6: e->SpriteIndex = Random(150); break;
        case 7: e->SetHidden(Random(2)); break;
        case 8: GameParty->SetPosition(1, coordinate(), coordinate()); break;
        case 9: GameSystem->FrameCounter += Random(4) == 0; break;
        case 10:
          if (step % 5 == 0) {
            Save->SaveSlot(1);
            ASSERT_TRUE(Save->LoadSlot(1));
          }
          break;
      }
      const int32_t mover = event(Random(kCount))->Id;
      for (int32_t y : places)
        for (int32_t x : places) {
          const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " at " +
                                    std::to_string(x) + "," + std::to_string(y);
          ASSERT_EQ(GameMap->FindEventAt(x, y), scan(x, y, 0, false)) << where;
          for (int32_t excluded : {0, mover})
            ASSERT_EQ(GameMap->GetTileSpriteEventAt(x, y, excluded), scan(x, y, excluded, true))
                << where << " but " << excluded;
        }
    }
  }
}

// A blocker on the tile stops a move, whether a few stand there or a crowd.
TEST_F(MapTest, ABlockerInACrowdStopsAMove) {
  for (int32_t count : {3, 20}) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= count; ++id) ids.push_back(id);
    Maps.Events(1, ids);
    Enter(1, 3, 4);
    for (int32_t i = 0; i < count; ++i) {
      TGmxgEventBase* e = GameMap->Events.Items(i);
      e->SetPosition(1, 3, 3);
      e->Active = 1;
      e->SetLayer(1);
      e->SetThrough(i != count - 1);  // only the last one blocks
    }
    EXPECT_FALSE(GameParty->CanMoveTo(3, 4, 3, 3)) << count;
    GameMap->Events.Items(count - 1)->SetThrough(true);
    EXPECT_TRUE(GameParty->CanMoveTo(3, 4, 3, 3)) << count;
  }
}

// A visit of a tile meets the characters a pass over every character in
// order would, while each step moves others on or off the tile: one that
// leaves before its turn is skipped, one that arrives at a later index is met.
TEST_F(MapTest, AVisitMeetsWhoAPassInOrderWould) {
  constexpr int32_t kCount = 60;
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= kCount; ++id) ids.push_back(id);
  Maps.Events(1, ids);
  Enter(1, 9, 9);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    RandSeed(seed);
    std::vector<std::pair<int32_t, int32_t>> start;
    for (int32_t i = 0; i < kCount; ++i) start.emplace_back(Random(5) == 0 ? 2 : 4, 2);
    auto place = [&] {
      for (int32_t i = 0; i < kCount; ++i) GameMap->Events.Items(i)->SetPosition(1, start[i].first, start[i].second);
    };
    // Each step moves one other character, chosen by the step's index, on
    // or off the tile; the visit stops at the 20th.
    auto step = [&](std::vector<int32_t>& met, int32_t i) {
      met.push_back(i);
      TGmxgEventBase* other = GameMap->Events.Items((i * 7 + int32_t(seed)) % kCount);
      other->SetPosition(1, (i + int32_t(seed)) % 3 == 0 ? 4 : 2, 2);
      return met.size() == 20;
    };
    place();
    std::vector<int32_t> visited;
    GameMap->AnyCharacterAt(2, 2, [&](int32_t i) {
      return GameMap->GetCharacter(i)->X == 2 && step(visited, i);
    });
    place();
    std::vector<int32_t> passed;
    for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
      if (GameMap->GetCharacter(i)->X == 2 && GameMap->GetCharacter(i)->Y == 2 && step(passed, i)) break;
    EXPECT_EQ(visited, passed) << "seed " << seed;
    EXPECT_GE(visited.size(), 10u);
  }
}

TEST_F(MapTest, CharactersListEventsPartyThenVehiclesOnTheMap) {
  Maps.Events(1, {4});
  Enter(1, 5, 5);
  GameBoat->MapId = 2;
  GameShip->MapId = 0;
  GameAirship->MapId = 1;
  EXPECT_EQ(GameMap->GetCharacterCount(), 3);
  EXPECT_EQ(GameMap->GetCharacter(1), GameParty);
  EXPECT_EQ(GameMap->GetCharacter(2), GameAirship);
  EXPECT_EQ(GameMap->GetCharacter(3), nullptr);
}

// The running game's caches follow each map entered: the file's tile set
// picture with its autotile links handed to the file (what shaping a built
// map reads), and the sheets the events' pages name.
TEST_F(MapTest, EnteringAMapBindsItsTileSetAndTheEventsSheets) {
  TGmxChipSetGraphic chips;
  TGmxCharSetGraphic chars;
  ChipGraphic = &chips;
  CharGraphic = &chars;
  // Kind 7's second cell shows kind 9's first (a pattern of 5s).
  WriteBlankPicture(Folder, "ChipSet", "links", 480, 256, [](TBitmap& b) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) b.ScanLine(128 + y)[64 + x] = b.ScanLine(192 + y)[48 + x] = 5;
  });
  WriteBlankPicture(Folder, "ChipSet", "plain", 480, 256);
  for (const char* sheet : {"Walker", "Guard"}) WriteBlankPicture(Folder, "CharSet", sheet, 288, 256);
  Chip().Graphic = "links";
  ChipSets.GetOrCreate(2).Graphic = "plain";
  AddMap(2, 20, 15).ChipSet = 2;
  Maps.Events(1, {1});
  MapData(1).Events.GetOrCreate(1).Pages.GetOrCreate(1).SpriteName = "Guard";

  Enter(1, 10, 8);
  EXPECT_EQ(chips.LoadedName(), "links");
  EXPECT_EQ(MapFile->AutotileLinks[7], 9);
  EXPECT_EQ(MapFile->AutotileLinks[6], 6);
  EXPECT_EQ(MapFile->AutotileLinks[3], -1);
  EXPECT_GE(chars.IndexOf("Guard"), 0);

  Enter(2, 5, 5);
  EXPECT_EQ(chips.LoadedName(), "plain");
  EXPECT_EQ(MapFile->AutotileLinks[7], 6);  // every all-zero block links to the first
}

TEST_F(MapTest, EnteringAMapTheTreeLacksFails) {
  Maps.Add(9, 20, 15);  // a file but no node
  Maps.Tree().Remove(9);
  GameParty->MapId = 9;
  EXPECT_THROW(GameMap->EnterMap(true), Exception);
  GameParty->MapId = 0;
  EXPECT_THROW(GameMap->EnterMap(true), Exception);
}

}  // namespace

// The index of characters by tile answers as a scan of every character would,
// while they walk, jump, are placed, move behind its back (a frame later),
// vehicles come and go, maps of other shapes are entered and the frames go
// by; each frame checks only what changed, so every way a slot changes counts.
TEST_F(MapTest, CharactersByTileFollowEveryMove) {
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 40; ++id) ids.push_back(id);
  // As many tiles as map 1 (30 x 20) in another width, and a smaller map.
  AddMap(2, 20, 30);
  AddMap(3, 12, 12);
  for (int32_t map : {1, 2, 3}) Maps.Events(map, ids);
  Enter(1, 5, 5);
  RandSeed(11);
  auto scatter = [] {
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i)
      GameMap->Events.Items(i)->SetPosition(GameParty->MapId, i % 6, i / 6);
  };
  scatter();
  auto scan = [](int32_t x, int32_t y) {
    std::vector<int32_t> at;
    for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i)
      if (GameMap->GetCharacter(i)->X == x && GameMap->GetCharacter(i)->Y == y) at.push_back(i);
    return at;
  };
  for (int step = 0; step < 600; ++step) {
    TGmxgEventBase* e = GameMap->Events.Items(Random(GameMap->Events.Count()));
    switch (Random(8)) {
      case 0: e->StepLeft = 0; e->Move(Random(8)); break;
      case 1: e->StepLeft = 0; e->Jump(e->X + Random(3) - 1, e->Y + Random(3) - 1); break;
      case 2: e->SetPosition(1, Random(8), Random(8)); break;
      case 3: ++GameSystem->FrameCounter; break;
      case 4:
        // Unannounced, as a save's load writes it: the next frame finds it.
        e->X = Random(8);
        e->Y = Random(8);
        ++GameSystem->FrameCounter;
        break;
      case 5: GameBoat->SetPosition(Random(2) ? GameParty->MapId : 0, Random(8), Random(8)); break;
      case 6: GameAirship->SetPosition(Random(2) ? GameParty->MapId : 0, Random(8), Random(8)); break;
      case 7:
        if (Random(8) == 0) {
          Enter(1 + Random(3), 5, 5);
          scatter();
        }
        break;
    }
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        int32_t at[64];
        const int32_t n = GameMap->CharactersAt(x, y, at, 64);
        ASSERT_EQ(std::vector<int32_t>(at, at + std::min(n, 64)), scan(x, y)) << "step " << step << " at " << x << "," << y;
      }
  }
}
