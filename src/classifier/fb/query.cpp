/*
 * Runs SQL statements on a Firebird connection and hands out their rows, read from an engine
 * cursor or from rows kept in a RowStore. SetSQL turns the named markers into plain ones, the
 * SetParam calls fill one value per placeholder, and Execute prepares when needed, binds and loads
 * the first row. Either source puts the current row into row_, so the column readers decode it the
 * same way through the statement's slots. A query whose kept rows run out before their end goes
 * over to the database in mid-read through Resume. Close ends the rows but keeps text and values
 * for another Execute.
 */
#include "classifier/fb/query.h"

#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "classifier/fb/fb_api.h"

namespace norvik::fb {

using namespace Firebird;

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and bytes above 127 pass
// unchanged. Marker names and looked-up names both go through it, which makes them
// case-insensitive.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Replaces ?NAME markers (outside quoted literals and comments) by plain ?, collecting the
// names in order; a plain ? gives an empty name.
std::string ParseParams(const std::string& sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0, n = sql.size();
  while (i < n) {
    char c = sql[i];
    // A doubled quote inside the literal stands for one quote and does not end it: in 'it''s ?x'
    // the marker stays text. An unterminated literal runs to the end of the SQL, where std::min
    // keeps the copied length inside the string.
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      out.append(sql, i, std::min(n, j + 1) - i);
      i = j + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // The newline is not part of the copied comment; the next pass copies it as an ordinary
      // character, so the comment still ends in the output.
      size_t j = sql.find('\n', i);
      if (j == std::string::npos) j = n;
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      j = (j == std::string::npos) ? n : j + 2;
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '?') {
      size_t j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      // For "?id," the name is ID and the comma is copied by the next pass. Each occurrence adds
      // its own entry, so a name used twice gives two placeholders, as the engine counts them.
      names.push_back(Upper(std::string_view(sql).substr(i + 1, j - i - 1)));
      out.push_back('?');
      i = j;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// Accepts blanks around the number but nothing else: "12.50" stops at the point and fails, as do
// an empty text and a number beyond 64 bits. On failure v may already hold the digits read so far,
// so use it only after true.
bool ParseInt64(std::string_view t, int64_t& v) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // from_chars takes a minus sign but rejects a plus.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() && !t.empty();
}

// Writes v * 10^scale in exact decimal, without passing through floating point. With scale -2,
// 12345 gives "123.45"; with scale 2, 7 gives "700", while zero stays "0".
std::string ScaledToString(int64_t v, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(v);
    if (v != 0) s.append(scale, '0');
    return s;
  }
  bool neg = v < 0;
  // The magnitude is taken in unsigned arithmetic because the smallest int64_t has no positive
  // counterpart.
  uint64_t u = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  std::string digits = std::to_string(u);
  size_t frac = size_t(-scale);
  // Pads so that one digit stands before the point: -5 at scale -2 goes "5", "005", "0.05" and
  // gets its sign last.
  if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
  digits.insert(digits.size() - frac, ".");
  return (neg ? "-" : "") + digits;
}

}  // namespace

// Registration lets the connection reach this query through Forget or Abandon when the attachment
// ends first.
Query::Query(Connection& conn, Transaction* tra) : conn_(conn), tra_(tra) { conn_.Register(this); }

// The cursor is closed before its statement is given back. Close may itself discard the statement,
// so st_ is read only after it.
Query::~Query() {
  Close();
  conn_.Release(st_);
  conn_.Unregister(this);
}

void Query::Forget() {
  // The engine objects die with the attachment; forget them without another call.
  if (cursor_) static_cast<IResultSet*>(cursor_)->release();
  Abandon();
}

// Closes first because serve_ and fill_ point to entries obtained from the previous store.
void Query::UseRowStore(RowStore* store) {
  Close();
  store_ = store;
}

// Leaves the SQL text and the values alone: with st_ null, the next Execute acquires the statement
// again.
void Query::Abandon() {
  cursor_ = nullptr;
  st_ = nullptr;
  keepable_ = -1;
  open_ = false;
  eof_ = true;
  serve_.reset();
  StopFilling();
}

