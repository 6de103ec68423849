// The demo game's folder written from code: pictures, sounds and music
// drawn and composed here, the database, the map tree and the maps written
// through the game's own record classes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/LD_ChipSet.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Monster.h"
#include "data/LD_EventScript.h"
#include "data/LD_Ground.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_Player.h"
#include "data/LD_System.h"
#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusPng.h"
#include "platform/IniFile.h"

#include "tools/demo/DemoGame.h"

#include "tools/demo/DemoArt.inc"

namespace demo {

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WritePicture(const fs::path& path, const Picture& p) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(p.W, p.H);
  for (int y = 0; y < p.H; ++y) std::copy_n(p.Px.begin() + ptrdiff_t(y) * p.W, p.W, bitmap.ScanLine(y));
  for (int i = 0; i < 256; ++i) {
    bitmap.Palette[size_t(i)].Red = p.Pal[size_t(i)][0];
    bitmap.Palette[size_t(i)].Green = p.Pal[size_t(i)][1];
    bitmap.Palette[size_t(i)].Blue = p.Pal[size_t(i)][2];
  }
  std::vector<uint8_t> png;
  WritePng(bitmap, png);
  WriteBytes(path, png);
}

void WriteResources(const fs::path& game) {
  WritePicture(game / "System" / "Skin.png", MakeSystem());
  WritePicture(game / "System2" / "Battle.png", MakeSystem2());
  WritePicture(game / "ChipSet" / "World.png", MakeChipSet());
  WritePicture(game / "CharSet" / "Heroes.png", MakeCharSet(0));
  WritePicture(game / "CharSet" / "People.png", MakeCharSet(3));
  WritePicture(game / "CharSet" / "Vehicles.png", MakeVehicles());
  WritePicture(game / "CharSet" / "Objects.png", MakeObjects());
  WritePicture(game / "CharSet" / "Guardian.png", MakeGuardianCharSet());
  WritePicture(game / "FaceSet" / "Faces.png", MakeFaceSet());
  WritePicture(game / "Title" / "Title.png", MakeTitle());
  WritePicture(game / "GameOver" / "GameOver.png", MakeGameOver());
  WritePicture(game / "Panorama" / "Sky.png", MakePanorama());
  WritePicture(game / "Picture" / "Letter.png", MakeLetter());
  WritePicture(game / "Battle" / "Spark.png", MakeSpark());
  WritePicture(game / "BattleCharSet" / "Heroes.png", MakeBattleCharSet());
  WritePicture(game / "Monster" / "Slime.png", MakeSlime({60, 200, 120}, {20, 90, 40}));
  WritePicture(game / "Monster" / "RedSlime.png", MakeSlime({250, 110, 90}, {120, 20, 25}));
  WritePicture(game / "Monster" / "Guardian.png", MakeGuardian());
  WritePicture(game / "Backdrop" / "Meadow.png", MakeBackdrop(false));
  WritePicture(game / "Backdrop" / "Dusk.png", MakeBackdrop(true));
  WritePicture(game / "Backdrop" / "Sea.png", MakeSeaBackdrop(false));
  WritePicture(game / "Backdrop" / "DeepSea.png", MakeSeaBackdrop(true));
  // System sounds.
  WriteBytes(game / "Sound" / "Cursor.wav", Wave({{880, 0.5}}, 0.06, 0));
  WriteBytes(game / "Sound" / "Decision.wav", Wave({{660, 0.6}, {990, 0.6}}, 0.12, 0));
  WriteBytes(game / "Sound" / "Cancel.wav", Wave({{520, 0.6}, {390, 0.6}}, 0.12, 0));
  WriteBytes(game / "Sound" / "Buzzer.wav", Wave({{120, 0.8}}, 0.2, 1));
  WriteBytes(game / "Sound" / "Step.wav", Wave({{0, 0.5}}, 0.1, 2));
  WriteBytes(game / "Sound" / "Thunder.wav", Wave({{60, 0.9}, {0, 0.6}}, 0.6, 2));
  WriteBytes(game / "Sound" / "Chime.wav", Wave({{1320, 0.5}, {1760, 0.4}}, 0.3, 0));
  // Music.
  struct Song {
    const char* Name;
    int Program;
    std::vector<int> Melody, Bass;
    int TempoUs, ChordProgram;
  };
  const Song songs[] = {
      {"Title", 48, {72, 76, 79, 84, 83, 79, 76, 74, 72, 76, 79, 81, 79, 76, 72, 0}, {48, 43, 45, 41}, 600000, 48},
      {"Field", 73, {67, 69, 71, 74, 71, 69, 67, 0, 64, 67, 69, 67, 64, 62, 60, 0}, {43, 48, 45, 43}, 500000, 48},
      {"Night", 89, {57, 60, 64, 0, 62, 60, 57, 0, 55, 57, 60, 0, 59, 57, 55, 0}, {33, 29, 31, 28}, 700000, 48},
      {"Battle", 30, {64, 64, 67, 64, 69, 67, 64, 62, 64, 64, 67, 71, 72, 71, 67, 0}, {40, 40, 43, 45}, 300000, 48},
      {"Victory", 57, {67, 72, 76, 79, 0, 76, 79, 84, 0, 0, 0, 0, 0, 0, 0, 0}, {48, 48, 43, 48}, 400000, 61},
      {"Town", 24, {60, 64, 67, 64, 65, 69, 72, 69, 67, 64, 60, 64, 62, 59, 55, 0}, {36, 41, 43, 36}, 450000, 48},
  };
  for (const Song& s : songs)
    WriteBytes(game / "Music" / (std::string(s.Name) + ".mid"),
               Midi(s.Program, s.Melody, s.Bass, s.TempoUs, s.ChordProgram));
}

void SetupChipSet(TGmxChipSetItem& chip) {
  chip.Graphic = "World";
  // Lower tiles: water and walls stop walkers, everything else lets them pass.
  for (int kind = 0; kind < TGmxChipSetItem::LowerSlots; ++kind) {
    const bool blocks = kind < 3 || (kind >= 18 && (kind - 18) % 6 == 4);
    chip.LowerFlags[size_t(kind)] = blocks ? 0 : 15;
  }
  // Upper tiles: 0 is empty; trees, rocks and signs block; fences are passed
  // behind (drawn above the party).
  for (int i = 0; i < TGmxChipSetItem::UpperSlots; ++i) {
    uint8_t flags = 15;
    if (i > 0) flags = (i % 4 == 0) ? 0x1F : 0;
    chip.UpperFlags[size_t(i)] = flags;
  }
  chip.UpperFlags[0] = 31;
  for (int32_t pool = tPool; pool < tPool + 4; ++pool) chip.UpperFlags[size_t(pool - tNothing)] = 0;
}

