// The classifier's connection, its five query objects and the type identifiers read at
// every connection. The lookups themselves live in lookups_*.cpp.
#include "classifier/classifier.h"

#include "classifier/lookup_rules.h"

namespace norvik {

Classifier::Classifier() = default;

Classifier::~Classifier() { Close(); }

fb::Query& Classifier::Need(const std::unique_ptr<fb::Query>& q) {
  if (!q) throw fb::Error("база классификатора не подключена");
  return *q;
}

void Classifier::Open(const fb::ConnectParams& params) {
  Close();
  conn_.Open(params);
  try {
    conn_.StartReadTransaction();
    // All five run in the read transaction (no transaction given).
    qCLADR_ = std::make_unique<fb::Query>(conn_);
    qSOCR_ = std::make_unique<fb::Query>(conn_);
    qNAME_ = std::make_unique<fb::Query>(conn_);
    qABBR_ = std::make_unique<fb::Query>(conn_);
    qTMP_ = std::make_unique<fb::Query>(conn_);
    walk_indexes_ = HasWalkIndexes();
    if (cache_budget_ > 0) {
      cache_ = std::make_unique<LookupCache>(cache_budget_);
      // Answers are shared with the other sessions of this process on the same database.
      cache_->Share(SharedLookupCache::For(conn_.DatabaseName(), cache_budget_));
      for (auto* q : {&qCLADR_, &qSOCR_, &qNAME_, &qABBR_, &qTMP_}) UseCache(**q);
    }
  } catch (...) {
    Close();
    throw;
  }
}

bool Classifier::HasWalkIndexes() {
  fb::Query q(conn_);
  std::string names;
  for (std::size_t i = 1; i <= std::size(lookup::kWalkIndexes); ++i)
    names += (i > 1 ? ", ?I" : "?I") + std::to_string(i);
  q.SetSQL(
      "select count(*) from RDB$INDICES where RDB$RELATION_NAME = 'CLADR2' and "
      "RDB$INDEX_NAME in (" +
      names + ")");
  int i = 0;
  for (const char* name : lookup::kWalkIndexes) q.SetParam("I" + std::to_string(++i), name);
  q.Execute();
  return q.Int(1) == int(std::size(lookup::kWalkIndexes));
}

void Classifier::Close() {
  qSEG_.reset();
  no_segments_ = false;
  // The queries go first: each closes its cursor and gives its statement back while the
  // attachment still stands.
  qTMP_.reset();
  qABBR_.reset();
  qNAME_.reset();
  qSOCR_.reset();
  qCLADR_.reset();
  cache_.reset();
  walk_indexes_ = false;
  conn_.Close();
}

void Classifier::CloseQueries() {
  for (auto* q : {&qABBR_, &qCLADR_, &qSOCR_, &qNAME_})
    if (*q) (*q)->Close();
}

void Classifier::ReadTypeIds() {
  if (FindSocr("ОБЛ")) FRegionSocrId = qSOCR().Int(2);
  if (FindSocr("Р-Н")) FDistrictSocrId = qSOCR().Int(2);
  qSOCR().Close();
}

}  // namespace norvik
