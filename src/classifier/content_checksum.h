// The checksum of the classifier's content, which the importer stores in CLINFO and a
// verification computes again: a changed or damaged database then shows as such even
// where the engine's own validation finds every page well formed.
#pragma once
#include <optional>
#include <string>

#include "classifier/fb/connection.h"

namespace norvik::classifier {

inline constexpr const char* kContentChecksumKey = "CONTENT_XXH3";

// XXH3-64 over the rows of every user table but CLINFO, tables by name, rows in the order
// of all their columns, each value as text; 16 lower-case hex digits. Runs in the
// connection's read transaction. Throws fb::Error.
std::string ComputeContentChecksum(fb::Connection& conn);

// The same checksum read over `connections` attachments of their own to the database
// params names, several tables at once (each connection in its own read transaction: the
// database must not change meanwhile, as in the importer's build). Throws fb::Error.
std::string ComputeContentChecksum(const fb::ConnectParams& params, int connections);

// The checksum the importer stored, or nullopt when the database has none (CLINFO is
// missing, as in a database built before it existed, or holds no such row).
std::optional<std::string> StoredContentChecksum(fb::Connection& conn);

// Stores checksum in CLINFO (the database must be writable). Throws fb::Error.
void StoreContentChecksum(fb::Connection& conn, const std::string& checksum);

}  // namespace norvik::classifier
