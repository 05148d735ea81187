// A text file written from the start: created anew (a file of that name is replaced), the
// bytes appended as given, closed once. Used for the export and for saving memo lines.
//
// Errors: std::runtime_error naming the path and the system's reason. A file given up by
// an error keeps what was written before it; the destructor closes it without a word.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

class TextFile {
 public:
  // Creates (truncates) path; throws when it cannot.
  explicit TextFile(std::string path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Appends bytes; throws on a write error.
  void Write(std::string_view bytes);
  // Flushes and closes; throws when that fails. Further writes throw.
  void Close();
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(const char* what, int err);
  std::string path_;
  std::FILE* f_ = nullptr;
};

// Writes lines to path (replacing it), each followed by CR LF, bytes as given (cp1251).
// Throws std::runtime_error as TextFile does.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace norvik
