// Every engine on any text, against the sample classifier: the first byte chooses the
// engine (check, free, context, word index, street, match), the rest is the address. An
// engine may report errors in its log but never fails, and a fault of the database never
// comes from a sound classifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "check/check_address.h"
#include "classifier/fb/connection.h"
#include "correct/correct.h"
#include "match/match.h"
#include "match/match_index.h"
#include "session/session.h"
#include "wordindex/wordindex.h"

namespace {

norvik::SilentOperator g_op;

norvik::Session& Sample() {
  static std::unique_ptr<norvik::Session> s = [] {
    norvik::fb::UsePrivateConfig(NORVIK_FIREBIRD_DIR);
    auto session = std::make_unique<norvik::Session>(g_op, "/tmp/norvik-fuzz-zuviduv.ini");
    const char* db = std::getenv("NORVIK_FUZZ_DB");
    session->settings.DBName = db && *db ? db : NORVIK_SAMPLE_DB;
    session->preset = norvik::Credentials{"SYSDBA", ""};
    session->ConnectDatabase();
    session->FTraceToMemo = false;
    return session;
  }();
  return *s;
}

const norvik::match::MatchIndex& Index() {
  static std::shared_ptr<const norvik::match::MatchIndex> index =
      norvik::match::BuildMatchIndex(Sample().Cls().Connection());
  return *index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  norvik::Session& s = Sample();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 6) {
      case 0: norvik::CheckAddress(s, text); break;
      case 1: norvik::CorrectAddress(s, text); break;
      case 2: {
        norvik::TParsedAddress context{};
        context.Codes = norvik::TKladrCodes{33, 0, 5, 0, 0};
        norvik::CorrectAddressInContext(s, context, text);
        break;
      }
      case 3: norvik::CorrectByWordIndex(s, text); break;
      case 4: {
        norvik::TParsedAddress context{};
        context.Codes = norvik::TKladrCodes{33, 0, 5, 0, 0};
        norvik::CorrectStreet(s, context, text);
        break;
      }
      case 5: {
        const norvik::match::MatchResult r = norvik::match::MatchAddress(Index(), text);
        (void)norvik::match::WriteMatchJson(r);
        (void)norvik::match::MatchCode(r);
        break;
      }
    }
  } catch (const norvik::fb::Fault&) {
    std::abort();  // the sample classifier is sound: a fault here is a bug
  } catch (const std::exception&) {
    // A lookup refused the text (a value too long for a parameter, ...): no crash.
  }
  s.CloseQueries();
  return 0;
}
