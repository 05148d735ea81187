// Closes the session's lookup queries when a page action ends, however it ends.
#pragma once
#include "session/session.h"

namespace norvik::restore {

struct QueriesCloser {
  Session& s;
  ~QueriesCloser() {
    if (s.Connected()) s.CloseQueries();
  }
};

}  // namespace norvik::restore
