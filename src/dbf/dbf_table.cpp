// The DBF table: header and field descriptors, the record walk, field values, in-place
// editing and appending. The file rules are described in dbf_table.h.
#include "dbf/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include <fmt/format.h>
#include <type_traits>

#include "dbf/dbf_codepage.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_lock.h"
#include "dbf/dbf_memo.h"
#include "dbf/dbf_values.h"
#include "dbf/system_reason.h"
#include "text/utf8_cp1251.h"

namespace norvik::dbf {
namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr unsigned char kDescriptorEnd = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kDeleted = '*';
// Records are read in blocks of about this many bytes (at least one record).
constexpr size_t kReadBlockBytes = 256 * 1024;
// Checked by Create only; ParseHeader takes as many descriptors as the header length holds.
constexpr int kMaxCreateFields = kMaxFields;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void PutLe16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

using detail::ReadFull;
using detail::WriteFull;

// Case folding for names in cp1251: Latin a..z, Cyrillic а..я and ё.
unsigned char FoldCase(unsigned char c) {
  // In cp1251 the capitals of both ranges lie 32 below the small letters: 'a' 0x61 becomes 0x41,
  // and 0xE0 becomes 0xC0. The letter at 0xB8 is outside that pattern and has its own line.
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0) return static_cast<unsigned char>(c - 32);
  if (c == 0xB8) return 0xA8;
  return c;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so names of different length can't match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsTextBlank(std::string_view raw) { return detail::TrimBlanks(raw).empty(); }

std::string TypeText(unsigned char t) {
  // Only printable ASCII is shown as a character; a control or upper byte could garble the
  // message, so it appears as hex alone.
  if (t >= 0x21 && t < 0x7F) return fmt::format("'{}' (0x{:02X})", static_cast<char>(t), t);
  return fmt::format("0x{:02X}", t);
}

// The memo file beside path: same name, extension ext in the case of the table's own
// extension first, then in the other case.
std::vector<std::string> MemoCandidates(const std::string& path, const char* lower_ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot counts only after the last slash: in "/a.b/table" it belongs to the directory and the
  // name has no extension.
  bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string base = has_ext ? path.substr(0, dot) : path;
  std::string lower = lower_ext, upper = lower_ext;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One capital in the extension is enough: "X.Dbf" tries "X.DBT" first, then "X.dbt". Without an
  // extension the lower case goes first.
  bool upper_first =
      has_ext && std::any_of(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(),
                             [](char c) { return c >= 'A' && c <= 'Z'; });
  if (upper_first) return {base + upper, base + lower};
  return {base + lower, base + upper};
}

}  // namespace

// The whole state of one open table; a closed Table holds a fresh one with fd -1. The current
// record is read from the block cache, or from the edit buffer while editing is set. Writers
// change only that buffer and pending_memo, and Post alone carries them to the files. The field
// methods go through At, which checks that the table is open and the index valid.
struct Table::Impl {
  struct Layout {
    // Counted from the start of the record, whose byte 0 is the deletion flag, so the first field
    // has offset 1.
    uint32_t offset = 0;
    uint32_t length = 0;
    FieldType type = FieldType::kChar;
    int decimals = 0;
  };

  int fd = -1;
  std::string path;
  std::string shown;  // the path as messages name it: cp1251, like every message
  bool read_only = false;
  uint8_t language = 0;
  CodePage text_cp = CodePage::k866;
  // Successful posts since Open; Close starts again from 0 with a new Impl.
  int64_t posts = 0;
  // The defaults fit cp866. For a cp1251 table Open points both at an identity table, so the
  // translating code needs no case of its own.
  const unsigned char* to_1251 = Cp866To1251Table();
  const unsigned char* from_1251 = Cp1251To866Table();
  uint8_t version = 0;
  uint32_t header_len = 0;
  uint32_t record_len = 0;
  // Physical records, deleted ones included: the header's number at Open, plus one for each
  // appended record posted.
  int64_t count = 0;
  // Fields() hands this vector out for changing, so offsets and look-ups go by layout and names,
  // which stay as parsed. The three share one index.
  std::vector<FieldDef> fields;
  std::vector<Layout> layout;
  std::vector<std::string> names;  // as read (cp1251), for look-ups
  // How messages name the fields (Table::ShowAs); empty: by their names.
  std::vector<std::string> shown_names;
  bool shown_as_columns = false;

  // The walk: cur is the 0-based physical index of the current record, -1 at Eof.
  int64_t cur = -1;
  std::vector<char> block;  // records block_first .. block_first + block_n - 1
  int64_t block_first = 0;
  int64_t block_n = 0;
  // The most records Load fetches at once; Open derives it from the record length.
  int64_t block_cap = 1;

  bool editing = false;
  bool appending = false;
  // The value of cur when Append was called, which Cancel puts back.
  int64_t before_append = -1;
  // The record being edited, record_len bytes with the deletion flag. It holds an extra byte only
  // during the write of an appended record.
  std::vector<char> edit;
  // Set by Post and read by Close, which rewrites the header's date and count only when something
  // was posted.
  bool dirty = false;

  bool has_memo = false;
  detail::MemoFile memo;
  std::string memo_missing;  // the memo file looked for, when it is not there
  // New memo texts of the record being edited (field index, cp1251 text), written at Post.
  std::vector<std::pair<int, std::string>> pending_memo;

  // Null means no new text was set. A pointer to an empty string is different: the memo is to be
  // cleared.
  const std::string* PendingMemo(int index) const {
    if (!editing) return nullptr;
    for (const auto& [i, text] : pending_memo)
      if (i == index) return &text;
    return nullptr;
  }
  // Called when a memo is set, so a missing memo file shows at the assignment and not at Post.
  void RequireMemoFile(int index) const {
    if (!memo.IsOpen())
      throw FieldFail(index, fmt::format("нет мемо-файла {}", Utf8ToCp1251Lossy(memo_missing)));
  }

