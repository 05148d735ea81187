// What the import commands (import, import-gar) share: the importer's progress on the
// terminal and the match engine's index written beside the new database.
#pragma once
#include <string>

#include "classifier/import/kladr_import.h"
#include "cli/cli_env.h"
#include "match/match_index.h"

namespace norvik::cli {

// The importer's progress as the terminal's bar, a bar per stage ("stage done/total").
// The callback keeps a reference to env.
classifier::ImportProgress TerminalImportProgress(CliEnv& env);

// Builds the match engine's index of the database db and saves it beside it (db.match),
// printing its path and size.
void WriteMatchCache(CliEnv& env, const std::string& db);

// Saves an index built during the import beside the new database db, stamped with the
// content checksum the import stored, and prints its path and size.
void SaveMatchCache(const match::MatchIndex& index, const std::string& db,
                    const std::string& content_checksum);

}  // namespace norvik::cli
