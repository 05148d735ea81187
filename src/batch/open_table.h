// Opening the session's table ("Open DBF") and what follows an open.
#pragma once
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "session/file_settings.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// Widest a field is shown (and exported): wider fields are cut to this display width.
inline constexpr int kMaxDisplayWidth = 100;

// What a table is opened for: a run that only reads (read only, shared lock), a run that
// writes (exclusive lock), or the grid (to write when the file may be written and no other
// program reads it, else to read).
enum class OpenFor { kBrowsing, kReading, kWriting };

// Closes the session's table, opens settings.fedtDBF, caps display widths at
// kMaxDisplayWidth and tells the operator (TableOpened: record count and field names in
// table order). The code page is the one the table's language byte names; for a byte
// naming none, the "windows cp" switch's (1251 when on, else 866). A switch that names
// a code page (chkCP1251, or the command line's cp866_named) against the byte refuses the
// table. The table stays closed when the open fails; throws the table layer's dbf::Error
// (missing or damaged file, code page refused) or dbf::TableBusy (locked by another).
void OpenDbf(Session& s, OpenFor what = OpenFor::kBrowsing);

// The table's open handler: every field wider than kMaxDisplayWidth gets that width.
void CapDisplayWidths(dbf::Table& t);

// Double click on the region part box: selected is the index of the chosen item in names
// (-1 when typed). For j = 1..7, the item selected + j (when the list has it) becomes the
// district, town, locality, street, house, building and flat field, in that order.
void AssignPartFieldsAfter(FileSettings& f, const std::vector<std::string>& names, int selected);

}  // namespace norvik::batch
