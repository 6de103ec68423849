#include "world/SaveData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "data/LD_MapTree.h"
#include "data/RuntimeData.h"
#include "media/NimbusDraw.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "world/GR_CharSet.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"

TGmxgSaveData* GameSaveData = nullptr;
TGmxgSaveHeader* GameSaveHeader = nullptr;
TGmxgPanorama* GamePanorama = nullptr;

namespace {
constexpr const char* SNoStart = "Vous devez d\xE9" "finir une position de d\xE9" "part pour votre \xE9quipe.";

double NowStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return SaveStamp(tm, int(ms));
}
}  // namespace

double SaveStamp(const std::tm& local, int milliseconds) {
  int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  // Whole seconds give the very value they gave when stamps kept no more.
  const long ms = (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec) * 1000L + milliseconds;
  return double(days + 25569) + double(ms) / 86400000.0;
}

// --- header ------------------------------------------------------------------------------

void TGmxgSaveHeader::DescribeField(TCatalogFields& f) {
  f.DescribeDouble(1, TimeStamp, 0.0);
  f.DescribeString(11, LeaderName, true);
  f.DescribeInt(12, LeaderLevel, 0);
  f.DescribeInt(13, LeaderHp, 0);
  for (int i = 0; i < 4; ++i) {
    f.DescribeString(21 + 2 * i, FaceNames[static_cast<size_t>(i)], true);
    f.DescribeInt(22 + 2 * i, FaceIndexes[static_cast<size_t>(i)], 0);
  }
}

void TGmxgSaveHeader::SaveToStream(TMemoryStream& stream) {
  Clear();
  TimeStamp = NowStamp();
  std::vector<TGmxgPlayerItem*> party = GmxPartyHeroes();
  for (size_t s = 0; s < party.size() && s < 4; ++s) {
    const TGmxgPlayerItem& hero = *party[s];
    if (s == 0) {
      LeaderName = hero.GetName();
      LeaderLevel = hero.Level;
      LeaderHp = hero.Hp;
    }
    FaceNames[s] = hero.GetFaceName();
    FaceIndexes[s] = hero.GetFaceIndex();
  }
  TCatalogBaseItem::SaveToStream(stream);
}

std::string TGmxgSaveHeader::GetFaceName(int32_t m) const {
  return m >= 0 && m < 4 ? FaceNames[static_cast<size_t>(m)] : std::string();
}
int32_t TGmxgSaveHeader::GetFaceIndex(int32_t m) const {
  return m >= 0 && m < 4 ? FaceIndexes[static_cast<size_t>(m)] : 0;
}

// --- owner --------------------------------------------------------------------------------

TGmxgSaveData::TGmxgSaveData()
    : Header(GameSaveHeader),
      System(GameSystem),
      Player(GamePlayer),
      Monster(GameMonster),
      Screen(GameScreen),
      Picture(GamePicture),
      Party(GameParty),
      Boat(GameBoat, TGmxgShip::vkBoat),
      Ship(GameShip, TGmxgShip::vkShip),
      Airship(GameAirship, TGmxgShip::vkAirship),
      PartyInfo(GamePartyInfo),
      Map(GameMap),
      Teleport(GameTeleport),
      Panorama(GamePanorama) {
  GameSaveData = this;
}

TGmxgSaveData::~TGmxgSaveData() {
  if (GameSaveData == this) GameSaveData = nullptr;
}

void TGmxgSaveData::ResetAll() {
  for (const TGmxgSaveRow& row : GmxgSaveRows) row.Reset(*this);
}

void TGmxgSaveData::NewGame() {
  ResetAll();
  if (!MapTree || MapTree->StartPosition.GetStartMap(0) == 0) throw Exception(SNoStart);
  const TGmxMapStartPosition& start = MapTree->StartPosition;
  TGmxgFieldRequests& field = FieldRequests();
  field.RequestTeleport(start.GetStartMap(0), start.GetStartX(0), start.GetStartY(0), 0);
  field.ProcessTeleport();
}

std::string TGmxgSaveData::GetSaveFileName(int32_t slot) const {
  std::string folder = GameFolder;
  if (ExeReadOnly) {
    std::string game = GameFolder;
    while (!game.empty() && game.back() == '/') game.pop_back();
    size_t cut = game.find_last_of('/');
    std::string name = cut == std::string::npos ? game : game.substr(cut + 1);
    folder = plat::AddPathDelimiter(plat::DocumentsDir() + name);
  }
  char file[32];
  std::snprintf(file, sizeof file, "Save%.2d.gsd", slot);
  return folder + file;
}

