// A table run over a file of any of the list formats, with its results in a new file.
//
// The run itself only knows DBF tables; here a CSV file or a workbook sheet is written
// into a working DBF copy (tabular/work_table.h), the run works on the copy, and the
// results are written back in the source's format. A DBF source with an output file is
// copied and the run works on the copy. Columns the run writes and the list lacks are
// added at its end. The field roles name the list's columns (case-insensitively).
//
// Invariants:
//   - The source file is only read.
//   - The output appears whole or not at all: it is written under a temporary name in the
//     output's folder (in a hidden ".norvik-XXXXXX" folder holding the working copy) and
//     renamed at the end; a run that fails or is declined leaves no output, and a killed
//     one at most that hidden folder. A stopped run writes its output with the records
//     done so far, as a stopped run on a table leaves them.
//   - The session's field roles and code page switch are as they were when it returns.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "batch/run_frame.h"
#include "batch/run_writes.h"
#include "tabular/csv_file.h"

namespace norvik::batch {

struct ListRunOptions {
  std::string source;  // the file (UTF-8 path): .csv/.txt, .xlsx, else DBF
  std::string out;  // the result file; empty: the source with ".norvik" before its
                    // extension for lists, the source itself (changed in place) for DBF
  std::string sheet;  // workbook sheet; empty: the first
  tabular::CsvOptions csv;
};

using TableRun = std::function<RunOutcome(Session&)>;

// Runs run over o.source as described above, with writes the fields it writes (for the
// added columns). The run's prompts show s.file.fedtDBF as they do for a table. Throws
// tabular::Error or dbf::Error for a list or output that cannot be read or written, and
// whatever the run throws, after removing the working copy.
RunOutcome RunOnListFile(Session& s, const TableRun& run, const std::vector<WrittenField>& writes,
                         const ListRunOptions& o);

// Refuses (tabular::Error naming out) an output that is, by device and inode, a file the
// run over source reads: the source, its memo file, the classifier database and its index,
// the settings file; for a DBF source (dbf_source) also when the output's memo file would
// be one of them. Spelling does not matter: links and other paths to the same file count.
void RefuseOutputOverInput(Session& s, const std::string& source, const std::string& out,
                           bool dbf_source);

// The result file of a run on source with out given (empty out: the default above).
std::string ListOutPath(const std::string& source, const std::string& out);

}  // namespace norvik::batch
