// A text file written from the start: the bytes appended as given, closed once. Used for
// the export and for saving memo lines. It is written under a temporary name beside the
// target and takes the target's name (replacing a file of that name) only when Close
// succeeds, so the target is either as it was or complete.
//
// Errors: std::runtime_error naming the path and the system's reason. A file given up (an
// error, or destroyed without Close) leaves nothing behind: the destructor removes the
// temporary file without a word and the target keeps what it held.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

class TextFile {
 public:
  // Starts the file that will replace path; throws when it cannot.
  explicit TextFile(std::string path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Appends bytes; throws on a write error.
  void Write(std::string_view bytes);
  // Flushes, closes and gives the file its name; throws when that fails (the target then
  // keeps what it held). Further writes throw.
  void Close();
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(const char* what, int err);
  std::string path_;
  std::string temp_;  // the name written under until Close
  std::FILE* f_ = nullptr;
};

// Writes lines to path (replacing it), each followed by CR LF, bytes as given (cp1251).
// Throws std::runtime_error as TextFile does.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace norvik
