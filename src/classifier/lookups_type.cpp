// Types, words and OKATO codes (qSOCR, qABBR) and the two stored procedures (qTMP).
// Database errors pass to the caller.
#include "classifier/classifier.h"
#include "classifier/lookup_rules.h"
#include "text/soundex.h"

namespace norvik {

using lookup::kAbbrWidth;
using lookup::kSocrWidth;
using lookup::kWordWidth;

namespace {

// Closes a query when the lookup ends, whichever way it ends.
struct CloseAtEnd {
  fb::Query& q;
  // The destructor runs after the return value is built, so a lookup may read q.Str(1) in its
  // return statement and still leave the query closed.
  ~CloseAtEnd() { q.Close(); }
};

}  // namespace

std::string Classifier::GetSocr(int32_t ids) {
  fb::Query& q = qSOCR();
  CloseAtEnd close{q};
  q.SetSQL("select SOCR from CLSOCR WHERE IDS=?IDS");
  q.SetParam("IDS", ids);
  return q.ExecuteFindsRow() ? q.Str(1) : std::string();
}

// Closes the previous cursor before the width check, so a refused text leaves no old row open on
// qSOCR. After a hit the query is not closed here, unlike in GetSocr.
bool Classifier::FindSocr(std::string_view socr) {
  fb::Query& q = qSOCR();
  q.Close();
  if (socr.size() > kSocrWidth) return false;
  q.SetSQL("select * from CLSOCR WHERE SOCR=?SOCR");
  q.SetParam("SOCR", socr);
  return q.ExecuteFindsRow();
}

bool Classifier::FindSocrById(int32_t ids) {
  fb::Query& q = qSOCR();
  q.SetSQL("select * from CLSOCR WHERE IDS=?IDS");
  q.SetParam("IDS", ids);
  return q.ExecuteFindsRow();
}

// Returns -1 both for no matching row and for a word longer than kWordWidth, which is not sent to
// the database.
int32_t Classifier::FindWord(std::string_view word) {
  fb::Query& q = qSOCR();
  CloseAtEnd close{q};
  if (word.size() > kWordWidth) return -1;
  q.SetSQL("select IDW from CLWORDS WHERE WRD=?WRD");
  q.SetParam("WRD", word);
  return q.ExecuteFindsRow() ? q.Int(1) : -1;
}

// SoundExC makes the key here and SOUNDEXC makes it in the database for WRD, so the two must
// agree. Words can share a key; with no ORDER BY, the IDW returned is that of whichever row comes
// first.
int32_t Classifier::FindWordBySound(std::string_view word) {
  fb::Query& q = qSOCR();
  CloseAtEnd close{q};
  std::string key = SoundExC(word);
  if (key.size() > kWordWidth) return -1;
  q.SetSQL("select IDW from CLWORDS WHERE SOUNDEXC(WRD)=?WRD");
  q.SetParam("WRD", key);
  return q.ExecuteFindsRow() ? q.Int(1) : -1;
}

bool Classifier::FindAbbr(std::string_view abbr) {
  fb::Query& q = qABBR();
  q.Close();
  if (abbr.empty() || abbr.size() > kAbbrWidth) return false;
  q.SetSQL("select * from CLABBR WHERE SOCR=?SOCR");
  q.SetParam("SOCR", abbr);
  return q.ExecuteFindsRow();
}

std::string Classifier::GetCatd(const TKladrCodes& codes) {
  fb::Query& q = qABBR();
  CloseAtEnd close{q};
  q.SetSQL(
      "select CATD from CLATD WHERE CREGN=?CREGN and CDIST =?CDIST and CTOWN =?CTOWN and CPNKT "
      "=?CPNKT and CSTRT =?CSTRT");
  // Negative codes are looked up as 0. CODSTREET -1 gives street 0 and a single lookup; 12 tries
  // CSTRT 12 first and, with no row, CSTRT 0.
  int32_t street = codes.CODSTREET < 0 ? 0 : codes.CODSTREET;
  q.SetParam("CREGN", codes.CODREG);
  q.SetParam("CDIST", codes.CODDISTR);
  q.SetParam("CTOWN", codes.CODTOWN);
  q.SetParam("CPNKT", codes.CODPUNKT < 0 ? 0 : codes.CODPUNKT);
  q.SetParam("CSTRT", street);
  if (q.ExecuteFindsRow()) return q.Str("CATD");
  if (street <= 0) return {};
  // A street without its own code takes the code of the object it lies in.
  q.Close();
  // Only CSTRT is set again: the second run relies on the SQL and the other four parameters set
  // above.
  q.SetParam("CSTRT", int32_t{0});
  return q.ExecuteFindsRow() ? q.Str("CATD") : std::string();
}

std::string Classifier::GetAddressText(const TParsedAddress& address) {
  // Copies, because NormaliseHouseParts works on its arguments and address is const.
  std::string house = address.House, corpus = address.Corpus, flat = address.Flat;
  lookup::NormaliseHouseParts(house, corpus, flat);
  fb::Query& q = qTMP();
  q.SetSQL(
      "SELECT * FROM GET_ADDRESS2(?CODREG, ?CODDISTR, ?CODTOWN, ?CODPUNKT, ?CODSTREET, ?IDX, "
      "?HOUSE, ?KORP, ?FLAT)");
  const TKladrCodes& c = address.Codes;
  // The codes go to the procedure as they are, negative ones included, without the zeroing done in
  // GetCatd.
  q.SetParam("CODREG", c.CODREG);
  q.SetParam("CODDISTR", c.CODDISTR);
  q.SetParam("CODTOWN", c.CODTOWN);
  q.SetParam("CODPUNKT", c.CODPUNKT);
  q.SetParam("CODSTREET", c.CODSTREET);
  q.SetParam("IDX", address.Index);
  q.SetParam("HOUSE", house);
  q.SetParam("KORP", corpus);
  q.SetParam("FLAT", flat);
  return q.ExecuteFindsRow() ? q.Str(1) : std::string();
}

std::string Classifier::GetObjectText(const TKladrCodes& codes) {
  fb::Query& q = qTMP();
  q.SetSQL("SELECT * from GET_OBJECT(?CODREG, ?CODDISTR, ?CODTOWN, ?CODPUNKT, ?CODSTREET)");
  q.SetParam("CODREG", codes.CODREG);
  q.SetParam("CODDISTR", codes.CODDISTR);
  q.SetParam("CODTOWN", codes.CODTOWN);
  q.SetParam("CODPUNKT", codes.CODPUNKT);
  q.SetParam("CODSTREET", codes.CODSTREET);
  return q.ExecuteFindsRow() ? q.Str(1) : std::string();
}

}  // namespace norvik
