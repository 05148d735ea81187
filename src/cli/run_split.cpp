// The splitting runs and the text export as runs of `norvik-cli run NAME TABLE.dbf`.
//   divide  "Разбивка": correct and check each address, split the classifier's text into
//           the part fields with the 15-digit code (and OKATO with --okato)
//   split   "Деление": split the texts the check still rejects (mark above 0), as they
//           stand, by position and by their type words
//   export  "DBF to Text": the table into REPORT.TXT beside the executable (see also
//           `norvik-cli export`, which can choose the file)
#include "batch/run_dbf_to_text.h"
#include "batch/split_runs.h"
#include "cli/run_registry.h"

namespace norvik::cli {

namespace {

RunRegistrar divide_reg{
    "divide",
    "Correct, check and split each address into the part fields, with its classifier code",
    &batch::RunDivideAdr, &batch::DivideAdrWrites};
RunRegistrar split_reg{"split",
                       "Split the addresses the check rejects (mark above 0) into the part fields "
                       "as they stand",
                       &batch::RunDivideStr, &batch::DivideStrWrites};
RunRegistrar export_reg{
    "export", "The table as a fixed-width text file REPORT.TXT beside the program (DBF to Text)",
    [](Session& s) { return batch::RunDBF2Txt(s); }};

}  // namespace

}  // namespace norvik::cli
