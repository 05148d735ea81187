// The window's modal questions and messages, behind an interface so that tests answer
// them without a person (and nothing waits on a dialog in CI).
#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace norvik::gui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A Yes/No confirmation; true only for Yes.
  virtual bool Ask(QWidget* parent, const QString& question) = 0;
  // A message box with OK.
  virtual void Tell(QWidget* parent, const QString& text) = 0;
  // The password of user for database; nullopt when cancelled. Never echoed.
  virtual std::optional<QString> Password(QWidget* parent, const QString& database,
                                          const QString& user) = 0;
  // A table file chosen in the browse dialog, starting at start; nullopt when cancelled.
  virtual std::optional<QString> OpenTableFile(QWidget* parent, const QString& start) = 0;
};

// The real dialogs: QMessageBox, QInputDialog, QFileDialog.
class WidgetDialogs : public Dialogs {
 public:
  bool Ask(QWidget* parent, const QString& question) override;
  void Tell(QWidget* parent, const QString& text) override;
  std::optional<QString> Password(QWidget* parent, const QString& database,
                                  const QString& user) override;
  std::optional<QString> OpenTableFile(QWidget* parent, const QString& start) override;
};

}  // namespace norvik::gui