  // Only closes the file and writes no header. This also cleans up when Open throws half way: the
  // unfinished Impl goes, and the lock goes with its file.
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  Error Fail(std::string_view what) const { return Error(fmt::format("{}: {}", shown, what)); }
  Error FieldFail(int index, std::string_view what) const {
    return Error(fmt::format("{}: {} {}: {}", shown, shown_as_columns ? "столбец" : "поле",
                             ShownName(index), what));
  }
  const std::string& ShownName(int index) const {
    // shown_names may be shorter than the field list or have empty entries; such fields keep their
    // own names.
    return index < static_cast<int>(shown_names.size()) && !shown_names[index].empty()
               ? shown_names[index]
               : fields[index].name;
  }
  void RequireOpen() const {
    if (fd < 0) throw Error("таблица DBF не открыта");
  }

  const Layout& At(int index) const {
    RequireOpen();
    if (index < 0 || index >= static_cast<int>(layout.size()))
      throw Fail(fmt::format("нет поля номер {} (в таблице их {})", index, layout.size()));
    return layout[index];
  }

  // Makes record i (0 <= i < count) available in block, reading ahead from i on. With 100-byte
  // records block_cap is 262144 / 100 = 2621, so in a table of 3000 records Load(0) fetches
  // 0..2620 and Load(2621) the remaining 379.
  void Load(int64_t i) {
    if (i >= block_first && i < block_first + block_n) return;
    int64_t n = std::min<int64_t>(block_cap, count - i);
    size_t bytes = static_cast<size_t>(n) * record_len;
    if (block.size() < bytes) block.resize(bytes);
    // The read overwrites the buffer, so the old range is given up first; after a failure no
    // record passes for cached.
    block_n = 0;
    int e = ReadFull(fd, block.data(), bytes, header_len + static_cast<uint64_t>(i) * record_len);
    if (e != 0)
      throw Fail(
          fmt::format("запись {} не читается: {}", i + 1,
                      e == EIO ? "файл короче, чем говорит его заголовок" : SystemReason(e)));
    block_first = i;
    block_n = n;
  }

  // Makes the first undeleted record at or after i current. An i at or past count, or a tail of
  // deleted records only, gives Eof.
  void SeekFrom(int64_t i) {
    for (; i < count; ++i) {
      Load(i);
      if (block[static_cast<size_t>(i - block_first) * record_len] != kDeleted) {
        cur = i;
        return;
      }
    }
    cur = -1;
  }

  const char* Record() const {
    // Reads during an edit see the values set so far, before they are posted.
    if (editing) return edit.data();
    return block.data() + static_cast<size_t>(cur - block_first) * record_len;
  }

  // The field's bytes in the current record.
  std::string_view Raw(int index) const {
    const Layout& l = At(index);
    // A new record can be read although cur may be -1, as after Append on an empty table.
    if (!editing && cur < 0) throw FieldFail(index, "нет текущей записи (конец таблицы)");
    // The view points into edit or block and is good only until that buffer is next refilled or
    // resized.
    return std::string_view(Record() + l.offset, l.length);
  }

  char* Writable(int index) {
    const Layout& l = At(index);
    if (!editing) throw FieldFail(index, "запись не редактируется");
    return edit.data() + l.offset;
  }

  // Memo block number; nullopt when the field holds something else.
  std::optional<uint64_t> MemoBlock(std::string_view raw) const {
    // ParseDescriptor admits memo fields of 4 or 10 bytes only, so the length alone tells the
    // binary form from the digits.
    if (raw.size() == 4) return Le32(reinterpret_cast<const unsigned char*>(raw.data()));
    std::string_view t = detail::TrimBlanks(raw);
    uint64_t v = 0;
    // Blanks run no turn of this loop and give 0, no memo. Ten digits reach at most 9999999999, so
    // v can't overflow.
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
  }

  void Translate(std::string_view raw, std::string& out) const {
    // One byte becomes one byte, so the length is known beforehand.
    out.resize(raw.size());
    TranslateBytes(to_1251, raw.data(), out.data(), raw.size());
  }

  void ReadText(int index, std::string& out) const {
    std::string_view raw = Raw(index);
    const Layout& l = layout[index];
    switch (l.type) {
      // Only trailing blanks go, being the padding that WriteString adds; leading ones are part of
      // the text.
      case FieldType::kChar: Translate(detail::TrimTrailingBlanks(raw), out); return;
      case FieldType::kNumeric:
      // Copied without translation or a check, so malformed digits come out as they stand;
      // ReadInteger and ReadFloat are the ones to reject them.
      case FieldType::kFloat: out.assign(detail::TrimBlanks(raw)); return;
      case FieldType::kLogical:
        // ParseDescriptor has fixed the length at 1, so raw[0] exists.
        switch (raw[0]) {
          case 'T':
          case 't':
          case 'Y':
          case 'y': out.assign("T"); return;
          case 'F':
          case 'f':
          case 'N':
          case 'n': out.assign("F"); return;
          case ' ':
          case '?':
          case '\0': out.clear(); return;
          // An unknown mark is passed on as text here, while ReadInteger throws on it.
          default: Translate(raw, out); return;
        }
      case FieldType::kDate: {
        std::string_view t = detail::TrimBlanks(raw);
        // Zeros count as an empty date, in agreement with IsNull.
        if (t == "00000000") t = {};
        Translate(t, out);
        return;
      }
      case FieldType::kMemo: {
        // Until Post the record still holds the old block number, so the new text has to be looked
        // up first.
        if (const std::string* p = PendingMemo(index)) {
          out = *p;
          return;
        }
        auto b = MemoBlock(raw);
        if (!b) throw FieldFail(index, "номер блока мемо - не число");
        // No memo needs no memo file: this comes before the IsOpen test, so such records stay
        // readable when the file is absent.
        if (*b == 0) {
          out.clear();
          return;
        }
        if (!memo.IsOpen())
          throw FieldFail(index, fmt::format("нет мемо-файла {}", Utf8ToCp1251Lossy(memo_missing)));
        Translate(memo.Read(*b), out);
        return;
      }
    }
  }

