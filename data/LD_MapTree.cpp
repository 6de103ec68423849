/*
 * Reads and writes the map tree file and answers which settings a map inherits from the nodes
 * above it. Loading first deletes the temporary map copies of the nodes still held from the tree
 * before and clears their Flag. It then checks the "GmxMapTree" header and reads the node catalog,
 * the tree order, the active map id and the start positions; saving writes the same sequence. The
 * music, battle background, teleport, escape and save queries all go through FindUpwards, which
 * walks from a map's node through its parents to the first node whose mode is non-zero.
 */
#include "data/LD_MapTree.h"

#include "data/RuntimeData.h"

std::unique_ptr<TGmxMapTree> MapTree;

void TGmxEncountItem::DescribeField(TCatalogFields& f) {
  // A missing chunk reads as troop 1, so troop 0 must be written to come back.
  f.DescribeIntAlways(1, Troop, 1);
}

void TGmxMapTreeItem::Clear() {
  // ClearFields resets only the described chunks; Flag is not stored, so it is reset here by hand.
  ClearFields();
  Flag = 0;
}

void TGmxMapTreeItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeInt(2, Parent, 0);
  f.DescribeInt(3, Kept3, 0);
  f.DescribeBlock(4, Kind);
  f.DescribeInt(5, Kept5, 0);
  f.DescribeInt(6, Kept6, 0);
  f.DescribeByte(7, Kept7, 0);
  f.DescribeBlock(11, MusicMode);
  f.DescribeRecord(12, Music);
  f.DescribeBlock(21, BattleBackMode);
  f.DescribeString(22, BattleBack, true);
  f.DescribeBlock(31, Teleport);
  f.DescribeBlock(32, Escape);
  f.DescribeBlock(33, Save);
  f.DescribeList(41, Encounters);
  // A node without chunk 44 gets a rate of 25.
  f.DescribeInt(44, EncounterRate, 25);
  // The four 32-bit Area values travel as one 16-byte block.
  f.DescribeBlock(51, Area, 16);
}

void TGmxMapStartPosition::DescribeField(TCatalogFields& f) {
  for (int32_t n = 0; n < 4; ++n) {
    // Slot n uses chunks n*10+1 to n*10+3: the party 1 to 3, the boat 11 to 13, the ship 21 to 23,
    // the airship 31 to 33.
    f.DescribeInt(n * 10 + 1, Map[static_cast<size_t>(n)], 0);
    f.DescribeInt(n * 10 + 2, X[static_cast<size_t>(n)], 0);
    f.DescribeInt(n * 10 + 3, Y[static_cast<size_t>(n)], 0);
  }
}

TGmxVehicleStarts TGmxMapStartPosition::VehiclesOn(int32_t mapId) const {
  TGmxVehicleStarts starts;
  // Slot 0, the party, is skipped, so starts[0] is the boat. If the boat and the airship both
  // start on map 5, VehiclesOn(5) gives a point, nothing, a point.
  for (int32_t v = 1; v <= 3; ++v)
    if (GetStartMap(v) == mapId) starts[static_cast<size_t>(v - 1)] = TGmxPoint{GetStartX(v), GetStartY(v)};
  return starts;
}

void TGmxMapTree::Load() { LoadFromFile(GameFolder + "VELMOR.gmt"); }

void TGmxMapTree::LoadFromFile(const std::string& path) {
  // Runs before the new data replaces the items, so the ids are those of the tree loaded before.
  for (int32_t i = 0; i < Count(); ++i) {
    DeleteTempMapFile(Items(i)->Id);
    Items(i)->Flag = 0;
  }
  TMemoryStream stream;
  stream.LoadFromFile(path);
  CheckHeader(stream, "GmxMapTree");
  LoadFromStream(stream);
}

