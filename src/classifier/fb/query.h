// A query object: SQL text with named parameters (?NAME), execute, a forward cursor over
// the rows, columns by position (1-based) or name as text or integer, close.
//
// Parameters are always bound as values, never spliced into the SQL text. The same name
// may occur several times; all its occurrences take the value. Names are case-insensitive.
// Character columns come back with trailing blanks trimmed; NULL reads as "" or 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/fb/connection.h"

namespace norvik::fb {

struct Slot;

// Rows a query keeps so that the same SQL text with the same values is answered again
// without the database: for a database that does not change while it is read (the
// classifier). The store itself lives above this layer; a query uses one when given it
// (Query::UseRowStore) and only for statements that open a cursor and return no blobs.
class RowStore {
 public:
  // The rows of one execution, as the engine's row buffers, in the order fetched.
  struct Entry {
    std::string key;  // the store's key
    std::size_t row_length = 0;
    std::size_t rows = 0;
    std::vector<unsigned char> bytes;  // rows * row_length
    bool complete = false;  // the statement's rows end here
    bool filling = false;  // a query is appending the rows it fetches
  };
  virtual ~RowStore() = default;
  // The entry kept for this SQL text (with plain ? markers) and these values (an encoding
  // of kinds and values), or nullptr.
  virtual std::shared_ptr<Entry> Find(const std::string& sql, const std::string& values) = 0;
  // A new empty entry for them, replacing any old one; nullptr when none is to be kept.
  virtual std::shared_ptr<Entry> Add(const std::string& sql, const std::string& values,
                                     std::size_t row_length) = 0;
  // Appends a fetched row to e; false when e has grown beyond what the store keeps (the
  // store has then dropped it and the query stops appending).
  virtual bool Append(Entry& e, const unsigned char* row) = 0;
  // A query served from an entry for sql and values has read its first `served` rows and
  // needs more: an entry that holds more of them (or all) when the store has one, the
  // query then reads on from it; nullptr sends the query to the database.
  virtual std::shared_ptr<Entry> Longer(const std::string& sql, const std::string& values,
                                        std::size_t served) = 0;
  // The query went on in the database; growing: the entry it appends the rows it fetches
  // to from now on (the one it was served from), or nullptr.
  virtual void Resumed(const std::string& sql, const std::string& values,
                       const std::shared_ptr<Entry>& growing) = 0;
};

class Query {
 public:
  // tra: the transaction to run in; nullptr = the connection's read transaction.
  explicit Query(Connection& conn, Transaction* tra = nullptr);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Closes the query and replaces its SQL text; parameters are cleared.
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }

  // Bind a value to every occurrence of ?name. Throws Error for an unknown name.
  // A text is passed as cp1251; an integer as a number (the engine converts either to
  // the parameter's type).
  void SetParam(std::string_view name, std::string_view value);
  void SetParam(std::string_view name, const char* value) {
    SetParam(name, std::string_view(value));
  }
  void SetParam(std::string_view name, int64_t value);
  void SetParam(std::string_view name, int32_t value) { SetParam(name, int64_t{value}); }
  // Bind by position of the placeholder (1-based), for SQL with plain "?" markers.
  void SetParam(int pos, std::string_view value);
  void SetParam(int pos, int64_t value);
  void SetParamNull(int pos);

  // Prepares (once per SQL text, cached by the connection), executes, and for a statement
  // that returns rows opens the cursor on its first row. Throws Error.
  void Execute();
  // Execute, then true when a row came back (the query stays on it).
  bool ExecuteFindsRow() {
    Execute();
    return !Eof();
  }
  // True when the query is executed and has no current row (no rows, or past the last).
  bool Eof() const;
  // Steps to the next row; Eof() afterwards when there is none.
  void Next();
  // Closes the cursor; the SQL text and parameters stay. Never throws.
  void Close();
  bool Active() const { return open_; }
  // The plan the engine chose for the current SQL (prepares it when needed).
  std::string Plan();
  // Whether the current SQL gives its rows through a cursor (a select, a selectable
  // procedure or block); prepares it when needed and executes nothing. Throws Error when
  // there is no SQL text or the engine rejects it.
  bool OpensCursor();
  // Rows changed by the last executed statement (insert, update, delete).
  uint64_t AffectedRows();

  // Keeps rows in store and answers from it (nullptr: never). The store must outlive the
  // query or be unset first. A SQL trace still sees every execution, answered or not.
  void UseRowStore(RowStore* store);

  // Called by the connection before it detaches: drops the cursor and the statement
  // without touching the engine objects again. Never throws.
  void Forget();
  // The same after a fault: not even the cursor is released. Never throws.
  void Abandon();

  int FieldCount() const;
  std::string FieldName(int col) const;  // 1-based
  int FieldIndex(std::string_view name) const;  // 1-based; 0 when absent

  // Columns of the current row. Precondition: !Eof(). Throws Error for a bad position or
  // name, or a value that is not an integer when read as one.
  std::string Str(int col) const;
  std::string Str(std::string_view name) const;
  int32_t Int(int col) const;
  int32_t Int(std::string_view name) const;
  int64_t Int64(int col) const;
  bool IsNull(int col) const;
  // True when column col holds a date and a time of day (a timestamp).
  bool IsTimestamp(int col) const;

 private:
  struct Param {
    std::string name;  // upper case; "" for a plain "?"
  };
  // What a placeholder's value holds.
  enum class ValueKind : uint8_t { kNull, kText, kInteger };
  Connection& conn_;
  Transaction* tra_;
  std::string sql_;  // as given, with ?NAME markers
  std::string fb_sql_;  // with plain ? markers
  std::vector<Param> params_;
  std::vector<std::string> values_;  // per placeholder: text or decimal
  std::vector<ValueKind> value_kinds_;  // per placeholder; kNull also when unset
  PreparedStatement* st_ = nullptr;
  void* cursor_ = nullptr;  // Firebird::IResultSet*
  std::vector<unsigned char> row_;
  bool open_ = false;
  bool eof_ = true;
  // Row store: the entry rows are served from (and the position in it), the entry the
  // fetched rows are appended to.
  RowStore* store_ = nullptr;
  std::shared_ptr<RowStore::Entry> serve_;
  std::size_t serve_pos_ = 0;
  std::shared_ptr<RowStore::Entry> fill_;
  int keepable_ = -1;  // whether the statement's rows may be kept: -1 not known yet
  bool Keepable();
  std::string ValuesKey() const;
  void ServeRow();
  void OpenCursor();
  void Resume();
  void StopFilling();
  void Fetch();
  void Bind(std::vector<unsigned char>& buf);
  const Slot& OutSlot(int col) const;
  int Col(std::string_view name) const;
};

}  // namespace norvik::fb
