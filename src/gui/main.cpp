// norvik: the desktop window on the classifier named in zuviduv.ini beside the executable.
// Without a display, run it with QT_QPA_PLATFORM=offscreen.
#include <QApplication>

#include "gui/main_window.h"
#include "session/engine_config.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Norvik"));
  // The embedded engine reads our private configuration; no environment needed.
  norvik::ConfigureEmbeddedEngine();
  norvik::gui::MainWindow window;
  window.show();
  return app.exec();
}
