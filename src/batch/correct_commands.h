// The correction buttons of the page "Проверка": one typed address (the sample-address box)
// corrected by one engine into the address box. "Correct S Cod" and "Correct Cod" take
// their codes from the code boxes of the restoration page; "Correct Cod" writes the codes
// the engine found back into them. "Correct M" is our own match engine: it takes the text
// as typed (the engine folds case itself), writes its text with a leading comma, and puts
// its mark, doubts and close alternatives into the report memo.
//
// Every command empties the report memo and the operator log first, switches the log on,
// connects (a failed connection throws before anything else happens), and at its end, also
// when the engine fails, adds the operator log's lines to the report memo (Operator::MemoLine)
// and closes the lookup queries. The address box is set only when the engine returned.
// A code box text that is not an integer throws NotAnInteger (code_text.h); database
// faults throw fb::Error. Texts are cp1251.
//
// The page is the restoration page's state (restore/restore_page.h), which the window owns.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "match/match.h"
#include "restore/restore_page.h"

namespace norvik::batch {

enum class CorrectButton {
  kCorrect,  // "Correct": the free-text engine
  kCorrectC,  // "Correct C": the context engine with an all-zero context
  kCorrectW,  // "Correct W": the word-index engine, trace to the memo on
  kCorrectS,  // "Correct S Cod": the street engine within the region..locality boxes
              //   (an empty box is 0), trace on
  kCorrectCod,  // "Correct Cod": the context engine within the five boxes (an empty box is
                //   -1); the codes it leaves go back into the boxes (a negative code empties
                //   its box), which runs their change handlers
  kCorrectM  // "Correct M": the match engine over the session's match index
             //   (jobs::SessionMatchIndex)
};

// Runs the button's engine on UpperCyr(edtBadAdres) ("Correct M": on edtBadAdres as
// typed); edtAddress := its result.
void CorrectCommand(Session& s, CorrectButton button, std::string_view edtBadAdres,
                    restore::TRestorePage& page, std::string& edtAddress);

// What the match engine says of its result, in Russian (cp1251), a line each: "Отметка M,
// код C, уверенность 0.600", then its doubts (MatchDoubtText), then "вариант: " and each
// close alternative's text.
std::vector<std::string> MatchReportLines(const match::MatchResult& r);

// One of the match engine's doubts (its own words, which its JSON keeps) in Russian:
// "street not found" -> "улица не найдена", "word not recognised: X" -> "не распознано
// слово: X", "type word disagrees: ПР-КТ for ЛЕНИНА" -> "тип не подходит: ПР-КТ к ЛЕНИНА".
// A doubt not known here is given as it is.
std::string MatchDoubtText(const std::string& doubt);

}  // namespace norvik::batch
