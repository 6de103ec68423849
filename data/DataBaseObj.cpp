/*
 * Holds the game database as eighteen owned sections and publishes a raw pointer to each in the Db
 * globals, which the constructor sets and the destructor clears. The constructor builds every
 * section, publishes it, then resets them all. LoadFromFile reads the whole file into memory,
 * resets, records the file's size and modification time, and hands the stream to LoadFromStream.
 * LoadFromStream sends each section id to whichever of ListSection or RecordSection knows it.
 * SaveToStream writes the header and then every id in kSectionOrder, each with the byte size of
 * its data.
 */
#include "data/DataBaseObj.h"

#include <sys/stat.h>

#include "data/RuntimeData.h"
#include "platform/Files.h"

// These hold only borrowed pointers: the TGmxDataBase whose constructor set them owns the objects.
TGmxPlayer* DbPlayer = nullptr;
TGmxSkill* DbSkill = nullptr;
TGmxItem* DbItem = nullptr;
TGmxMonster* DbMonster = nullptr;
TGmxMonGroup* DbMonGroup = nullptr;
TGmxGround* DbGround = nullptr;
TGmxAttrib* DbAttrib = nullptr;
TGmxStatus* DbStatus = nullptr;
TGmxAnimation* DbAnimation = nullptr;
TGmxChipSet* DbChipSet = nullptr;
TGmxVocabulary* DbVocabulary = nullptr;
TGmxSystem* DbSystem = nullptr;
TGmxSwitch* DbSwitch = nullptr;
TGmxVariable* DbVariable = nullptr;
TGmxCommonEvent* DbCommonEvent = nullptr;
TGmxJob* DbJob = nullptr;
TGmxAnimation2* DbAnimation2 = nullptr;
TGmxBattle* DbBattle = nullptr;

namespace {
// List sections in the order of the file's ids; the record sections are
// Vocabulary (21), System (22) and Battle (29).
constexpr int32_t kSectionOrder[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 29, 30, 32};
}  // namespace

// The static keeps one database alive. Deleting the previous one first runs its destructor, which
// clears the globals only if they still point into it, so a kept database that is also the live
// one keeps its globals. Passing null frees the one kept and keeps none.
void KeepDataBaseUntilExit(std::unique_ptr<TGmxDataBase> database) {
  static TGmxDataBase* kept = nullptr;
  delete kept;
  kept = database.release();
}

TGmxDataBase::TGmxDataBase() {
  FPlayer = std::make_unique<TGmxPlayer>();
  FJob = std::make_unique<TGmxJob>();
  FSkill = std::make_unique<TGmxSkill>();
  FItem = std::make_unique<TGmxItem>();
  FMonster = std::make_unique<TGmxMonster>();
  FMonGroup = std::make_unique<TGmxMonGroup>();
  FGround = std::make_unique<TGmxGround>();
  FAttrib = std::make_unique<TGmxAttrib>();
  FStatus = std::make_unique<TGmxStatus>();
  FAnimation = std::make_unique<TGmxAnimation>();
  FChipSet = std::make_unique<TGmxChipSet>();
  FVocabulary = std::make_unique<TGmxVocabulary>();
  FSystem = std::make_unique<TGmxSystem>();
  FSwitch = std::make_unique<TGmxSwitch>();
  FVariable = std::make_unique<TGmxVariable>();
  FCommonEvent = std::make_unique<TGmxCommonEvent>();
  FAnimation2 = std::make_unique<TGmxAnimation2>();
  FBattle = std::make_unique<TGmxBattle>();
  // Publishing happens only after every section exists, and Reset runs after publishing, so the
  // globals never point at a missing section.
  DbPlayer = FPlayer.get();
  DbJob = FJob.get();
  DbSkill = FSkill.get();
  DbItem = FItem.get();
  DbMonster = FMonster.get();
  DbMonGroup = FMonGroup.get();
  DbGround = FGround.get();
  DbAttrib = FAttrib.get();
  DbStatus = FStatus.get();
  DbAnimation = FAnimation.get();
  DbChipSet = FChipSet.get();
  DbVocabulary = FVocabulary.get();
  DbSystem = FSystem.get();
  DbSwitch = FSwitch.get();
  DbVariable = FVariable.get();
  DbCommonEvent = FCommonEvent.get();
  DbAnimation2 = FAnimation2.get();
  DbBattle = FBattle.get();
  Reset();
}

