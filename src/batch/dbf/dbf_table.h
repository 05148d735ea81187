// DBF tables (dBase III/IV): open a file, walk its records, read and write fields in
// place, create new tables. Text fields are translated between the table's code page
// (866 or 1251) and cp1251, which is what the program works with.
//
// Errors: every failure (missing file, malformed or truncated header or record, unknown
// field, bad value for a field, write failure) throws dbf::Error with a message naming the
// file and, where there is one, the field. Nothing here aborts on bad input.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::dbf {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

enum class CodePage { k866, k1251 };

// Bytes with no counterpart in the other code page: 866 -> 1251 and 1251 -> 866 both map
// such a byte to '?' (documented in dbf_codepage.h with the full tables).
std::string Cp866ToCp1251(std::string_view s);
std::string Cp1251ToCp866(std::string_view s);

enum class FieldType : char {
  kChar = 'C',
  kNumeric = 'N',
  kFloat = 'F',
  kLogical = 'L',
  kDate = 'D',
  kMemo = 'M',
};

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  FieldType type = FieldType::kChar;
  int length = 0;    // bytes in the record
  int decimals = 0;
  int display_width = 0;  // the grid's width; starts at length
};

class Table;

// One field of an open table, bound to its current record.
class Field {
 public:
  const FieldDef& Def() const;
  const std::string& Name() const { return Def().name; }
  bool IsNull() const;             // blank value
  std::string AsString() const;    // cp1251 text, trailing blanks trimmed (C); numbers as written
  int64_t AsInteger() const;       // 0 for a blank value; throws for a non-number
  double AsFloat() const;
  // Writes into the record being edited (throws unless Table::Edit is active).
  // Text longer than the field is cut; a number that does not fit throws.
  void SetString(std::string_view cp1251);
  void SetInteger(int64_t v);
  void SetNull();
 private:
  friend class Table;
  Field(Table* t, int index) : table_(t), index_(index) {}
  Table* table_;
  int index_;
};

class Table {
 public:
  Table();
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens path for reading and writing (read only when read_only). Text is translated
  // from cp (the program's default code page setting). Positions on the first record.
  void Open(const std::string& path, CodePage cp = CodePage::k866, bool read_only = false);
  // Creates a new table (dBase III, 0x03) with the fields given; cp sets the language
  // byte (0x26 for 866, 0xC9 for 1251). Throws when the file exists unless overwrite.
  void Create(const std::string& path, const std::vector<FieldDef>& fields,
              CodePage cp = CodePage::k866, bool overwrite = false);
  void Close();  // writes the header's record count and date when changed; never throws
  bool IsOpen() const;
  const std::string& Path() const;

  // Walk over records that are not deleted.
  void First();
  void Next();
  bool Eof() const;
  int64_t RecordCount() const;  // records in the file, deleted ones included
  int64_t RecNo() const;        // 1-based physical number of the current record

  int FieldCount() const;
  Field FieldAt(int index);                     // 0-based
  Field FieldByName(std::string_view name);     // throws Error when missing
  std::optional<Field> FindField(std::string_view name);  // case-insensitive
  std::vector<std::string> FieldNames() const;  // table order
  std::vector<FieldDef>& Fields();              // display_width may be changed

  // In-place editing of the current record.
  void Edit();
  void Post();    // writes the record back to its place in the file
  void Cancel();  // drops the pending changes
  bool Editing() const;
  // Appends a new blank record and starts editing it; Post writes it.
  void Append();

  struct Impl;
 private:
  friend class Field;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvik::dbf