// Terrains: 1 grass and the rest, 2 shallow water (boat and ship), 3 deep
// water (ship only), 4 mountains (only the airship passes, and does not land).
void SetupTerrains(TGmxChipSetItem& chip) {
  TGmxGroundItem& grass = DbGround->GetOrCreate(1);
  grass.Name = "Grass";
  grass.Backdrop = "Meadow";  // where the shore's slimes are fought on the sand
  TGmxGroundItem& water = DbGround->GetOrCreate(2);
  water.Name = "Water";
  water.Backdrop = "Sea";  // where slimes meet the ship off the shore
  water.BoatPass = water.ShipPass = 1;
  water.AirshipLand = 0;
  TGmxGroundItem& deep = DbGround->GetOrCreate(3);
  deep.Name = "Deep water";
  deep.Backdrop = "DeepSea";  // where slimes meet the ship beyond the shore's shallows
  deep.ShipPass = 1;
  deep.AirshipLand = 0;
  TGmxGroundItem& mountain = DbGround->GetOrCreate(4);
  mountain.Name = "Mountains";
  mountain.AirshipLand = 0;
  chip.SetTerrain(TGmxChipSetItem::GetSlot(tWater), 2);
  chip.SetTerrain(TGmxChipSetItem::GetSlot(tDeepWater), 3);
  chip.SetTerrain(TGmxChipSetItem::GetSlot(tWall), 4);
}

void Paint(TGmxMapLayer& layer, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t id, bool shaped) {
  layer.Brush = int16_t(id);
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) {
      if (shaped)
        layer.PlaceTile(x, y);
      else
        layer.SetTile(x, y, id);
    }
}

// A page whose script starts empty (a new page holds one end line).
TGmxEventPageItem& NewPage(TGmxEventItem& ev, int32_t id) {
  TGmxEventPageItem& page = ev.Pages.GetOrCreate(id);
  page.Script.Clear();
  return page;
}

// An event with one page: a sprite, a trigger and a script.
TGmxEventPageItem& AddEvent(TGmxMap& map, int32_t id, const std::string& name, int32_t x, int32_t y) {
  TGmxEventItem& ev = map.Events.GetOrCreate(id);
  ev.Name = name;
  ev.X = x;
  ev.Y = y;
  return NewPage(ev, 1);
}

// A person of the "People" sheet, standing in the party's way.
TGmxEventPageItem& AddPerson(TGmxMap& map, int32_t id, const std::string& name, int32_t x, int32_t y,
                             int32_t spriteIndex) {
  TGmxEventPageItem& page = AddEvent(map, id, name, x, y);
  page.SpriteName = "People";
  page.SpriteIndex = spriteIndex;
  page.Layer = 1;
  return page;
}

// Objects of the "Objects" sheet neither turn nor step: their row is their
// state (down: shut, dark, up; up: open, lit, pulled).
enum DemoObject : int32_t { oChest, oLock, oLamp, oLever };
void SetObject(TGmxEventPageItem& page, DemoObject object, bool otherState) {
  page.SpriteName = "Objects";
  page.SpriteIndex = object;
  page.Direction = otherState ? 0 : 2;
  page.AnimationType = 4;
  page.Layer = 1;
}

// Faces of the "Faces" sheet: the heroes hold 0 to 3.
enum DemoFace : int32_t {
  fVillager = 5,
  fTrainer = 7,
  fWalker = 10,
  fScribe = 11,
  fGuard = 12,
  fMerchant = 13,
  fInnkeeper = 14,
};

// The face beside the messages that follow in the page's script.
void SetFace(TGmxEventPageItem& page, DemoFace face) {
  page.Script.Add(ScriptLine(10130, 0, "Faces", {face, 0, 0}));
}

void ClearFace(TGmxEventPageItem& page) { page.Script.Add(ScriptLine(10130, 0, "", {0, 0, 0})); }

// A message without a face: what objects say and what the narration tells.
// A page starts without one.
void AddMessage(TGmxEventPageItem& page, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) page.Script.Add(ScriptLine(i == 0 ? 10110 : 20110, 0, lines[i], {}));
}

// A message a person says beside their face.
void AddSpeech(TGmxEventPageItem& page, DemoFace face, const std::vector<std::string>& lines) {
  SetFace(page, face);
  AddMessage(page, lines);
}

void AddTransfer(TGmxEventPageItem& page, int32_t map, int32_t x, int32_t y, int32_t facing) {
  page.Script.Add(ScriptLine(10810, 0, "", {map, x, y, facing}));
}

void FinishScripts(TGmxMap& map) {
  for (int32_t i = 0; i < map.Events.Count(); ++i) {
    TGmxEventItem& ev = map.Events.GetByIndex(i);
    for (int32_t j = 0; j < ev.Pages.Count(); ++j) ev.Pages.GetByIndex(j).Script.Add(ScriptLine(0, 0, "", {}));
  }
}

// A page shown while switch `sw` is on.
TGmxEventPageItem& SwitchPage(TGmxMap& map, int32_t event, int32_t id, int32_t sw) {
  TGmxEventPageItem& page = NewPage(map.Events.GetOrCreate(event), id);
  page.Condition.Flags = TGmxEventCondition::cfSwitchA;
  page.Condition.SwitchA = sw;
  return page;
}

