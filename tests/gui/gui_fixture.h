// What the window tests share: dialogs answered by the test, a window on the sample
// classifier in a folder of its own, finding the window's controls by name, and counting
// the writes of a file.
#pragma once
#include <sys/inotify.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace norvik::gui::test {

// Dialogs a test answers: questions take the queued answers (then the default), messages
// are kept, the password asked for is password (none unless set; each ask is kept as
// "database|user"), the browse dialog gives file.
class ScriptedDialogs : public Dialogs {
 public:
  QStringList asked, told, password_asked;
  std::deque<bool> answers;
  bool default_answer = true;
  std::optional<QString> file;
  std::optional<QString> password;
  int password_asks = 0;
  bool Ask(QWidget*, const QString& q) override {
    asked << q;
    if (answers.empty()) return default_answer;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Tell(QWidget*, const QString& t) override { told << t; }
  std::optional<QString> Password(QWidget*, const QString& database, const QString& user) override {
    ++password_asks;
    password_asked << database + QLatin1Char('|') + user;
    return password;
  }
  std::optional<QString> OpenTableFile(QWidget*, const QString&) override { return file; }
};

// A window in a fresh folder: zuviduv.ini there names the sample classifier by its path
// (or by db, an alias of the build's Firebird folder), unless with_db is false: then there
// is no settings file at all. The memo files go there too.
struct TestWindow {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> w;

  explicit TestWindow(bool with_db = true, const char* db = NORVIK_SAMPLE_DB) {
    if (with_db) {
      std::ofstream ini(Ini());
      ini << "[INIT]\r\nDBName=" << db << "\r\n";
    }
    WindowOptions o;
    o.ini_path = Ini();
    o.files_dir = dir.path().toStdString();
    o.dialogs = &dialogs;
    w = std::make_unique<MainWindow>(o);
    w->S().preset = Credentials{"SYSDBA", ""};
    w->resize(1000, 720);
    // Shown, so that every page is laid out and clicks land on the controls.
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) qWarning("the window was not exposed");
  }
  std::string Ini() const { return (dir.path() + QStringLiteral("/zuviduv.ini")).toStdString(); }
  std::string File(const char* name) const {
    return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
  }

  template <class T>
  T* Find(const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c) qFatal("no control %s", name);
    return c;
  }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
};

// Runs answer on the first modal dialog of type D that comes up (polling the event loop),
// while the caller opens it. Returns at once; the dialog is answered when it shows.
template <class D, class Answer>
void AnswerDialog(QObject* owner, Answer answer) {
  auto* poll = new QTimer(owner);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, owner, [poll, answer] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      answer(d);
    }
  });
  poll->start();
}

// The test server of scripts/fb_server.sh (its folder's credentials file): its values, or
// none when it is not set up in this build.
inline std::map<std::string, std::string> TestServer() {
  const char* env = std::getenv("NORVIK_TEST_SERVER_DIR");
  const std::string dir = env && *env ? env : NORVIK_BINARY_DIR "/fbserver";
  std::map<std::string, std::string> values;
  std::ifstream in(dir + "/credentials");
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (values["database"].empty() || values["password"].empty() || values["port"].empty()) return {};
  // Listening on its port?
  const std::string probe = "(exec 3<>/dev/tcp/127.0.0.1/" + values["port"] + ") 2>/dev/null";
  if (std::system(("bash -c '" + probe + "'").c_str()) != 0) return {};
  return values;
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "false" && std::string(ci) != "0";
}

// Counts the times a file of a folder is written, in place or renamed over (a settings
// file is written beside itself and renamed), from the moment it is made.
class FileWrites {
 public:
  FileWrites(const QString& dir, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const uint32_t events = IN_CLOSE_WRITE | IN_MOVED_TO;
    if (fd_ < 0 || inotify_add_watch(fd_, dir.toLocal8Bit().constData(), events) < 0)
      qFatal("cannot watch %s", qPrintable(dir));
  }
  ~FileWrites() { ::close(fd_); }
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;
  // The writes since the last call (or since the watch began).
  int Take() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t len; (len = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (const char* p = buf; p < buf + len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0 && name_ == e->name) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return n;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

// Types text into widget key by key, as the operator would; Cyrillic letters too (QTest's
// own keyClicks takes Latin-1 only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, ch.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
}

// The file's bytes.
inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What is wrong with the layout of the window as it is shown now, one line a fault: a visible
// control overlapping another, a control cut by one of its parents (it reaches outside),
// a button or label narrower than its text, an edit box or list narrower than kUsable.
// Controls are the buttons, edit boxes, lists, spin boxes, labels, memos, grids and bars;
// the parts inside one of them (a list's edit box, a grid's scroll bars) are its own.
inline QStringList LayoutFaults(QWidget* window) {
  constexpr int kUsable = 80;
  auto isControl = [](QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QLabel*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
           qobject_cast<QProgressBar*>(w);
  };
  auto name = [](QWidget* w) {
    QString n = w->objectName();
    if (n.isEmpty()) {
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        n = b->text();
      else if (auto* l = qobject_cast<QLabel*>(w))
        n = l->text();
    }
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), n);
  };
  std::vector<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w) || w->isWindow()) continue;
    bool inner = false;  // a part of another control, or of the tab bar
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
      if (isControl(p) || qobject_cast<QTabBar*>(p)) inner = true;
    if (!inner) controls.push_back(w);
  }
  QStringList faults;
  auto inWindow = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  for (QWidget* w : controls) {
    const QRect r = inWindow(w);
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (!inWindow(p).contains(r) && p != window->parentWidget())
        faults << name(w) + QStringLiteral(" is cut by ") + name(p);
      if (p == window) break;
    }
    if (qobject_cast<QAbstractButton*>(w) && w->width() < w->sizeHint().width())
      faults << name(w) + QStringLiteral(" is narrower than its caption");
    if (auto* l = qobject_cast<QLabel*>(w);
        l && !l->wordWrap() && l->pixmap().isNull() && w->width() < w->minimumSizeHint().width())
      faults << name(w) + QStringLiteral(" is narrower than its text");
    if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) && w->width() < kUsable)
      faults << name(w) + QStringLiteral(" is only %1 px wide").arg(w->width());
    if (w->height() < w->minimumSizeHint().height())
      faults << name(w) + QStringLiteral(" is lower than it can be");
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      if (inWindow(controls[i]).intersects(inWindow(controls[j])))
        faults << name(controls[i]) + QStringLiteral(" overlaps ") + name(controls[j]);
  return faults;
}

// Saves a picture of the window into the build folder's gui-screenshots.
inline void SaveScreenshot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(NORVIK_BINARY_DIR "/gui-screenshots"));
  w->grab().save(QStringLiteral(NORVIK_BINARY_DIR "/gui-screenshots/") + name +
                 QStringLiteral(".png"));
}

}  // namespace norvik::gui::test
