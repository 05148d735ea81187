// The engines of the classifier's word index: objects recognised by voting over the words
// of an address (the word-index engine) or of a street within known codes (the street
// engine).
//
// Contract: each call starts with ClearLog, leaves s.FWords and the log (not s.FAddress);
// trace lines go to the report memo while s.FTraceToMemo is set.
#pragma once
#include <string>
#include <string_view>

#include "text/kladr_types.h"

namespace norvik {

class Session;

// Recognises the objects of a free-text address; returns their comma-separated text,
// then the house part (the same with the trace on or off).
std::string CorrectByWordIndex(Session& s, std::string_view text);

// Recognises a street within the codes of context (a copy); returns the comma-separated
// text of the objects recognised.
std::string CorrectStreet(Session& s, TParsedAddress context, std::string_view text);

}  // namespace norvik
