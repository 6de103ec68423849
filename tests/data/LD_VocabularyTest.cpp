/*
 * Checks the vocabulary record. Every known term is written even when it is empty, and terms round
 * trip through a save and load. Ids that are not terms read "". Shop and inn records read their
 * text from the same chunks as the terms, and Clear empties both.
 */
#include <gtest/gtest.h>

#include "data/LD_Vocabulary.h"

namespace {

// The ids are in ascending order; ids that are left out, such as 3, are not terms.
const std::vector<int> kAllIds = [] {
  std::vector<int> ids = {2};
  for (int i = 4; i <= 39; ++i) ids.push_back(i);
  for (int i = 41; i <= 51; ++i) ids.push_back(i);
  for (int i = 54; i <= 64; ++i) ids.push_back(i);
  for (int i = 67; i <= 77; ++i) ids.push_back(i);
  for (int i = 80; i <= 89; ++i) ids.push_back(i);
  for (int i : {92, 93, 95}) ids.push_back(i);
  for (int i = 101; i <= 108; ++i) ids.push_back(i);
  for (int i : {110, 112, 114, 115}) ids.push_back(i);
  for (int i = 117; i <= 140; ++i) ids.push_back(i);
  for (int i : {146, 147, 148, 151, 152, 153}) ids.push_back(i);
  return ids;
}();

TEST(LD_Vocabulary, EmptyRecordWritesEveryTermWithSizeZero) {
  TGmxVocabulary v;
  std::vector<uint8_t> expected;
  for (int id : kAllIds) {
    if (id >= 128) expected.push_back(0x81);
    // Ids of 128 and up take a leading 0x81 and then their low seven bits; for example, 130 is
    // written as 0x81 0x02 followed by the size 0.
    expected.push_back(static_cast<uint8_t>(id & 0x7F));
    expected.push_back(0);
  }
  expected.push_back(0);
  EXPECT_EQ(v.SaveToBytes(), expected);
}

TEST(LD_Vocabulary, TermsShopAndInnSetsShareTheirChunks) {
  TGmxVocabulary v;
  for (int id : kAllIds) v.SetTerm(id, "t" + std::to_string(id));
  TGmxVocabulary copy;
  TMemoryStream s(v.SaveToBytes());
  copy.LoadFromStream(s);
  for (int id : kAllIds) EXPECT_EQ(copy.Term(id), "t" + std::to_string(id));
  EXPECT_EQ(copy.Term(3), "");  // not a term
  EXPECT_EQ(copy.Term(0), "");
  EXPECT_EQ(copy.Term(1000), "");
  EXPECT_EQ(copy.Term(-5), "");
  // Shop 0's greeting is the text of term 41, so shops and terms share chunks.
  EXPECT_EQ(copy.GetShop(0)->Greeting, "t41");
  EXPECT_EQ(copy.GetShop(1)->Sold, "t64");
  EXPECT_EQ(copy.GetShop(2)->BuyPrompt, "t72");
  EXPECT_EQ(copy.GetInn(0)->GreetingA, "t80");
  EXPECT_EQ(copy.GetInn(1)->No, "t89");
  EXPECT_EQ(copy.GetShop(3), nullptr);
  EXPECT_EQ(copy.GetShop(-1), nullptr);
  EXPECT_EQ(copy.GetInn(2), nullptr);
  copy.Clear();
  EXPECT_EQ(copy.Term(TGmxVocabulary::vcNewGame), "");
  // Clear also empties the inn text, which the earlier reads showed is backed by term chunks.
  EXPECT_EQ(copy.GetInn(1)->No, "");
}

}  // namespace
