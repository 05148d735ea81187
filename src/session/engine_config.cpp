/*
 * Tests for the firebird.conf file itself, so a firebird folder without one still leads to the
 * compiled-in path.
 */
#include "session/engine_config.h"

#include <filesystem>

#include "classifier/fb/connection.h"
#include "session/settings.h"

namespace norvik {

void ConfigureEmbeddedEngine() {
  std::string beside = GetExeDir() + "firebird";
  if (std::filesystem::exists(beside + "/firebird.conf"))
    fb::UsePrivateConfig(beside);
  else
    fb::UsePrivateConfig(NORVIK_FIREBIRD_DIR);
}

}  // namespace norvik