  bool IsNull(int index) const {
    std::string_view raw = Raw(index);
    switch (layout[index].type) {
      case FieldType::kLogical: return raw[0] == ' ' || raw[0] == '?' || raw[0] == '\0';
      case FieldType::kDate: return IsTextBlank(raw) || detail::TrimBlanks(raw) == "00000000";
      case FieldType::kMemo: {
        if (const std::string* p = PendingMemo(index)) return p->empty();
        auto b = MemoBlock(raw);
        // A block number that is not a number is not null: the test gives false, and reading the
        // text then reports the damage.
        return b && *b == 0;
      }
      default: return IsTextBlank(raw);
    }
  }

  [[noreturn]] void NotANumber(int index, std::string_view raw, detail::Parse r) const {
    std::string text;
    // The bytes are in the table's code page, while messages are in cp1251.
    Translate(detail::TrimBlanks(raw), text);
    if (r == detail::Parse::kOverflow)
      throw FieldFail(index, fmt::format("\"{}\" вне допустимого диапазона", text));
    throw FieldFail(index, fmt::format("\"{}\" - не число", text));
  }

  // Blank fields read as 0, so a caller who has to tell them from a stored zero asks IsNull.
  int64_t ReadInteger(int index) const {
    std::string_view raw = Raw(index);
    switch (layout[index].type) {
      case FieldType::kLogical:
        switch (raw[0]) {
          case 'T':
          case 't':
          case 'Y':
          case 'y': return 1;
          case 'F':
          case 'f':
          case 'N':
          case 'n':
          case ' ':
          case '?':
          case '\0': return 0;
          // NotANumber never returns, so control can't run on into the memo case.
          default: NotANumber(index, raw, detail::Parse::kBad);
        }
      case FieldType::kMemo: throw FieldFail(index, "у мемо-поля нет числового значения");
      // Character and date fields come here as well as numeric ones; their text is parsed as a
      // number.
      default: {
        int64_t v = 0;
        detail::Parse r = detail::ParseInteger(raw, v);
        if (r == detail::Parse::kBlank) return 0;
        if (r != detail::Parse::kOk) NotANumber(index, raw, r);
        return v;
      }
    }
  }

  double ReadFloat(int index) const {
    const Layout& l = At(index);
    // Takes the letter mapping from ReadInteger, so T gives 1.0 and F or blank 0.0.
    if (l.type == FieldType::kLogical) return static_cast<double>(ReadInteger(index));
    std::string_view raw = Raw(index);
    if (l.type == FieldType::kMemo) throw FieldFail(index, "у мемо-поля нет числового значения");
    double v = 0;
    detail::Parse r = detail::ParseFloat(raw, v);
    if (r == detail::Parse::kBlank) return 0;
    if (r != detail::Parse::kOk) NotANumber(index, raw, r);
    return v;
  }

  // Turns the result of a formatter into an error. The limit is named from the layout, so a field
  // of length 5 with 2 decimals appears as N(5,2). The parameter hides the member shown; FieldFail
  // still puts the member in front.
  void WriteNumberResult(int index, detail::Format r, std::string_view shown) const {
    if (r == detail::Format::kOk) return;
    const Layout& l = layout[index];
    if (r == detail::Format::kBad) throw FieldFail(index, fmt::format("\"{}\" - не число", shown));
    throw FieldFail(index, fmt::format("{} не помещается в {}({},{})", shown,
                                       static_cast<char>(l.type), l.length, l.decimals));
  }

  void WriteDate(int index, std::string_view text, char* dst) const {
    std::string_view t = detail::TrimBlanks(text);
    if (t.empty()) {
      // Date fields are 8 bytes long in every table that opens, so both this and the copy below
      // fill the field exactly.
      std::memset(dst, ' ', 8);
      return;
    }
    if (!detail::ValidDate(t)) throw FieldFail(index, fmt::format("\"{}\" - не дата ГГГГММДД", t));
    // Takes eight bytes of t, so ValidDate must pass no shorter text.
    std::memcpy(dst, t.data(), 8);
  }

  // Puts cp1251 text into the edit buffer in the form the field's type needs. Nothing reaches a
  // file before Post.
  void WriteString(int index, std::string_view text) {
    char* dst = Writable(index);
    const Layout& l = layout[index];
    switch (l.type) {
      case FieldType::kChar: {
        // Text longer than the field is cut without an error: "ABCDEF" in a field of length 4 is
        // stored as "ABCD". Shorter text is padded with blanks.
        size_t n = std::min<size_t>(text.size(), l.length);
        TranslateBytes(from_1251, text.data(), dst, n);
        std::memset(dst + n, ' ', l.length - n);
        return;
      }
      case FieldType::kNumeric:
      case FieldType::kFloat:
        WriteNumberResult(
            index, detail::FormatNumber(text, static_cast<int>(l.length), l.decimals, dst), text);
        return;
      case FieldType::kLogical: {
        std::string_view t = detail::TrimBlanks(text);
        // 'x' stands for any text that is not one character, so "TRUE" ends in the default case
        // and throws. Empty or blank text is then turned into a blank, the null value.
        char c = t.size() == 1 ? t[0] : 'x';
        if (t.empty()) c = ' ';
        switch (c) {
          case 'T':
          case 't':
          case 'Y':
          case 'y': *dst = 'T'; return;
          case 'F':
          case 'f':
          case 'N':
          case 'n': *dst = 'F'; return;
          case '?':
          case ' ': *dst = c; return;
          default:
            throw FieldFail(
                index, fmt::format("\"{}\" - не логическое значение (T, F, Y, N или ?)", text));
        }
      }
      case FieldType::kDate: WriteDate(index, text, dst); return;
      case FieldType::kMemo: SetPendingMemo(index, std::string(text)); return;
    }
  }

