// The window tests: QTest under the offscreen platform. Each group of tests is one QObject;
// the first argument names the group to run (all groups without one).
#include <QApplication>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "classifier/fb/connection.h"

namespace norvik::gui::test {
std::unique_ptr<QObject> MakeCheckPageTests();
std::unique_ptr<QObject> MakeTableTests();
std::unique_ptr<QObject> MakeShellTests();
}  // namespace norvik::gui::test

int main(int argc, char** argv) {
  using namespace norvik::gui::test;
  QApplication app(argc, argv);
  norvik::fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> groups = {
      {"check", MakeCheckPageTests}, {"table", MakeTableTests}, {"shell", MakeShellTests}};
  const char* only = argc > 1 ? argv[1] : nullptr;
  int failed = 0;
  for (const auto& [name, make] : groups) {
    if (only && std::strcmp(only, name) != 0) continue;
    std::unique_ptr<QObject> tests = make();
    char* args[] = {argv[0]};
    failed += QTest::qExec(tests.get(), 1, args);
  }
  return failed == 0 ? 0 : 1;
}