namespace {
using O = TGmxgSaveData;

// A payload read into a bare object of kind T, as the check of a row.
template <class T>
void CheckBare(O&, TMemoryStream& payload) {
  T bare;
  bare.TCatalogBaseItem::LoadFromStream(payload);
}

// The object's own reading, for kinds whose reading touches nothing running
// (the heroes' list is read into a fresh list of the database's heroes).
template <class T>
void CheckFresh(O&, TMemoryStream& payload) {
  T fresh;
  fresh.LoadFromStream(payload);
}

void CheckSystem(O&, TMemoryStream& payload) {
  TGmxgSystem bare{TGmxgSystem::TBare{}};
  bare.TCatalogBaseItem::LoadFromStream(payload);
  // Applying loads the skin the save names, and raises as the event that
  // changes the skin does when it is missing.
  if (SystemGraphic && !bare.SystemGraphicName.empty()) FindPictureOrFail(bare.SystemGraphicName, "System");
}

void CheckScreen(O&, TMemoryStream& payload) {
  TGmxgScreen bare{TGmxgScreen::TBare{}};
  bare.TCatalogBaseItem::LoadFromStream(payload);
}

// The list's own reader, without loading the pictures.
void CheckPictures(O&, TMemoryStream& payload) {
  TGmxgPicture bare{TGmxgPicture::TBare{}};
  bare.LoadFromStream(payload);
}

// The party must stand on a map of the tree.
void CheckParty(O&, TMemoryStream& payload) {
  TGmxgParty bare;
  bare.TCatalogBaseItem::LoadFromStream(payload);
  if (bare.MapId <= 0 || (MapTree && !MapTree->Find(bare.MapId)))
    throw EReadError(GMX_MISSING("une carte"));
}

// A vehicle's chunk is read into a bare vehicle of the chunk's kind.
template <int32_t Kind>
void CheckVehicle(O&, TMemoryStream& payload) {
  TGmxgShip bare(Kind);
  bare.TCatalogBaseItem::LoadFromStream(payload);
}

void CheckMap(O&, TMemoryStream& payload) {
  TGmxgMap bare;
  bare.TCatalogBaseItem::LoadFromStream(payload);
  // A panorama the save names is loaded when applied: missing, it is refused
  // here as the event that names it fails, rather than loaded without its
  // picture and written into every later save.
  if (!bare.PanoramaName.empty()) FindPictureOrFail(bare.PanoramaName, "Panorama");
}

// The interpreters' states are read into fresh objects of their own layer's
// kinds; a world without them applies nothing, and only walks the record.
void CheckScripter(O& o, TMemoryStream& payload) {
  if (o.ScriptChecks)
    o.ScriptChecks->CheckScripter(payload);
  else
    SkipChunkRecord(payload);
}

void CheckCommonEvents(O& o, TMemoryStream& payload) {
  if (o.ScriptChecks)
    o.ScriptChecks->CheckCommonEvents(payload);
  else
    SkipListStream(payload);
}

// A chunk is read from its payload's start in the file, as far as its object
// reads, as every chunk of the format is.
template <class Read>
void ReadChunkAt(TMemoryStream& stream, int32_t id, size_t offset, Read&& read) {
  stream.SetPosition(offset);
  stream.PushPath(false, id);
  read(stream);
  stream.PopPath();
}

// The member a row stands for.
template <auto Member>
TCatalogBaseItem* Owned(TGmxgSaveData& o) {
  return (o.*Member).get();
}

// The interpreters' states may be missing; every other member is always there.
template <auto Member>
void Clear(TGmxgSaveData& o) {
  if (auto* object = (o.*Member).get()) object->Clear();
}

// A saved member whose reset is its Clear.
template <auto Member>
TGmxgSaveRow Saved(const char* name, int32_t chunk, void (*check)(O&, TMemoryStream&), bool required = false) {
  return {name, &Clear<Member>, chunk, &Owned<Member>, check, required};
}
}  // namespace

