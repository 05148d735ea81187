// The correction engines leave a classifier address alone: for every object of the sample
// classifier, the text GET_ADDRESS2 writes for its codes, corrected by either engine (the
// context engine with an empty context), is still recognised by the check with the same
// five codes.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "check/check_address.h"
#include "classifier/fb/query.h"
#include "correct/correct.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/text_routines.h"

namespace norvik::test {
namespace {

class CorrectProperty : public SampleDb {
 protected:
  std::vector<TKladrCodes> Objects() { return AllObjectCodes(S()); }

  // Runs the property with one engine; returns the number of objects that fail.
  template <typename Engine>
  int Check(const char* name, Engine correct) {
    std::vector<TKladrCodes> objects = Objects();
    EXPECT_GT(objects.size(), 100u);
    S().Log().FLogEnabled = true;
    int failures = 0, more_errors = 0;
    for (const TKladrCodes& k : objects) {
      TParsedAddress address;
      address.Codes = k;
      const std::string text = S().Cls().GetAddressText(address);
      const int before = CheckAddress(S(), text);
      const std::string fixed = correct(text);
      std::ostringstream log;
      for (const std::string& line : S().Log().FLog) log << "\n    " << U(line);
      if (CheckAddress(S(), fixed) > before) ++more_errors;
      if (!(S().FAddress.Codes == k)) {
        ++failures;
        ADD_FAILURE() << name << ": " << FormatKladrCode(k) << " <" << U(text) << "> corrected to <"
                      << U(fixed) << "> checks to " << FormatKladrCode(S().FAddress.Codes)
                      << log.str();
      }
    }
    S().CloseQueries();
    // The codes are the property; no text may leave the engine with more check errors.
    EXPECT_EQ(more_errors, 0) << name;
    std::cout << "[ property ] " << name << ": " << objects.size() << " objects, " << failures
              << " failed, " << more_errors << " with more check errors\n";
    return failures;
  }
};

TEST_F(CorrectProperty, FreeEngineKeepsEveryClassifierAddress) {
  Check("CorrectAddress", [&](const std::string& t) { return CorrectAddress(S(), t); });
}

TEST_F(CorrectProperty, ContextEngineKeepsEveryClassifierAddress) {
  Check("CorrectAddressInContext", [&](const std::string& t) {
    TParsedAddress context;
    return CorrectAddressInContext(S(), context, t);
  });
}

}  // namespace
}  // namespace norvik::test
