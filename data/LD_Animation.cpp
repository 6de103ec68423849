/*
 * Declares, for each kind of battle-animation record, which stream chunk holds which member, and
 * sets the defaults that Clear adds beyond ClearFields. An animation starts with twenty frames. A
 * battler animation set starts with 32 poses, the first twelve of them named, and 32 weapon
 * entries. The animation list loads with its own rule: it keeps the items the stream names again,
 * creates the others, and drops any surplus.
 */
#include "data/LD_Animation.h"

// --- timings, cells, frames ------------------------------------------------------------

void TGmxAnimationTimingItem::DescribeField(TCatalogFields& f) {
  // In each call the first number is the chunk id in the stream, and the last number is the
  // field's default.
  f.DescribeInt(1, Frame, 0);
  f.DescribeRecord(2, Sound);
  f.DescribeBlock(3, Chunk3);
  f.DescribeInt(4, Chunk4, 31);
  f.DescribeInt(5, Chunk5, 31);
  f.DescribeInt(6, Chunk6, 31);
  f.DescribeInt(7, Chunk7, 31);
  f.DescribeInt(8, Chunk8, 0);
}

void TGmxAnimationCellItem::DescribeField(TCatalogFields& f) {
  f.DescribeByte(1, Visible, 1);
  f.DescribeInt(2, Chunk2, 0);
  f.DescribeInt(3, X, 0);
  f.DescribeInt(4, Y, 0);
  f.DescribeInt(5, Chunk5, 100);
  f.DescribeInt(6, Chunk6, 100);
  f.DescribeInt(7, Chunk7, 100);
  f.DescribeInt(8, Chunk8, 100);
  f.DescribeInt(9, Chunk9, 100);
  f.DescribeInt(10, Chunk10, 0);
}

// --- TGmxAnimationItem ---------------------------------------------------------------------

void TGmxAnimationItem::Clear() {
  ClearFields();
  // These lines run after ClearFields, which would otherwise overwrite them.
  Chunk10 = 2;
  Frames.SetCount(20);
}

void TGmxAnimationItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Graphic, true);
  f.DescribeByte(3, Chunk3, 0);
  f.DescribeList(6, Timings);
  f.DescribeBlock(9, Chunk9);
  f.DescribeBlock(10, Chunk10);
  f.DescribeList(12, Frames);
}

void TGmxAnimation::LoadFromStream(TMemoryStream& stream) {
  try {
    // n is the number of items the stream holds.
    uint32_t n = ReadVarUInt(stream);
    // Surplus items go from the end (the last item, whatever its id, so that
    // a list with gaps in its ids cannot stall this).
    while (!FItems.empty() && FItems.size() > n) FItems.pop_back();
    for (uint32_t i = 0; i < n; ++i) {
      int32_t id = ReadVarInt(stream);
      // Every PushPath is matched by a PopPath before the next item.
      stream.PushPath(true, id);
      // A new item is already cleared: clearing it again would make its
      // twenty default frames twice.
      if (TGmxAnimationItem* item = Find(id))
        item->LoadFromStream(stream);
      else
        GetOrCreate(id).LoadCleared(stream);
      stream.PopPath();
    }
  } catch (...) {
    Clear();
    throw;
  }
}

// --- battler animation sets ------------------------------------------------------------------

void TGmxBattleMyCharacterItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Sprite, true);
  f.DescribeInt(3, Index, 0);
  f.DescribeInt(4, Chunk4, 0);
  f.DescribeInt(5, Chunk5, 1);
}

void TGmxCBAWeaponItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Sprite, true);
  f.DescribeInt(3, Index, 0);
}

namespace {
const char* const kPoseNames[12] = {
    "Inactif",
    "Main droite",
    "Main gauche",
    "Utilise une comp\xE9tence",
    "Mort",
    "Bless\xE9",
    "Mauvais statut",
    "En d\351fense",
    "Marche \xE0 gauche",
    "Marche \xE0 droite",
    "Victoire",
    "Utilise un objet",
};
}  // namespace

void TGmxAnimation2Item::DefaultPoses() {
  // SetCount must come first so that items 0 to 11 exist. Poses 12 to 31 get no name here.
  Poses.SetCount(PoseCount);
  for (int32_t i = 0; i < 12; ++i) Poses.Items(i)->Name = kPoseNames[i];
}

void TGmxAnimation2Item::Clear() {
  ClearFields();
  DefaultPoses();
  // There are as many weapon entries as poses, 32.
  Weapons.SetCount(PoseCount);
}

void TGmxAnimation2Item::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeInt(2, Chunk2, 20);
  f.DescribeList(10, Poses);
  f.DescribeList(11, Weapons);
}