TGmxDataBase::~TGmxDataBase() {
  // The globals name this database's sections only while it lives.
  if (DbPlayer == FPlayer.get()) {
    DbPlayer = nullptr;
    DbJob = nullptr;
    DbSkill = nullptr;
    DbItem = nullptr;
    DbMonster = nullptr;
    DbMonGroup = nullptr;
    DbGround = nullptr;
    DbAttrib = nullptr;
    DbStatus = nullptr;
    DbAnimation = nullptr;
    DbChipSet = nullptr;
    DbVocabulary = nullptr;
    DbSystem = nullptr;
    DbSwitch = nullptr;
    DbVariable = nullptr;
    DbCommonEvent = nullptr;
    DbAnimation2 = nullptr;
    DbBattle = nullptr;
  }
}

// Ids 21, 22 and 29 are record sections and return nullptr here. An id that is not in the enum
// returns nullptr from both lookups.
TCatalog* TGmxDataBase::ListSection(int32_t id) const {
  switch (id) {
    case sdPlayer: return FPlayer.get();
    case sdSkill: return FSkill.get();
    case sdItem: return FItem.get();
    case sdMonster: return FMonster.get();
    case sdMonGroup: return FMonGroup.get();
    case sdGround: return FGround.get();
    case sdAttrib: return FAttrib.get();
    case sdStatus: return FStatus.get();
    case sdAnimation: return FAnimation.get();
    case sdChipSet: return FChipSet.get();
    case sdSwitch: return FSwitch.get();
    case sdVariable: return FVariable.get();
    case sdCommonEvent: return FCommonEvent.get();
    case sdJob: return FJob.get();
    case sdAnimation2: return FAnimation2.get();
    default: return nullptr;
  }
}

TCatalogBaseItem* TGmxDataBase::RecordSection(int32_t id) const {
  switch (id) {
    case sdVocabulary: return FVocabulary.get();
    case sdSystem: return FSystem.get();
    case sdBattle: return FBattle.get();
    default: return nullptr;
  }
}

void TGmxDataBase::Reset() {
  for (int32_t id : kSectionOrder) {
    // Each id in kSectionOrder matches exactly one of the two lookups, so each section is reset
    // once.
    if (TCatalog* list = ListSection(id)) list->SetCount(1);
    if (TCatalogBaseItem* record = RecordSection(id)) record->Clear();
  }
  FFileSize = 0;
  FFileAge = 0;
}

void TGmxDataBase::Load() { Load(GameFolder); }

// Joins the folder and SGmxDataBaseFile.
void TGmxDataBase::Load(const std::string& gameFolder) { LoadFromFile(plat::AddPathDelimiter(gameFolder) + SGmxDataBaseFile); }

void TGmxDataBase::LoadFromFile(const std::string& path) {
  TMemoryStream stream;
  // The file is read before Reset, so if reading it throws, the database keeps what it held.
  stream.LoadFromFile(path);
  // The database is read once; a second load of the same file starts over
  // like the first.
  Reset();
  FFileSize = static_cast<int64_t>(stream.Size());
  struct stat st {};
  // If stat fails, FFileAge keeps the 0 that Reset gave it.
  if (::stat(plat::ResolveCase(path).c_str(), &st) == 0) FFileAge = static_cast<int64_t>(st.st_mtime);
  LoadFromStream(stream);
}

void TGmxDataBase::LoadFromStream(TMemoryStream& stream) {
  CheckHeader(stream, SGmxDataBaseHeader);
  // A stream id that neither lookup knows runs neither branch, and the callback still returns
  // true.
  ReadSections(stream, [&](int32_t id) {
    if (TCatalog* list = ListSection(id))
      list->LoadFromStream(stream);
    else if (TCatalogBaseItem* record = RecordSection(id))
      record->LoadFromStream(stream);
    return true;
  });
}

void TGmxDataBase::SaveToStream(TMemoryStream& stream) {
  WriteVarString(stream, SGmxDataBaseHeader);
  for (int32_t id : kSectionOrder) {
    // Each section is written to its own stream first, because its byte size must be written
    // before its data. With Player alone as an example, the output is the id 11, the section's
    // size, then its bytes.
    TMemoryStream section;
    if (TCatalog* list = ListSection(id))
      list->SaveToStream(section);
    else if (TCatalogBaseItem* record = RecordSection(id))
      record->SaveToStream(section);
    WriteVarInt(stream, static_cast<uint32_t>(id));
    WriteVarInt(stream, static_cast<uint32_t>(section.Size()));
    stream.Write(section.Memory(), section.Size());
  }
}

void TGmxDataBase::SaveToFile(const std::string& path) {
  // The count is raised before SaveToStream, so the written file holds the new value.
  ++FSystem->SaveCount;
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(path);
}
