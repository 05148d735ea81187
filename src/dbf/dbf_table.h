// DBF tables (dBase III/IV): open a file, walk its records, read and write fields in
// place, create new tables. Text fields are translated between the table's code page
// (866 or 1251) and cp1251, which is what the program works with.
//
// Errors: every failure (missing file, malformed or truncated header or record, unknown
// field, bad value for a field, write failure) throws dbf::Error with a message naming the
// file and, where there is one, the field. Messages are cp1251 like all of the program's:
// the file's name (UTF-8) is converted, characters cp1251 lacks as "?". Nothing here
// aborts on bad input.
//
// Files read: version bytes 0x03 and 0x83 (dBase III, without and with memo), 0x04 and
// 0x8B (dBase IV), 0xF5 (FoxPro with memo); field types C N F L D M. Any other version
// byte or field type is refused when the table is opened.
//
// Damaged files are refused when opened, never read in part: a file shorter than its
// header, a header length that does not fit the file or the field descriptors, a field
// descriptor with a malformed name, an unknown type or an impossible length, a record
// length smaller than its fields, and a record area shorter than the header's record
// count says (the message gives the number of complete records found). Bytes after the
// last counted record are ignored. The header's record count is trusted.
//
// Memo fields (M) are read from the memo file beside the table: name.dbt (dBase III or IV
// layout, following the version byte) or name.fpt (FoxPro). A table whose memo file is
// missing still opens; reading or writing one of its memo fields throws. Writing a memo
// never touches the blocks of the old one: Post first appends the new text in fresh blocks
// at the end of the memo file and advances the memo header's next-block number, then
// writes the record that points to them. A record thus holds its old memo or its new one
// whatever stops the run; the old memo's blocks stay unused (as dBase III itself does).
// Create makes dBase III tables with memo fields (0x83 and an empty name.dbt).
//
// Code page: the language byte (offset 29) decides when it names one (0x26 and 0x65: 866,
// 0xC9: 1251); for any other byte (0 above all) OpenOptions::code_page does. When the
// caller named its code page (code_page_named) and the byte names the other, Open refuses
// with CodePageMismatch.
//
// Locks: Open takes an advisory lock on the whole table file and on its memo file for as
// long as the table stays open: shared when opened read only, exclusive otherwise. They
// are open-file-description locks (fcntl F_OFD_SETLK), which the kernel treats as POSIX
// record locks against other processes: a program that locks any part of the file with
// fcntl/lockf (Samba for Windows clients, xBase and office programs) conflicts with them,
// and so does a second Table in this process. A table or memo file locked in a
// conflicting way is refused at once with TableBusy; nothing is written.
//
// Writing: Post writes only the bytes of the one record being edited (an appended record
// also gets the 0x1A end-of-file mark after it), in one write; when that write fails
// part-way, the record's old bytes are written back before Post throws WriteError. Close
// then updates the header's record count and last-update date (bytes 1..7) and nothing
// else; the language byte stays.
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

// The table or its memo file is locked by another program (or another open Table).
class TableBusy : public Error {
 public:
  using Error::Error;
};

// The file could not be written (no space left, an input/output error, a size limit):
// every later write would most likely fail too. The record keeps its old contents.
class WriteError : public Error {
 public:
  using Error::Error;
};

// The most fields Create makes a table with.
inline constexpr int kMaxFields = 255;

enum class CodePage { k866, k1251 };

// The table's language byte names one code page and the caller named the other.
class CodePageMismatch : public Error {
 public:
  CodePageMismatch(const std::string& what, CodePage table, CodePage named, uint8_t byte)
      : Error(what), table(table), named(named), byte(byte) {}
  CodePage table, named;
  uint8_t byte;
};

// The code page a language byte names: 0x26 and 0x65 (866), 0xC9 (1251); none otherwise.
std::optional<CodePage> CodePageOfLanguageByte(uint8_t byte);

struct OpenOptions {
  bool read_only = false;
  // Text code page of a table whose language byte names neither 866 nor 1251.
  CodePage code_page = CodePage::k866;
  // code_page was named by the operator: a byte naming the other code page is refused.
  bool code_page_named = false;
  // false: no lock is taken or respected. Only for looking at what is on disk while
  // another Table of this process holds the file (tests); never for reading or writing
  // a table in earnest. Requires read_only.
  bool lock = true;
};

// Bytes with no counterpart in the other code page: 866 -> 1251 and 1251 -> 866 both map
// such a byte to '?' (dbf_codepage.h lists them). Cyrillic letters, Ё ё and № round-trip.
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
  int length = 0;  // bytes in the record
  int decimals = 0;
  int display_width = 0;  // the grid's width; starts at length
};

// How a field is presented as data: text fields as strings, numbers without decimals as
// integers, numbers with decimals as floating point; logicals, dates and memos are kOther.
enum class DataKind { kString, kInteger, kFloat, kOther };
DataKind KindOf(const FieldDef& def);

