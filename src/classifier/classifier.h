// The classifier as the engines see it: the connection with its read transaction, the five
// query objects and every lookup.
//
// A lookup closes its query object, sets its SQL, binds the parameters, executes and
// reports whether a row came back; the query is then left open on its first row so the
// caller can read further columns (by position, 1-based, or by name) and step on. Reading
// ends at the next lookup on the same query object, at CloseQueries, or when the caller
// closes it. "Not found" is false, -1 or "" and never an exception; database faults leave
// as fb::Error except where a lookup says it swallows them.
//
// All texts are cp1251 and expected upper case.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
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
  bool FindCladrInRegion(int32_t idn, int32_t ids, int32_t codreg);
  bool FindCladrInDistrict(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr);
  bool FindCladrInTown(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr,
                       int32_t codtown);
  bool FindCladrInPunkt(int32_t idn, int32_t ids, int32_t codreg, int32_t coddistr,
                        int32_t codtown, int32_t codpunkt);
  bool FindCladrInContext(const TKladrCodes& context, int32_t idn, int32_t ids);
  // Rows whose IDX..IDXMAX holds index, narrowest (smallest IDXMAX) first.
  bool FindCladrByIndex(int32_t index);
  // IDS of the most local row of this name near the address, or -1. Leaves qCLADR at end.
  int32_t FindBestTypeForName(const TParsedAddress& address, int32_t idn);
  // IDS of the first row of this name within the context, or -1 (qCLADR on that row).
  int32_t FindTypeInContext(const TKladrCodes& context, int32_t idn);

  // --- B. Names and words (qNAME).
  std::string GetName(int32_t idn);  // "" when none; closes qNAME
  // Column 2 of the row is IDN. Cut to 40 characters. Errors give false.
  bool FindName(std::string_view name);
  // Rows N.NAME, N.IDN, A.IDS, A.CODREG..A.CODSTREET, A.IDX, A.IDXMAX, A.STATUS, A.LVL.
  bool FindObjectByName(const TKladrCodes& context, std::string_view name);
  bool FindObjectBySound(const TKladrCodes& context, std::string_view name);
  // Rows NAME, IDN... of names that sound like word (key empty: false).
  bool FindNameBySound(std::string_view word);
  // Rows N.NAME, N.IDN of names starting with prefix and containing part.
  bool FindNameLike(std::string_view prefix, std::string_view part);
  bool FindObjectLike(const TKladrCodes& context, std::string_view prefix,
                      std::string_view part);
  // Rows N.NAME, A.* of regions whose name starts with the first 4 characters of text.
  bool FindRegionByPrefix(std::string_view text);
  bool FindRegionByName(int32_t idn);
  bool FindDistrictByPrefix(int32_t codreg, std::string_view text);
  // IDN or -1.
  int32_t FindObjectByWord(const TKladrCodes& context, int32_t idw);
  int32_t FindObjectByWordName(const TKladrCodes& context, int32_t idw);
  // idws: a comma-separated list of decimal word ids built by the caller.
  int32_t FindObjectByWords(const TParsedAddress& address, int32_t idw,
                            std::string_view idws);

  // --- C. Types, words and OKATO codes (qSOCR, qABBR).
  std::string GetSocr(int32_t ids);  // "" when none; closes qSOCR
  bool FindSocr(std::string_view socr);  // column 2 is IDS
  bool FindSocrById(int32_t ids);        // column 1 is SOCR
  int32_t FindWord(std::string_view word);         // IDW or -1; closes qSOCR
  int32_t FindWordBySound(std::string_view word);  // IDW or -1; closes qSOCR
  bool FindAbbr(std::string_view abbr);  // column 2 is the IDS it stands for
  std::string GetCatd(const TKladrCodes& codes);  // "" when none; closes qABBR

  // --- D. Stored procedures (qTMP; neither closes it).
  // GET_ADDRESS2 of the address with house, building and flat normalised on a copy.
  std::string GetAddressText(const TParsedAddress& address);
  // GET_OBJECT of the five codes.
  std::string GetObjectText(const TKladrCodes& codes);

 private:
  fb::Connection conn_;
  std::unique_ptr<fb::Query> qCLADR_, qSOCR_, qNAME_, qABBR_, qTMP_;
  static fb::Query& Need(const std::unique_ptr<fb::Query>& q);
};

}  // namespace norvik