const std::vector<TGmxgSaveRow> GmxgSaveRows = {
    Saved<&O::Header>("header", 100, &CheckBare<TGmxgSaveHeader>),
    Saved<&O::System>("system", 101, &CheckSystem),
    Saved<&O::Screen>("screen", 102, &CheckScreen),
    Saved<&O::Picture>("pictures", 103, &CheckPictures),
    {"heroes", [](O& o) { o.Player->ResetAll(); }, 108, &Owned<&O::Player>, &CheckFresh<TGmxgPlayer>},
    {"battle troop", [](O& o) { o.Monster->ClearTroop(); }},
    Saved<&O::Party>("party", 104, &CheckParty, true),
    Saved<&O::Boat>("boat", 105, &CheckVehicle<TGmxgShip::vkBoat>),
    Saved<&O::Ship>("ship", 106, &CheckVehicle<TGmxgShip::vkShip>),
    Saved<&O::Airship>("airship", 107, &CheckVehicle<TGmxgShip::vkAirship>),
    Saved<&O::PartyInfo>("party info", 109, &CheckBare<TGmxgPartyInfo>),
    Saved<&O::Teleport>("teleport targets", 110, &CheckFresh<TGmxgTeleport>),
    {"map", [](O& o) { o.Map->Clear(); o.Map->Events.Clear(); }, 111, &Owned<&O::Map>, &CheckMap},
    Saved<&O::Panorama>("panorama", 112, &CheckBare<TGmxgPanorama>),
    Saved<&O::Scripter>("map interpreter", 113, &CheckScripter),
    Saved<&O::CommonEvent>("common events", 114, &CheckCommonEvents),
    {"battle interpreter", &Clear<&O::BattleScripter>},
};

const std::vector<const TGmxgSaveRow*> GmxgSaveChunks = [] {
  std::vector<const TGmxgSaveRow*> saved;
  for (const TGmxgSaveRow& row : GmxgSaveRows)
    if (row.Chunk) saved.push_back(&row);
  std::sort(saved.begin(), saved.end(),
            [](const TGmxgSaveRow* a, const TGmxgSaveRow* b) { return a->Chunk < b->Chunk; });
  return saved;
}();

namespace {
const TGmxgSaveRow* RowFor(int32_t id) {
  for (const TGmxgSaveRow* row : GmxgSaveChunks)
    if (row->Chunk == id) return row;
  return nullptr;
}
}  // namespace

void TGmxgSaveData::WriteChunks(TMemoryStream& stream) { Write(stream, false); }

void TGmxgSaveData::Write(TMemoryStream& stream, bool asIs) {
  WriteVarString(stream, Magic);
  for (const TGmxgSaveRow* row : GmxgSaveChunks) {
    TCatalogBaseItem* obj = row->Object(*this);
    if (!obj) continue;
    TMemoryStream payload;
    if (asIs && obj == Header.get())
      obj->TCatalogBaseItem::SaveToStream(payload);
    else
      obj->SaveToStream(payload);
    WriteVarInt(stream, static_cast<uint32_t>(row->Chunk));
    WriteVarInt(stream, static_cast<uint32_t>(payload.Size()));
    stream.Write(payload.Memory(), payload.Size());
  }
}

std::vector<TGmxgSaveData::TChunkRef> TGmxgSaveData::Scan(TMemoryStream& stream) {
  stream.SetPosition(0);
  if (ReadVarString(stream) != Magic) throw EReadError(SGmxBadHeader);
  std::map<int32_t, TChunkRef> found;
  ReadSections(stream, [&](int32_t id) {
    if (RowFor(id)) found[id] = TChunkRef{id, stream.Position()};
    return true;
  });
  std::vector<TChunkRef> chunks;
  for (auto& [id, ref] : found) chunks.push_back(ref);
  return chunks;
}

std::vector<TGmxgSaveData::TChunkRef> TGmxgSaveData::Validate(TMemoryStream& stream) {
  std::vector<TChunkRef> chunks = Scan(stream);
  // A trial read of every chunk into fresh objects, with what applying would
  // load looked for: a chunk that would fail fails the load before the
  // running game is touched.
  for (const TGmxgSaveRow* row : GmxgSaveChunks) {
    auto c = std::find_if(chunks.begin(), chunks.end(), [&](const TChunkRef& r) { return r.Id == row->Chunk; });
    if (c == chunks.end()) {
      // Only the party is required: a save without it cannot be played.
      if (row->Required) throw EReadError("Stream read error (" + stream.Context() + ": no " + row->Name + " chunk)");
      continue;
    }
    ReadChunkAt(stream, c->Id, c->Offset, [&](TMemoryStream& part) { row->Check(*this, part); });
  }
  return chunks;
}

