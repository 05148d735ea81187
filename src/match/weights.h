// The scoring weights of the match engine, in one table. A chain's score is the sum of what
// its parts explain; the values are on one scale, where 1 is a word of a name written
// exactly. Each line says what the weight rewards (or costs) and why it has its value.
// Internal to src/match.
#pragma once

namespace norvik::match::weights {

// --- A written word against a word of a classifier name (candidates.cpp) -------------------

// The word as the classifier writes it: the unit of the scale.
inline constexpr double kWordExact = 1.0;
// Another case form of the word ("ЛЕНИНСКОГО" for "ЛЕНИНСКИЙ"): nearly as sure as exact,
// yet below it so that the form the classifier writes wins a tie.
inline constexpr double kWordStem = 0.9;
// A shortened word or an initial ("НОВ." for "НОВОЕ", "К." for "КАРЛА"): a few letters
// say less than the whole word; a lone letter less again.
inline constexpr double kWordShortened = 0.7;
inline constexpr double kWordInitial = 0.5;
// A type abbreviation read as the start of a name word ("С. Разина", "Г. Титова"): below
// a plain shortened word, since the reading as a type word competes with it.
inline constexpr double kTypeAsShortened = 0.6;
inline constexpr double kTypeAsInitial = 0.45;
// Each typing mistake corrected: about a fifth of a word, so that two mistakes weigh less
// than a word matched exactly and more than its case form.
inline constexpr double kPerTypo = 0.18;
// A typing mistake found only once the endings are left out: the start of a typo match
// without endings, below one with them.
inline constexpr double kWordStemTypo = 0.85;
// A long name missing one of its words ("ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ" without
// "ЮГРА"): half a word, so the full name wins whenever it is written.
inline constexpr double kMissingWord = 0.5;
// A region written as people call it ("ЧУВАШИЯ", "ХМАО"): as sure as a word of its name.
inline constexpr double kRegionByName = 1.0;
// A bare number after a name's words taken as the name's ordinal ("ШКОЛЬНАЯ 2" for "2-Я
// ШКОЛЬНАЯ"): half a word less, since it may as well be the house; then that reading and
// the street without the number stay within the close margin of each other.
inline constexpr double kBareNumberAfterName = 0.5;
// A former name: a small share less, so the current name wins a tie.
inline constexpr double kFormerName = 0.95;

// --- A part of a chain (hierarchy.cpp) -------------------------------------------------------

// The type word written with a name is the object's type: most of a word, since the type
// is what tells same-named objects of one place apart.
inline constexpr double kTypeFits = 0.8;
// A type word of the same level written with the name is another type ("ПЕР" for a УЛ):
// costs less than a fitting one earns, as clerks confuse types of one level.
inline constexpr double kTypeClash = 0.6;
// The type word next to the name is of another level (a street's with a town): as much.
inline constexpr double kTypeOther = 0.6;
// The postal index is the one the classifier writes for an object of the chain (or a house
// row of it): what a street's own index used to earn, five levels' worth, whichever object of
// the chain it is written for, since a town's index fits each of its streets alike.
inline constexpr double kIndexWritten = 2.25;
// The postal index lies only inside the range of indexes an object of the chain serves: per
// level of the deepest such object, up to a town's, since a region's range is wide.
inline constexpr double kIndexPerLevel = 0.45;
// The postal index lies outside the range of the chain's region: more than a word, since
// an index is rarely mistyped into another region's range.
inline constexpr double kIndexOutOfRegion = 1.5;
// The house is in the deepest object's house lists: decides between streets of one name
// without outweighing a word.
inline constexpr double kHouseListed = 0.6;
// Settlement chains this far behind the best get no street search: a street's name and
// type add about that much at most.
inline constexpr double kStreetReach = 2.5;
// Settlements this close to the best by their words alone are homonyms of it (the same
// name, its type or not): less than half a word apart, so a missing or shortened word
// makes another reading.
inline constexpr double kHomonymMargin = 0.45;

// --- The confidence of the result (decide.cpp) ------------------------------------------------

// The lead over the closest other object counts up to this much...
inline constexpr double kConfidenceLeadCap = 4.0;
// ...and each point of lead adds 1/kConfidencePerLead to the base of 0.5.
inline constexpr double kConfidencePerLead = 8.0;
// A result with any doubt keeps this share of its confidence.
inline constexpr double kConfidenceDoubted = 0.6;

}  // namespace norvik::match::weights