void Query::SetSQL(std::string sql) {
  Close();
  // Setting the same text again keeps the parsed text and the prepared statement. Only the kinds
  // are reset; the old strings in values_ stay but are not read while their kind is kNull.
  if (sql == sql_ && !fb_sql_.empty()) {
    std::fill(value_kinds_.begin(), value_kinds_.end(), ValueKind::kNull);
    return;
  }
  conn_.Release(st_);
  st_ = nullptr;
  // The answer belonged to the old statement, as it depends on its columns.
  keepable_ = -1;
  std::vector<std::string> names;
  fb_sql_ = ParseParams(sql, names);
  sql_ = std::move(sql);
  params_.clear();
  for (auto& n : names) params_.push_back(Param{n});
  values_.assign(params_.size(), {});
  value_kinds_.assign(params_.size(), ValueKind::kNull);
}

// Goes through all placeholders without stopping at the first match, since a name may occur
// several times. A plain ? is stored with an empty name and is normally set by position.
void Query::SetParam(std::string_view name, std::string_view value) {
  std::string up = Upper(name);
  bool any = false;
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == up) {
      values_[i].assign(value);
      value_kinds_[i] = ValueKind::kText;
      any = true;
    }
  if (!any) throw Error(fmt::format("нет параметра {} в запросе: {}", up, sql_));
}

void Query::SetParam(std::string_view name, int64_t value) {
  std::string up = Upper(name);
  bool any = false;
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == up) {
      // Kept as decimal text so that Bind has one form to convert from; the kind still separates
      // the integer 5 from the text "5" in ValuesKey.
      values_[i] = std::to_string(value);
      value_kinds_[i] = ValueKind::kInteger;
      any = true;
    }
  if (!any) throw Error(fmt::format("нет параметра {} в запросе: {}", up, sql_));
}

void Query::SetParam(int pos, std::string_view value) {
  // Testing pos < 1 first matters: a negative number cast to size_t would be huge.
  if (pos < 1 || size_t(pos) > params_.size())
    throw Error(fmt::format("нет параметра {} в запросе: {}", pos, sql_));
  values_[pos - 1].assign(value);
  value_kinds_[pos - 1] = ValueKind::kText;
}

void Query::SetParam(int pos, int64_t value) {
  if (pos < 1 || size_t(pos) > params_.size())
    throw Error(fmt::format("нет параметра {} в запросе: {}", pos, sql_));
  values_[pos - 1] = std::to_string(value);
  value_kinds_[pos - 1] = ValueKind::kInteger;
}

void Query::SetParamNull(int pos) {
  if (pos < 1 || size_t(pos) > params_.size())
    throw Error(fmt::format("нет параметра {} в запросе: {}", pos, sql_));
  // The earlier text may stay in values_; Bind and ValuesKey look at the kind first and skip it.
  value_kinds_[pos - 1] = ValueKind::kNull;
}

// Lays the values out as the engine's input message, at the offsets given by the statement's
// slots. The slot's type decides the conversion, not the kind of the value: a text bound to an
// integer slot is parsed, and an integer bound to a text slot goes as its decimal digits.
void Query::Bind(std::vector<unsigned char>& buf) {
  buf.assign(st_->in_length, 0);
  // The loop below indexes values_ by the engine's parameter count, so that count has to agree
  // with the markers ParseParams found.
  if (st_->in.size() != params_.size())
    throw Error(fmt::format("у запроса {} параметров, в тексте {}: {}", st_->in.size(),
                            params_.size(), sql_));
  for (size_t i = 0; i < st_->in.size(); ++i) {
    const Slot& sl = st_->in[i];
    int16_t* null_flag = reinterpret_cast<int16_t*>(&buf[sl.null_offset]);
    if (value_kinds_[i] == ValueKind::kNull) {
      *null_flag = -1;
      continue;
    }
    *null_flag = 0;
    const std::string& v = values_[i];
    if (sl.type == SQL_INT64) {
      int64_t n = 0;
      if (!ParseInt64(v, n))
        throw Error(fmt::format("параметр {}: \"{}\" - не целое число", i + 1, v));
      std::memcpy(&buf[sl.offset], &n, sizeof n);
    } else {  // SQL_VARYING
      if (v.size() > sl.length)
        throw Error(fmt::format("параметр {}: значение длиннее {} байт", i + 1, sl.length));
      // A varying value is a two-byte length followed by its bytes: "abc" puts 3 at the offset and
      // the letters two bytes further on.
      uint16_t len = uint16_t(v.size());
      std::memcpy(&buf[sl.offset], &len, sizeof len);
      std::memcpy(&buf[sl.offset + sizeof len], v.data(), v.size());
    }
  }
}

