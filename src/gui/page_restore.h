// The page "Восстановление": the five levels' pick lists and code boxes, house numbers,
// "Restore Obj", "Fill Codes", "Отбор" and "Вкл". The page's state is the core's
// TRestorePage: the widgets are copied into it before a handler runs and shown from it
// afterwards. "Correct S Cod" and "Correct Cod" on the page "Проверка" read (and write)
// the codes here through Read and Show.
#pragma once
#include <QWidget>
#include <functional>

#include "gui/window_host.h"
#include "restore/restore_page.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;

namespace norvik::gui {

class RestorePage : public QWidget {
  Q_OBJECT
 public:
  RestorePage(WindowHost& host, QWidget* parent);

  // The widgets into the page state, which is returned.
  restore::TRestorePage& Read();
  // The page state into the widgets.
  void Show();

 protected:
  // Double clicks on the code boxes and pick lists.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The parts of the page, top to bottom.
  QLayout* BuildLevels();
  QLayout* BuildNumbers();
  QLayout* BuildButtons();
  // Copies the widgets' texts in, runs the action, shows the page state again.
  void RestoreAct(const std::function<void()>& action);
  // A double click on a widget of the page; false when it is none of them.
  bool DoubleClick(QObject* watched);

  WindowHost& host_;
  restore::TRestorePage page_;
  QLineEdit* codeBox_[5] = {};
  QComboBox* codeList_[5] = {};
  QLineEdit* edtNums = nullptr;
  QLineEdit* edtCKLADR = nullptr;
  QCheckBox* chkCommaFirst = nullptr;
};

}  // namespace norvik::gui
