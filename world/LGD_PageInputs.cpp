/*
 * Decides which map events must choose their page again. Changed logs switch, variable and item
 * keys, Reads indexes which events read each key, and Collect turns the log, the timers and the
 * party's members into the sorted due list. Collect does a partial pass when the index still fits
 * the same event count, system and party; otherwise it resets the index so every event must choose
 * and report its reads anew. Chose records which events ended without a page, and those are added
 * to every partial pass. Each Collect clears the log and takes a fresh baseline of members and
 * timers.
 */
#include "world/LGD_PageInputs.h"

#include <algorithm>

#include "data/LD_EventScript.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_System.h"

namespace {
// A log this long costs more than every event choosing again.
constexpr size_t kMaxLog = 4096;

// Whether `members` still lists the party's members; each refresh asks, so
// no list is built unless they changed.
bool SameMembers(const TGmxgPartyInfo* party, const std::vector<int32_t>& members) {
  // A null party counts as no members, so a list filled from an earlier party differs from it once
  // the party is gone.
  const int32_t n = party ? party->MemberCount : 0;
  if (size_t(n) != members.size()) return false;
  for (int32_t i = 0; i < n; ++i)
    if (party->GetMember(i) != members[size_t(i)]) return false;
  return true;
}
}  // namespace

void TGmxgPageInputs::Changed(EInput input, int32_t id) {
  if (FAll) return;
  const uint32_t key = Key(input, id);
  // Back-to-back changes of the same input are logged once; a later repeat is logged again and
  // merged by Collect's sort and unique.
  if (!FLog.empty() && FLog.back() == key) return;
  // Past kMaxLog entries the log is dropped and FAll is set, which makes the next Collect a full
  // pass.
  if (FLog.size() >= kMaxLog) {
    FAll = true;
    FLog.clear();
    return;
  }
  FLog.push_back(key);
}

void TGmxgPageInputs::AddReaders(uint32_t key, std::vector<int32_t>& events) const {
  const auto it = FReaders.find(key);
  if (it != FReaders.end()) events.insert(events.end(), it->second.begin(), it->second.end());
}

bool TGmxgPageInputs::Collect(int32_t count) {
  std::vector<int32_t>& events = FDue;
  events.clear();
  const TGmxgPartyInfo* party = GamePartyInfo;
  const bool sameMembers = SameMembers(party, FMembers);
  const int32_t timer1 = party ? party->GetTimer1Seconds() : 0, timer2 = party ? party->GetTimer2Seconds() : 0;
  // The index is reused only if it was built, nothing forced a full pass, the event count matches,
  // and the system and party objects are the same ones seen at the last choice.
  const bool partial = FIndexed && !FAll && count == FCount && FSystem == GameSystem && FParty == party;
  if (partial) {
    // The pageless list is rebuilt only after Chose flipped a flag or a full pass reset the flags.
    if (FPagelessStale) {
      FPagelessList.clear();
      for (int32_t i = 0; i < count; ++i)
        if (FPageless[size_t(i)]) FPagelessList.push_back(i);
      FPagelessStale = false;
    }
    events = FPagelessList;
    for (uint32_t key : FLog) AddReaders(key, events);
    if (timer1 != FTimer1) AddReaders(Key(piTimer, 1), events);
    if (timer2 != FTimer2) AddReaders(Key(piTimer, 2), events);
    // Readers of both the new and the old members are due, so an event reading a hero who joined
    // or one who left chooses again.
    if (!sameMembers) {
      for (int32_t i = 0; party && i < party->MemberCount; ++i) AddReaders(Key(piHero, party->GetMember(i)), events);
      for (int32_t hero : FMembers) AddReaders(Key(piHero, hero), events);
    }
    // One event can be added by several keys; sorting and unique give the ascending,
    // duplicate-free list that Due promises.
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());
  } else {
    // Full pass: the readers index and the pageless flags start empty and are refilled by Reads
    // and Chose as every event chooses.
    FReaders.clear();
    FPageless.assign(size_t(count), 0);
    FPagelessStale = true;
    FCount = count;
    FIndexed = true;
  }
  // Both passes end by taking a new baseline, so the next Collect sees only changes made after
  // this one.
  FLog.clear();
  FAll = false;
  FSystem = GameSystem;
  FParty = party;
  if (!sameMembers) {
    FMembers.clear();
    for (int32_t i = 0; party && i < party->MemberCount; ++i) FMembers.push_back(party->GetMember(i));
  }
  FTimer1 = timer1;
  FTimer2 = timer2;
  return partial;
}

void TGmxgPageInputs::Reads(int32_t event, const TGmxEventCondition& c) {
  auto add = [&](EInput input, int32_t id) {
    // When one event's reads arrive back to back, comparing with the last entry keeps it listed
    // once per key.
    std::vector<int32_t>& readers = FReaders[Key(input, id)];
    if (readers.empty() || readers.back() != event) readers.push_back(event);
  };
  if (c.Flags & TGmxEventCondition::cfSwitchA) add(piSwitch, c.SwitchA);
  if (c.Flags & TGmxEventCondition::cfSwitchB) add(piSwitch, c.SwitchB);
  if (c.Flags & TGmxEventCondition::cfVariable) add(piVariable, c.Variable);
  if (c.Flags & TGmxEventCondition::cfItem) add(piItem, c.Item);
  if (c.Flags & TGmxEventCondition::cfHero) add(piHero, c.Hero);
  if (c.Flags & TGmxEventCondition::cfTimer1) add(piTimer, 1);
  if (c.Flags & TGmxEventCondition::cfTimer2) add(piTimer, 2);
}

void TGmxgPageInputs::Chose(int32_t event, bool hasPage) {
  // Indexes outside the count of the last full pass are ignored.
  if (event < 0 || event >= FCount) return;
  const uint8_t pageless = hasPage ? 0 : 1;
  // The list is marked stale only when the flag actually flips.
  if (FPageless[size_t(event)] == pageless) return;
  FPageless[size_t(event)] = pageless;
  FPagelessStale = true;
}
