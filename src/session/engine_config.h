// Where the embedded database engine finds its configuration.
#pragma once

namespace norvik {

// Points the engine at the private configuration folder: "firebird" beside the executable
// when it holds a firebird.conf, else the one the build wrote. Call before the first
// connection; the environment variables FIREBIRD and FIREBIRD_LOCK, when set, win.
void ConfigureEmbeddedEngine();

}  // namespace norvik
