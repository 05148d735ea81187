// The directory runs by name: norvik-cli run set-nsp|set-ulc|post|post2 TABLE.dbf.
//   set-nsp  settlement directory (KODR, NAME -> CODREG, CODDIST, CODTOWN, CODPNKT, NNAME;
//            --field-mark names the error-mark field, empty for none)
//   set-ulc  street directory (--field-address the street name, --field-target its
//            classifier name, empty for the street field; --new the street engine)
//   post     post office directory (first field the index, DISTRICT, NAME -> CODREGN,
//            CODDIST, CODTOWN, CODPNKT); asks nothing
//   post2    the same without the district name; --field-target receives the classifier's
//            address text (empty for none); asks nothing
// A set-ulc whose street field is not named says "Не заданы имена полей", does nothing
// and exits with status 1.
#include "batch/directory_runs.h"
#include "cli/cli_env.h"
#include "cli/run_registry.h"

namespace norvik::cli {
namespace {

RunRegistrar set_nsp{"set-nsp", "Classifier codes for a settlement directory", &batch::RunSetNSP,
                     &batch::SetNspWrites};

RunRegistrar set_ulc{"set-ulc", "Classifier codes for a street directory",
                     [](Session& s) {
                       batch::RunOutcome out = batch::RunSetULC(s);
                       // Confirmed and ended without an end message: the run refused its field
                       // roles.
                       if (out.confirmed && out.end_message.empty()) ExitStatus() = 1;
                       return out;
                     },
                     &batch::SetUlcWrites};

RunRegistrar post{"post", "Classifier codes for a post office directory", &batch::RunCorrectPost,
                  &batch::CorrectPostWrites};

RunRegistrar post2{"post2", "Classifier codes for a post office directory, without districts",
                   &batch::RunCorrectPost2, &batch::CorrectPostWrites};

}  // namespace
}  // namespace norvik::cli