void TGmxMapTree::LoadFromStream(TMemoryStream& stream) {
  TCatalog::LoadFromStream(stream);
  Order.clear();
  // every id takes at least one byte, so the count cannot outgrow the data
  uint32_t n = ReadVarUInt(stream);
  // A count larger than the bytes left fails the read before reserve can allocate for it.
  if (n > stream.Remaining()) stream.ReadFail();
  Order.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = ReadVarInt(stream);
    // Refused with where it stands: the bare message left no way to the file.
    if (!Find(id)) stream.ReadFail(SGmxMissingMap);
    Order.push_back(id);
  }
  // The active map id and the start positions follow the order list; SaveToStream writes them in
  // this same sequence.
  ActiveMapId = ReadVarInt(stream);
  StartPosition.LoadFromStream(stream);
}

void TGmxMapTree::SaveToStream(TMemoryStream& stream) {
  TCatalog::SaveToStream(stream);
  WriteVarInt(stream, static_cast<uint32_t>(Order.size()));
  for (int32_t id : Order) WriteVarInt(stream, static_cast<uint32_t>(id));
  WriteVarInt(stream, static_cast<uint32_t>(ActiveMapId));
  StartPosition.SaveToStream(stream);
}

void TGmxMapTree::SaveToFile(const std::string& path) {
  TMemoryStream stream;
  // The header written here is the one CheckHeader expects when the file is loaded.
  WriteVarString(stream, "GmxMapTree");
  SaveToStream(stream);
  stream.SaveToFile(path);
}

TGmxMapTreeItem* TGmxMapTree::GetOrderNode(int32_t index) const {
  if (index < 0 || index >= OrderCount()) return nullptr;
  // Find gives nullptr for an id in the order whose node has been removed.
  return Find(Order[static_cast<size_t>(index)]);
}

TGmxMapTreeItem* TGmxMapTree::FindUpwards(int32_t mapId,
                                          const std::function<bool(const TGmxMapTreeItem&)>& decides) const {
  TGmxMapTreeItem* node = Find(mapId);
  // At most Count()+1 nodes are tested. With two nodes whose parents point at each other, three
  // tests are made and the walk ends with nullptr.
  for (int32_t steps = 0; node && steps <= Count(); ++steps) {
    if (decides(*node)) return node;
    // A parent of 0 means the root has been reached without any node deciding.
    if (node->Parent == 0) return nullptr;
    node = Find(node->Parent);
  }
  return nullptr;
}

int32_t TGmxMapTree::InheritedMusicMode(int32_t mapId, const TGmxMapTreeItem** out) const {
  const TGmxMapTreeItem* node = FindUpwards(mapId, [](const TGmxMapTreeItem& n) { return n.MusicMode != 0; });
  // *out is set to nullptr as well when no node decides, so the caller sees that the value came
  // from no node.
  if (out) *out = node;
  return node ? node->MusicMode : 0;
}

int32_t TGmxMapTree::InheritedBattleBackMode(int32_t mapId, const TGmxMapTreeItem** out) const {
  const TGmxMapTreeItem* node = FindUpwards(mapId, [](const TGmxMapTreeItem& n) { return n.BattleBackMode != 0; });
  if (out) *out = node;
  return node ? node->BattleBackMode : 0;
}

int32_t TGmxMapTree::InheritedTeleport(int32_t mapId) const {
  const TGmxMapTreeItem* node = FindUpwards(mapId, [](const TGmxMapTreeItem& n) { return n.Teleport != 0; });
  return node ? node->Teleport : 0;
}

int32_t TGmxMapTree::InheritedEscape(int32_t mapId) const {
  const TGmxMapTreeItem* node = FindUpwards(mapId, [](const TGmxMapTreeItem& n) { return n.Escape != 0; });
  return node ? node->Escape : 0;
}

int32_t TGmxMapTree::InheritedSave(int32_t mapId) const {
  const TGmxMapTreeItem* node = FindUpwards(mapId, [](const TGmxMapTreeItem& n) { return n.Save != 0; });
  return node ? node->Save : 0;
}