  void SetPendingMemo(int index, std::string text) {
    // Checked even for an empty text, so clearing a memo also needs the memo file.
    RequireMemoFile(index);
    // One entry per field: a second assignment replaces the first, and only the last text is
    // written to the memo file.
    for (auto& [i, t] : pending_memo)
      if (i == index) {
        t = std::move(text);
        return;
      }
    pending_memo.emplace_back(index, std::move(text));
  }

  // Appends the pending memos to the memo file and puts their block numbers into the
  // record being edited. Throws WriteError.
  void WritePendingMemos() {
    std::string raw;
    for (const auto& [index, text] : pending_memo) {
      const Layout& l = layout[index];
      char* dst = edit.data() + l.offset;
      uint64_t block = 0;
      // Empty text takes no block; the field then gets block 0, or blanks, which both read as no
      // memo. The blocks of the former memo stay in the file unchanged.
      if (!text.empty()) {
        raw.resize(text.size());
        TranslateBytes(from_1251, text.data(), raw.data(), text.size());
        block = memo.Append(raw);
      }
      // The same choice by length as in MemoBlock, so what is written here reads back there.
      if (l.length == 4) {
        unsigned char b[4];
        PutLe32(b, static_cast<uint32_t>(block));
        std::memcpy(dst, b, 4);
      } else if (block == 0) {
        std::memset(dst, ' ', l.length);
      } else {
        // Right-aligned digits: block 57 in a ten-byte field is eight blanks and "57". Append
        // keeps block numbers within 32 bits, at most ten digits, so they fit.
        std::string digits = std::to_string(block);
        std::memset(dst, ' ', l.length);
        std::memcpy(dst + l.length - digits.size(), digits.data(), digits.size());
      }
    }
    // Reached only when all memos are written. The edit buffer now holds their numbers, so reads
    // and a repeated Post no longer need the texts.
    pending_memo.clear();
  }

  void WriteInteger(int index, int64_t v) {
    char* dst = Writable(index);
    const Layout& l = layout[index];
    // The longest int64_t, the minimum, takes 20 characters, so to_chars can't run out of room and
    // ec needs no test.
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<size_t>(p - buf));
    switch (l.type) {
      case FieldType::kChar:
        // WriteString would cut the text, and cut digits are another number: 12345 in C(4) would
        // become 1234. So this throws.
        if (text.size() > l.length)
          throw FieldFail(index, fmt::format("{} не помещается в C({})", text, l.length));
        WriteString(index, text);
        return;
      case FieldType::kNumeric:
      case FieldType::kFloat:
        WriteNumberResult(
            index, detail::FormatInteger(v, static_cast<int>(l.length), l.decimals, dst), text);
        return;
      case FieldType::kLogical: *dst = v != 0 ? 'T' : 'F'; return;
      // The digits are taken as a date: 20240131 is stored as 31 January 2024.
      case FieldType::kDate: WriteDate(index, text, dst); return;
      case FieldType::kMemo: throw FieldFail(index, "в мемо-поле пишется текст, а не число");
    }
  }

  void WriteNull(int index) {
    char* dst = Writable(index);
    // A memo is cleared through the pending list, so that Cancel can drop the change and Post
    // chooses the empty form for the field's length.
    if (layout[index].type == FieldType::kMemo) {
      SetPendingMemo(index, std::string());
      return;
    }
    std::memset(dst, ' ', layout[index].length);
  }

  // Writes the edited record to the table file. If a write throws, editing stays set and the edit
  // buffer is kept, so the caller can post again or cancel.
  void Post() {
    RequireOpen();
    if (!editing) throw Fail("никакая запись не редактируется");
    // The memos first: the record then points to blocks that are all written.
    if (!pending_memo.empty()) WritePendingMemos();
    if (appending) {
      // The header keeps the count in 32 bits, so one more record could not be recorded there.
      if (count >= int64_t{0xFFFFFFFF}) throw Fail("в таблицу больше не помещаются записи");
      // The record and the end-of-file mark after it, in one write.
      edit.push_back(kEndOfFile);
      // The first byte after the last counted record, where the old end-of-file mark stands; the
      // new record overwrites it. With a 97-byte header and three 20-byte records this is 97 + 60
      // = 157.
      uint64_t off = header_len + static_cast<uint64_t>(count) * record_len;
      int e = WriteFull(fd, edit.data(), edit.size(), off);
      // Done before the error test, so after a failure the buffer is again one record long and a
      // second Post starts right.
      edit.pop_back();
      if (e != 0)
        throw WriteError(
            fmt::format("{}: запись {} не записана: {}", shown, count + 1, SystemReason(e)));
      // Only after the write, so a failed append changes neither the count nor the current record.
      // The new record becomes current with index count - 1.
      cur = count++;
      // The cache is replaced by this one record. A later move to an earlier record reads its
      // block again.
      if (block.size() < record_len) block.resize(record_len);
      std::memcpy(block.data(), edit.data(), record_len);
      block_first = cur;
      block_n = 1;
    } else {
      uint64_t off = header_len + static_cast<uint64_t>(cur) * record_len;
      const bool cached = cur >= block_first && cur < block_first + block_n;
      char* before =
          cached ? block.data() + static_cast<size_t>(cur - block_first) * record_len : nullptr;
      if (int e = WriteFull(fd, edit.data(), record_len, off); e != 0) {
        // A write can stop part-way (file size limit, no space for a block): put back the
        // record as it was, so that the file never holds half of the new record. The bytes
        // that reached the file can be written again; the rest were never changed.
        if (before) WriteFull(fd, before, record_len, off);
        throw WriteError(
            fmt::format("{}: запись {} не записана: {}", shown, cur + 1, SystemReason(e)));
      }
      // Without this, reads after Post would still get the old values from the cache.
      if (before) std::memcpy(before, edit.data(), record_len);
    }
    editing = appending = false;
    dirty = true;
    ++posts;
  }

  // Drops the edit without touching a file. After an edit of an existing record the cache still
  // holds the old bytes, so nothing needs to be read again.
  void Cancel() {
    if (!editing) return;
    if (appending) cur = before_append;
    editing = appending = false;
    pending_memo.clear();
  }

  // Writes the header's date of last update and record count.
  void WriteHeaderCounts() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    unsigned char h[7];
    // tm_year counts from 1900 and has to fit one byte, so 2024 is stored as 124; tm_mon counts
    // from 0, hence the + 1 below.
    h[0] = static_cast<unsigned char>(std::clamp(tm.tm_year, 0, 255));
    h[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    h[2] = static_cast<unsigned char>(tm.tm_mday);
    PutLe32(h + 3, static_cast<uint32_t>(count));
    // Starts at offset 1 to keep the version byte: the date goes to bytes 1..3 and the count to
    // 4..7, where ParseHeader reads it.
    WriteFull(fd, h, sizeof h, 1);
  }

  void ParseHeader(uint64_t file_size);
  void ParseDescriptor(const unsigned char* d, int number, uint32_t& offset);
};

