/*
 * Tests the database object, whose sections are process-wide globals that exist only while a
 * TGmxDataBase lives. A load with nothing after the header gives each list one default item, and a
 * save then load repeats the same bytes. Hand-built streams are a header followed by sections,
 * each an id byte, a size and a body. They check that sections load apart from each other, that an
 * oversized last section still loads, and that corrupt or cut input raises EReadError quickly.
 * File tests use a temporary folder, and failing accessors must raise a message naming their
 * section.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "data/DataBaseObj.h"
#include "platform/Files.h"
#include "tests/support/Bytes.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/TempFolder.h"

namespace {

// Every load must begin with these bytes; WrongHeaderLoadsNothing changes the last one and expects
// the load to fail.
std::vector<uint8_t> Header() { return Hex("0B 47 6D 78 44 61 74 61 42 61 73 65"); }

// Gives every section of the database non-default content: several items
// with gaps in their ids, every kind of field, scripts, nested lists.
void FillEverySection(TGmxDataBase& db) {
  (void)db;
  // The parameter is not used: every write goes through the global section pointers, which exist
  // only while a database object is alive.
  DbStatus->SetCount(4);
  DbStatus->GetOrCreate(2).Name = "Poison";
  DbStatus->GetOrCreate(2).Messages[2] = "is poisoned";
  DbStatus->GetOrCreate(3).Restriction = 2;
  DbAttrib->SetCount(3);
  DbAttrib->GetOrCreate(1).Rate[4] = -20;
  DbAttrib->GetOrCreate(3).Kind = 1;
  DbGround->SetCount(2);
  DbGround->GetOrCreate(2).StepSound.Name = "Splash";
  DbGround->GetOrCreate(2).PlacementSpread = 20000;
  DbGround->GetOrCreate(5).Layer2 = "Clouds";
  // Ids 1, 2 and 4 leave id 3 out, so the player list is saved with a hole; Hero4 is read back
  // after the file reload.
  for (int id : {1, 2, 4}) {
    auto& h = DbPlayer->GetOrCreate(id);
    h.Name = "Hero" + std::to_string(id);
    h.SetStat(0, 99, 9999);
    h.SetEquipment(0, id);
    h.ConditionRanks.Set(2, 0, 2);
    h.AttributeRanks.Set(0, 4, 2);
    h.Learning.GetOrCreate(1).SkillId = 2;
    h.Learning.GetOrCreate(3).Level = 10;
    h.Commands[3] = 4;
    h.Chunk67 = "x";
  }
  DbJob->GetOrCreate(2).Title = "Knight";
  DbJob->GetOrCreate(2).ConditionRanks.Set(0, 1, 2);
  for (int id : {1, 3}) {
    auto& s = DbSkill->GetOrCreate(id);
    s.Name = "Fire" + std::to_string(id);
    s.Sound.Volume = 80;
    s.Conditions.Set(1, 1);
    s.BattleData.GetOrCreate(2).Chunk14 = 7;
    s.Scope = 4;
  }
  for (int id : {1, 2, 7}) {
    auto& i = DbItem->GetOrCreate(id);
    i.Name = "Item" + std::to_string(id);
    i.Kind = static_cast<uint8_t>(id % 6);
    i.Heroes.Set(2, 0);
    i.Classes.Set(0, 0);
    i.Attributes.Set(2, 1);
    i.Chunk69 = -5;
  }
  auto& m = DbMonster->GetOrCreate(3);
  m.Name = "Slime";
  m.ConditionRanks.Set(1, 4, 1);
  m.Actions.GetOrCreate(2).Rating = 9;
  auto& g = DbMonGroup->GetOrCreate(2);
  g.Name = "Slimes";
  g.Members.GetOrCreate(1).MonsterId = 3;
  g.Members.GetOrCreate(2).Hidden = 1;
  g.Terrains.Set(1, 0);
  auto& page = g.Pages.GetOrCreate(2);
  page.Trigger.Flags = TGmxBattleEventTrigger::btHeroCommand | TGmxBattleEventTrigger::btSwitchA;
  page.Script.Clear();
  page.Script.Add(ScriptLine(10110, 0, "Hi", {0, -1}));
  page.Script.Add(ScriptLine(0, 0, "", {}));
  auto& a = DbAnimation->GetOrCreate(2);
  a.Graphic = "Slash";
  a.Timings.GetOrCreate(1).Sound.Name = "Hit";
  a.Frames.GetOrCreate(3).Cells.GetOrCreate(1).X = -12;
  auto& c = DbChipSet->GetOrCreate(1);
  c.Graphic = "World";
  c.SetTerrain(20, 2);
  c.LowerFlags[30] = 0;
  DbVocabulary->SetTerm(TGmxVocabulary::vcNewGame, "New");
  DbVocabulary->SetTerm(87, "Inn");
  DbSystem->SystemGraphic = "System";
  DbSystem->Musics[2].Name = "Battle";
  DbSystem->TestParty.GetOrCreate(1).Level = 5;
  DbSystem->SaveCount = 4;
  DbSwitch->GetOrCreate(5).Name = "Door";
  DbVariable->GetOrCreate(2).Name = "Count";
  auto& ce = DbCommonEvent->GetOrCreate(3);
  ce.Trigger = 4;
  ce.Script.Clear();
  for (int i = 0; i < 20; ++i) ce.Script.Add(ScriptLine(10000 + i, i % 3, "line", {i, -i, 70000}));
  ce.Script.Add(ScriptLine(0, 0, "", {}));
  DbAnimation2->GetOrCreate(1).Poses.GetOrCreate(3).Sprite = "Actor";
  DbBattle->Layout = 2;
  DbBattle->DefeatContinues = 1;
  DbBattle->Commands.GetOrCreate(2).Name = "Attack";
}

// Saves to memory and returns the bytes, so that two saves can be compared byte for byte.
std::vector<uint8_t> Save(TGmxDataBase& db) {
  TMemoryStream s;
  db.SaveToStream(s);
  return s.Bytes();
}

// Used both for whole saved files and for byte sequences built by hand in the tests.
void Load(TGmxDataBase& db, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  db.LoadFromStream(s);
}

TEST(DataBaseObj, ResetGivesOneDefaultItemPerList) {
  TGmxDataBase db;
  // Only the header is loaded, with no sections, so every list falls back to its reset state of
  // one item with id 1.
  Load(db, Header());
  for (TCatalog* list : std::initializer_list<TCatalog*>{DbPlayer, DbSkill, DbItem, DbMonster, DbMonGroup, DbGround,
                                                         DbAttrib, DbStatus, DbAnimation, DbChipSet, DbSwitch,
                                                         DbVariable, DbCommonEvent, DbJob, DbAnimation2}) {
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Items(0)->Id, 1);
  }
  // Party member 0 and the single battle command show that the system and battle sections reset
  // too.
  EXPECT_EQ(DbSystem->GetPartyMember(0), 1);
  EXPECT_EQ(DbBattle->Commands.Count(), 1);
}

TEST(DataBaseObj, GlobalsFollowTheDatabase) {
  {
    TGmxDataBase db;
    EXPECT_NE(DbPlayer, nullptr);
    EXPECT_NE(DbBattle, nullptr);
  }
  // Once the database's scope ends, its destructor sets the globals back to null.
  EXPECT_EQ(DbPlayer, nullptr);
  EXPECT_EQ(DbBattle, nullptr);
}

// The database the program leaves at its exit stays whole; keeping another
// frees it (the sanitizers' leak check sees the rest).
TEST(DataBaseObj, KeptUntilExitStaysWhole) {
  auto db = std::make_unique<TGmxDataBase>();
  DbPlayer->GetById(1).Name = "Kept";
  // Ownership moves into a holder that lasts until exit; the globals still point into the kept
  // database, so its data stays readable.
  KeepDataBaseUntilExit(std::move(db));
  EXPECT_EQ(DbPlayer->GetById(1).Name, "Kept");
  // Keeping a new database destroys the old one, and the globals now show the new default data
  // with an empty name.
  KeepDataBaseUntilExit(std::make_unique<TGmxDataBase>());
  EXPECT_EQ(DbPlayer->GetById(1).Name, "");
  // Passing null releases the kept database and clears the globals.
  KeepDataBaseUntilExit(nullptr);
  EXPECT_EQ(DbPlayer, nullptr);
}

TEST(DataBaseObj, RoundTripOverEverySection) {
  // One database at a time: the sections are process-wide globals.
  std::vector<uint8_t> first;
  {
    TGmxDataBase db;
    FillEverySection(db);
    // The block ends before the next database is built, because only one database can own the
    // globals at a time.
    first = Save(db);
  }
  std::vector<uint8_t> second;
  {
    TGmxDataBase db;
    Load(db, first);
    second = Save(db);
    // Equal bytes show that the load keeps every field the save wrote, including id gaps.
    EXPECT_EQ(second, first);
    EXPECT_EQ(DbSkill->Count(), 2);
    EXPECT_EQ(DbItem->GetById(7).Chunk69, -5);
    EXPECT_EQ(DbCommonEvent->GetById(3).Script.Count(), 21);
    EXPECT_EQ(DbCommonEvent->GetById(3).Script.GetLine(5).GetParam(1), -5);
    EXPECT_EQ(DbMonGroup->GetById(2).Pages.Items(1)->Script.GetLine(0).Text, "Hi");
    // The term set with SetTerm(87, ...) is read back through GetInn(1)->GreetingC.
    EXPECT_EQ(DbVocabulary->GetInn(1)->GreetingC, "Inn");
    EXPECT_EQ(DbChipSet->GetById(1).GetTerrain(5002), 2);
    EXPECT_EQ(DbStatus->GetById(2).Messages[2], "is poisoned");
    EXPECT_EQ(DbSystem->SaveCount, 4);
  }
  // load -> save -> load gives equal records.
  TGmxDataBase db;
  Load(db, second);
  // A third load, from the second save, still gives the first bytes, so repeated round trips do
  // not drift.
  EXPECT_EQ(Save(db), first);
}

TEST(DataBaseObj, SectionsLoadIndependently) {
  TGmxDataBase db;
  // Switch section 23 with ids 1, 2, 5; an unknown section 26; variables.
  auto switches = Hex("03 01 01 01 41 00 02 00 05 01 01 43 00");
  auto variables = Hex("01 02 01 01 56 00");
  auto bytes = Header();
  // Each section is an id byte, then its size, then its body; the sizes here fit in one byte.
  bytes.push_back(23);
  bytes.push_back(static_cast<uint8_t>(switches.size()));
  bytes = Cat(bytes, switches);
  // Section id 0x1A is not known; its declared size of 3 lets the reader skip it, so the variables
  // after it still load.
  bytes = Cat(bytes, Hex("1A 03 FF FF FF"));
  bytes.push_back(24);
  bytes.push_back(static_cast<uint8_t>(variables.size()));
  bytes = Cat(bytes, variables);
  Load(db, bytes);
  EXPECT_EQ(DbSwitch->Count(), 3);
  EXPECT_EQ(DbSwitch->GetById(5).Name, "C");
  EXPECT_EQ(DbVariable->GetById(2).Name, "V");
  EXPECT_EQ(DbVariable->Count(), 1);
  // GetById on the missing id 3 must throw; FAIL marks the test failed if the call returns.
  try {
    DbSwitch->GetById(3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Un script d'\xE9v\xE8nement fait r\xE9" "f\xE9rence \xE0 un interrupteur qui n'existe pas.");
  }
  // The same section twice: the second replaces the first.
  auto twice = Cat(Cat(Header(), Hex("17 06 01 01 01 01 41 00")), Hex("17 06 01 02 01 01 42 00"));
  // Loading again into the same database replaces its content, so only id 2 is left.
  Load(db, twice);
  ASSERT_EQ(DbSwitch->Count(), 1);
  EXPECT_EQ(DbSwitch->Items(0)->Id, 2);
  EXPECT_EQ(DbSwitch->Items(0)->Name, "B");
}

// A last section that claims more bytes than the file holds is read from
// what is there, and ends the file.
TEST(DataBaseObj, LastSectionPastTheEndOfTheFileLoads) {
  TGmxDataBase db;
  // The switch section claims 0x7F bytes but only 6 follow; its one item still loads.
  Load(db, Cat(Header(), Hex("18 06 01 01 01 01 56 00 17 7F 01 02 01 01 41 00")));
  ASSERT_EQ(DbSwitch->Count(), 1);
  EXPECT_EQ(DbSwitch->Items(0)->Id, 2);
  EXPECT_EQ(DbSwitch->Items(0)->Name, "A");
  EXPECT_EQ(DbVariable->GetById(1).Name, "V");
  // Cut inside its items, it still raises.
  EXPECT_THROW(Load(db, Cat(Header(), Hex("17 7F 02 02 01 01 41 00"))), EReadError);
}

TEST(DataBaseObj, WrongHeaderLoadsNothing) {
  TGmxDataBase db;
  auto bytes = Header();
  // Changing one header byte must stop the load before any section is read.
  bytes.back() = 'f';
  bytes = Cat(bytes, Hex("17 06 01 01 01 01 41 00"));
  try {
    Load(db, bytes);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(SGmxBadHeader), std::string::npos);
  }
  // The default empty-named switch is still there, so nothing after the bad header was applied.
  EXPECT_EQ(DbSwitch->Items(0)->Name, "");
}

TEST(DataBaseObj, CorruptInputsRaiseReadErrorQuickly) {
  TGmxDataBase db;
  FillEverySection(db);
  // This one full save is the source for every truncation below.
  const std::vector<uint8_t> good = Save(db);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut", Hex("0B 47 6D 78")},
      {"huge header length", Hex("8F FF FF FF 7F 47")},
      {"section size past the end", Cat(Header(), Hex("17 8F FF FF FF 7F 01"))},
      {"section size bit 31", Cat(Header(), Hex("17 88 80 80 80 00 01"))},
      {"huge item count", Cat(Header(), Hex("17 06 8F FF FF FF 7F 01"))},
      {"count larger than items", Cat(Header(), Hex("17 05 03 01 01 41 00"))},
      {"string longer than chunk", Cat(Header(), Hex("17 05 01 01 01 7F 00"))},
      {"chunk size past the section", Cat(Header(), Hex("16 04 01 8F FF 00"))},
      {"endless varint", Cat(Header(), Hex("17 05 FF FF FF FF FF"))},
      {"script ends inside a command", Cat(Header(), Hex("19 0A 01 01 15 01 02 16 02 05 00 00"))},
      {"cut after section id", Cat(Header(), Hex("17"))},
  };
  for (const Case& c : cases) {
    auto t0 = std::chrono::steady_clock::now();
    // Each case must raise EReadError within 200 ms, so huge sizes and counts must be rejected
    // before anything is allocated or looped over.
    EXPECT_THROW(Load(db, c.bytes), EReadError) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200)) << c.name;
  }
  // Every truncation of a full database either loads (cut at a section's end)
  // or raises the read error; nothing else.
  auto t0 = std::chrono::steady_clock::now();
  int errors = 0;
  // Every prefix shorter than the full save is tried; any exception other than EReadError escapes
  // the try and fails the test.
  for (size_t n = 0; n < good.size(); n += 1) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      Load(db, cut);
    } catch (const EReadError&) {
      ++errors;
    }
  }
  // Fewer than 40 of the cut lengths may load without an error.
  EXPECT_GT(errors, static_cast<int>(good.size()) - 40);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(DataBaseObj, FileSaveCountsAndReloads) {
  namespace fs = std::filesystem;
  TTempFolder folder("db");
  const fs::path& dir = folder.Path();
  std::string path = (dir / "velmor.GDB").string();
  {
    TGmxDataBase db;
    // Load takes a folder; before any save the folder holds no database file, so the open fails.
    EXPECT_THROW(db.Load(dir.string()), EFOpenError);
    FillEverySection(db);
    db.SaveToFile(path);
    // The filled value was 4, so SaveToFile adds one before writing; the reload below also reads
    // 5.
    EXPECT_EQ(DbSystem->SaveCount, 5);
  }
  TGmxDataBase db;
  db.Load(dir.string());  // found whatever the letter case
  EXPECT_EQ(DbSystem->SaveCount, 5);
  // FileSize and FileAge come from the loaded file; Reset sets the size back to 0.
  EXPECT_EQ(db.FileSize(), static_cast<int64_t>(fs::file_size(path)));
  EXPECT_NE(db.FileAge(), 0);
  EXPECT_EQ(DbPlayer->GetById(4).Name, "Hero4");
  db.Reset();
  EXPECT_EQ(db.FileSize(), 0);
}

TEST(DataBaseObj, RaisingAccessorsNameTheirSection) {
  TGmxDataBase db;
  // Runs the call and expects a message made of the shared prefix, the section's own words and the
  // shared suffix; a call that returns reports a failure.
  auto expectMessage = [](auto&& call, const char* what) {
    try {
      call();
      ADD_FAILURE() << what;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Un script d'\xE9v\xE8nement fait r\xE9" "f\xE9rence \xE0 ") + what +
                                 " qui n'existe pas.");
    }
  };
  expectMessage([] { DbPlayer->GetById(2); }, "un h\xE9ros");
  // Id 0 and id -1 raise as well, so ids below the first are rejected, not only ids past the end.
  expectMessage([] { DbJob->GetById(0); }, "une classe");
  expectMessage([] { DbSkill->GetById(2); }, "une comp\xE9tence");
  expectMessage([] { DbItem->GetById(-1); }, "un objet");
  expectMessage([] { DbMonster->GetById(2); }, "un monstre");
  expectMessage([] { DbMonGroup->GetById(2); }, "un groupe de monstres");
  expectMessage([] { DbGround->GetById(2); }, "un terrain");
  expectMessage([] { DbAttrib->GetById(2); }, "un attribut");
  expectMessage([] { DbStatus->GetById(2); }, "un statut");
  // With one item, index 1 is already out of range, so indexes start at 0.
  expectMessage([] { DbAnimation->GetByIndex(1); }, "une animation de combat");
  expectMessage([] { DbAnimation->GetById(2); }, "une animation de combat");
  expectMessage([] { DbChipSet->GetById(2); }, "un chipset");
  expectMessage([] { DbSwitch->GetById(2); }, "un interrupteur");
  expectMessage([] { DbVariable->GetById(2); }, "une variable");
  expectMessage([] { DbCommonEvent->GetByIndex(1); }, "un \xE9v\xE8nement commun");
  expectMessage([] { DbCommonEvent->GetById(2); }, "un \xE9v\xE8nement commun");
  expectMessage([] { DbBattle->Commands.GetByIndex(1); }, "une commande de combat");
  expectMessage([] { DbBattle->Commands.GetById(2); }, "une commande de combat");
  // An item's BattleData raises the same text as DbAnimation.
  expectMessage([] { DbItem->GetById(1).BattleData.GetById(2); }, "une animation de combat");
  expectMessage([] { DbAnimation2->GetByIndex(-1); }, "une animation de combat");
  expectMessage([] { DbAnimation2->GetById(2); }, "une animation de combat");
  // Index 32 raises while index 31 holds id 32, so the Poses and Weapons lists accept indexes 0 to
  // 31.
  expectMessage([] { DbAnimation2->GetById(1).Poses.GetByIndex(32); }, "une pose de combat");
  expectMessage([] { DbAnimation2->GetById(1).Weapons.GetByIndex(32); }, "une animation d'arme");
  EXPECT_EQ(DbAnimation2->GetById(1).Weapons.GetByIndex(31).Id, 32);
}

}  // namespace
