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

// Closes the session's table, opens settings.fedtDBF with the default code page of the
// "windows cp" switch, caps display widths at kMaxDisplayWidth and tells the operator
// (TableOpened: record count and field names in table order). The table stays closed when
// the open fails; throws the table layer's dbf::Error (missing or damaged file).
void OpenDbf(Session& s);

// The table's open handler: every field wider than kMaxDisplayWidth gets that width.
void CapDisplayWidths(dbf::Table& t);

// Double click on the region part box: selected is the index of the chosen item in names
// (-1 when typed). For j = 1..7, the item selected + j (when the list has it) becomes the
// district, town, locality, street, house, building and flat field, in that order.
void AssignPartFieldsAfter(FileSettings& f, const std::vector<std::string>& names, int selected);

}  // namespace norvik::batch