// The events that show the interpreter at work, on the meadow east of the
// start: a lever that opens the door across the path (switch 3), a chest
// that gives its gold and potion once (switch 4), a lamp that blinks by a
// parallel script (switch 5), a walker on his own route and an intro that
// runs once by itself and erases itself (switch 6).
void AddWorkings(TGmxMap& map) {
  TGmxEventPageItem& lever = AddEvent(map, 20, "Lever", 13, 8);
  SetObject(lever, oLever, false);
  lever.Script.Add(ScriptLine(10210, 0, "", {0, 3, 3, 0}));
  AddMessage(lever, {"Something clanks open down the path."});
  TGmxEventPageItem& pulled = SwitchPage(map, 20, 2, 3);
  SetObject(pulled, oLever, true);
  AddMessage(pulled, {"The lever is down."});

  for (int32_t row = 9; row <= 10; ++row) {
    const int32_t id = 21 + (row - 9);
    TGmxEventPageItem& door = AddEvent(map, id, "Door", 16, row);
    door.SpriteIndex = tFence - tNothing;
    door.Layer = 1;  // stands in the way
    AddMessage(door, {"A gate, shut fast. Is there a lever?"});
    TGmxEventPageItem& open = SwitchPage(map, id, 2, 3);
    open.Layer = 0;  // nothing to see, nothing in the way
    open.Script.Add(ScriptLine(12410, 0, "the gate is open", {}));
  }

  TGmxEventPageItem& chest = AddEvent(map, 23, "Strongbox", 18, 8);
  SetObject(chest, oChest, false);
  chest.Script.Add(ScriptLine(10310, 0, "", {0, 0, 50}));     // 50 gold
  chest.Script.Add(ScriptLine(10320, 0, "", {0, 0, 1, 0, 1}));  // one potion
  chest.Script.Add(ScriptLine(10210, 0, "", {0, 4, 4, 0}));
  AddMessage(chest, {"Inside: 50 gold and a potion!"});
  TGmxEventPageItem& empty = SwitchPage(map, 23, 2, 4);
  SetObject(empty, oChest, true);
  AddMessage(empty, {"The chest is empty."});

  TGmxEventPageItem& lamp = AddEvent(map, 24, "Lamp", 19, 13);
  SetObject(lamp, oLamp, false);
  lamp.Trigger = 4;
  lamp.Script.Add(ScriptLine(11410, 0, "", {5}));
  lamp.Script.Add(ScriptLine(10210, 0, "", {0, 5, 5, 0}));
  TGmxEventPageItem& lit = SwitchPage(map, 24, 2, 5);
  SetObject(lit, oLamp, true);
  lit.Trigger = 4;
  lit.Script.Add(ScriptLine(11410, 0, "", {5}));
  lit.Script.Add(ScriptLine(10210, 0, "", {0, 5, 5, 1}));

  TGmxEventPageItem& walker = AddPerson(map, 25, "Walker", 21, 14, 5);
  walker.MoveType = 6;
  walker.MoveFrequency = 5;
  for (int32_t code : {1, 1, 1, 23, 3, 3, 3, 23}) walker.Route.AddCommand(TGmxMoveRouteItem{code, {}, {0, 0, 0}});
  AddSpeech(walker, fWalker, {"Round and round I go."});

  TGmxEventPageItem& intro = AddEvent(map, 26, "Intro", 1, 20);
  intro.Trigger = 3;
  intro.Script.Add(ScriptLine(10210, 0, "", {0, 6, 6, 0}));
  intro.Script.Add(ScriptLine(10220, 0, "", {0, 3, 3, 0, 0, 1}));
  intro.Script.Add(ScriptLine(12320, 0, "", {}));
  SwitchPage(map, 26, 2, 6).Script.Add(ScriptLine(12410, 0, "the intro has run", {}));
}

// The storyteller below the party's start: speaking to her plays a night
// scene with the screen, picture and music commands.
void AddStoryteller(TGmxMap& map) {
  TGmxEventPageItem& page = AddPerson(map, 6, "Storyteller", 12, 10, 2);
  TGmxEventScriptList& s = page.Script;
  s.Add(ScriptLine(11530, 0, "", {}));                                  // memorise the field music
  s.Add(ScriptLine(11510, 0, "Night", {0, 100, 100, 50}));              // night music
  // A letter fades in over a second, stays, and goes.
  s.Add(ScriptLine(11110, 0, "Letter", {1, 0, 160, 100, 0, 100, 100, 1, 100, 100, 100, 100, 0, 0}));
  s.Add(ScriptLine(11120, 0, "", {1, 0, 160, 100, 0, 100, 0, 0, 100, 100, 100, 100, 0, 0, 10, 1}));
  s.Add(ScriptLine(11410, 0, "", {20}));
  s.Add(ScriptLine(11130, 0, "", {1}));
  // Night falls: a dark blue tint over two seconds, then rain.
  s.Add(ScriptLine(11030, 0, "", {40, 45, 90, 80, 20, 1}));
  s.Add(ScriptLine(11070, 0, "", {1, 2}));
  s.Add(ScriptLine(11410, 0, "", {30}));
  // Lightning: a white flash, thunder and a shake.
  s.Add(ScriptLine(11550, 0, "Thunder", {100, 100, 50}));
  s.Add(ScriptLine(11040, 0, "", {31, 31, 31, 31, 5, 0, 0}));
  s.Add(ScriptLine(11050, 0, "", {7, 8, 6, 1, 0}));
  s.Add(ScriptLine(11410, 0, "", {10}));
  // The rain turns to snow.
  s.Add(ScriptLine(11070, 0, "", {2, 2}));
  s.Add(ScriptLine(11410, 0, "", {30}));
  s.Add(ScriptLine(11070, 0, "", {0, 0}));
  // A burst of light over the storyteller.
  s.Add(ScriptLine(11210, 0, "", {1, 10005, 1, 0}));
  // Morning: the tint fades back and the field music returns.
  s.Add(ScriptLine(11030, 0, "", {100, 100, 100, 100, 20, 1}));
  s.Add(ScriptLine(11540, 0, "", {}));
}

std::unique_ptr<TGmxMap> NewMap(int32_t id, int32_t w, int32_t h, int32_t lowerFill) {
  auto map = std::make_unique<TGmxMap>();
  map->SetId(id);
  map->ChipSet = 1;
  map->Width = w;
  map->Height = h;
  map->Lower.Resize(w, h);
  map->Upper.Resize(w, h);
  Paint(map->Lower, 0, 0, w, h, lowerFill, false);
  return map;
}

