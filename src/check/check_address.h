// The address check: a comma-separated address in directory form (",600000,ВЛАДИМИРСКАЯ
// ОБЛ,,МУРОМ Г,,МЕЧНИКОВА УЛ,Д 10") checked object by object against the classifier.
//
// Contract: starts with ClearLog; every fault found is one counted error line of the
// session's log; the parsed address (codes, index, house parts) is left in s.FAddress.
// Lookup faults propagate as fb::Error after the log lines written so far.
#pragma once
#include <string_view>

namespace norvik {

class Session;

// Checks text (upper-cased here, cut to the engine's input width); returns the error count
// and leaves s.FAddress and the log.
int CheckAddress(Session& s, std::string_view text);

}  // namespace norvik