// Fills the layout from the header and refuses a file whose lengths contradict each other, so that
// later code can compute offsets without checks. The code page tables must be set before, since
// field names are translated here.
void Table::Impl::ParseHeader(uint64_t file_size) {
  if (file_size < kHeaderSize)
    throw Fail(
        fmt::format("не таблица DBF: в файле {} байт, меньше, чем нужно заголовку", file_size));
  unsigned char h[kHeaderSize];
  if (int e = ReadFull(fd, h, kHeaderSize, 0); e != 0)
    throw Fail(fmt::format("заголовок не читается: {}", SystemReason(e)));
  version = h[0];
  switch (version) {
    case 0x03:
    case 0x04:
    case 0x83:
    case 0x8B:
    case 0xF5: break;
    default: throw Fail(fmt::format("не таблица dBase III/IV (байт версии 0x{:02X})", version));
  }
  count = Le32(h + 4);
  header_len = Le16(h + 8);
  record_len = Le16(h + 10);
  // 32 bytes of header, one 32-byte descriptor and the end mark make 65, the least for a table
  // with a field.
  if (header_len < kHeaderSize + kDescriptorSize + 1)
    throw Fail(fmt::format("длина заголовка {} мала для таблицы с полем", header_len));
  // Also keeps file_size - header_len below from wrapping.
  if (header_len > file_size)
    throw Fail(
        fmt::format("длина заголовка {} выходит за конец файла ({} байт)", header_len, file_size));
  // The deletion flag and at least one byte of data. Open later divides by this length.
  if (record_len < 2) throw Fail(fmt::format("длина записи {} слишком мала", record_len));

  std::vector<unsigned char> hdr(header_len);
  if (int e = ReadFull(fd, hdr.data(), header_len, 0); e != 0)
    throw Fail(fmt::format("заголовок не читается: {}", SystemReason(e)));
  uint32_t offset = 1;  // byte 0 of a record is the deletion flag
  size_t pos = kHeaderSize;
  for (int number = 1;; ++number) {
    if (pos >= header_len)
      throw Fail(fmt::format("у описаний полей нет метки конца в пределах длины заголовка {}",
                             header_len));
    // Looked for before the room for a descriptor is checked, because the mark is one byte and may
    // be the last of the header.
    if (hdr[pos] == kDescriptorEnd) break;
    if (pos + kDescriptorSize > header_len)
      throw Fail(fmt::format("описание поля {} выходит за длину заголовка {}", number, header_len));
    ParseDescriptor(hdr.data() + pos, number, offset);
    pos += kDescriptorSize;
  }
  if (fields.empty()) throw Fail("в таблице нет полей");
  // Only a record too short for its fields is refused; bytes left over after the last field are
  // allowed and keep their content in an edit.
  if (offset > record_len)
    throw Fail(fmt::format("длина записи {} меньше, чем нужно ее полям ({})", record_len, offset));
  uint64_t data_end = header_len + static_cast<uint64_t>(count) * record_len;
  // A longer file is accepted, since at least the end-of-file mark may follow the data.
  if (data_end > file_size) {
    // Whole records only: a 97-byte header, 20-byte records and a file of 150 bytes give 53 / 20 =
    // 2.
    uint64_t complete = (file_size - header_len) / record_len;
    throw Fail(
        fmt::format("файл обрезан: заголовок считает {} записей по {} байт, в файле {} "
                    "полных записей",
                    count, record_len, complete));
  }
}

// Checks one 32-byte descriptor and adds the field to fields, layout and names together, which
// keeps their indexes equal. offset comes in as this field's place and leaves as the next one's.
void Table::Impl::ParseDescriptor(const unsigned char* d, int number, uint32_t& offset) {
  size_t nl = 0;
  while (nl < 11 && d[nl] != 0) ++nl;
  if (nl == 0) throw Fail(fmt::format("у описания поля {} пустое имя", number));
  // Refuses blanks and control bytes, but lets bytes from 0x80 pass, since names may be Cyrillic.
  for (size_t i = 0; i < nl; ++i)
    if (d[i] < 0x21 || d[i] == 0x7F)
      throw Fail(fmt::format("у описания поля {} испорченное имя", number));
  std::string name;
  Translate(std::string_view(reinterpret_cast<const char*>(d), nl), name);
  unsigned char type = d[11];
  uint32_t len = d[16];
  int dec = d[17];
  auto bad = [&](std::string_view what) {
    return Fail(fmt::format("поле {} (описание {}): {}", name, number, what));
  };
  auto bad_length = [&]() {
    return bad(fmt::format("невозможная длина {} с {} знаками после запятой для типа {}", len, dec,
                           static_cast<char>(type)));
  };
  switch (type) {
    case 'C':
      // Text fields longer than 255 keep the high byte of the length in the decimals byte.
      len |= static_cast<uint32_t>(dec) << 8;
      // The byte is used up as part of the length and is no longer a number of decimals: bytes
      // 0x2C and 0x01 make 44 + 256 = 300.
      dec = 0;
      if (len == 0) throw bad_length();
      break;
    case 'N':
    case 'F':
      // Wider than what Create allows, so tables with N fields of 21 to 32 bytes still open. The
      // decimals must be fewer than the length: N(5,4) passes, N(5,5) does not.
      if (len == 0 || len > 32 || (dec != 0 && dec >= static_cast<int>(len))) throw bad_length();
      break;
    case 'L':
      if (len != 1) throw bad_length();
      dec = 0;
      break;
    case 'D':
      if (len != 8) throw bad_length();
      dec = 0;
      break;
    case 'M':
      // MemoBlock and WritePendingMemos know these two forms only.
      if (len != 10 && len != 4) throw bad_length();
      dec = 0;
      // Makes Open look for the memo file once the header is parsed.
      has_memo = true;
      break;
    default: throw bad(fmt::format("тип {} не поддерживается", TypeText(type)));
  }
  FieldDef def;
  def.name = name;
  def.type = static_cast<FieldType>(type);
  def.length = static_cast<int>(len);
  def.decimals = dec;
  def.display_width = def.length;
  fields.push_back(def);
  layout.push_back(Layout{offset, len, def.type, dec});
  names.push_back(name);
  offset += len;
}

