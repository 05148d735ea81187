#include "cli/terminal_operator.h"

#include <ibase.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "text/utf8_cp1251.h"

namespace norvik::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_stop_honoured = 0;

void OnInterrupt(int sig) {
  if (g_stop_honoured && !g_interrupted) {
    g_interrupted = 1;
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGTERM still ends the process as by default. (The database client's own handler, once
// installed, calls this one, but never the default action.)
void OnTerminate(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

// The database client shuts every connection down when it catches SIGINT or SIGTERM; Ctrl-C
// is our stop request, and a run must go on to finish its record and clean up, so that
// shutdown is refused. Shutdowns for other reasons (exit, unload) go ahead.
int RefuseSignalShutdown(const int reason, const int, void*) {
  return reason == fb_shutrsn_signal ? 1 : 0;
}

}  // namespace

namespace {

// The converter's reason ("character U+XXXX has no code page 1251 form", "invalid UTF-8 at
// byte offset N": the service and the Python module hand it on as it is) for the terminal.
std::string TerminalReason(const std::string& bad) {
  constexpr std::string_view kCharacter = "character ", kOffset = "invalid UTF-8 at byte offset ";
  if (bad.starts_with(kCharacter)) {
    const std::size_t end = bad.find(' ', kCharacter.size());
    if (end != std::string::npos)
      return "символ " + bad.substr(kCharacter.size(), end - kCharacter.size()) +
             " не имеет формы в кодовой странице 1251";
  }
  if (bad.starts_with(kOffset))
    return "неверная последовательность UTF-8 (байт " + bad.substr(kOffset.size()) + ")";
  return bad;
}

}  // namespace

std::string ToCp1251(std::string_view utf8) {
  std::string bad;
  auto r = Utf8ToCp1251(utf8, &bad);
  if (!r) throw std::runtime_error(TerminalReason(bad));
  return *r;
}

std::string ToUtf8(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

TerminalOperator::TerminalOperator() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  ISC_STATUS_ARRAY status = {};
  fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
}

bool TerminalOperator::Confirm(std::string_view question) {
  EndProgress();
  std::fprintf(stderr, "%s [y/N] ", ToUtf8(question).c_str());
  if (assume_yes) {
    std::fprintf(stderr, "y\n");
    return true;
  }
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(
        stderr, "%s",
        ToUtf8("\n(нет терминала для ответа: принято \"нет\"; ответ \"да\" дает --yes)\n").c_str());
    return false;
  }
  std::string answer;
  std::getline(std::cin, answer);
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void TerminalOperator::Message(std::string_view text) {
  EndProgress();
  std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
}

namespace {

// "записей done/total, с ошибками N[, сбоев F]" of a table run, in UTF-8.
std::string RunCounts(const norvik::RunProgress& p) {
  std::string s = fmt::format("записей {}/{}, с ошибками {}", p.done, p.total, p.errors);
  if (p.failed > 0) s += fmt::format(", сбоев {}", p.failed);
  return ToUtf8(s);
}

// How often a plain progress line is printed when standard error is no terminal.
constexpr auto kPlainEvery = std::chrono::seconds(5);

}  // namespace

void TerminalOperator::Clock(std::chrono::steady_clock::time_point now, int64_t done) {
  // A new run (or the first call) starts the clock again.
  if (!progress_shown_ || done < last_done_) {
    progress_start_ = now;
    last_plain_ = now;
  }
  last_done_ = done;
}

std::string TerminalOperator::Speed(std::chrono::steady_clock::time_point now, int64_t done,
                                    int64_t total) const {
  const double secs = std::chrono::duration<double>(now - progress_start_).count();
  if (secs <= 0.5 || done <= 0) return {};
  const double rate = double(done) / secs;
  std::string speed = fmt::format("{:.0f} зап/с", rate);
  if (total > done) {
    const long left = long(double(total - done) / rate + 0.5);
    speed += fmt::format(", осталось {}:{:02}", left / 60, left % 60);
  }
  return ToUtf8(speed);
}

void TerminalOperator::Progress(std::string_view text, int64_t done, int64_t total) {
  if (!isatty(STDERR_FILENO)) return;
  const auto now = std::chrono::steady_clock::now();
  Clock(now, done);
  pending_ = true;
  run_progress_ = false;
  pending_text_.assign(text);
  pending_done_ = done;
  pending_total_ = total;
  constexpr auto kRedraw = std::chrono::milliseconds(200);
  if (!progress_shown_ || now - last_drawn_ >= kRedraw || done >= total) DrawProgress(now);
  progress_shown_ = true;
}

void TerminalOperator::RunProgress(std::string_view, const norvik::RunProgress& p) {
  const auto now = std::chrono::steady_clock::now();
  if (!isatty(STDERR_FILENO)) {
    // A log, not a bar: a line every few seconds, none at the end (the end message follows).
    if (!progress_shown_ || p.done < last_done_) {
      Clock(now, p.done);
      progress_shown_ = true;  // no bar to end: EndProgress prints nothing for it
      plain_only_ = true;
      return;
    }
    last_done_ = p.done;
    if (now - last_plain_ < kPlainEvery || p.done >= p.total) return;
    const std::string speed = Speed(now, p.done, p.total);
    std::fprintf(stderr, "%s%s%s%s\n", ToUtf8("ход: ").c_str(), RunCounts(p).c_str(),
                 speed.empty() ? "" : ", ", speed.c_str());
    std::fflush(stderr);
    last_plain_ = now;
    return;
  }
  Clock(now, p.done);
  pending_ = true;
  run_progress_ = true;
  pending_run_ = p;
  pending_done_ = p.done;
  pending_total_ = p.total;
  constexpr auto kRedraw = std::chrono::milliseconds(200);
  if (!progress_shown_ || now - last_drawn_ >= kRedraw || p.done >= p.total) DrawProgress(now);
  progress_shown_ = true;
}

void TerminalOperator::DrawProgress(std::chrono::steady_clock::time_point now) {
  const int64_t done = pending_done_, total = pending_total_;
  const std::string speed = Speed(now, done, total);
  std::string text = run_progress_ ? RunCounts(pending_run_) : ToUtf8(pending_text_);
  if (!speed.empty()) text += (run_progress_ ? ", " : " ") + speed;
  constexpr int kWidth = 30;
  int filled = total > 0 ? int(std::min<int64_t>(kWidth, done * kWidth / total)) : 0;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %s\x1b[K", bar.c_str(), text.c_str());
  std::fflush(stderr);
  last_drawn_ = now;
  pending_ = false;
}

void TerminalOperator::RunEnded(std::string_view end_message, bool) { Message(end_message); }

void TerminalOperator::EndProgress() {
  if (pending_) DrawProgress(std::chrono::steady_clock::now());
  if (progress_shown_ && !plain_only_) std::fprintf(stderr, "\n");
  progress_shown_ = false;
  plain_only_ = false;
}

bool TerminalOperator::ProcessPendingInput() { return g_interrupted != 0; }

void TerminalOperator::HonourStop(bool on) { g_stop_honoured = on ? 1 : 0; }

void TerminalOperator::MemoLine(std::string_view text) {
  if (memo_sink) {
    memo_sink(text);
    return;
  }
  EndProgress();
  std::printf("%s\n", ToUtf8(text).c_str());
}

std::optional<std::string> TerminalOperator::AskPassword(std::string_view database,
                                                         std::string_view user) {
  EndProgress();
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::fprintf(stderr, "%s",
               ToUtf8("Пароль пользователя " + std::string(user) + " к базе данных " +
                      std::string(database) + ": ")
                   .c_str());
  std::fflush(stderr);
  termios old{};
  tcgetattr(STDIN_FILENO, &old);
  termios quiet = old;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string password;
  bool ok = bool(std::getline(std::cin, password));
  tcsetattr(STDIN_FILENO, TCSANOW, &old);
  std::fprintf(stderr, "\n");
  if (!ok) return std::nullopt;
  return ToCp1251(password);
}

}  // namespace norvik::cli
