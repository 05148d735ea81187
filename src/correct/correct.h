// The free-text correction engines: an address as typed rebuilt word by word into the
// classifier's form (house tail, country word and postal index, type words, names found by
// exact, phonetic and prefix search).
//
// Contract: each call starts with ClearLog and reports through the session's log; it leaves
// s.FWords and s.FAddress. Lookup faults propagate (fb::Error) after the result so far has
// been written into s.FWords and s.FAddress.
#pragma once
#include <string>
#include <string_view>

#include "text/kladr_types.h"

namespace norvik {

class Session;

// Rebuilds a free-text address; returns the corrected text.
std::string CorrectAddress(Session& s, std::string_view text);

// The same within the codes already known: context is used as it comes and filled in place
// with the codes found.
std::string CorrectAddressInContext(Session& s, TParsedAddress& context, std::string_view text);

}  // namespace norvik
