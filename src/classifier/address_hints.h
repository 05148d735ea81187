// Small judgements about parts of an address that every engine makes the same way: whether
// a number is a postal index of the classifier, whether a word is the country, whether a
// name is a region's. Each is built on the lookups of Classifier and shares their query
// objects (the query used is named; its earlier result is discarded). Database faults
// pass out as fb::Error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "classifier/classifier.h"

namespace norvik {

// A word that names the country at the start of an address: "РОССИЯ", "РФ".
bool IsCountryWord(std::string_view word);

// The upper-case text with the type written letter by letter with dots ("П.Г.Т.",
// "П. Г. Т."), which the tokenizers would cut into three words, written as one word
// ("ПГТ"); the rest unchanged.
std::string JoinDottedTypes(std::string_view upper);

// Whether index lies in the IDX..IDXMAX range of a classifier row (qCLADR).
bool IsClassifierIndex(Classifier& cls, int32_t index);

// The type (IDS) of a region (a row of level 1) named idn, or -1 when no region bears
// that name (qCLADR).
int32_t RegionTypeOfName(Classifier& cls, int32_t idn);

}  // namespace norvik
