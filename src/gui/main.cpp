// norvik: the desktop window on the classifier named in zuviduv.ini beside the executable.
// Without a display, run it with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "session/crash_guard.h"
#include "session/engine_config.h"
#include "text/utf8_cp1251.h"

namespace {

// Said when the window's process crashed (inside the database engine, on a damaged file):
// on stderr, and in a message box where a display can be had.
void TellOfTheCrash(int argc, char** argv, const norvik::ChildEnd& end) {
  std::fprintf(stderr,
               "norvik: the program failed (signal %d, %s)%s%s; the database may be damaged: "
               "norvik-cli summary --verify checks it\n",
               end.signal, strsignal(end.signal),
               end.database.empty() ? "" : " while reading the database ", end.database.c_str());
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    return;
  QApplication app(argc, argv);
  std::string text = "Программа аварийно завершилась (сигнал " + std::to_string(end.signal) + ")";
  if (!end.database.empty())
    text += " при работе с базой " + norvik::Utf8ToCp1251(end.database).value_or("?");
  text += ".\nБаза может быть повреждена: её проверяет команда norvik-cli summary --verify.";
  QMessageBox::critical(nullptr, QStringLiteral("Norvik"), norvik::gui::ToQ(text));
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) reached by a write is a failed write with its message,
  // not the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // The window runs in a child watched by this process: a crash inside the database engine
  // becomes a message and a status.
  if (const auto end = norvik::RunWatched()) {
    if (end->signal) TellOfTheCrash(argc, argv, *end);
    return end->status;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Norvik"));
  // The embedded engine reads our private configuration; no environment needed.
  norvik::ConfigureEmbeddedEngine();
  norvik::gui::MainWindow window;
  window.show();
  return app.exec();
}
