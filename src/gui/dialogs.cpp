/*
 * Puts each question to the operator in a standard Qt dialog and blocks until it is answered.
 * Cancelling the password or file dialog comes back as nullopt, which callers can tell from an
 * answer.
 */
#include "gui/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace norvik::gui {

bool WidgetDialogs::Ask(QWidget* parent, const QString& question) {
  return QMessageBox::question(parent, QStringLiteral("Norvik"), question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void WidgetDialogs::Tell(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QStringLiteral("Norvik"), text);
}

std::optional<QString> WidgetDialogs::Password(QWidget* parent, const QString& database,
                                               const QString& user) {
  bool ok = false;
  // Both names are filled in by one arg call, so a "%2" inside the database name is left as it is.
  const QString label =
      QStringLiteral("База данных: %1\nПользователь: %2\nПароль:").arg(database, user);
  QString pw = QInputDialog::getText(parent, QStringLiteral("Вход в базу данных"), label,
                                     QLineEdit::Password, QString(), &ok);
  // Decided by ok and not by the text: an empty password that was confirmed is returned as an
  // empty string.
  if (!ok) return std::nullopt;
  return pw;
}

std::optional<QString> WidgetDialogs::OpenTableFile(QWidget* parent, const QString& start) {
  const QString name =
      QFileDialog::getOpenFileName(parent, QStringLiteral("Имя файла DBF"), start,
                                   QStringLiteral("Файлы  DBF(*.dbf);;Все файлы (*.*)"));
  // Qt reports a cancelled file dialog as an empty name.
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace norvik::gui