// Map 1: a meadow with a pond, a path, trees, a sign and a villager.
std::unique_ptr<TGmxMap> MakeMeadow() {
  auto map = NewMap(1, 30, 22, tGrass);
  TGmxMapLayer& lo = map->Lower;
  TGmxMapLayer& up = map->Upper;
  Paint(lo, 3, 12, 8, 6, tWater, true);        // the pond, shaped at its shores
  Paint(lo, 5, 14, 3, 2, tDeepWater, true);
  Paint(lo, 0, 9, 30, 2, tEarth, false);       // the path across
  Paint(lo, 14, 0, 2, 9, tEarth, false);
  Paint(lo, 18, 3, 6, 4, tBorder, true);       // a patch of earth with its border autotile
  for (int i = 0; i < 12; ++i) lo.SetTile(20 + (i * 7) % 9, 13 + (i * 5) % 7, tFlowers);
  lo.SetTile(24, 16, tFlame);
  for (int x = 0; x < 30; x += 3) {
    up.SetTile(x, 0, tTree);
    up.SetTile(x, 21, tTree);
  }
  for (int y = 2; y < 20; y += 3) {
    up.SetTile(0, y, tTree);
    up.SetTile(29, y, tTree);
  }
  up.SetTile(12, 5, tRock);
  up.SetTile(25, 7, tRock);
  for (int x = 20; x < 27; ++x) up.SetTile(x, 11, tFence);
  up.SetTile(9, 8, tSign);
  Paint(lo, 13, 16, 3, 5, tWall, false);       // mountains: only the airship crosses them

  // The sign: the demo's welcome, written on it (no one speaks, so no face).
  TGmxEventPageItem& sign = AddEvent(*map, 1, "Sign", 9, 8);
  sign.Trigger = 0;
  sign.Layer = 1;
  AddMessage(sign, {"Welcome to the VELMOR demo!", "The lock by the road opens with 123."});

  // The villager counts the visits, greets the leader by name and asks a
  // question; yes, no and cancel each answer in their own way.
  TGmxEventPageItem& villager = AddPerson(*map, 2, "Villager", 15, 10, 1);
  villager.Script.Add(ScriptLine(10220, 0, "", {0, 2, 2, 1, 0, 1}));  // visits + 1
  villager.Script.Add(ScriptLine(10130, 0, "Faces", {fVillager, 1, 1}));  // on the right, mirrored
  villager.Script.Add(ScriptLine(10110, 0, "\\N[0], visit number \\V[2]!", {}));
  villager.Script.Add(ScriptLine(20110, 0, "Do you like our \\C[2]meadow\\C[0]?", {}));
  villager.Script.Add(ScriptLine(10140, 0, "", {5}));
  villager.Script.Add(ScriptLine(20140, 0, "Yes", {0}));
  villager.Script.Add(ScriptLine(10310, 1, "", {0, 0, 10}));  // 10 gold
  villager.Script.Add(ScriptLine(10110, 1, "\\$\\S[4]Wonderful! Take these coins.", {}));
  villager.Script.Add(ScriptLine(20140, 0, "No", {1}));
  villager.Script.Add(ScriptLine(10110, 1, "\\C[3]Oh...\\| \\C[0]I see. Never mind.", {}));
  villager.Script.Add(ScriptLine(20140, 0, "", {4}));
  villager.Script.Add(ScriptLine(10110, 1, "\\S[12]Shy, are you?", {}));
  villager.Script.Add(ScriptLine(20141, 0, "", {}));

  // A lock: three digits into variable 1; 123 opens it for good.
  TGmxEventPageItem& lock = AddEvent(*map, 7, "Lock", 10, 10);
  SetObject(lock, oLock, false);
  lock.Script.Add(ScriptLine(10110, 0, "A lock with three wheels. The code?", {}));
  lock.Script.Add(ScriptLine(10150, 0, "", {3, 1}));
  lock.Script.Add(ScriptLine(12010, 0, "", {1, 1, 0, 123, 0}));  // variable 1 = 123
  lock.Script.Add(ScriptLine(10210, 1, "", {0, 1, 1, 0}));       // switch 1 on
  lock.Script.Add(ScriptLine(10110, 1, "\\C[1]Click!\\C[0] The lock opens.", {}));
  lock.Script.Add(ScriptLine(22010, 0, "", {}));
  lock.Script.Add(ScriptLine(10110, 1, "\\C[4]Clunk.\\C[0] It stays shut.", {}));
  lock.Script.Add(ScriptLine(22011, 0, "", {}));
  // Opened, the lock is gone from the road: nothing to see, to bump into or
  // to hear from.
  SwitchPage(*map, 7, 2, 1).Script.Add(ScriptLine(12410, 0, "the lock is open", {}));

  AddStoryteller(*map);
  AddWorkings(*map);

  // A chest that fills the item list once (switch 2 marks it opened).
  TGmxEventPageItem& chest = AddEvent(*map, 9, "Chest", 17, 10);
  SetObject(chest, oChest, false);
  const int32_t treasure[][2] = {{1, 5}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  for (const auto& t : treasure) chest.Script.Add(ScriptLine(10320, 0, "", {0, 0, t[0], 0, t[1]}));
  chest.Script.Add(ScriptLine(10210, 0, "", {0, 2, 2, 0}));
  chest.Script.Add(ScriptLine(10110, 0, "The chest holds potions, ethers,", {}));
  chest.Script.Add(ScriptLine(20110, 0, "a sword, a cap, a ring and a book!", {}));
  TGmxEventPageItem& empty = SwitchPage(*map, 9, 2, 2);
  SetObject(empty, oChest, true);
  empty.Script.Add(ScriptLine(10110, 0, "The chest is empty.", {}));

  // The scribe beside the start writes the leader's name.
  TGmxEventPageItem& scribe = AddPerson(*map, 10, "Scribe", 11, 8, 6);
  SetFace(scribe, fScribe);
  scribe.Script.Add(ScriptLine(10110, 0, "Welcome! How shall I write your name?", {}));
  scribe.Script.Add(ScriptLine(10740, 0, "", {1, 0, 1}));
  AddMessage(scribe, {"\\N[1]... a fine name.", "Safe travels!"});

  // The trainer: experience for the party, with the level-up texts, then
  // a full recovery.
  TGmxEventPageItem& trainer = AddPerson(*map, 11, "Trainer", 19, 8, 1);
  SetFace(trainer, fTrainer);
  AddMessage(trainer, {"Train with me!", "Here is some experience."});
  ClearFace(trainer);  // the level-up texts are no one's words
  trainer.Script.Add(ScriptLine(10410, 0, "", {0, 0, 0, 0, 150, 1}));  // the party gains 150, texts shown
  trainer.Script.Add(ScriptLine(10490, 0, "", {0, 0}));               // and recovers fully
  AddSpeech(trainer, fTrainer, {"Rest well: you are healed."});

  TGmxEventPageItem& east = AddEvent(*map, 3, "To the shore", 29, 9);
  east.Trigger = 1;  // touched by the party
  east.Layer = 0;
  AddTransfer(east, 2, 1, 8, 2);
  TGmxEventPageItem& east2 = AddEvent(*map, 4, "To the shore", 29, 10);
  east2.Trigger = 1;
  AddTransfer(east2, 2, 1, 9, 2);
  TGmxEventPageItem& north = AddEvent(*map, 5, "To the town", 14, 0);
  north.Trigger = 1;
  AddTransfer(north, 3, 9, 13, 0);
  // A lever that turns the rocks into open ground by substitution (switch 9).
  TGmxEventPageItem& lever = AddEvent(*map, 30, "Lever", 25, 12);
  SetObject(lever, oLever, false);
  lever.Script.Add(ScriptLine(10210, 0, "", {0, 9, 9, 0}));
  lever.Script.Add(ScriptLine(11750, 0, "", {1, tRock - tNothing, 0}));
  AddMessage(lever, {"The rocks crumble away."});
  TGmxEventPageItem& down = SwitchPage(*map, 30, 2, 9);
  SetObject(down, oLever, true);
  AddMessage(down, {"The lever is down."});
  // A substitution lasts only while the party stays: the meadow is read
  // afresh on each arrival, so the rocks are cleared again then, once. A
  // parallel script does it on the first frame, before the screen shows
  // them; one started at once would wait for the fade-in.
  TGmxEventPageItem& cleared = AddEvent(*map, 31, "Rocks cleared", 25, 7);
  cleared.Condition.Flags = TGmxEventCondition::cfSwitchA;
  cleared.Condition.SwitchA = 9;
  cleared.Trigger = 4;
  cleared.Script.Add(ScriptLine(11750, 0, "", {1, tRock - tNothing, 0}));
  cleared.Script.Add(ScriptLine(12320, 0, "", {}));
  FinishScripts(*map);
  return map;
}

// Map 2: a shore that loops both ways, with the sky behind open water and
// a deep sea beyond the shallows.
std::unique_ptr<TGmxMap> MakeShore() {
  auto map = NewMap(2, 32, 24, tWater);
  map->SetScrollType(3);
  map->PanoramaUsed = 1;
  map->PanoramaName = "Sky";
  map->PanoramaLoopH = 1;
  map->PanoramaLoopV = 1;
  map->PanoramaAutoH = 1;
  map->PanoramaSpeedH = -2;
  TGmxMapLayer& lo = map->Lower;
  Paint(lo, 0, 4, 32, 12, tGrass, false);  // a beach band across the whole loop
  Paint(lo, 0, 7, 32, 4, tEarth, false);
  lo.Brush = tWater;
  // Reshape the water next to the band.
  for (int x = 0; x < 32; ++x) {
    lo.PlaceTile(x, 3);
    lo.PlaceTile(x, 16);
  }
  // Pools in the band, open to the sky below: rimmed holes in the ground.
  for (int i = 0; i < 6; ++i)
    for (int q = 0; q < 4; ++q) {
      lo.SetTile(3 + i * 5 + q % 2, 12 + q / 2, -1);
      map->Upper.SetTile(3 + i * 5 + q % 2, 12 + q / 2, tPool + q);
    }
  for (int x = 1; x < 32; x += 4) map->Upper.SetTile(x, 5, tTree);
  // Deep water beyond four rows of shallows on either side of the open sea
  // (the map loops, so rows 0 to 3 lie off the top of the beach): only the
  // ship goes there, and its battles show the deep sea's own backdrop.
  Paint(lo, 0, 20, 32, 4, tDeepWater, true);
  TGmxEventPageItem& back = AddEvent(*map, 1, "To the meadow", 0, 8);
  back.Trigger = 1;
  AddTransfer(back, 1, 28, 9, 3);
  // The guardian of the beach: a battle that may be lost, with its cases;
  // once beaten (switch 7) it is gone.
  TGmxEventPageItem& boss = AddEvent(*map, 2, "Guardian", 16, 9);
  boss.SpriteName = "Guardian";  // the stone giant of the battle
  boss.Layer = 1;
  AddMessage(boss, {"The guardian of the shore", "bars the way."});
  boss.Script.Add(ScriptLine(10710, 0, "Meadow", {0, 3, 1, 0, 1, 0, 0, 0, 1}));
  boss.Script.Add(ScriptLine(20710, 0, "", {}));
  boss.Script.Add(ScriptLine(10210, 1, "", {0, 7, 7, 0}));
  boss.Script.Add(ScriptLine(10110, 1, "The guardian falls.", {}));
  boss.Script.Add(ScriptLine(20110, 1, "The shore is free.", {}));
  boss.Script.Add(ScriptLine(0, 1, "", {}));
  boss.Script.Add(ScriptLine(20712, 0, "", {}));
  boss.Script.Add(ScriptLine(10490, 1, "", {0, 0}));
  boss.Script.Add(ScriptLine(10810, 1, "", {2, 2, 9, 2}));  // back at the west end of the beach
  boss.Script.Add(ScriptLine(10110, 1, "You wake on the sand, bruised.", {}));
  boss.Script.Add(ScriptLine(0, 1, "", {}));
  boss.Script.Add(ScriptLine(20713, 0, "", {}));
  SwitchPage(*map, 2, 2, 7).Script.Add(ScriptLine(12410, 0, "the guardian is gone", {}));
  FinishScripts(*map);
  return map;
}

// An inn or shop line, `code`, with its two branches (served, declined)
// answering with a message each beside the keeper's face.
void AddService(TGmxEventPageItem& page, DemoFace face, int32_t code, std::vector<int32_t> params,
                const char* served, const char* declined) {
  SetFace(page, face);
  page.Script.Add(ScriptLine(code, 0, "", std::move(params)));
  page.Script.Add(ScriptLine(code + 10000, 0, "", {}));
  page.Script.Add(ScriptLine(10110, 1, served, {}));
  page.Script.Add(ScriptLine(code + 10001, 0, "", {}));
  page.Script.Add(ScriptLine(10110, 1, declined, {}));
  page.Script.Add(ScriptLine(code + 10002, 0, "", {}));
}

// Map 3: a small walled town square.
std::unique_ptr<TGmxMap> MakeTown() {
  auto map = NewMap(3, 20, 15, tStone);
  TGmxMapLayer& lo = map->Lower;
  Paint(lo, 0, 0, 20, 2, tWall, false);
  Paint(lo, 0, 0, 1, 15, tWall, false);
  Paint(lo, 19, 0, 1, 15, tWall, false);
  Paint(lo, 3, 4, 5, 4, tWood, false);
  Paint(lo, 12, 4, 5, 4, tWood, false);
  lo.SetTile(10, 6, tFlame);
  TGmxEventPageItem& keeper = AddPerson(*map, 1, "Innkeeper", 5, 5, 4);
  // A night's rest for 10 gold.
  AddService(keeper, fInnkeeper, 10730, {0, 10}, "Good morning! You look rested.", "Come back when you are tired.");
  // The merchant buys and sells.
  TGmxEventPageItem& merchant = AddPerson(*map, 3, "Merchant", 14, 5, 5);
  AddService(merchant, fMerchant, 10720, {0, 0, 0, 0, 1, 2, 3, 4, 5}, "Thank you, come again!", "Just looking? Fine.");
  // A guard who walks his round while the party waits for him. Steps the
  // party stands in are skipped: the wait would otherwise last for ever.
  TGmxEventPageItem& guard = AddPerson(*map, 8, "Guard", 14, 10, 2);
  guard.Script.Add(ScriptLine(11330, 0, "", {10005, 4, 0, 1, 3, 3, 0, 1, 1, 2}));
  guard.Script.Add(ScriptLine(11340, 0, "", {}));
  AddSpeech(guard, fGuard, {"All quiet on my round."});
  TGmxEventPageItem& out = AddEvent(*map, 2, "To the meadow", 9, 14);
  out.Trigger = 1;
  AddTransfer(out, 1, 14, 1, 2);
  FinishScripts(*map);
  return map;
}

// A skill on HP (scope 0 one enemy, 3 one ally), shown by the spark.
void HpSkill(int32_t id, const char* name, const char* description, int32_t mpCost, uint8_t scope, int32_t effect) {
  TGmxSkillItem& skill = DbSkill->GetOrCreate(id);
  skill.Name = name;
  skill.Description = description;
  skill.MpCost = mpCost;
  skill.Scope = scope;
  skill.AffectsHp = 1;
  skill.BaseEffect = effect;
  skill.Animation = 1;
}

void WriteDatabase(const fs::path& game) {
  TGmxDataBase db;
  SetupChipSet(DbChipSet->GetOrCreate(1));
  DbChipSet->GetOrCreate(1).Name = "World";
  SetupTerrains(DbChipSet->GetOrCreate(1));

  const char* names[4] = {"Aldo", "Brina", "Corvin", "Delia"};
  for (int i = 0; i < 4; ++i) {
    TGmxPlayerItem& hero = DbPlayer->GetOrCreate(i + 1);
    hero.Name = names[i];
    hero.Title = i % 2 ? "Mage" : "Knight";
    hero.Sprite = "Heroes";
    hero.SpriteIndex = i;
    hero.Face = "Faces";
    hero.FaceIndex = i;
    for (int32_t level = 1; level <= TGmxHeroBase::MaxLevel; ++level) {
      hero.SetStat(0, level, 80 + 20 * level + 10 * i);  // max HP
      hero.SetStat(1, level, 10 + 5 * level + 10 * (i % 2));
      for (int32_t stat = 2; stat < 6; ++stat) hero.SetStat(stat, level, 12 + 2 * level + stat + i);
    }
    // Quick levels: 55, 130, 225 ... experience.
    hero.ExpCurve = {30, 20, 5};
    hero.MaxLevelValue = 50;
    if (i % 2) {
      hero.Learning.GetOrCreate(1).SkillId = 1;  // the mages heal
      TGmxLearningItem& fire = hero.Learning.GetOrCreate(2);
      fire.Level = 3;
      fire.SkillId = 2;  // and learn Fire at level 3
    } else {
      hero.SetEquipment(0, 3);  // the knights start with a sword and a cap
      hero.SetEquipment(3, 4);
    }
  }
  HpSkill(2, "Fire", "Burns one enemy.", 4, 0, 30);
  DbStatus->GetOrCreate(1).Name = "Fallen";
  DbStatus->GetOrCreate(1).Persists = 1;
  DbStatus->GetOrCreate(1).Restriction = 1;  // the fallen cannot act
  HpSkill(1, "Heal", "Restores the HP of one ally.", 5, 3, 40);

  // Goods of the shop and the chest.
  struct Good {
    const char* name;
    const char* description;
    uint8_t kind;
    int32_t price, hp, mp, attack, defense, agility;
  };
  const Good goods[] = {
      {"Potion", "Restores 50 HP.", 6, 20, 50, 0, 0, 0, 0},
      {"Ether", "Restores 20 MP.", 6, 40, 0, 20, 0, 0, 0},
      {"Short Sword", "A light blade.", 1, 60, 0, 0, 8, 0, 0},
      {"Leather Cap", "Guards the head.", 4, 30, 0, 0, 0, 3, 0},
      {"Swift Ring", "Quickens the step.", 5, 80, 0, 0, 0, 0, 4},
      {"Heal Book", "Teaches Heal.", 7, 100, 0, 0, 0, 0, 0},
  };
  for (int32_t i = 0; i < 6; ++i) {
    const Good& g = goods[i];
    TGmxItemItem& item = DbItem->GetOrCreate(i + 1);
    item.Name = g.name;
    item.Description = g.description;
    item.Kind = g.kind;
    item.Price = g.price;
    item.HpAmount = g.hp;
    item.MpAmount = g.mp;
    item.Attack = g.attack;
    item.Defense = g.defense;
    item.Agility = g.agility;
    item.SkillId = 1;
  }

  TGmxSystem& sys = *DbSystem;
  sys.TitleGraphic = "Title";
  sys.GameOverGraphic = "GameOver";
  sys.SystemGraphic = "Skin";
  sys.SystemGraphic2 = "Battle";
  sys.PartyCount = 2;
  sys.Party = {1, 0, 2, 0};
  // Situation n plays Musics[n - 1]; the inn and the game over stay silent.
  sys.Musics[muTitle - 1].Name = "Title";
  sys.Musics[muBattle - 1].Name = "Battle";
  sys.Musics[muVictory - 1].Name = "Victory";
  sys.Musics[muBoat - 1].Name = "Town";
  sys.Musics[muShip - 1].Name = "Town";
  sys.Musics[muAirship - 1].Name = "Title";
  sys.VehicleSprite = {"Vehicles", "Vehicles", "Vehicles"};
  sys.VehicleIndex = {0, 1, 2};
  sys.Sounds[0].Name = "Cursor";
  sys.Sounds[1].Name = "Decision";
  sys.Sounds[2].Name = "Cancel";
  sys.Sounds[3].Name = "Buzzer";

  // Battle animation 1: a burst of light growing over ten frames, with a
  // chime and a flash of the target.
  TGmxAnimationItem& spark = DbAnimation->GetOrCreate(1);
  spark.Name = "Sparkle";
  spark.Graphic = "Spark";
  spark.Chunk10 = 1;  // over the middle of the target
  spark.Frames.SetCount(10);
  for (int32_t f = 0; f < 10; ++f) {
    TGmxAnimationCellItem& cell = spark.Frames.Items(f)->Cells.GetOrCreate(1);
    cell.Chunk2 = f / 2;
    cell.Chunk5 = 60 + f * 8;           // zoom
    cell.Chunk10 = f < 6 ? 0 : (f - 5) * 15;  // fading out at the end
  }
  TGmxAnimationTimingItem& chime = spark.Timings.GetOrCreate(1);
  chime.Frame = 1;
  chime.Sound.Name = "Chime";
  chime.Chunk3 = 1;  // flash the target
  chime.Chunk7 = 24;

  // Battler sets 1..4, one per hero: three rows of "Heroes" each; the hands
  // and the skill strike, the fallen pose lies, every other pose stands.
  for (int32_t i = 0; i < 4; ++i) {
    TGmxAnimation2Item& set = DbAnimation2->GetOrCreate(i + 1);
    set.Name = names[i];
    for (int32_t e = 0; e < TGmxAnimation2Item::PoseCount; ++e) {
      TGmxBattleMyCharacterItem& pose = *set.Poses.Items(e);
      pose.Sprite = "Heroes";
      pose.Index = 3 * i + (e >= 1 && e <= 3 ? 1 : e == 4 ? 2 : 0);
    }
    TGmxPlayerItem& hero = DbPlayer->GetOrCreate(i + 1);
    hero.BattlerSet = i + 1;
    // Right of the monsters, two columns of two, each hero a sprite's height
    // below the one before: apart in either row (the front row stands 24
    // pixels to the left).
    hero.BattleX = 248 + 20 * (i % 2) + 44 * (i / 2);
    hero.BattleY = 64 + 48 * (i % 2);
    hero.Commands = {1, i % 2 ? 2 : 3, 4, 5, 0, 0, 0};  // the mages' skill, the knights' defence
  }

  // Battles: the commands the heroes choose from, two slimes and their
  // troops, the party that the battle test fights with.
  const std::pair<const char*, int32_t> commands[] = {
      {"Attack", 0}, {"Skill", 1}, {"Defend", 3}, {"Item", 4}, {"Escape", 5}};
  for (int32_t i = 0; i < 5; ++i) {
    TGmxBattleCMDItem& c = DbBattle->Commands.GetOrCreate(i + 1);
    c.Name = commands[i].first;
    c.Kind = commands[i].second;
  }
  const struct {
    const char* name;
    const char* sprite;
    int32_t hp, attack, defense, agility, exp, gold, drop;
  } monsters[] = {{"Slime", "Slime", 30, 18, 8, 30, 6, 5, 1},
                  {"Red Slime", "RedSlime", 60, 26, 12, 45, 15, 12, 2},
                  {"Guardian", "Guardian", 160, 30, 14, 40, 60, 50, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    TGmxMonsterItem& m = DbMonster->GetOrCreate(i + 1);
    m.Name = monsters[i].name;
    m.Sprite = monsters[i].sprite;
    m.MaxHp = monsters[i].hp;
    m.Attack = monsters[i].attack;
    m.Defense = monsters[i].defense;
    m.Agility = monsters[i].agility;
    m.Exp = monsters[i].exp;
    m.Gold = monsters[i].gold;
    m.DropItem = monsters[i].drop;
    m.DropChance = 30;
    m.Actions.GetOrCreate(1).Kind = 0;  // attack
  }
  const struct {
    const char* name;
    std::vector<std::array<int32_t, 3>> members;  // monster, x, y
  } troops[] = {{"Slimes", {{1, 120, 100}, {1, 190, 110}}},
                {"Red and green", {{2, 110, 100}, {1, 200, 104}}},
                {"Guardian", {{3, 160, 100}}}};
  for (int32_t i = 0; i < 3; ++i) {
    TGmxMonGroupItem& t = DbMonGroup->GetOrCreate(i + 1);
    t.Name = troops[i].name;
    for (size_t k = 0; k < troops[i].members.size(); ++k) {
      TGmxMonGroupMonsterItem& m = t.Members.GetOrCreate(int32_t(k) + 1);
      m.MonsterId = troops[i].members[k][0];
      m.X = troops[i].members[k][1];
      m.Y = troops[i].members[k][2];
    }
  }
  // The guardian talks on the first turn, and at half its HP the sky turns.
  TGmxMonGroupItem& guardian = DbMonGroup->GetOrCreate(3);
  TGmxBattleEventPageItem& taunt = guardian.Pages.GetOrCreate(1);
  taunt.Trigger.Flags = TGmxBattleEventTrigger::btPartyTurn;
  // The rage comes once a battle (switch 8), though its page is due after
  // every action while the guardian is weak.
  taunt.Script.Clear();  // a new page holds an end line
  taunt.Script.Add(ScriptLine(10210, 0, "", {0, 8, 8, 1}));
  taunt.Script.Add(ScriptLine(10110, 0, "Guardian: Turn back, travellers!", {}));
  taunt.Script.Add(ScriptLine(0, 0, "", {}));
  TGmxBattleEventPageItem& rage = guardian.Pages.GetOrCreate(2);
  rage.Trigger.Flags = TGmxBattleEventTrigger::btMonsterHp;
  rage.Trigger.MonsterHpLow = 0;
  rage.Trigger.MonsterHpHigh = 50;
  rage.Script.Clear();
  rage.Script.Add(ScriptLine(12010, 0, "", {0, 8, 1}));
  rage.Script.Add(ScriptLine(10110, 1, "Guardian: Now you will see my anger!", {}));
  rage.Script.Add(ScriptLine(13210, 1, "Dusk", {}));
  rage.Script.Add(ScriptLine(10210, 1, "", {0, 8, 8, 0}));
  rage.Script.Add(ScriptLine(0, 1, "", {}));
  rage.Script.Add(ScriptLine(22011, 0, "", {}));
  rage.Script.Add(ScriptLine(0, 0, "", {}));
  sys.BattleTestBackdrop = "Meadow";
  for (int32_t i = 0; i < 2; ++i) {
    TGmxTestPlayerItem& member = sys.TestParty.GetOrCreate(i + 1);
    member.HeroId = i + 1;
    member.Level = 3;
  }
  // The layout whose status line has room for each term: the others run the
  // maximum HP into the MP term or draw their numbers over the gauges.
  DbBattle->Layout = 0;

  // The menu: item, skill, equipment, status, row, order, wait mode, save.
  const uint8_t menu[] = {1, 2, 3, 5, 6, 7, 8, 4};
  sys.MenuCount = int32_t(sizeof menu);
  sys.Menu.clear();
  for (uint8_t kind : menu) sys.Menu.insert(sys.Menu.end(), {kind, 0});

  // The names the switch and variable viewer shows (F9 in test play).
  const char* switches[] = {"Lock open", "Chest opened", "Gate open",       "Strongbox taken", "Lamp lit",
                            "Intro seen", "Guardian beaten", "Guardian raging", "Rocks cleared"};
  for (int32_t i = 0; i < int32_t(std::size(switches)); ++i)
    DbSwitch->GetOrCreate(i + 1).Name = switches[i];
  const char* variables[] = {"Lock code", "Villager visits", "Intro seen"};
  for (int32_t i = 0; i < int32_t(std::size(variables)); ++i)
    DbVariable->GetOrCreate(i + 1).Name = variables[i];

  TGmxVocabulary& voc = *DbVocabulary;
  const std::pair<int32_t, const char*> terms[] = {
      {92, "Held"},      {95, "G"},           {106, "Items"},      {107, "Skills"},   {108, "Equip"},
      {110, "Save"},     {112, "Quit Game"},  {114, "New Game"},   {115, "Continue"}, {117, "Quit"},
      {118, "Status"},   {119, "Row"},        {120, "Order"},      {121, "Wait"},     {122, "Active"},
      {36, "reached!"},  {37, " learned!"},   {126, "Normal"},
      {123, "Level"},    {124, "HP"},         {125, "MP"},         {127, "Exp"},
      {128, "Lv"},       {129, "HP"},         {130, "MP"},         {131, "Cost"},     {132, "Attack"},
      {133, "Defense"},  {134, "Spirit"},     {135, "Agility"},    {136, "Weapon"},   {137, "Shield"},
      {138, "Armour"},   {139, "Helmet"},     {140, "Ring"},  {146, "Save to which file?"},
      {147, "File"},     {148, "Load which file?"}, {151, "Quit the game?"}, {152, "Yes"}, {153, "No"},
      // the shop's texts (set 0)
      {41, "Welcome! What will it be?"}, {42, "Anything else?"}, {43, "Buy"}, {44, "Sell"}, {45, "Leave"},
      {46, "What would you like?"}, {47, "How many?"}, {48, "Thank you!"}, {49, "What will you sell?"},
      {50, "How many?"}, {51, "A fair trade."},
      // the battle's texts: 7 follows the number and its narrow space, 10 the
      // item's name with no space
      {1, " appear!"}, {2, "You strike first!"}, {4, "Could not escape!"}, {5, "Victory!"},
      {6, "The party has fallen..."}, {7, "experience points."}, {8, "Found"}, {9, "!"}, {10, " found!"},
      {39, "Miss"}, {101, "Fight"}, {102, "Auto"}, {103, "Escape"},
      // the inn's texts (set 0)
      {80, "A night is"}, {81, "."}, {82, "Will you stay?"}, {83, "Stay"}, {84, "Leave"},
  };
  for (const auto& [id, text] : terms) voc.SetTerm(id, text);

  db.SaveToFile((game / "VELMOR.gdb").string());
}

void WriteMaps(const fs::path& game) {
  TGmxMapTree tree;
  const char* names[3] = {"Meadow", "Shore", "Town"};
  const char* musics[3] = {"Field", "Field", "Town"};
  for (int id = 1; id <= 3; ++id) {
    TGmxMapTreeItem& node = tree.GetOrCreate(id);
    node.Name = names[id - 1];
    node.MusicMode = 2;
    node.Music.Name = musics[id - 1];
    node.Save = 1;
    node.Escape = 1;
    node.Teleport = 1;
    tree.Order.push_back(id);
  }
  // Slimes roam the shore.
  tree.GetOrCreate(2).Encounters.GetOrCreate(1).Troop = 1;
  tree.GetOrCreate(2).Encounters.GetOrCreate(2).Troop = 2;
  tree.GetOrCreate(2).EncounterRate = 25;
  tree.ActiveMapId = 1;
  SetTreeStart(tree, 0, 1, 12, 9);
  // The boat on the meadow's pond, the ship on the shore's sea off the top
  // of the beach, where the party arriving from the meadow sees it and can
  // step aboard from the sand, the airship below the meadow's mountains.
  SetTreeStart(tree, 1, 1, 10, 13);
  SetTreeStart(tree, 2, 2, 4, 3);
  SetTreeStart(tree, 3, 1, 17, 18);
  tree.SaveToFile((game / "VELMOR.gmt").string());

  MakeMeadow()->SaveToFile((game / MapFileName(1)).string());
  MakeShore()->SaveToFile((game / MapFileName(2)).string());
  MakeTown()->SaveToFile((game / MapFileName(3)).string());
}

void WriteIni(const fs::path& game) {
  plat::TIniFile ini((game / "VELMOR.ini").string());
  ini.WriteString("VELMOR", "GameTitle", "VELMOR Demo");
  // Everything the demo needs is in its own folder: no shared package.
  ini.WriteInteger("VELMOR", "FullPackageFlag", 1);
}

void WriteDemoGame(const fs::path& game) {
  fs::create_directories(game);
  WriteResources(game);
  WriteDatabase(game);
  WriteMaps(game);
  WriteIni(game);
}

int WriteGameFolder(const char* tool, const char* game, const char* folder,
                    const std::function<void(const fs::path&)>& addMaps) {
  try {
    const fs::path path = fs::absolute(folder);
    WriteDemoGame(path);
    if (addMaps) addMaps(path);
    std::cout << game << " game written to " << path.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace demo
