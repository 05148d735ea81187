/*
 * Checks a classifier database in two stages and words the outcome for the operator. A local file
 * is validated before any connection is opened, and a failure there ends the run with the checksum
 * fields at their defaults. Otherwise one connection supplies the stored checksum and, unless the
 * caller passed one in, the computed one.
 */
#include "classifier/verify.h"

#include "classifier/content_checksum.h"
#include "classifier/fb/lock_folder.h"
#include "text/utf8_cp1251.h"

namespace norvik::classifier {

std::vector<std::string> VerifyReport::Lines(const std::string& name) const {
  std::vector<std::string> out;
  if (!validated)
    out.push_back("проверка базы: не выполнялась (база на сервере)");
  else if (validation_ok)
    out.push_back("проверка базы: в порядке");
  else {
    out.push_back("проверка базы: найдены ошибки");
    for (const std::string& l : validation_lines) out.push_back("  " + l);
  }
  // Tested first because a failed validation leaves checksum_stored false without looking for it;
  // the next branch would wrongly report that none was saved.
  if (validated && !validation_ok)
    out.push_back("контрольная сумма: не вычислялась (проверка базы не прошла)");
  else if (!checksum_stored)
    out.push_back("контрольная сумма: не сохранена (база построена не этим импортом)");
  else if (checksum_ok)
    out.push_back("контрольная сумма: совпадает (" + computed + ")");
  else
    out.push_back("контрольная сумма: не совпадает: сохранена " + stored + ", вычислена " +
                  computed);
  out.push_back(Ok() ? "классификатор " + name + " таков, каким его построил импорт"
                     : "классификатор " + name + " поврежден или изменен после импорта");
  return out;
}

VerifyReport VerifyClassifier(const fb::ConnectParams& params, const Validator& validate,
                              const std::string* computed) {
  VerifyReport r;
  const std::string file = fb::LocalDatabaseFile(params.database);
  // An empty path skips validation: validated stays false and validation_ok keeps its default of
  // true, so the checksum alone decides Ok().
  if (!file.empty()) {
    fb::ValidationResult v = validate ? validate(file) : fb::ValidateDatabase(file);
    r.validated = true;
    r.validation_ok = v.ok;
    if (!v.ok) {
      // Reading the rows of a database with damaged pages can bring the engine down.
      r.validation_lines = std::move(v.lines);
      return r;
    }
  }
  fb::Connection conn;
  conn.Open(params);
  conn.StartReadTransaction();
  std::optional<std::string> stored = StoredContentChecksum(conn);
  r.computed = computed ? *computed : ComputeContentChecksum(conn);
  r.checksum_stored = stored.has_value();
  r.stored = stored.value_or("");
  // False when nothing is stored, so Ok() is then false even after a passed validation.
  r.checksum_ok = stored && *stored == r.computed;
  return r;
}

}  // namespace norvik::classifier