DataKind KindOf(const FieldDef& def) {
  switch (def.type) {
    case FieldType::kChar: return DataKind::kString;
    case FieldType::kNumeric:
    // The declared decimals decide, not the stored values: N(8,0) is an integer field and N(8,2) a
    // float one.
    case FieldType::kFloat: return def.decimals > 0 ? DataKind::kFloat : DataKind::kInteger;
    default: return DataKind::kOther;
  }
}

// ---- Field ----

const FieldDef& Field::Def() const {
  // A Field is only a table and an index, so each use checks again: after Close it throws, and
  // after another Open it means the field at that index in the new table.
  table_->impl_->At(index_);
  return table_->impl_->fields[index_];
}
bool Field::IsNull() const { return table_->impl_->IsNull(index_); }
std::string Field::AsString() const {
  std::string s;
  table_->impl_->ReadText(index_, s);
  return s;
}
// Gives the same text as AsString but reuses the caller's string, which saves an allocation per
// record in a long walk.
void Field::ReadString(std::string& out) const { table_->impl_->ReadText(index_, out); }
int64_t Field::AsInteger() const { return table_->impl_->ReadInteger(index_); }
double Field::AsFloat() const { return table_->impl_->ReadFloat(index_); }
void Field::SetString(std::string_view cp1251) { table_->impl_->WriteString(index_, cp1251); }
void Field::SetInteger(int64_t v) { table_->impl_->WriteInteger(index_, v); }
void Field::SetNull() { table_->impl_->WriteNull(index_); }

// ---- Table ----

Table::Table() : impl_(std::make_unique<Impl>()) {}
// Goes through Close because the Impl destructor alone would not write the header's date and
// count.
Table::~Table() { Close(); }

std::optional<CodePage> CodePageOfLanguageByte(uint8_t byte) {
  switch (byte) {
    case 0x26:
    case 0x65: return CodePage::k866;
    case 0xC9: return CodePage::k1251;
    // An unknown byte decides nothing; Open then takes the code page from its options.
    default: return std::nullopt;
  }
}

namespace {

int CodePageNumber(CodePage cp) { return cp == CodePage::k1251 ? 1251 : 866; }

}  // namespace

void Table::Open(const std::string& path, CodePage cp, bool read_only) {
  OpenOptions o;
  o.read_only = read_only;
  o.code_page = cp;
  Open(path, o);
}

