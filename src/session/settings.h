// zuviduv.ini beside the executable, section [INIT].
#pragma once
#include <string>

namespace norvik {

inline constexpr std::size_t kDBNameWidth = 127;
inline constexpr std::size_t kUserNameWidth = 15;
inline constexpr std::size_t kUserRoleWidth = 15;

struct Settings {
  std::string DBName = "DB";
  std::string UserName;  // default: the preset account of the deployment (credentials)
  std::string UserRole;
  std::string DBFName;  // default: GetExeDir() + "*.dbf"
};

// The directory of the running executable, ending in '/'.
std::string GetExeDir();

// Reads [INIT] DBName, UserName, UserRole, DBFName from path; missing keys (or a missing
// file) keep the defaults given in s. Values lose the blanks around them and one pair of
// double quotes around them; longer values are then cut to their widths.
void LoadSettings(const std::string& path, Settings& s);
// Writes DBName and DBFName to [INIT] of path, keeping the file's other lines; creates the
// file when missing. The file is replaced whole (written beside it, then renamed), so a
// reader never sees half of it. Throws std::runtime_error when it cannot be written.
void SaveSettings(const std::string& path, const Settings& s);

}  // namespace norvik
