#include "session/settings.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "text/text_bits.h"

namespace norvik {

std::string GetExeDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

namespace {

// A value as written, without the blanks around it and without one pair of double quotes
// around it ("C:\Data\cladr.fdb").
std::string CleanValue(const std::string& raw) {
  std::string v(Trim(raw));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

bool SameKey(std::string a, std::string b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Lines of an INI file; section and key names compare without regard to case.
struct IniFile {
  std::vector<std::string> lines;

  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return true;
  }

  // Index range [begin, end) of the lines of section, or begin == npos when absent.
  std::pair<size_t, size_t> Section(const std::string& name) const {
    size_t begin = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string t(Trim(lines[i]));
      if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        if (begin != std::string::npos) return {begin, i};
        if (SameKey(std::string(Trim(t.substr(1, t.size() - 2))), name)) begin = i + 1;
      }
    }
    return {begin, lines.size()};
  }

  bool Get(const std::string& section, const std::string& key, std::string& value) const {
    auto [b, e] = Section(section);
    if (b == std::string::npos) return false;
    for (size_t i = b; i < e; ++i) {
      size_t eq = lines[i].find('=');
      if (eq == std::string::npos) continue;
      if (SameKey(std::string(Trim(lines[i].substr(0, eq))), key)) {
        value = CleanValue(lines[i].substr(eq + 1));
        return true;
      }
    }
    return false;
  }

  void Set(const std::string& section, const std::string& key, const std::string& value) {
    auto [b, e] = Section(section);
    if (b == std::string::npos) {
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
      return;
    }
    for (size_t i = b; i < e; ++i) {
      size_t eq = lines[i].find('=');
      if (eq != std::string::npos && SameKey(std::string(Trim(lines[i].substr(0, eq))), key)) {
        lines[i] = key + "=" + value;
        return;
      }
    }
    // After the section's last non-empty line.
    size_t at = e;
    while (at > b && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + long(at), key + "=" + value);
  }
};

}  // namespace

void LoadSettings(const std::string& path, Settings& s) {
  IniFile ini;
  if (!ini.Load(path)) return;
  std::string v;
  if (ini.Get("INIT", "DBName", v)) s.DBName = v.substr(0, kDBNameWidth);
  if (ini.Get("INIT", "UserName", v)) s.UserName = v.substr(0, kUserNameWidth);
  if (ini.Get("INIT", "UserRole", v)) s.UserRole = v.substr(0, kUserRoleWidth);
  if (ini.Get("INIT", "DBFName", v)) s.DBFName = v;
}

void SaveSettings(const std::string& path, const Settings& s) {
  IniFile ini;
  ini.Load(path);
  ini.Set("INIT", "DBName", s.DBName);
  ini.Set("INIT", "DBFName", s.DBFName);
  // Written beside it and renamed over it, so that a program reading the file at the same
  // time sees the old or the new file, never a part of one.
  // The name is this process's and this call's own: sessions of several threads may write
  // the same file.
  static std::atomic<unsigned> calls{0};
  const std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++calls);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (auto& l : ini.lines) out << l << "\r\n";
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      throw std::runtime_error("не записывается файл настроек " + path);
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("не записывается файл настроек " + path);
  }
}

}  // namespace norvik