// Whether the rows of the current statement may be kept: a cursor and no blob column
// (a blob is read through its id, which lives only as long as its transaction).
bool Query::Keepable() {
  // Worked out once per statement; it needs st_, so Execute asks only after acquiring it.
  if (keepable_ < 0) {
    keepable_ = st_->has_cursor ? 1 : 0;
    for (const Slot& sl : st_->out)
      if (sl.type == SQL_BLOB) keepable_ = 0;
  }
  return keepable_ == 1;
}

// The values of the placeholders as a key: per placeholder its kind, and for a value its
// length and bytes.
std::string Query::ValuesKey() const {
  // The length keeps neighbouring values apart: "a", "bc" and "ab", "c" give different keys. A
  // NULL followed by the text "ab" takes 1 + (1 + 2 + 2) = 6 bytes.
  std::string key;
  for (size_t i = 0; i < values_.size(); ++i) {
    key.push_back(char(value_kinds_[i]));
    if (value_kinds_[i] == ValueKind::kNull) continue;
    const std::string& v = values_[i];
    uint16_t len = uint16_t(std::min<size_t>(v.size(), 0xFFFF));
    key.append(reinterpret_cast<const char*>(&len), sizeof len);
    key.append(v, 0, len);
  }
  return key;
}

void Query::OpenCursor() {
  std::vector<unsigned char> in;
  Bind(in);
  ITransaction* tra = static_cast<ITransaction*>((tra_ ? *tra_ : conn_.ReadTransaction()).handle());
  try {
    cursor_ = conn_.Guard([&] {
      return Call([&](ThrowStatusWrapper* s) {
        return st_->stmt->openCursor(s, tra, st_->in_meta, in.data(), st_->out_meta, 0);
      });
    });
  } catch (const Fault&) { throw; } catch (const Error&) {
    // A cursor that failed to open may still count as open in the client: the
    // statement is prepared anew at its next use.
    conn_.Discard(st_);
    // A null st_ is what makes the next Execute acquire a statement again.
    st_ = nullptr;
    throw;
  }
  // Reached only when the cursor is open, so after a failed first open the query still reads as
  // being at its end.
  open_ = true;
}

// The order matters: the old cursor is closed before the statement is reused, and the statement is
// needed before the store can be asked, because its columns decide whether rows may be kept and
// how long a row is. Values are bound only if the database is really used.
void Query::Execute() {
  Close();
  if (fb_sql_.empty()) throw Error("нет текста SQL для выполнения");
  if (!st_) st_ = conn_.Acquire(fb_sql_, tra_ ? *tra_ : conn_.ReadTransaction());
  // Started after the statement is acquired, so the traced time leaves out preparation.
  auto start = std::chrono::steady_clock::now();
  row_.assign(st_->out_length, 0);
  const bool keep = store_ && Keepable();
  std::string values;
  if (keep) {
    values = ValuesKey();
    std::shared_ptr<RowStore::Entry> e = store_->Find(fb_sql_, values);
    // An entry with no rows that is not complete tells nothing yet, so the database is asked
    // instead. The row length must agree because ServeRow copies that many bytes into row_.
    if (e && e->row_length == st_->out_length && (e->rows > 0 || e->complete)) {
      serve_ = std::move(e);
      serve_pos_ = 0;
      open_ = true;
      ServeRow();
      if (conn_.Trace()) conn_.Trace()(sql_, std::chrono::microseconds(0));
      return;
    }
  }
  if (st_->has_cursor) {
    OpenCursor();
    // The entry is added only once the cursor has opened, so a failed open does not replace one
    // already kept. The filling flag keeps other queries from appending to it in Resume.
    if (keep) {
      fill_ = store_->Add(fb_sql_, values, st_->out_length);
      if (fill_) fill_->filling = true;
    }
    Fetch();
  } else {
    std::vector<unsigned char> in;
    Bind(in);
    ITransaction* tra =
        static_cast<ITransaction*>((tra_ ? *tra_ : conn_.ReadTransaction()).handle());
    conn_.Guard([&] {
      Call([&](ThrowStatusWrapper* s) {
        st_->stmt->execute(s, tra, st_->in_meta, in.data(), st_->out_meta,
                           st_->out.empty() ? nullptr : row_.data());
      });
    });
    open_ = true;
    eof_ = st_->out.empty();  // an executed procedure gives its one row of outputs
  }
  if (conn_.Trace())
    conn_.Trace()(sql_, std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start));
}