// Builds a new Impl and hands it over only as the last step. The former table is closed first, so
// if anything throws the Table is left closed.
void Table::Open(const std::string& path, const OpenOptions& o) {
  Close();
  auto im = std::make_unique<Impl>();
  im->path = path;
  im->shown = Utf8ToCp1251Lossy(path);
  im->read_only = o.read_only;
  im->fd = ::open(path.c_str(), (o.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (im->fd < 0) throw im->Fail(fmt::format("не открывается: {}", SystemReason(errno)));
  struct stat st {};
  if (::fstat(im->fd, &st) != 0)
    throw im->Fail(fmt::format("не открывается: {}", SystemReason(errno)));
  if (!S_ISREG(st.st_mode)) throw im->Fail("не обычный файл");
  // The lock before the first read: what is read is what no other writer is changing.
  if (!o.lock && !o.read_only)
    throw im->Fail("таблица без блокировки открывается только для чтения");
  switch (o.lock ? detail::LockWholeFile(im->fd, !o.read_only) : detail::LockResult::kLocked) {
    case detail::LockResult::kLocked: break;
    case detail::LockResult::kBusy:
      throw TableBusy(im->shown + ": таблица занята другой программой");
    case detail::LockResult::kFailed:
      if (!o.read_only)
        throw im->Fail(fmt::format("не удается заблокировать: {}", SystemReason(errno)));
      break;  // reading goes on unlocked where the file system has no locks
  }
  // The language byte decides the translation of the field names too.
  unsigned char lang = 0;
  if (st.st_size >= static_cast<off_t>(kHeaderSize) && ReadFull(im->fd, &lang, 1, 29) == 0)
    im->language = lang;
  // A known byte wins over the option. It is an error for the two to differ only when the caller
  // has named the code page expressly.
  const std::optional<CodePage> named_by_byte = CodePageOfLanguageByte(im->language);
  if (named_by_byte && o.code_page_named && *named_by_byte != o.code_page)
    throw CodePageMismatch(
        fmt::format("{}: байт языка 0x{:02X} говорит о кодовой странице {}, а названа {}",
                    im->shown, im->language, CodePageNumber(*named_by_byte),
                    CodePageNumber(o.code_page)),
        *named_by_byte, o.code_page, im->language);
  im->text_cp = named_by_byte.value_or(o.code_page);
  if (im->text_cp == CodePage::k1251) {
    // Shared by all cp1251 tables and filled once, when the first of them is opened; it is not
    // changed afterwards.
    static unsigned char identity[256];
    static bool init = [] {
      for (int i = 0; i < 256; ++i) identity[i] = static_cast<unsigned char>(i);
      return true;
    }();
    (void)init;
    im->to_1251 = im->from_1251 = identity;
  }
  im->ParseHeader(static_cast<uint64_t>(st.st_size));
  // ParseHeader has limited the record length to 2..65535, so this gives from 131072 down to 4
  // records.
  im->block_cap = std::max<int64_t>(1, static_cast<int64_t>(kReadBlockBytes / im->record_len));
  if (im->has_memo) {
    // The version byte picks the memo layout: 0xF5 is FoxPro, 0x8B and 0x04 are dBase IV, and the
    // others that ParseHeader admits are read as dBase III.
    detail::MemoKind kind = im->version == 0xF5                          ? detail::MemoKind::kFpt
                            : im->version == 0x8B || im->version == 0x04 ? detail::MemoKind::kDbt4
                                                                         : detail::MemoKind::kDbt3;
    auto candidates = MemoCandidates(path, kind == detail::MemoKind::kFpt ? ".fpt" : ".dbt");
    for (const auto& c : candidates)
      if (im->memo.Open(c, kind, o.read_only, o.lock)) break;
    // A missing memo file doesn't stop Open: the other fields stay usable, and an error naming
    // this path comes only when a memo is needed.
    if (!im->memo.IsOpen()) im->memo_missing = candidates.front();
  }
  im->SeekFrom(0);
  impl_ = std::move(im);
}

// Checks all fields and builds the header in memory before the file is created, so bad definitions
// leave no file behind and don't empty an existing one. Ends by opening the new table for writing.
void Table::Create(const std::string& path, const std::vector<FieldDef>& fields, CodePage cp,
                   bool overwrite) {
  Close();
  auto fail = [&](std::string_view what) {
    return Error(fmt::format("{}: таблица не создается: {}", Utf8ToCp1251Lossy(path), what));
  };
  if (fields.empty()) throw fail("не задано ни одного поля");
  if (static_cast<int>(fields.size()) > kMaxCreateFields)
    throw fail(
        fmt::format("задано полей: {}, допустимо не больше {}", fields.size(), kMaxCreateFields));
  const uint32_t header_len =
      static_cast<uint32_t>(kHeaderSize + kDescriptorSize * fields.size() + 1);
  // One byte more than the header, for the end-of-file mark: two fields give a header of 32 + 64 +
  // 1 = 97 bytes and a file of 98.
  std::vector<unsigned char> h(header_len + 1, 0);
  std::vector<std::string> seen;
  uint32_t offset = 1;
  bool has_memo = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    std::string name = f.name;
    bool ok = !name.empty() && name.size() <= 10 &&
              ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') ||
               name[0] == '_');
    for (char& c : name) {
      // Names are stored in capitals, so "name" and "NAME" collide in the check for duplicates
      // below.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) ok = false;
    }
    if (!ok)
      throw fail(
          fmt::format("имя поля \"{}\" - не от 1 до 10 латинских букв, цифр или _ "
                      "с буквой в начале",
                      f.name));
    for (const auto& s : seen)
      if (s == name) throw fail(fmt::format("имя поля {} встречается дважды", name));
    seen.push_back(name);
    int len = f.length, dec = f.decimals;
    auto bad = [&]() {
      return fail(
          fmt::format("поле {}: невозможная длина {} с {} знаками после запятой для типа {}", name,
                      f.length, f.decimals, static_cast<char>(f.type)));
    };
    switch (f.type) {
      case FieldType::kChar:
        // At most 254 keeps the length in one byte, so the decimals byte stays 0 and
        // ParseDescriptor reads the same length back.
        if (len < 1 || len > 254 || dec != 0) throw bad();
        break;
      case FieldType::kNumeric:
      case FieldType::kFloat:
        // Decimals need room for the point and one digit before it: N(5,3) is allowed, N(5,4) is
        // not.
        if (len < 1 || len > 20 || dec < 0 || (dec != 0 && dec > len - 2)) throw bad();
        break;
      case FieldType::kLogical:
        // Length 0 asks for the one length the type can have; dates and memos below do the same
        // with 8 and 10.
        if (len == 0) len = 1;
        if (len != 1 || dec != 0) throw bad();
        break;
      case FieldType::kDate:
        if (len == 0) len = 8;
        if (len != 8 || dec != 0) throw bad();
        break;
      case FieldType::kMemo:
        if (len == 0) len = 10;
        if (len != 10 || dec != 0) throw bad();
        has_memo = true;
        break;
      default: throw fail(fmt::format("поле {}: неизвестный тип", name));
    }
    unsigned char* d = h.data() + kHeaderSize + kDescriptorSize * i;
    std::memcpy(d, name.data(), name.size());
    // The values of FieldType are the type letters themselves, which ParseDescriptor casts back.
    d[11] = static_cast<unsigned char>(f.type);
    PutLe32(d + 12, offset);
    d[16] = static_cast<unsigned char>(len);
    d[17] = static_cast<unsigned char>(dec);
    offset += static_cast<uint32_t>(len);
  }
  // The record length has 16 bits in the header. offset started at 1 for the deletion flag, so
  // after the loop it is the full record length.
  if (offset > 0xFFFF) throw fail(fmt::format("записи по {} байт слишком длинные", offset));
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // 0x83 makes Open choose the dBase III layout, which is the one CreateDbt3 writes.
  h[0] = has_memo ? 0x83 : 0x03;
  h[1] = static_cast<unsigned char>(std::clamp(tm.tm_year, 0, 255));
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  PutLe16(h.data() + 8, header_len);
  PutLe16(h.data() + 10, offset);
  // The qualified name is needed, since inside Table the member LanguageByte hides the free
  // function.
  h[29] = ::norvik::dbf::LanguageByte(cp);
  h[header_len - 1] = kDescriptorEnd;
  h[header_len] = static_cast<unsigned char>(kEndOfFile);

  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw fail("файл уже есть");
    throw fail(SystemReason(errno));
  }
  int e = WriteFull(fd, h.data(), h.size(), 0);
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) throw fail(SystemReason(e));
  // Has to come before Open, which looks for the memo file; both take the first name from
  // MemoCandidates.
  if (has_memo) detail::MemoFile::CreateDbt3(MemoCandidates(path, ".dbt").front(), overwrite);
  Open(path, cp, false);
}

