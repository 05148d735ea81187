/*
 * Passes what a running job reports or asks on to the window, limiting how often progress is drawn
 * and events are processed. HoldTable is called before a run opens its table; the first report or
 * a "yes" then goes through Started, which shows the held opening ahead of the report itself, and
 * ReleaseTable ends the hold. Attach must have set the window before anything is shown.
 */
#include "gui/window_operator.h"

#include <QApplication>
#include <QCursor>

#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace norvik::gui {

void WindowOperator::HoldTable() {
  holding_ = true;
  started_ = false;
  held_.reset();
}

bool WindowOperator::ReleaseTable() {
  const bool started = started_;
  holding_ = false;
  started_ = false;
  held_.reset();
  return started;
}

void WindowOperator::Started() {
  // Outside a hold, and after the first call within one, this does nothing, so every report can
  // call it freely.
  if (!holding_ || started_) return;
  started_ = true;
  if (held_) {
    // The notice is taken out before the window is told, so a call that comes back in from there
    // finds nothing left to show.
    const Opened opened = std::move(*held_);
    held_.reset();
    w_->OnTableOpened(opened.count, opened.names);
  }
}

bool WindowOperator::Confirm(std::string_view question) {
  const bool yes = w_->Dlg().Ask(w_, ToQ(question));
  if (yes) Started();
  return yes;
}

void WindowOperator::Message(std::string_view text) {
  Started();
  w_->Dlg().Tell(w_, MessageToQ(text));
}

bool WindowOperator::Due(QElapsedTimer& clock) {
  // A clock never started counts as due. With calls at 0, 10, 24 and 25 ms, the first and the last
  // return true.
  if (clock.isValid() && clock.elapsed() < kEventPeriodMs) return false;
  clock.start();
  return true;
}

void WindowOperator::Progress(std::string_view text, int64_t done, int64_t total) {
  Started();
  pending_text_ = ToQ(text);
  pending_done_ = done;
  pending_total_ = total;
  pending_ = true;
  // The last report, such as 100 of 100, is shown without waiting for the clock; others stay
  // pending until a later call flushes them.
  if (done >= total || Due(shown_)) FlushProgress();
}

void WindowOperator::FlushProgress() {
  if (!pending_) return;
  pending_ = false;
  w_->ShowProgress(pending_text_, pending_done_, pending_total_);
}

bool WindowOperator::ProcessPendingInput() {
  // Clicks (Stop among them), repaints and the close button get through here; the
  // controls that would start anything else are disabled while a run lasts.
  Started();
  if (!Due(processed_)) return false;
  // The newest numbers are handed over first, so the repaint done by processEvents already
  // includes them.
  FlushProgress();
  QApplication::processEvents(QEventLoop::AllEvents);
  return false;
}

void WindowOperator::MemoLine(std::string_view text) {
  Started();
  w_->AddMemoLine(ToQ(text));
}

void WindowOperator::ClearMemo() {
  Started();
  w_->ClearReportMemo();
}

void WindowOperator::TableOpened(int64_t record_count, const std::vector<std::string>& names) {
  if (holding_ && !started_) {
    // Only one notice is kept: a second opening before the start replaces the first.
    held_ = Opened{record_count, names};
    return;
  }
  w_->OnTableOpened(record_count, names);
}

void WindowOperator::RecordCount(int64_t record_count) {
  Started();
  w_->ShowRecordCount(record_count);
}

void WindowOperator::ShowNextPage() {
  Started();
  w_->ShowNextPage();
}

void WindowOperator::BusyCursor(bool busy) {
  Started();
  // Qt stacks override cursors, so each call with true needs its own call with false.
  if (busy)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QApplication::restoreOverrideCursor();
}

std::optional<std::string> WindowOperator::AskPassword(std::string_view database,
                                                       std::string_view user) {
  Started();
  std::optional<QString> pw = w_->Dlg().Password(w_, ToQ(database), ToQ(user));
  // A cancelled dialog gives no value, which differs from an empty password.
  if (!pw) return std::nullopt;
  return FromQ(*pw);
}

}  // namespace norvik::gui