// The kept row at serve_pos_ becomes the current row; past the kept rows the query is at
// its end when they are complete, else it goes on in the database.
void Query::ServeRow() {
  if (serve_pos_ < serve_->rows) {
    // Copying keeps the current row valid when the entry's buffer moves as another query appends
    // to it. Row 2 of 40-byte rows is bytes 80 to 119.
    std::memcpy(row_.data(), serve_->bytes.data() + serve_pos_ * serve_->row_length,
                serve_->row_length);
    eof_ = false;
  } else if (serve_->complete) {
    eof_ = true;
  } else {
    Resume();
  }
}

// Runs the statement again, passes over the rows already served, and from there on
// fetches from the database (appending to the entry when nobody else is).
void Query::Resume() {
  const std::string values = ValuesKey();
  // Another query (of this session or, through the store, of another) may have read
  // further since this one started: then its rows go on, the same rows in the same order.
  if (std::shared_ptr<RowStore::Entry> longer = store_->Longer(fb_sql_, values, serve_pos_);
      longer && longer->row_length == serve_->row_length &&
      (longer->rows > serve_pos_ || longer->complete)) {
    // This cannot loop: the new entry has a row at serve_pos_ or is complete, so ServeRow does not
    // come back here.
    serve_ = std::move(longer);
    ServeRow();
    return;
  }
  // With serve_ empty, later calls of Next take rows from the cursor.
  std::shared_ptr<RowStore::Entry> e = std::move(serve_);
  serve_.reset();
  // serve_pos_ is also the number of rows already given out. After rows 0, 1 and 2 it is 3: three
  // fetches are thrown away and the final Fetch reads row 3.
  const size_t skip = serve_pos_;
  OpenCursor();
  auto* rs = static_cast<IResultSet*>(cursor_);
  for (size_t i = 0; i < skip; ++i) {
    int r = conn_.Guard(
        [&] { return Call([&](ThrowStatusWrapper* s) { return rs->fetchNext(s, row_.data()); }); });
    // The statement ended before the rows already served, so there is nothing to go on with and
    // nothing to append.
    if (r != IStatus::RESULT_OK) {
      store_->Resumed(fb_sql_, values, nullptr);
      eof_ = true;
      return;
    }
  }
  // Appending is right only when the entry ends exactly where this query stands; with more rows in
  // it the new ones would be duplicates. If the test fails, fill_ stays null and the rows are read
  // without being kept.
  if (!e->filling && !e->complete && e->rows == skip) {
    fill_ = std::move(e);
    fill_->filling = true;
  }
  store_->Resumed(fb_sql_, values, fill_);
  Fetch();
}

// Clearing the flag lets a later query take over an unfinished entry from its last row.
void Query::StopFilling() {
  if (fill_) fill_->filling = false;
  fill_.reset();
}

void Query::Fetch() {
  auto* rs = static_cast<IResultSet*>(cursor_);
  int r = conn_.Guard(
      [&] { return Call([&](ThrowStatusWrapper* s) { return rs->fetchNext(s, row_.data()); }); });
  eof_ = (r != IStatus::RESULT_OK);
  if (fill_) {
    // Only reaching the real end marks the entry complete; a query closed earlier leaves it open
    // for Resume to extend. When Append refuses a row, only the keeping stops, and this query
    // reads on.
    if (eof_) {
      fill_->complete = true;
      StopFilling();
    } else if (!store_->Append(*fill_, row_.data())) {
      StopFilling();
    }
  }
}

bool Query::Eof() const { return !open_ || eof_; }

