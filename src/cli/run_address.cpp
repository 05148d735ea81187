// The address runs by name for `norvik-cli run NAME TABLE.dbf`.
#include "batch/address_runs.h"
#include "cli/run_registry.h"

namespace norvik::cli {

namespace {

// Built during static initialization, so the run is known by name before the command line is
// parsed. The last argument tells which fields the run writes, for lists that still lack them.
RunRegistrar correct{"correct",
                     "Correct: correct the free-text addresses of --field-address into "
                     "--field-target, the check's error count (at most 9) into --field-mark",
                     &batch::RunCorrectDB, &batch::AddressRunWrites};
// Shares its written-fields function with "correct": both fill the target and mark fields.
RunRegistrar check{"check",
                   "Check DBF: check the addresses of --field-address; those with at most one "
                   "error get the classifier's text in --field-target and the count in "
                   "--field-mark",
                   &batch::RunCheckDB, &batch::AddressRunWrites};
RunRegistrar correct_idx{"correct-idx",
                         "Correct IDX: the postal index of --field-old-index and "
                         "--field-index-address rebuilt into --field-new-index",
                         &batch::RunCorrectIDX, &batch::CorrectIdxWrites};
// The default FIND begins with a space, which the replacement swallows: "5 КВАРТАЛ," becomes "5-Й
// КВАРТАЛ,".
RunRegistrar replace{"replace",
                     "Replace only: the first FIND of --replace FIND=REPL (default \" КВАРТАЛ,\" "
                     "by \"-Й КВАРТАЛ,\"; --from-start: only at the start) in --field-address, "
                     "without the classifier (the field is rewritten upper-cased)",
                     &batch::RunReplaceOnly, &batch::ReplaceOnlyWrites};

}  // namespace

}  // namespace norvik::cli
