/*
 * Runs the engine's validation in a second copy of the program, so that a crash or a hang inside
 * the engine costs the child and not the caller. The parent gathers the child's output lines from
 * a pipe until it closes or stays silent too long, then reaps the child and turns its exit status
 * into the result.
 */
#include "cli/isolated_validation.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "session/crash_guard.h"
#include "text/utf8_cp1251.h"

namespace norvik::cli {

fb::ValidationResult ValidateInChild(const std::string& path, int stall_seconds) {
  if (stall_seconds <= 0) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The limit is on silence, not on the whole run: 30 s plus one per 4 MiB, so 1 GiB gives 286
    // s. An unreadable size counts as 0.
    stall_seconds = 30 + int((ec ? 0 : size) / (4u << 20));
  }
  fb::ValidationResult r;
  int fds[2];
  // Without a pipe or a child the validation runs in this process, with no stall limit.
  if (pipe(fds) != 0) return fb::ValidateDatabase(path);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return fb::ValidateDatabase(path);
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "norvik-cli", "--db", path.c_str(), "summary", "--validation-only",
          static_cast<char*>(nullptr));
    // Reached when exec failed; _exit skips the parent's exit handlers and unflushed buffers
    // copied by fork.
    _exit(127);
  }
  // The parent's write end must go, or read would not see end of file when the child exits.
  close(fds[1]);
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  std::string pending;
  bool stuck = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Waking each second lets the stall test run while the child is silent.
    const int n = poll(&p, 1, 1000);
    if (n > 0) {
      char buf[4096];
      const ssize_t got = read(fds[0], buf, sizeof buf);
      if (got <= 0) break;
      pending.append(buf, size_t(got));
      last = clock::now();
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        r.lines.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
    } else if (n == 0 && clock::now() - last > std::chrono::seconds(stall_seconds)) {
      stuck = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  if (!pending.empty()) r.lines.push_back(pending);
  int ws = 0;
  // The child is reaped on every path, the killed one included; a signal merely restarts the wait.
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {}
  if (stuck) {
    r.ok = false;
    r.stuck = true;
    r.lines.push_back("проверка не продвигалась " + std::to_string(stall_seconds) +
                      " с и остановлена: ядро базы данных не может прочесть файл " +
                      norvik::Utf8ToCp1251Lossy(path));
  } else if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
    r.ok = true;
  } else {
    r.ok = false;
    // A crash shows as a signal or as the crash status; status 1 adds no line here.
    if (WIFSIGNALED(ws) || (WIFEXITED(ws) && WEXITSTATUS(ws) == kCrashedStatus))
      r.lines.push_back("ядро базы данных аварийно завершилось при проверке файла " +
                        norvik::Utf8ToCp1251Lossy(path));
  }
  return r;
}

}  // namespace norvik::cli
