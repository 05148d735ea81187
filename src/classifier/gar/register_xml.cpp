/*
 * Streams an XML file through expat and hands each second-level element to the caller's function
 * as a row. ReadRegisterFile feeds the chunks, while OnStart and OnEnd track the depth and share a
 * Reading with it through expat's user data. A callback cannot report an error directly, so it
 * records the cause there and stops the parser, and the reading loop turns that into an exception.
 */
#include "classifier/gar/register_xml.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "classifier/import/kladr_import.h"
#include "text/utf8_cp1251.h"

namespace norvik::classifier::gar {

// Names are compared exactly, case included. The view points into expat's memory and holds only
// during the on_row call, so a caller that keeps a value must copy it.
std::string_view RegisterRow::Get(std::string_view name) const {
  for (const char** a = attributes_; a[0] != nullptr; a += 2)
    if (name == a[0]) return a[1];
  return {};
}

namespace {

struct ParserDeleter {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The state of one reading, shared with expat's callbacks. Guarded by: one thread, the
// one that calls ReadRegisterFile.
struct Reading {
  XML_Parser parser = nullptr;
  std::string_view root, item;
  const std::function<void(const RegisterRow&)>* on_row = nullptr;
  int depth = 0;
  int64_t rows = 0;
  std::string wrong;  // the element that makes the file not ours
  std::exception_ptr failure;  // thrown by on_row
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* r = static_cast<Reading*>(data);
  ++r->depth;
  if (r->depth == 1) {
    if (r->root != name) {
      r->wrong = name;
      XML_StopParser(r->parser, XML_FALSE);
    }
    return;
  }
  if (r->depth != 2) return;
  if (r->item != name) {
    r->wrong = name;
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  try {
    (*r->on_row)(RegisterRow(attributes));
    // Counted only after on_row returns, so a row that threw is not included.
    ++r->rows;
  } catch (...) {
    // The exception must not unwind through expat's C code, so it is kept here and rethrown once
    // XML_ParseBuffer has returned.
    r->failure = std::current_exception();
    XML_StopParser(r->parser, XML_FALSE);
  }
}

// Keeps the depth balanced, so that each sibling row is again seen at depth 2.
void XMLCALL OnEnd(void* data, const XML_Char*) { --static_cast<Reading*>(data)->depth; }

}  // namespace

int64_t ReadRegisterFile(const std::string& path, std::string_view root, std::string_view item,
                         const std::function<void(const RegisterRow&)>& on_row,
                         const FileProgress& progress) {
  const std::string label = Utf8ToCp1251Lossy(path);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw ImportError(fmt::format("{}: файл не читается", label));
  std::error_code ec;
  // The size only feeds the progress report; if it cannot be read, total is -1 and the reading
  // goes on.
  const int64_t total = int64_t(std::filesystem::file_size(path, ec));
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
  if (!parser) throw ImportError(fmt::format("{}: нет памяти для чтения XML", label));
  Reading r;
  r.parser = parser.get();
  r.root = root;
  r.item = item;
  r.on_row = &on_row;
  XML_SetUserData(parser.get(), &r);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);

  constexpr size_t kChunk = 1 << 20;
  int64_t done = 0;
  int64_t next_report = 0;
  for (;;) {
    // Reads straight into expat's own buffer, which has to be requested anew for every chunk.
    void* buffer = XML_GetBuffer(parser.get(), int(kChunk));
    if (!buffer) throw ImportError(fmt::format("{}: нет памяти для чтения XML", label));
    const size_t got = std::fread(buffer, 1, kChunk, file.get());
    if (got < kChunk && std::ferror(file.get()))
      throw ImportError(fmt::format("{}: ошибка чтения файла", label));
    // A short read marks the end. A file of exactly 2 MB takes a third round with 0 bytes, which
    // still tells expat the document is over, so a truncated one is reported.
    const bool last = got < kChunk;
    done += int64_t(got);
    if (XML_ParseBuffer(parser.get(), int(got), last) == XML_STATUS_ERROR) {
      // A stop made by a callback also arrives as a parse error, so the recorded causes are
      // examined before expat's own message is used.
      if (r.failure) std::rethrow_exception(r.failure);
      if (!r.wrong.empty())
        throw ImportError(fmt::format(
            "{}: это не файл реестра адресов нужного вида (элемент <{}>, ожидался <{}>)", label,
            Utf8ToCp1251Lossy(r.wrong), r.depth <= 1 ? root : item));
      throw ImportError(fmt::format("{}: файл повреждён, строка {}: {}", label,
                                    XML_GetCurrentLineNumber(parser.get()),
                                    XML_ErrorString(XML_GetErrorCode(parser.get()))));
    }
    // Reports after the first chunk, then about every 64 MB (at 1 MB, 65 MB and so on), and at the
    // end.
    if (progress && (done >= next_report || last)) {
      progress(done, total);
      next_report = done + (64 << 20);
    }
    if (last) break;
  }
  return r.rows;
}

}  // namespace norvik::classifier::gar