void Query::Next() {
  if (!open_ || eof_) return;
  // Three cases: kept rows, where ServeRow may switch to the database; an executed procedure,
  // which has no cursor and ends after its one row; and an open cursor.
  if (serve_) {
    ++serve_pos_;
    ServeRow();
    return;
  }
  if (!cursor_) {
    eof_ = true;
    return;
  }
  Fetch();
}

void Query::Close() {
  if (cursor_ && conn_.Broken()) cursor_ = nullptr;  // dropped with the attachment
  if (cursor_) {
    auto* rs = static_cast<IResultSet*>(cursor_);
    try {
      // Called without Guard, because an error here must not leave Close; DropIfFault sorts it out
      // in the handler.
      Call([&](ThrowStatusWrapper* s) { rs->close(s); });  // releases on success
    } catch (const Error& e) {
      // A cursor that cannot be closed leaves its statement with a cursor open: for a
      // fault (the server went away) the attachment is dropped, otherwise the statement
      // is discarded and prepared anew at its next use.
      cursor_ = nullptr;
      if (!conn_.DropIfFault(e)) {
        rs->release();
        conn_.Discard(st_);
        st_ = nullptr;
      }
    }
    cursor_ = nullptr;
  }
  // Runs whether or not there was a cursor, so closing twice is harmless. A statement that was not
  // discarded stays in st_, ready for the next Execute.
  serve_.reset();
  StopFilling();
  open_ = false;
  eof_ = true;
}

std::string Query::Plan() {
  if (fb_sql_.empty()) return {};
  if (!st_) st_ = conn_.Acquire(fb_sql_, tra_ ? *tra_ : conn_.ReadTransaction());
  return conn_.Guard([&] {
    return Call([&](ThrowStatusWrapper* s) {
      // false asks for the short form of the plan. The text is copied into a string at once.
      const char* p = st_->stmt->getPlan(s, false);
      return std::string(p ? p : "");
    });
  });
}

// The statement acquired here stays in st_, so a following Execute does not acquire it again.
bool Query::OpensCursor() {
  if (fb_sql_.empty()) throw Error("нет текста SQL для выполнения");
  if (!st_) st_ = conn_.Acquire(fb_sql_, tra_ ? *tra_ : conn_.ReadTransaction());
  return st_->has_cursor;
}

uint64_t Query::AffectedRows() {
  if (!st_) return 0;
  return conn_.Guard([&] {
    return Call([&](ThrowStatusWrapper* s) { return st_->stmt->getAffectedRecords(s); });
  });
}

// Gives 0 until Execute, Plan or OpensCursor has prepared the statement, and again after SetSQL
// with a different text.
int Query::FieldCount() const { return st_ ? int(st_->out.size()) : 0; }

std::string Query::FieldName(int col) const { return OutSlot(col).name; }

int Query::FieldIndex(std::string_view name) const {
  if (!st_) return 0;
  std::string up = Upper(name);
  // When two columns share a name, the first one wins; the others can be read by position only.
  for (size_t i = 0; i < st_->out.size(); ++i)
    if (st_->out[i].name == up) return int(i) + 1;
  return 0;
}

int Query::Col(std::string_view name) const {
  int c = FieldIndex(name);
  if (c == 0) throw Error(fmt::format("нет столбца {} в запросе: {}", Upper(name), sql_));
  return c;
}

// The column readers all come through here, so this is the one place that checks a position. The
// reference points into the prepared statement and is good only while st_ is held.
const Slot& Query::OutSlot(int col) const {
  if (!st_ || col < 1 || size_t(col) > st_->out.size())
    throw Error(fmt::format("нет столбца {} в запросе: {}", col, sql_));
  return st_->out[col - 1];
}

bool Query::IsNull(int col) const {
  const Slot& sl = OutSlot(col);
  // Str and Int64 call IsNull before decoding, so this also stops them from reading row_ when
  // there is no current row.
  if (Eof()) throw Error("нет текущей строки: " + sql_);
  return *reinterpret_cast<const int16_t*>(&row_[sl.null_offset]) != 0;
}

bool Query::IsTimestamp(int col) const { return OutSlot(col).type == SQL_TIMESTAMP; }

