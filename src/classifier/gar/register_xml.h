// A reader of the state address register's XML files (AS_ADDR_OBJ_*, AS_HOUSES_* ...): a
// root element and one empty element a row, every field an attribute. The file is read
// as a stream (expat, a megabyte at a time), never whole: a region's houses file is
// gigabytes.
//
// Example:
//   ReadRegisterFile(path, "HOUSES", "HOUSE", [&](const RegisterRow& r) {
//     if (r.Get("ISACTUAL") == "1") ...;
//   }, {});
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace norvik::classifier::gar {

// One row: the attributes of an element, UTF-8 as the file gives them.
class RegisterRow {
 public:
  explicit RegisterRow(const char** attributes) : attributes_(attributes) {}
  // The attribute's value; "" when the element has none.
  std::string_view Get(std::string_view name) const;

 private:
  const char** attributes_;  // name, value, name, value ..., nullptr
};

// Bytes of the file read so far of its size.
using FileProgress = std::function<void(int64_t done, int64_t total)>;

// Reads path: the root element must be `root`, every element under it `item` (nothing
// deeper is looked at). Calls on_row for each item; returns their number. Throws
// ImportError (a message in Russian naming the file) when the file cannot be read, is
// no XML or is damaged (with the line), or is not a register file of this kind (another
// root element). An exception thrown by on_row stops the reading and is passed on.
int64_t ReadRegisterFile(const std::string& path, std::string_view root, std::string_view item,
                         const std::function<void(const RegisterRow&)>& on_row,
                         const FileProgress& progress);

}  // namespace norvik::classifier::gar
