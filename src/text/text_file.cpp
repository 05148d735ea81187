/*
 * Writes a file under a temporary name and renames it over the target at the end, so the target's
 * name leads to the old content or to the whole new one. f_ marks the open state: while it is set,
 * removing the temporary file is the destructor's duty, and Close clears it and takes that duty
 * over.
 */
#include "text/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace norvik {

TextFile::TextFile(std::string path) : path_(std::move(path)) {
  // Written under a name of its own beside the target, which it replaces only when closed.
  std::string temp = path_ + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) Fail("cannot create", errno);
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
  f_ = fdopen(fd, "wb");
  // A destructor does not run when its constructor throws, so the temporary file is removed here
  // by hand; errno is saved first because close and unlink may change it.
  if (!f_) {
    const int err = errno;
    ::close(fd);
    unlink(temp.c_str());
    Fail("cannot create", err);
  }
  temp_ = std::move(temp);
}

TextFile::~TextFile() {
  if (!f_) return;
  std::fclose(f_);
  unlink(temp_.c_str());  // given up: the target keeps what it held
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
  // The data goes to disk before the rename, lest a crash leave the target's name on an incomplete
  // file.
  if (err == 0 && fsync(fileno(f)) != 0) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp_.c_str());
    Fail("cannot write", err);
  }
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
