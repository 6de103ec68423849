/*
 * Every chunk id is tied to at most one string. Single terms live in FTerms at their own id, while
 * three shop sets of eleven texts and two inn sets of five texts cover fixed id ranges. Slot
 * resolves an id, and describing, reading and writing all go through it.
 */
#include "data/LD_Vocabulary.h"

namespace {
// Shop set s covers ids kShopFirst[s] to kShopFirst[s] plus 10, that is 41 to 51, 54 to 64 and 67
// to 77. Ids 52, 53, 65, 66, 78 and 79 belong to nothing.
constexpr int32_t kShopFirst[3] = {41, 54, 67};
// The inn sets cover 80 to 84 and 85 to 89.
constexpr int32_t kInnFirst[2] = {80, 85};

bool IsSingleTerm(int32_t id) {
  return id == 2 || (id >= 4 && id <= 39) || id == 92 || id == 93 || id == 95 || (id >= 101 && id <= 108) ||
         id == 110 || id == 112 || id == 114 || id == 115 || (id >= 117 && id <= 140) || id == 146 || id == 147 ||
         id == 148 || id == 151 || id == 152 || id == 153;
}

const std::string kEmpty;
}  // namespace

std::string* TGmxVocShop::Text(int32_t i) {
  std::string* all[11] = {&Greeting,   &GreetingAgain, &Buy,    &Sell,         &Leave, &BuyPrompt,
                          &BuyQuantity, &Bought,       &SellPrompt, &SellQuantity, &Sold};
  return i >= 0 && i < 11 ? all[i] : nullptr;
}

std::string* TGmxVocInn::Text(int32_t i) {
  std::string* all[5] = {&GreetingA, &GreetingB, &GreetingC, &Yes, &No};
  return i >= 0 && i < 5 ? all[i] : nullptr;
}

std::string* TGmxVocabulary::Slot(int32_t id) {
  // Single terms are checked first, and every id they accept is at most 153, so it indexes FTerms.
  // As an example, id 56 falls in shop set 1 and gives Text(2), its Buy text.
  if (IsSingleTerm(id)) return &FTerms[static_cast<size_t>(id)];
  for (int s = 0; s < 3; ++s)
    if (id >= kShopFirst[s] && id < kShopFirst[s] + 11) return FShops[static_cast<size_t>(s)].Text(id - kShopFirst[s]);
  for (int s = 0; s < 2; ++s)
    if (id >= kInnFirst[s] && id < kInnFirst[s] + 5) return FInns[static_cast<size_t>(s)].Text(id - kInnFirst[s]);
  // Ids outside every range, such as 40 or 90, give nullptr: DescribeField skips them, Term
  // returns kEmpty, and SetTerm drops the text.
  return nullptr;
}

void TGmxVocabulary::DescribeField(TCatalogFields& f) {
  // Every term is written, empty or not.
  for (int32_t id = 1; id <= MaxTermId; ++id)
    if (std::string* s = Slot(id)) f.DescribeString(id, *s, false);
}

const std::string& TGmxVocabulary::Term(int32_t id) const {
  const std::string* s = Slot(id);
  // kEmpty has static storage, so the reference returned stays valid after the call.
  return s ? *s : kEmpty;
}

void TGmxVocabulary::SetTerm(int32_t id, std::string text) {
  if (std::string* s = Slot(id)) *s = std::move(text);
}

const TGmxVocShop* TGmxVocabulary::GetShop(int32_t kind) const {
  return kind >= 0 && kind < 3 ? &FShops[static_cast<size_t>(kind)] : nullptr;
}

const TGmxVocInn* TGmxVocabulary::GetInn(int32_t kind) const {
  return kind >= 0 && kind < 2 ? &FInns[static_cast<size_t>(kind)] : nullptr;
}