class Table;

// One field of an open table, bound to its current record.
class Field {
 public:
  const FieldDef& Def() const;
  const std::string& Name() const { return Def().name; }
  // Blank value: all blanks (C, N, F, D, M), blank or '?' (L), "00000000" (D), block 0 (M).
  bool IsNull() const;
  // cp1251 text. C: trailing blanks trimmed, leading ones kept. N, F: the number as
  // written, without the blanks around it. L: "T" (T, t, Y, y), "F" (F, f, N, n), "" when
  // null, any other byte as it is. D: YYYYMMDD, "" when null. M: the memo's text.
  std::string AsString() const;
  // The same text into out, reusing its storage (no allocation once it is large enough).
  void ReadString(std::string& out) const;
  // The number in the field's text: 0 for a null value; a fraction is rounded to the
  // nearest integer (halves away from zero); throws for a text that is not a number or
  // does not fit 64 bits. L gives 1 for true, 0 for false or null.
  int64_t AsInteger() const;
  double AsFloat() const;  // same rules, without the rounding
  // Writes into the record being edited (throws unless Table::Edit or Append is active).
  // C: text longer than the field is cut. N, F: the text must be a number; it is written
  // right-aligned with the declared decimals (rounded, halves away from zero); a value
  // whose digits do not fit the field throws and leaves the field as it was. L: T F Y N ?
  // in either case (Y is written T, N is written F). D: YYYYMMDD of a real day. An empty
  // text writes a null (blank) value. M: the memo's new text, written at Post (an empty
  // text: no memo); throws when the memo file is missing.
  void SetString(std::string_view cp1251);
  void SetInteger(int64_t v);  // C: the decimal text, which must fit; L: 0 = F, other = T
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

  // Opens path for reading and writing (read only when o.read_only), with its lock, and
  // positions on the first record. Text is translated from the code page the language
  // byte names, else from o.code_page. Throws TableBusy when the file is locked, Error
  // when the byte contradicts a named code page (nothing is opened then).
  void Open(const std::string& path, const OpenOptions& o);
  // The same with cp as the code page for a byte naming none (not named).
  void Open(const std::string& path, CodePage cp = CodePage::k866, bool read_only = false);
  // Creates a new table (dBase III: 0x03, or 0x83 with an empty memo file name.dbt when a
  // field is M) with the fields given; cp sets the language byte (0x26 for 866, 0xC9 for
  // 1251). Throws when the file exists unless overwrite.
  void Create(const std::string& path, const std::vector<FieldDef>& fields,
              CodePage cp = CodePage::k866, bool overwrite = false);
  // Writes the header's record count and date when records were written; a pending edit
  // is dropped. Never throws.
  void Close();
  bool IsOpen() const;
  const std::string& Path() const;
  bool ReadOnly() const;
  CodePage TextCodePage() const;  // what text fields are translated from
  uint8_t LanguageByte() const;  // offset 29 of the header
  // Records written by Post since the table was opened.
  int64_t Posts() const;

  // Walk over records that are not deleted (deletion flag '*'). Records are read from
  // the file many at a time. Moving while a record is being edited posts it first.
  void First();
  void Next();
  // Moves to the 1-based physical record recno, or to the first record after it that is
  // not deleted (Eof when none); recno below 1 counts as 1. Posts a pending edit first.
  void Go(int64_t recno);
  bool Eof() const;
  int64_t RecordCount() const;  // records in the file, deleted ones included
  int64_t RecNo() const;  // 1-based physical number of the current record; 0 at Eof

  int FieldCount() const;
  Field FieldAt(int index);  // 0-based
  // Names compare case-insensitively (Latin and Cyrillic letters). Names stored in the
  // table's code page are translated to cp1251 like text.
  Field FieldByName(std::string_view name);  // throws Error naming field and file
  std::optional<Field> FindField(std::string_view name);
  std::vector<std::string> FieldNames() const;  // table order
  // Until the table is closed, messages name it file (cp1251) and its fields by names
  // (cp1251, table order; an empty or missing one: the field's own name), as columns of a
  // list when columns is set: a working copy standing in for the operator's file.
  void ShowAs(const std::string& file, const std::vector<std::string>& names = {},
              bool columns = false);
  std::vector<FieldDef>& Fields();  // display_width may be changed

  // In-place editing of the current record. Edit while editing does nothing; Edit at Eof
  // or on a table opened read only throws.
  void Edit();
  void Post();  // writes the record back to its place in the file (nothing else)
  void Cancel();  // drops the pending changes (an appended record is not added)
  bool Editing() const;
  // Appends a new blank record and starts editing it; Post writes it after the last
  // record and makes it the current one. Throws while another edit is pending.
  void Append();

  struct Impl;

 private:
  friend class Field;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvik::dbf
