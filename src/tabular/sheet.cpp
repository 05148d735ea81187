/*
 * Derives a list's format and its default result name from the path alone, without touching the
 * file. Both rest on one search for the extension, so they agree on what counts as one.
 */
#include "tabular/sheet.h"

#include <algorithm>
#include <cctype>

#include "text/utf8_cp1251.h"

namespace norvik::tabular {

namespace {

// The extension of the file name part, dot included, or empty.
std::string::size_type ExtensionPos(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot in a directory name is no extension: in "data.v2/list" the dot comes before the slash.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  if (dot == (slash == std::string::npos ? 0 : slash + 1)) return std::string::npos;  // ".hidden"
  return dot;
}

}  // namespace

// Only the path is converted; what is appended as given, so it must already be in cp1251.
Error::Error(const std::string& path, const std::string& what)
    : std::runtime_error(Utf8ToCp1251Lossy(path) + ": " + what) {}

FileFormat FormatOfPath(const std::string& path) {
  const auto dot = ExtensionPos(path);
  if (dot == std::string::npos) return FileFormat::kDbf;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".csv" || ext == ".txt") return FileFormat::kCsv;
  if (ext == ".xlsx") return FileFormat::kXlsx;
  return FileFormat::kDbf;
}

// The extension stays last, so FormatOfPath gives the result the same format as the source.
std::string DefaultOutPath(const std::string& path) {
  const auto dot = ExtensionPos(path);
  if (dot == std::string::npos) return path + ".norvik";
  return path.substr(0, dot) + ".norvik" + path.substr(dot);
}

}  // namespace norvik::tabular