void Table::Close() {
  if (!impl_ || impl_->fd < 0) return;
  // An edit that was not posted is dropped here, whereas First, Next and Go post it.
  impl_->editing = impl_->appending = false;
  if (impl_->dirty && !impl_->read_only) impl_->WriteHeaderCounts();
  // Destroying the old Impl closes the table and memo files, which ends their locks; the new one
  // keeps impl_ valid for IsOpen and the other queries.
  impl_ = std::make_unique<Impl>();
}

bool Table::IsOpen() const { return impl_->fd >= 0; }
const std::string& Table::Path() const { return impl_->path; }
bool Table::ReadOnly() const { return impl_->read_only; }
CodePage Table::TextCodePage() const { return impl_->text_cp; }
uint8_t Table::LanguageByte() const { return impl_->language; }
int64_t Table::Posts() const { return impl_->posts; }

void Table::First() {
  impl_->RequireOpen();
  if (impl_->editing) impl_->Post();
  impl_->SeekFrom(0);
}

void Table::Next() {
  impl_->RequireOpen();
  if (impl_->editing) impl_->Post();
  // At Eof this does nothing. After an append the new record is current and last, so the step
  // leads to Eof.
  if (impl_->cur >= 0) impl_->SeekFrom(impl_->cur + 1);
}

void Table::Go(int64_t recno) {
  impl_->RequireOpen();
  if (impl_->editing) impl_->Post();
  // recno counts from 1, and smaller values mean 1. If record 5 is deleted and 6 is not, Go(5)
  // stops at 6; a number past the end gives Eof.
  impl_->SeekFrom(std::max<int64_t>(recno, 1) - 1);
}

// During an edit there is a record to work on, even when a new one was started with cur at -1.
bool Table::Eof() const { return impl_->fd < 0 || (!impl_->editing && impl_->cur < 0); }
int64_t Table::RecordCount() const { return impl_->count; }
int64_t Table::RecNo() const {
  // The number the new record will get at Post. Otherwise cur + 1 applies, which is 0 at Eof.
  if (impl_->appending) return impl_->count + 1;
  return impl_->cur + 1;
}

int Table::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

Field Table::FieldAt(int index) {
  impl_->At(index);
  return Field(this, index);
}

std::optional<Field> Table::FindField(std::string_view name) {
  impl_->RequireOpen();
  // Compares with the names as read, without regard to case, and not with those set by ShowAs. Of
  // equal names the first wins.
  for (size_t i = 0; i < impl_->names.size(); ++i)
    if (NamesEqual(impl_->names[i], name)) return Field(this, static_cast<int>(i));
  return std::nullopt;
}

Field Table::FieldByName(std::string_view name) {
  if (auto f = FindField(name)) return *f;
  impl_->RequireOpen();
  std::string have;
  // Lists the fields as ShowAs named them, so the message uses the names the user knows.
  for (size_t i = 0; i < impl_->names.size(); ++i)
    have += (i ? ", " : "") + impl_->ShownName(static_cast<int>(i));
  if (impl_->shown_as_columns)
    throw impl_->Fail(fmt::format("нет столбца \"{}\" (есть столбцы: {})", name, have));
  throw impl_->Fail(fmt::format("нет поля \"{}\" (есть поля: {})", name, have));
}

// Changes error messages only; Path and look-ups by name stay as they were. The setting ends with
// Close.
void Table::ShowAs(const std::string& file, const std::vector<std::string>& names, bool columns) {
  impl_->RequireOpen();
  impl_->shown = file;
  impl_->shown_names = names;
  impl_->shown_as_columns = columns;
}

std::vector<std::string> Table::FieldNames() const { return impl_->names; }
std::vector<FieldDef>& Table::Fields() { return impl_->fields; }

void Table::Edit() {
  impl_->RequireOpen();
  if (impl_->read_only) throw impl_->Fail("таблица открыта только для чтения");
  // A repeated call keeps the changes made so far, where copying the record again would lose them.
  if (impl_->editing) return;
  if (impl_->cur < 0) throw impl_->Fail("нет текущей записи для правки (конец таблицы)");
  const char* r = impl_->Record();
  // Copies the whole record with its flag and any bytes outside the fields, so Post writes back
  // unchanged what was not set.
  impl_->edit.assign(r, r + impl_->record_len);
  impl_->pending_memo.clear();
  impl_->editing = true;
  impl_->appending = false;
}

void Table::Post() { impl_->Post(); }
void Table::Cancel() { impl_->Cancel(); }
bool Table::Editing() const { return impl_->editing; }

void Table::Append() {
  impl_->RequireOpen();
  if (impl_->read_only) throw impl_->Fail("таблица открыта только для чтения");
  // Unlike First, Next and Go, this does not post an open edit; the caller has to post or cancel
  // it first.
  if (impl_->editing) throw impl_->Fail("запись уже редактируется");
  // A blank in byte 0 marks the record as not deleted.
  impl_->edit.assign(impl_->record_len, ' ');
  impl_->pending_memo.clear();
  impl_->before_append = impl_->cur;
  impl_->editing = impl_->appending = true;
}

}  // namespace norvik::dbf
