#include "text/text_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace norvik {

TextFile::TextFile(std::string path) : path_(std::move(path)) {
  f_ = std::fopen(path_.c_str(), "wb");
  if (!f_) Fail("cannot create", errno);
}

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

void TextFile::Fail(const char* what, int err) {
  throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(err));
}

void TextFile::Write(std::string_view bytes) {
  if (!f_) throw std::runtime_error("cannot write " + path_ + ": the file is closed");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
    Fail("cannot write", errno);
}

void TextFile::Close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  int err = 0;
  if (std::fflush(f) != 0) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno;
  if (err != 0) Fail("cannot write", err);
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  TextFile f(path);
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  f.Write(text);
  f.Close();
}

}  // namespace norvik