std::string Query::Str(int col) const {
  const Slot& sl = OutSlot(col);
  if (IsNull(col)) return {};
  const unsigned char* p = &row_[sl.offset];
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  switch (sl.type) {
    case SQL_VARYING: {
      uint16_t len;
      std::memcpy(&len, p, sizeof len);
      // Only the first len bytes after the two-byte length belong to the value; the rest of the
      // slot is not read.
      return trim(std::string(reinterpret_cast<const char*>(p + 2), len));
    }
    // A fixed-length column fills its whole width with trailing blanks, which trim removes.
    case SQL_TEXT: return trim(std::string(reinterpret_cast<const char*>(p), sl.length));
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      // The engine stores a NUMERIC as a scaled integer: 1234 with scale -2 reads as "12.34".
      return ScaledToString(v, sl.scale);
    }
    case SQL_LONG: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return ScaledToString(v, sl.scale);
    }
    case SQL_INT64: {
      int64_t v;
      std::memcpy(&v, p, sizeof v);
      return ScaledToString(v, sl.scale);
    }
    case SQL_FLOAT: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return fmt::format("{}", v);
    }
    case SQL_DOUBLE: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return fmt::format("{}", v);
    }
    case SQL_BOOLEAN: return *p ? "TRUE" : "FALSE";
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      unsigned y, m, dd;
      Master()->getUtilInterface()->decodeDate(d, &y, &m, &dd);
      return fmt::format("{:02}.{:02}.{:04}", dd, m, y);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      unsigned h, mi, s, f;
      Master()->getUtilInterface()->decodeTime(t, &h, &mi, &s, &f);
      // The fraction of a second in f is dropped, here and for timestamps.
      return fmt::format("{:02}:{:02}:{:02}", h, mi, s);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      unsigned y, m, dd, h, mi, s, f;
      Master()->getUtilInterface()->decodeDate(ts.timestamp_date, &y, &m, &dd);
      Master()->getUtilInterface()->decodeTime(ts.timestamp_time, &h, &mi, &s, &f);
      return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", dd, m, y, h, mi, s);
    }
    // The row holds only the blob's id. The contents are fetched now, in the same transaction the
    // statement ran in, and come back without trimming blanks.
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      ITransaction* tra =
          static_cast<ITransaction*>((tra_ ? *tra_ : conn_.ReadTransaction()).handle());
      IAttachment* att = static_cast<IAttachment*>(conn_.AttachmentHandle());
      std::string out;
      conn_.Guard([&] {
        IBlob* blob =
            Call([&](ThrowStatusWrapper* s) { return att->openBlob(s, tra, &id, 0, nullptr); });
        char buf[4096];
        for (;;) {
          unsigned got = 0;
          int r = Call(
              [&](ThrowStatusWrapper* s) { return blob->getSegment(s, sizeof buf, buf, &got); });
          // RESULT_SEGMENT means the segment is longer than the buffer and goes on: 5000 bytes
          // come as 4096 with that result, then 904 with RESULT_OK. Any other result ends the
          // blob.
          if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
          out.append(buf, got);
        }
        Call([&](ThrowStatusWrapper* s) { blob->close(s); });
      });
      return out;
    }
    default: throw Error(fmt::format("у столбца {} тип, который программа не читает", sl.name));
  }
}

std::string Query::Str(std::string_view name) const { return Str(Col(name)); }

int64_t Query::Int64(int col) const {
  const Slot& sl = OutSlot(col);
  if (IsNull(col)) return 0;
  const unsigned char* p = &row_[sl.offset];
  // Unscaled integers are read straight from the row. Everything else goes through its text, so a
  // character column holding "42" works, while a NUMERIC kept as 1200 with scale -2 reads "12.00"
  // and throws.
  if (sl.scale == 0) {
    switch (sl.type) {
      case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
      }
      case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
      }
      case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
      }
      default: break;
    }
  }
  std::string t = Str(col);
  int64_t v = 0;
  if (!ParseInt64(t, v))
    throw Error(fmt::format("столбец {}: \"{}\" - не целое число", sl.name, t));
  return v;
}

// For columns whose values fit in 32 bits; the cast makes no range check, so wider ones are read
// with Int64.
int32_t Query::Int(int col) const { return int32_t(Int64(col)); }
int32_t Query::Int(std::string_view name) const { return Int(Col(name)); }

}  // namespace norvik::fb
