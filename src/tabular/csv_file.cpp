/*
 * Reads a CSV file whole into a sheet of UTF-8 texts and writes a sheet back in a given format.
 * Reading goes in a fixed order: the encoding is settled on the raw bytes, the text is brought to
 * UTF-8, the delimiter is counted in that text, and only then does libcsv split it, its callbacks
 * gathering rows in a Collector. The format that reading reports can be handed to writing, so a
 * result keeps the source's encoding, delimiter and line ends. Writing builds the complete output
 * in memory before it opens the file.
 */
#include "tabular/csv_file.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <fmt/format.h>

#include "dbf/system_reason.h"
#include "text/utf8_cp1251.h"

namespace norvik::tabular {

namespace {

// libcsv's errors in the operator's words.
std::string CsvReason(int error) {
  switch (error) {
    case CSV_EPARSE: return "незакрытые кавычки или текст после закрывающей кавычки";
    case CSV_ENOMEM: return "не хватает памяти";
    case CSV_ETOOBIG: return "поле слишком длинное";
    default: return csv_strerror(error);
  }
}

constexpr char kBom[] = "\xEF\xBB\xBF";

// Checks lead bytes and the continuation bytes they call for. Russian text in cp1251 seldom
// passes: "да" is E4 E0, where E4 asks for three bytes and only two are there. Empty and pure
// ASCII input pass.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xD0 >> 5 is 6, so two bytes. A continuation
    // byte in lead position, or 0xF8 and above, gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length check also keeps the loop below from reading past the end.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path, fmt::format("не открывается: {}", dbf::SystemReason(errno)));
  // The extra parentheses keep this from being parsed as a function declaration. Binary mode
  // leaves "\r\n" as it is, which finding the line end depends on.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(path, "не читается");
  return bytes;
}

// The parser's callbacks collect fields into rows.
struct Collector {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  static void Field(void* s, std::size_t len, void* data) {
    auto* c = static_cast<Collector*>(data);
    c->row.emplace_back(static_cast<const char*>(s), len);
  }
  static void End(int, void* data) {
    auto* c = static_cast<Collector*>(data);
    c->rows.push_back(std::move(c->row));
    // A moved-from vector has no specified content; clear makes it empty for the next row.
    c->row.clear();
  }
};

// Blanks belong to the field: nothing is trimmed.
int NoSpace(unsigned char) { return 0; }

// The header line: the first line that is not empty (the parser skips empty lines), up to
// its first line break outside quotes.
std::string FirstLine(const std::string& text) {
  // For a text of nothing but line breaks the search gives npos; min turns it into size(), so
  // substr returns an empty string instead of throwing.
  const std::size_t start = std::min(text.find_first_not_of("\r\n"), text.size());
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    // A doubled quote inside a field flips the flag twice and so leaves it as it was; no special
    // case is needed.
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && (text[i] == '\n' || text[i] == '\r')) return text.substr(start, i - start);
  }
  return text.substr(start);
}

// In "Город; улица";Дом only the second ";" counts, as the first is inside quotes.
long CountOutsideQuotes(const std::string& text, char c) {
  long n = 0;
  bool quoted = false;
  for (char h : text) {
    if (h == '"') quoted = !quoted;
    if (!quoted && h == c) ++n;
  }
  return n;
}

// first: the field opens a UTF-8 file without a byte order mark, where a leading U+FEFF
// would be read as one.
bool NeedsQuotes(const std::string& f, char delimiter, bool first) {
  // An empty field needs no quotes between delimiters; a row of one empty field is handled in
  // WriteCsv.
  if (f.empty()) return false;
  if (first && f.starts_with(kBom)) return true;
  if (f.front() == ' ' || f.back() == ' ' || f.front() == '\t' || f.back() == '\t') return true;
  return f.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos;
}

void AppendField(std::string& out, const std::string& f, char delimiter, bool first) {
  if (!NeedsQuotes(f, delimiter, first)) {
    out += f;
    return;
  }
  // libcsv writes the quoted form: quotes around, inner quotes doubled.
  std::string quoted(f.size() * 2 + 2, '\0');
  // The buffer is sized for the worst case, every byte a quote, and cut to the length csv_write2
  // returns: a"b gets 8 bytes and uses 6.
  quoted.resize(csv_write2(quoted.data(), quoted.size(), f.data(), f.size(), '"'));
  out += quoted;
}

}  // namespace

TextEncoding DetectEncoding(const std::string& bytes) {
  // The mark is tested first because it is itself valid UTF-8. On input shorter than three bytes
  // compare takes what there is, so an empty file is no error.
  if (bytes.compare(0, 3, kBom) == 0) return TextEncoding::kUtf8Bom;
  return ValidUtf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kCp1251;
}

char DetectDelimiter(const std::string& header_line, const std::string& text) {
  const char candidates[] = {';', ',', '\t', '|'};
  // A header with none of them: one column. Its values may hold any of them unquoted (one
  // address a line), so the delimiter is one the file uses nowhere outside quotes, "," first.
  if (header_line.find_first_of(";,\t|") == std::string::npos) {
    for (char c : {',', ';', '\t', '|'})
      if (CountOutsideQuotes(text, c) == 0) return c;
    // All four occur outside quotes, so none can be ruled out.
    return ',';
  }
  char best = ',';
  long best_count = 0;
  for (char c : candidates) {
    const long n = CountOutsideQuotes(header_line, c);
    // Only a strictly greater count wins, so a tie goes to the earlier candidate: "a;b,c" has one
    // of each and gives ";".
    if (n > best_count) best = c, best_count = n;
  }
  return best;
}

