/*
 * Tests animation records and their sets: fresh defaults, byte round trips, and how loading a list
 * or a record replaces what it held before. Lists are built with SetCount or GetOrCreate and
 * written with SaveToBytes. They are read back through a TMemoryStream, and each test then checks
 * counts, ids and fields. A chunk that is absent from a record brings back its default list, while
 * a chunk that is present but empty leaves the list empty.
 */
#include <gtest/gtest.h>

#include "data/LD_Animation.h"

namespace {

TEST(LD_Animation, FreshAnimationAndSet) {
  TGmxAnimationItem a;
  EXPECT_EQ(a.FrameCount(), 20);
  // Frames are numbered from 1, so the twentieth default frame, at index 19, has id 20.
  EXPECT_EQ(a.Frames.Items(19)->Id, 20);
  EXPECT_EQ(a.Timings.Count(), 0);
  TGmxAnimation2Item set;
  EXPECT_EQ(set.Poses.Count(), 32);
  EXPECT_EQ(set.Weapons.Count(), 32);
  EXPECT_EQ(set.Poses.GetByIndex(3).Name, "Utilise une comp\xE9tence");
  EXPECT_EQ(set.Poses.GetByIndex(0).Name, "Inactif");
  EXPECT_EQ(set.Poses.GetByIndex(11).Name, "Utilise un objet");
  // Only some default poses carry a name; the pose at index 12 has none.
  EXPECT_EQ(set.Poses.GetByIndex(12).Name, "");
}

TEST(LD_Animation, ListLoadDropsSurplusFromTheEnd) {
  TGmxAnimation source;
  source.SetCount(3);
  source.GetOrCreate(2).Graphic = "B";
  auto bytes = source.SaveToBytes();
  TGmxAnimation list;
  list.SetCount(5);
  list.GetOrCreate(3).Graphic = "old";
  TMemoryStream s(bytes);
  // The list held ids 1 to 5. After three records are loaded, ids 4 and 5 are gone and id 3 holds
  // the loaded record, not the earlier graphic.
  list.LoadFromStream(s);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetById(2).Graphic, "B");
  EXPECT_EQ(list.GetById(3).Graphic, "");  // reloaded
  // Gaps in the ids cannot stall the drop: the last item goes, the others
  // stay beside the ones loaded.
  TGmxAnimation sparse;
  for (int id : {10, 20, 30, 40}) sparse.GetOrCreate(id);
  TMemoryStream t(bytes);
  sparse.LoadFromStream(t);
  // Ids 1 to 3 are added and id 40 is dropped from the end, while 10, 20 and 30 remain. That
  // leaves six items in id order.
  ASSERT_EQ(sparse.Count(), 6);
  EXPECT_EQ(sparse.Items(0)->Id, 1);
  EXPECT_EQ(sparse.Items(5)->Id, 30);
  // A failing load leaves the list empty.
  TMemoryStream bad(std::vector<uint8_t>{2, 1, 0, 2});
  // These four bytes cannot be read as a list, so the load throws EReadError and the list is left
  // with no items.
  EXPECT_THROW(sparse.LoadFromStream(bad), EReadError);
  EXPECT_EQ(sparse.Count(), 0);
}

TEST(LD_Animation, RoundTrip) {
  TGmxAnimationItem a;
  a.Graphic = "Slash";
  auto& t = a.Timings.GetOrCreate(1);
  t.Frame = 3;
  t.Sound.Name = "Hit";
  t.Chunk4 = 0;
  auto& cell = a.Frames.GetOrCreate(2).Cells.GetOrCreate(1);
  cell.X = -8;
  cell.Visible = 0;
  TGmxAnimationItem copy;
  TMemoryStream s(a.SaveToBytes());
  copy.LoadFromStream(s);
  // Comparing the two saves covers every field at once. The checks below confirm that a negative
  // coordinate and a nested sound name come back.
  EXPECT_EQ(copy.SaveToBytes(), a.SaveToBytes());
  EXPECT_EQ(copy.Frames.Items(1)->Cells.Items(0)->X, -8);
  EXPECT_EQ(copy.Timings.Items(0)->Sound.Name, "Hit");
}

}  // namespace

namespace {

TEST(LD_Animation, DefaultListsOnlyWhenTheChunkIsAbsent) {
  TGmxAnimationItem a;
  TMemoryStream none(std::vector<uint8_t>{2, 1, 'G', 0});
  a.LoadFromStream(none);
  EXPECT_EQ(a.FrameCount(), 20);
  TMemoryStream empty(std::vector<uint8_t>{12, 1, 0, 0});  // an empty frame list
  a.LoadFromStream(empty);
  EXPECT_EQ(a.FrameCount(), 0);
  TGmxAnimation2Item set;
  TMemoryStream poses(std::vector<uint8_t>{10, 1, 0, 0});  // no poses, default weapons
  set.LoadFromStream(poses);
  EXPECT_EQ(set.Poses.Count(), 0);
  EXPECT_EQ(set.Weapons.Count(), 32);
  // A lone terminator byte holds no chunks, so both lists return to their 32 defaults, even though
  // the poses were emptied just above.
  TMemoryStream nothing(std::vector<uint8_t>{0});
  set.LoadFromStream(nothing);
  EXPECT_EQ(set.Poses.Count(), 32);
  EXPECT_EQ(set.Poses.GetByIndex(7).Name, "En d\xE9" "fense");
}

// Stored poses take the place of the defaults and keep nothing of them.
TEST(LD_Animation, StoredPosesKeepNothingOfTheDefaults) {
  TGmxAnimation2Item set;
  set.Poses.GetByIndex(0).Sprite = "Old";
  set.Poses.GetByIndex(0).Chunk5 = 7;
  set.Poses.GetByIndex(1).Index = 4;
  // poses 1 (nothing stored) and 3 (sprite "S")
  TMemoryStream s(std::vector<uint8_t>{10, 8, 2, 1, 0, 3, 2, 1, 'S', 0, 0});
  set.LoadFromStream(s);
  ASSERT_EQ(set.Poses.Count(), 2);
  TGmxBattleMyCharacterItem fresh;
  fresh.SetId(1);
  // The first stored pose equals a freshly made item with id 1, so the changed Sprite, the changed
  // Chunk5 and the default name are all gone.
  EXPECT_TRUE(set.Poses.GetByIndex(0).SameData(fresh));
  EXPECT_EQ(set.Poses.GetByIndex(0).Name, "");
  EXPECT_EQ(set.Poses.GetByIndex(1).Id, 3);
  EXPECT_EQ(set.Poses.GetByIndex(1).Sprite, "S");
  // The Index of 4, set on the old second pose, does not carry over to the stored pose now at that
  // position.
  EXPECT_EQ(set.Poses.GetByIndex(1).Index, 0);
  EXPECT_EQ(set.Weapons.Count(), 32);
}

}  // namespace
