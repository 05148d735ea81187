// Entry point of a correction run: start state, the guarded body and the result.
#include <exception>

#include "classifier/address_hints.h"
#include "correct/address_corrector.h"
#include "correct/correct.h"
#include "text/text_routines.h"
#include "text/word_list.h"

namespace norvik {

std::string CorrectAddress(Session& s, std::string_view text) {
  correct::AddressCorrector run(s, nullptr);
  return run.Run(text);
}

std::string CorrectAddressInContext(Session& s, TParsedAddress& context, std::string_view text) {
  correct::AddressCorrector run(s, &context);
  return run.Run(text);
}

namespace correct {

// The engine reads at most this many characters of its input.
constexpr std::size_t kMaxInput = 255;

AddressCorrector::AddressCorrector(Session& session, TParsedAddress* context)
    : s_(session), cls_(session.Cls()), ctx_(context != nullptr) {
  if (ctx_) {
    // The context is used as it comes; 0 or a negative code counts as not set.
    st_.Found = context;
    st_.IndexCodes.Codes.Fill(-1);
    const TKladrCodes& c = context->Codes;
    st_.RegionFound = c.CODREG > 0;
    st_.TownFound = c.CODTOWN > 0 || c.CODPUNKT > 0;
    st_.StreetFound = c.CODSTREET > 0;
    st_.DistrictTypeSeen = c.CODDISTR > 0;  // the district is given
  } else {
    own_found_.Codes.Fill(-1);
    st_.Found = &own_found_;
  }
}

std::string AddressCorrector::Run(std::string_view text) {
  s_.Log().ClearLog();
  std::exception_ptr fault;
  try {
    std::string upper = JoinDottedTypes(UpperCyr(text.substr(0, kMaxInput)));
    SplitAddress(s_.FWords, upper);
    TrimTrailingDashes();
    DropCountryWord();
    MovePostalIndexToFront();
    PeelHouseTail();
    if (ctx_) s_.Log().AddLine(JoinAllWords(s_.FWords));
    st_.PlaceFirst = 1;
    SkipCountryWord();
    SkipEmptyItems();
    TakePostalIndex();
    SkipEmptyItems();
    if (!ctx_ && st_.PlaceLast - st_.PlaceFirst <= 1 && st_.IndexFound)
      Found().Codes = st_.IndexCodes.Codes;
    ResolveSegments();
  } catch (...) { fault = std::current_exception(); }
  // The finish runs however the run ended; a fault then reaches the caller.
  s_.FAddress = Found();
  if (fault) {
    try {
      ReconcileIndex();
    } catch (...) {
      // The first fault is the one reported.
    }
    std::rethrow_exception(fault);
  }
  ReconcileIndex();
  return JoinAllWords(s_.FWords);
}

}  // namespace correct
}  // namespace norvik
