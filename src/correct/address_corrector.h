// The free-text correction engine and its context variant. One object serves one run:
// it works on the session's word list, lookups and log and keeps the run state.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "correct/run_state.h"
#include "session/session.h"

namespace norvik::fb {
class Query;
}

namespace norvik::correct {

class AddressCorrector {
 public:
  // context == nullptr: the free engine (CorrectAddress). Otherwise the context engine
  // (CorrectAddressInContext): the context's codes restrict the lookups and receive the
  // codes confirmed; the context must outlive the run.
  AddressCorrector(Session& session, TParsedAddress* context);
  AddressCorrector(const AddressCorrector&) = delete;
  AddressCorrector& operator=(const AddressCorrector&) = delete;

  // Corrects text; leaves FWords, FAddress and the log in the session. A lookup fault
  // propagates after FWords and FAddress have been written.
  std::string Run(std::string_view text);

  const RunState& State() const { return st_; }

 private:
  // --- Preparation (prepare.cpp).
  void TrimTrailingDashes();
  // РОССИЯ, РФ or РОССИЙСКАЯ ФЕДЕРАЦИЯ as the first items: emptied (they name the
  // country, no object of the classifier).
  void DropCountryWord();
  // A six-digit number after the first item that is a postal index of the classifier
  // moves to the front (after emptied items), where it is taken as the postal index,
  // unless the text already begins with a six-digit number.
  void MovePostalIndexToFront();
  void PeelHouseTail();
  void SkipCountryWord();
  void SkipEmptyItems();
  void TakePostalIndex();

  // --- Type words and confirmation (type_words.cpp, confirm_object.cpp).
  bool FindTypeWord(int first, int last);
  // row: the query positioned on the classifier row the type was taken from, or nullptr:
  // on qCLADR a row of FindCladrByName, on qNAME one of FindRegionByName.
  void InsertTypeWord(int32_t type_id, int at, fb::Query* row);
  bool ConfirmObject();
  // Of several objects of one name and type (their codes), the one that no code known so
  // far contradicts, under which the words of the place part after item `after` name an
  // object, then that shares the most levels with the postal index's object; -1 when
  // two are equally good (or none fits).
  int PickHomonym(const std::vector<TKladrCodes>& objects, int after);

  // --- Name search (name_search.cpp, name_search_context.cpp).
  bool FindNameInSpan(int first, int last, bool shrink_from_right);
  int OrdinalPass(int first, int last);
  bool FindNameInSpanFree(int first, int last, bool shrink_from_right);
  bool FindNameInSpanContext(int first, int last, bool shrink_from_right);
  void AcceptInitialExpansion(int first, int last, const std::string& message_word,
                              const std::string& shown, fb::Query& q);

  // --- Segment loop (segment_loop.cpp, single_word.cpp).
  void ResolveSegments();
  void SingleWordStep();
  void MultiWordStep();
  void NameBeforeType(int saved);
  // The type word found after the name NameIdn (TypePos, TypeIds) fits no object of that
  // name where the address places it, while the words after the type word (to SegEnd)
  // are the name of an object of that type: the type word belongs to them.
  bool TypeBelongsToNameAfter();
  void TypeFirst();
  void NoTypeWord();
  // The name's own type: the first classifier row of NameIdn gives the type, which is
  // inserted after the name; confirm: ConfirmObject follows. Returns false when the name
  // has no row (nothing is changed then).
  bool TakeOwnType(bool confirm);

  // --- Finish (finish.cpp).
  void ReconcileIndex();

  // --- Small helpers.
  TWordItem& Item(int pos) { return s_.FWords[pos]; }
  std::string Text(int pos) const { return s_.FWords[pos].Str(); }
  TParsedAddress& Found() { return *st_.Found; }
  void Error(int32_t code, std::string_view text) { s_.Log().LogError(code, st_.Pos, text); }

  Session& s_;
  Classifier& cls_;
  const bool ctx_;  // the context engine
  TParsedAddress own_found_;
  RunState st_;
};

}  // namespace norvik::correct
