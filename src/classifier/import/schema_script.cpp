/*
 * Cuts a schema text into statements for before and after the bulk load. SplitSchema gathers lines
 * into a chunk until a terminator line, asks HasStatement whether the chunk is worth keeping, and
 * switches its target list at the load mark.
 */
#include "classifier/import/schema_script.h"

#include <stdexcept>

#include "text/text_bits.h"

namespace norvik::classifier {

namespace {

// Only s is upper-cased, so the prefix must be given in upper case: "set term" matches "SET TERM",
// not the reverse.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (a != b) return false;
  }
  return true;
}

// True when the chunk holds something other than comment lines and blanks.
bool HasStatement(std::string_view chunk) {
  size_t pos = 0;
  while (pos < chunk.size()) {
    size_t end = chunk.find('\n', pos);
    if (end == std::string_view::npos) end = chunk.size();
    std::string_view line = Trim(chunk.substr(pos, end - pos));
    if (!line.empty() && !line.starts_with("--")) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

SchemaScript SplitSchema(std::string_view text) {
  SchemaScript out;
  std::vector<std::string>* target = &out.before_load;
  std::string chunk;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    std::string_view line = Trim(raw);
    pos = end + 1;
    if (line == "^") {
      if (HasStatement(chunk)) target->push_back(std::move(chunk));
      // Also needed after the move above, which leaves the string in an unspecified state.
      chunk.clear();
    } else if (StartsWithNoCase(line, "SET TERM")) {
      // isql's terminator switch.
    } else if (line == "-- @after-load") {
      if (HasStatement(chunk))
        throw std::runtime_error("schema: statement without its \"^\" before -- @after-load");
      chunk.clear();
      target = &out.after_load;
    } else {
      // The untrimmed line goes in, so indentation and comments inside a statement survive.
      chunk.append(raw);
      chunk.push_back('\n');
    }
  }
  if (HasStatement(chunk))
    throw std::runtime_error("schema: the last statement has no terminating \"^\" line");
  return out;
}

const SchemaScript& Schema() {
  static const SchemaScript script = SplitSchema(kSchemaSql);
  return script;
}

}  // namespace norvik::classifier
