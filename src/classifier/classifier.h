// The classifier as the engines see it: the connection with its read transaction, the five
// query objects and every lookup.
//
// A lookup closes its query object, sets its SQL, binds the parameters, executes and
// reports whether a row came back; the query is then left open on its first row so the
// caller can read further columns (by position, 1-based, or by name) and step on. Reading
// ends at the next lookup on the same query object, at CloseQueries, or when the caller
// closes it. "Not found" is false, -1 or "" and never an exception; database faults leave
// as fb::Error except where a lookup says it swallows them; a fault of the database itself
// (fb::Fault: damaged, engine failure, lost server) is never swallowed.
//
// Answers are kept in the session's lookup cache (lookup_cache.h) unless it is turned off:
// a repeated lookup gives the same rows, in the same order, from memory.
//
// All texts are cp1251 and expected upper case.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "classifier/lookup_cache.h"
#include "text/kladr_types.h"

namespace norvik {

class Classifier {
 public:
  Classifier();
  ~Classifier();

  fb::Connection& Connection() { return conn_; }
  bool IsConnected() const { return conn_.IsOpen(); }

  // Opens the connection with params, starts the read transaction and creates the query
  // objects. Throws fb::Error; stays closed then.
  void Open(const fb::ConnectParams& params);
  // Closes the connection (the indicator's double click). Never throws.
  void Close();
  // Closes qABBR, qCLADR, qSOCR and qNAME, in this order.
  void CloseQueries();

  // The lookup cache's budget in bytes (0: off); DefaultLookupCacheBudget() at first.
  // Takes effect at the next Open; emptied at every Open and Close.
  void SetLookupCacheBudget(std::size_t bytes) { cache_budget_ = bytes; }
  // The cache of the current connection; nullptr while off or not connected.
  const LookupCache* Cache() const { return cache_.get(); }

  // Type identifiers of "ОБЛ" and "Р-Н"; re-read by ReadTypeIds at every connection.
  int32_t FRegionSocrId = 148;
  int32_t FDistrictSocrId = 232;
  // FindSocr("ОБЛ") and FindSocr("Р-Н"); a missing row leaves the value as it was.
  void ReadTypeIds();

  // The five query objects; made by Open on the read transaction, dropped by Close.
  // Throw fb::Error while not connected.
  fb::Query& qCLADR() { return Need(qCLADR_); }
  fb::Query& qSOCR() { return Need(qSOCR_); }
  fb::Query& qNAME() { return Need(qNAME_); }
  fb::Query& qABBR() { return Need(qABBR_); }
  fb::Query& qTMP() { return Need(qTMP_); }

  // --- A. Object rows (qCLADR). Rows start with IDN, IDS, CODREG..CODSTREET.
  bool FindCladrByNameType(int32_t idn, int32_t ids);
  bool FindCladrByName(int32_t idn);
  // The rows of FindCladrByName(idn) that may be regions (LVL 1), in its order; where the
  // classifier lacks their index, all its rows.
  bool FindCladrRegionsByName(int32_t idn);
  // Where the walk over the rows of FindCladrByName, standing on row (a row of that name
  // outside region codreg; qCLADR itself may hold it), would next meet a row of region
  // codreg: qCLADR on that row. False when no such row follows. The region bounds the
  // query, so the rows of other regions are never read.
  bool FindCladrInRegionAfter(const fb::Query& row, int32_t codreg);
  bool FindCladrInRegion(int32_t idn, int32_t ids, int32_t codreg);
  bool FindCladrInDistrict(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr);
  bool FindCladrInTown(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr, int32_t codtown);
  bool FindCladrInPunkt(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr, int32_t codtown,
                        int32_t codpunkt);
  // Context lookups narrow to the context: the deepest of CODREG..CODPUNKT above 0
  // decides, and every code from CODREG down to it is compared for equality (a 0 in
  // between matches 0); CODSTREET never. No code above 0: no narrowing.
  bool FindCladrInContext(const TKladrCodes& context, int32_t idn, int32_t ids);
  // Rows whose IDX..IDXMAX holds index, narrowest (smallest IDXMAX) first.
  bool FindCladrByIndex(int32_t index);
  // IDS of the most local row of this name near the address (the first row with the
  // highest CODTOWN * 1000 + CODPUNKT), or -1. Leaves qCLADR at its end.
  int32_t FindBestTypeForName(const TParsedAddress& address, int32_t idn);
  // IDS of the first row of this name within the context, or -1 (qCLADR on that row).
  int32_t FindTypeInContext(const TKladrCodes& context, int32_t idn);

