/*
 * Keeps the running state of the database's common events, one list entry with its own interpreter
 * per database id. Each frame UpdateAll runs the parallel ones whose switch condition holds,
 * starting their script again whenever it has ended. FirstAutorunReady reports the first
 * auto-start one for the map's interpreter to take. Reset and loading fill in an entry for each
 * database common event.
 */
#include "script/LGD_CommonEvent.h"

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_System.h"
#include "platform/SysUtils.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

TGmxgCommonEvent* GameCommonEvent = nullptr;

TGmxgCommonEvent& CommonEvents() { return GmxgWired(GameCommonEvent, "The common event list"); }

namespace {
bool SwitchConditionHolds(const TGmxCommonEventItem& e) {
  // An event without a switch condition always holds.
  return !e.UseSwitch || Sys().GetSwitch(e.SwitchId);
}

// A fresh state for each database common event the list lacks.
void AddMissing(TCatalogOf<TGmxgCommonEventItem>& items) {
  const int32_t n = DbCommonEvent ? DbCommonEvent->Count() : 0;
  // Ids run from 1 to the database's count; with no database nothing is added.
  for (int32_t id = 1; id <= n; ++id) items.GetOrCreate(id);
}
}  // namespace

const TGmxCommonEventItem* TGmxgCommonEventItem::Definition() const {
  return DbCommonEvent ? DbCommonEvent->Find(Id) : nullptr;
}

void TGmxgCommonEventItem::Update() {
  const TGmxCommonEventItem* e = Definition();
  if (!e || !SwitchConditionHolds(*e) || e->Trigger != etParallel) return;
  // Starts again only once the previous run has ended, so the script loops while it stays
  // parallel; owner id 0 is passed since no map event owns it.
  if (!Interpreter.IsRunning()) Interpreter.Start(0, e->Script, TGmxgScriptSource::CommonEvent(Id));
  Interpreter.Run();
}

bool TGmxgCommonEventItem::IsAutorunReady() const {
  const TGmxCommonEventItem* e = Definition();
  // A script of one line or less counts as empty and never auto-starts.
  return e && SwitchConditionHolds(*e) && e->Trigger == etAutoStart && e->Script.Count() > 1;
}

TGmxgCommonEvent::~TGmxgCommonEvent() {
  // Clears the global only when it still points here, so a throwaway list, such as the save
  // check's, leaves the game's list hooked up.
  if (GameCommonEvent == this) GameCommonEvent = nullptr;
}

void TGmxgCommonEvent::Reset() {
  Items.Clear();
  AddMissing(Items);
}

void TGmxgCommonEvent::LoadFromStream(TMemoryStream& stream) {
  const int32_t dbSaveCount = DbSystem ? DbSystem->SaveCount : 0;
  // Saved states are kept only when the save's database save count matches the current database's.
  if (Party().DbSaveCount == dbSaveCount) {
    // The list starts from empty; what the save lacks is added after.
    Items.LoadFromStream(stream);
    AddMissing(Items);
    return;
  }
  // Read all the same, so a damaged list is refused whether or not it is kept.
  Items.LoadFromStream(stream);
  // On a mismatch the states just read are dropped for one fresh state per event.
  Reset();
}

int32_t TGmxgCommonEvent::FirstAutorunReady() const {
  for (int32_t i = 0; i < Items.Count(); ++i)
    if (Items.Items(i)->IsAutorunReady()) return i;
  return -1;
}

void TGmxgCommonEvent::UpdateAll() {
  for (int32_t i = 0; i < Items.Count(); ++i) Items.Items(i)->Update();
}

void TGmxgCommonEvent::ForgetEvents() {
  for (int32_t i = 0; i < Items.Count(); ++i) Items.Items(i)->Interpreter.ForgetEvents();
}
