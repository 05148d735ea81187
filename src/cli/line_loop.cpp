#include "cli/line_loop.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "cli/cli_env.h"

namespace norvik::cli {

void PrintLine(std::string_view cp1251) { std::printf("%s\n", ToUtf8(cp1251).c_str()); }

void ForEachInputLine(std::string_view verb,
                      const std::function<void(long, const std::string&)>& work) {
  const std::string what(verb);
  int failed = 0;
  long line_no = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      work(line_no, ToCp1251(line));
    } catch (const std::exception& e) {
      ++failed;
      std::printf("%s\n", kFailedLine);
      std::fprintf(stderr, "norvik-cli: line %ld: not %s: %s\n", line_no, what.c_str(),
                   ToUtf8(e.what()).c_str());
    }
  }
  std::fflush(stdout);
  if (failed > 0) {
    std::fprintf(stderr, "norvik-cli: %d of %ld lines not %s\n", failed, line_no, what.c_str());
    ExitStatus() = 1;
  }
}

}  // namespace norvik::cli