std::optional<TextEncoding> ParseEncoding(const std::string& name) {
  std::string n = name;
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  if (n == "auto" || n.empty()) return std::nullopt;
  if (n == "utf-8" || n == "utf8") return TextEncoding::kUtf8;
  if (n == "utf-8-bom" || n == "utf8-bom") return TextEncoding::kUtf8Bom;
  if (n == "cp1251" || n == "windows-1251") return TextEncoding::kCp1251;
  throw Error("неизвестная кодировка " + Utf8ToCp1251Lossy(name) +
              " (auto, utf-8, utf-8-bom, cp1251)");
}

Sheet ReadCsv(const std::string& path, const CsvOptions& options, CsvFormat* found) {
  std::string bytes = ReadAll(path);
  CsvFormat f;
  f.encoding = options.encoding ? *options.encoding : DetectEncoding(bytes);
  std::string text;
  if (f.encoding == TextEncoding::kCp1251) {
    text = Cp1251ToUtf8(bytes);
  } else {
    // The mark is removed so that it does not become part of the first column's name, and recorded
    // so that WriteCsv puts it back, even when the operator said plain UTF-8.
    if (bytes.compare(0, 3, kBom) == 0) {
      bytes.erase(0, 3);
      f.encoding = TextEncoding::kUtf8Bom;
    }
    // Detection returns kUtf8 only for valid bytes, so this is reached when the operator named
    // UTF-8 or when bad bytes follow a byte order mark.
    if (!ValidUtf8(bytes)) throw Error(path, "текст не в UTF-8 (попробуйте --encoding cp1251)");
    text = std::move(bytes);
  }
  // Searching byte by byte is sound here: the bytes of a multi-byte UTF-8 character are all 0x80
  // or above, so none equals a delimiter or a quote.
  f.delimiter = options.delimiter ? *options.delimiter : DetectDelimiter(FirstLine(text), text);
  const auto lf = text.find('\n');
  // A text without "\n" gets "\r\n". The lf == 0 test guards the look at the byte before.
  f.line_end = lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r') ? "\n" : "\r\n";

  csv_parser p;
  // CSV_STRICT makes a stray quote an error, and CSV_STRICT_FINI makes csv_fini fail on a quote
  // still open at the end.
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) throw Error(path, "не хватает памяти");
  // The parser itself is on the stack; csv_free releases the buffers it holds, also when an
  // exception leaves the function.
  std::unique_ptr<csv_parser, void (*)(csv_parser*)> free_parser(&p, csv_free);
  csv_set_delim(&p, static_cast<unsigned char>(f.delimiter));
  // By default libcsv drops spaces and tabs around unquoted fields.
  csv_set_space_func(&p, NoSpace);
  Collector c;
  const std::size_t done =
      csv_parse(&p, text.data(), text.size(), Collector::Field, Collector::End, &c);
  if (done != text.size() || csv_fini(&p, Collector::Field, Collector::End, &c) != 0) {
    // The line is counted from the breaks before the byte where parsing stopped. An unterminated
    // quote shows up only in csv_fini, so its line is where the text ends, not where the quote
    // opened.
    const long line =
        1 + std::count(text.begin(), text.begin() + std::min(done, text.size()), '\n');
    throw Error(path, fmt::format("строка {}: ошибка CSV: {}", line, CsvReason(csv_error(&p))));
  }
  Sheet sheet;
  // A file without rows gives an empty sheet; the check also keeps size() - 1 from wrapping
  // around.
  if (!c.rows.empty()) {
    sheet.header = std::move(c.rows.front());
    sheet.rows.reserve(c.rows.size() - 1);
    for (std::size_t i = 1; i < c.rows.size(); ++i) {
      Row row;
      row.reserve(c.rows[i].size());
      for (std::string& t : c.rows[i]) row.push_back(Cell{std::move(t), false});
      sheet.rows.push_back(std::move(row));
    }
  }
  // Set last, so *found is untouched when reading throws.
  if (found) *found = f;
  return sheet;
}

void WriteCsv(const std::string& path, const Sheet& sheet, const CsvFormat& f) {
  std::string out;
  if (f.encoding == TextEncoding::kUtf8Bom) out += kBom;
  auto line = [&](auto count, auto text_at) {
    // Nothing is in out before the header line; with kUtf8Bom it already holds the mark.
    const bool opens_file = out.empty() && f.encoding == TextEncoding::kUtf8;
    std::string l;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) l += f.delimiter;
      AppendField(l, text_at(i), f.delimiter, opens_file && i == 0);
    }
    // A line of one empty field would be an empty line, which reading skips: quoted, the
    // row stays.
    if (count == 1 && l.empty()) l = "\"\"";
    // Converting after quoting is fine, as quotes and the delimiters found by detection are ASCII
    // and the same in both encodings.
    out += f.encoding == TextEncoding::kCp1251 ? Utf8ToCp1251Lossy(l) : l;
    out += f.line_end;
  };
  line(sheet.header.size(), [&](std::size_t i) -> const std::string& { return sheet.header[i]; });
  for (const Row& r : sheet.rows)
    line(r.size(), [&](std::size_t i) -> const std::string& { return r[i].text; });
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) throw Error(path, fmt::format("не создается: {}", dbf::SystemReason(errno)));
  const bool ok = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
  // Saved now because fclose may change errno.
  const int err = errno;
  // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands first in
  // the condition so that the file is closed even after a failed write.
  if (std::fclose(fp) != 0 || !ok)
    throw Error(path, fmt::format("не записывается: {}", dbf::SystemReason(ok ? errno : err)));
}

}  // namespace norvik::tabular
