// What the map events' page conditions read, and which of it changed since
// the events last chose their pages, so that choosing again after a command
// touches only the events whose choice may differ.  The switches, variables
// and items log their own changes here; the party's members and the two
// timers are compared with what they were at the last choice.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class TGmxEventCondition;
class TGmxgPartyInfo;
class TGmxgSystem;

class TGmxgPageInputs {
 public:
  enum EInput : uint32_t { piSwitch = 1, piVariable = 2, piItem = 3, piHero = 4, piTimer = 5 };

  // A switch, variable or item now reads otherwise.
  void Changed(EInput input, int32_t id);
  // Anything may read otherwise (a new game, a loaded save).
  void ChangedAll() { FAll = true; }
  // The events or their definitions were built again: their reads are unknown.
  void EventsChanged() { FIndexed = false; }

  // Begins a choice of pages for `count` events.  True: Due() holds the
  // indexes, ascending, of those whose page may differ (and of those without
  // a page, whose choice resets them); false: every event must choose, and
  // its reads are gathered anew by Reads.  Either way each event that chose
  // reports through Chose.
  bool Collect(int32_t count);
  const std::vector<int32_t>& Due() const { return FDue; }
  void Reads(int32_t event, const TGmxEventCondition& c);
  void Chose(int32_t event, bool hasPage);

 private:
  static uint32_t Key(EInput input, int32_t id) { return (uint32_t(input) << 24) | (uint32_t(id) & 0xFFFFFF); }
  void AddReaders(uint32_t key, std::vector<int32_t>& events) const;

  bool FAll = true;
  bool FIndexed = false;
  std::vector<uint32_t> FLog;
  std::vector<int32_t> FDue;
  std::unordered_map<uint32_t, std::vector<int32_t>> FReaders;
  int32_t FCount = 0;
  std::vector<uint8_t> FPageless;
  std::vector<int32_t> FPagelessList;
  bool FPagelessStale = true;
  // What the members and timers were at the last choice, and whose they were.
  const TGmxgSystem* FSystem = nullptr;
  const TGmxgPartyInfo* FParty = nullptr;
  std::vector<int32_t> FMembers;
  int32_t FTimer1 = 0, FTimer2 = 0;
};