  // --- B. Names and words (qNAME). Names, prefixes and ids are bound as parameters, so
  // any text is safe here. FindName, FindObjectByName, FindObjectBySound, FindNameLike
  // and FindObjectLike give false on any error but an fb::Fault (qNAME closed); the others
  // throw.
  std::string GetName(int32_t idn);  // "" when none; closes qNAME
  // Rows NAME, IDN. The name is cut to 40 characters.
  bool FindName(std::string_view name);
  // Rows N.NAME, N.IDN, A.IDS, A.CODREG..A.CODSTREET, A.IDX, A.IDXMAX, A.STATUS, A.LVL
  // within the context. The name is cut to 40 characters (before the phonetic key); an
  // empty name finds nothing by sound.
  bool FindObjectByName(const TKladrCodes& context, std::string_view name);
  bool FindObjectBySound(const TKladrCodes& context, std::string_view name);
  // Rows NAME, IDN of names that start with the first letter of word and sound like it;
  // false without a query when the key is empty.
  bool FindNameBySound(std::string_view word);
  // Rows N.NAME, N.IDN of names starting with prefix and containing part.
  bool FindNameLike(std::string_view prefix, std::string_view part);
  // The rows of FindObjectByName, by prefix and contained part, within the context by a
  // rule of its own: four codes when CODTOWN + CODPUNKT >= 1, else two when CODDISTR > 0,
  // else CODREG alone when above 0.
  bool FindObjectLike(const TKladrCodes& context, std::string_view prefix, std::string_view part);
  // Rows N.NAME, A.* of regions (IDS FRegionSocrId) whose name starts with the first 4
  // characters of text; false without a query under 4 characters.
  bool FindRegionByPrefix(std::string_view text);
  // Rows A.* of the region of this name.
  bool FindRegionByName(int32_t idn);
  // Rows N.NAME, A.* of districts (IDS FDistrictSocrId) of the region whose name starts
  // with the first 4 characters of text; false without a query under 5 characters.
  bool FindDistrictByPrefix(int32_t codreg, std::string_view text);
  // IDN of the first row, or -1; rows within the context.
  int32_t FindObjectByWord(const TKladrCodes& context, int32_t idw);
  // Rows N.IDN and the five codes of the objects named by word idw exactly.
  int32_t FindObjectByWordName(const TKladrCodes& context, int32_t idw);
  // idws: a comma-separated list of decimal word ids built by the caller. A list that is
  // empty or holds anything but integers gives -1 without a query.
  int32_t FindObjectByWords(const TParsedAddress& address, int32_t idw, std::string_view idws);

  // --- C. Types, words and OKATO codes (qSOCR, qABBR).
  std::string GetSocr(int32_t ids);  // "" when none; closes qSOCR
  // Column 2 is IDS; false without a query above 10 characters.
  bool FindSocr(std::string_view socr);
  bool FindSocrById(int32_t ids);  // column 1 is SOCR
  // IDW or -1; -1 without a query for a word (or key) above 28 characters. Close qSOCR.
  int32_t FindWord(std::string_view word);
  int32_t FindWordBySound(std::string_view word);
  // Column 2 is the IDS it stands for; false without a query when empty or above 15.
  bool FindAbbr(std::string_view abbr);
  // CATD of the codes (negative CODPUNKT, CODSTREET as 0); a street without a row of its
  // own takes the row of its object (street 0). "" when none; closes qABBR.
  std::string GetCatd(const TKladrCodes& codes);

  // --- D. Stored procedures (qTMP; neither closes it).
  // GET_ADDRESS2 of the address with house, building and flat normalised on a copy.
  std::string GetAddressText(const TParsedAddress& address);
  // GET_OBJECT of the five codes.
  std::string GetObjectText(const TKladrCodes& codes);

 private:
  // The smallest IDXMAX of the objects serving index, from the classifier's index
  // segments (CLIDXSEG): 0 when no object serves it, -1 when the database has no segments
  // (the lookup then walks without a start). See FindCladrByIndex.
  int32_t NarrowestIdxMax(int32_t index);
  std::unique_ptr<fb::Query> qSEG_;
  bool no_segments_ = false;

  fb::Connection conn_;
  // Whether the classifier has the indexes of the walks (lookup::kWalkIndexes).
  bool walk_indexes_ = false;
  bool HasWalkIndexes();
  std::size_t cache_budget_ = DefaultLookupCacheBudget();
  std::unique_ptr<LookupCache> cache_;
  void UseCache(fb::Query& q) { q.UseRowStore(cache_.get()); }
  std::unique_ptr<fb::Query> qCLADR_, qSOCR_, qNAME_, qABBR_, qTMP_;
  static fb::Query& Need(const std::unique_ptr<fb::Query>& q);
};

}  // namespace norvik