void TGmxgSaveData::Apply(TMemoryStream& stream, const std::vector<TChunkRef>& chunks) {
  // Ascending ids: the party enters its map before the map's own chunk.
  bool panorama = false;
  for (const TChunkRef& c : chunks) {
    if (TCatalogBaseItem* obj = RowFor(c.Id)->Object(*this))
      ReadChunkAt(stream, c.Id, c.Offset, [&](TMemoryStream& part) { obj->LoadFromStream(part); });
    panorama = panorama || c.Id == 112;
  }
  // The panorama saves nothing of its own but takes its picture when its
  // chunk is applied: a save without the chunk applies it empty, so the map's
  // panorama is never named without its picture.
  if (!panorama) {
    TMemoryStream empty(std::vector<uint8_t>{0});
    Panorama->LoadFromStream(empty);
  }
  // The tile-set override enters the graphic again; the map animation finds
  // its record once the map's events stand.
  Map->RefreshChipSet();
  Screen->RebindAnimation();
  // The sprites the save names are read now, while a missing one can still
  // put the game back, not at the field's first frame.
  if (CharGraphic)
    for (int32_t i = 0; i < Map->GetCharacterCount(); ++i)
      if (const TGmxgCharacter* c = Map->GetCharacter(i); c && !c->SpriteName().empty()) CharGraphic->Preload(c->SpriteName());
}

void TGmxgSaveData::ReadHeaderOnly(TMemoryStream& stream) {
  // Only chunk 100, read into a bare header first: nothing else of the file
  // reaches the running game, and a damaged header leaves the header clear.
  stream.SetPosition(0);
  if (ReadVarString(stream) != Magic) throw EReadError(SGmxBadHeader);
  ReadSections(stream, [&](int32_t id) {
    if (id != FirstChunk) return true;
    const size_t start = stream.Position();
    CheckBare<TGmxgSaveHeader>(*this, stream);
    stream.SetPosition(start);
    Header->Clear();
    Header->LoadFromStream(stream);
    return false;
  });
}

void TGmxgSaveData::ReadChunks(TMemoryStream& stream) {
  if (HeaderOnly) {
    ReadHeaderOnly(stream);
    return;
  }
  std::vector<TChunkRef> chunks = Validate(stream);
  // Checked whole before the reset, so a bad save leaves the game running.
  // Should applying still fail (a map file gone since), the game as it was
  // is put back.
  TMemoryStream before;
  Write(before, true);
  try {
    ResetAll();
    Apply(stream, chunks);
  } catch (...) {
    try {
      ResetAll();
      Apply(before, Scan(before));
    } catch (...) {
      // Neither the save nor the game before it: a clean start at the title.
      ResetAll();
      throw ENimbusDrawReset{};
    }
    throw;
  }
}

void TGmxgSaveData::LoadFromFile(const std::string& path) {
  TMemoryStream stream;
  stream.LoadFromFile(path);
  stream.SetFileName(path);
  ReadChunks(stream);
}

void TGmxgSaveData::SaveToFile(const std::string& path) {
  TMemoryStream stream;
  WriteChunks(stream);
  stream.SaveToFile(path);
}

bool TGmxgSaveData::LoadSlot(int32_t slot) {
  HeaderOnly = 0;
  std::string path = GetSaveFileName(slot);
  if (!plat::FileExists(path)) return false;
  LoadFromFile(path);
  return true;
}

bool TGmxgSaveData::LoadSlotHeader(int32_t slot) {
  Header->Clear();
  std::string path = GetSaveFileName(slot);
  // What a save killed midway left behind; no save runs while the list is read.
  plat::DeleteFile(path + ".tmp");
  if (!plat::FileExists(path)) return false;
  HeaderOnly = 1;
  bool read = true;
  try {
    LoadFromFile(path);
  } catch (const std::exception&) {
    Header->Clear();
    read = false;
  }
  HeaderOnly = 0;
  return read;
}

void TGmxgSaveData::SaveSlot(int32_t slot) {
  const std::string path = GetSaveFileName(slot);
  // The folder is made by the first save, not when the list of saves is
  // read; a folder that could not be made is the cause to tell, not the
  // file missing in it.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (!folder.empty() && !plat::DirectoryExists(folder) && !plat::ForceDirectories(folder))
    throw EWriteError("Cannot create folder \"" + plat::FromUtf8(folder) + "\"");
  SaveToFile(path);
}
