// The classifier schema as statements the importer runs one by one.
//
// The schema text (src/classifier/schema.sql, compiled in as kSchemaSql) ends every
// statement with a line holding only "^"; "SET TERM" lines (there for isql) are skipped;
// the line "-- @after-load" separates what runs on the empty database (tables, function,
// view, procedures) from what runs after the bulk load (keys, indexes, statistics).
// Chunks holding only comments and blank lines are dropped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace norvik::classifier {

extern const char* const kSchemaSql;

struct SchemaScript {
  std::vector<std::string> before_load;
  std::vector<std::string> after_load;
};

// Splits a schema text by the convention above. Throws std::runtime_error when the text
// after the last "^" holds a statement (a missing terminator).
SchemaScript SplitSchema(std::string_view text);

// SplitSchema(kSchemaSql).
const SchemaScript& Schema();

}  // namespace norvik::classifier
