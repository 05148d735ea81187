#include "session/crash_guard.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "text/utf8_cp1251.h"

namespace norvik {

namespace {

constexpr std::size_t kNoteSize = 4096;
char* g_note = nullptr;  // shared with the child: the database's name, NUL-terminated
std::mutex g_note_mutex;  // guards the child's writes of g_note's bytes (sessions connect at once)
volatile pid_t g_child = 0;

void PassOn(int sig, siginfo_t* info, void*) {
  // The terminal's signals (sent by the kernel) reach the child by its process group.
  if (info && info->si_code > 0) return;
  if (g_child > 0) kill(g_child, sig);
}

bool EndsLikeTheUserMeant(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT || sig == SIGPIPE ||
         sig == SIGKILL;
}

}  // namespace

void NoteDatabase(std::string_view name) {
  if (!g_note) return;
  const std::lock_guard<std::mutex> lock(g_note_mutex);
  const std::size_t n = std::min(name.size(), kNoteSize - 1);
  std::memcpy(g_note, name.data(), n);
  g_note[n] = '\0';
}

std::optional<ChildEnd> RunWatched() {
  void* page = mmap(nullptr, kNoteSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return std::nullopt;
  g_note = static_cast<char*>(page);
  g_note[0] = '\0';
  std::fflush(nullptr);
  const pid_t watcher = getpid();
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != watcher) _exit(1);  // the watcher is gone already
    return std::nullopt;
  }
  g_child = child;
  struct sigaction sa {};
  sa.sa_sigaction = PassOn;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaction(sig, &sa, nullptr);
  int ws = 0;
  while (waitpid(child, &ws, 0) < 0 && errno == EINTR) {}
  // Nothing is left to pass signals on to: from now on they end this process as usual.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) signal(sig, SIG_DFL);
  g_child = 0;
  ChildEnd end;
  if (WIFEXITED(ws)) {
    end.status = WEXITSTATUS(ws);
    return end;
  }
  const int sig = WIFSIGNALED(ws) ? WTERMSIG(ws) : SIGKILL;
  if (EndsLikeTheUserMeant(sig)) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
  end.status = kCrashedStatus;
  end.signal = sig;
  end.database = Cp1251ToUtf8(g_note);
  return end;
}

}  // namespace norvik
