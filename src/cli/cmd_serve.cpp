// norvik-cli serve: the HTTP service (src/service/service.h lists its paths).
//
//   serve [--listen HOST:PORT] [--workers N] [--time-limit SECONDS]
//     --listen      where to listen (default 127.0.0.1:8080: loopback only; port 0 takes
//                   any free port)
//     --workers     workers, each with its own classifier session (default: one a core)
//     --time-limit  the longest a request may take, waiting for a worker included
//                   (default 30); a request out of time is answered 503 and its worker
//                   replaced
//   The global --db picks the classifier, as for every command.
//
// Prints "listening on http://HOST:PORT" on standard output once it accepts requests.
// SIGTERM or Ctrl-C stops accepting, lets the requests in flight finish, and exits 0; a
// second one, a second or more after the first, ends the process at once (status 1). A
// signal sent to the process group (as systemd, timeout and container runtimes send it)
// reaches this process twice, directly and passed on by its watcher
// (session/crash_guard.h): that is one stop, not two.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli/cli_env.h"
#include "service/service.h"
#include "session/settings.h"

namespace norvik::cli {

namespace {

int g_stop_pipe[2] = {-1, -1};

// What the stopper is told: a stop signal, or the wake-up at the end.
constexpr char kStop = 's', kWakeUp = 'e';
// Stop signals this soon after the first are copies of it: a signal sent to the process
// group reaches this process directly and again passed on by its watcher, in either order,
// or merged into one delivery.
constexpr auto kSameSignal = std::chrono::seconds(1);

void Tell(char c) {
  const int saved = errno;
  [[maybe_unused]] ssize_t n = write(g_stop_pipe[1], &c, 1);
  errno = saved;
}

void OnStopSignal(int) { Tell(kStop); }

constexpr double kMinTimeLimit = 0.1, kMaxTimeLimit = 3600;

struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  int workers = 0;
  std::string time_limit = "30";
};

void Serve(CliEnv& env, const ServeOptions& o) {
  service::ServiceOptions options;
  service::ParseListen(o.listen, options.host, options.port);
  if (o.workers < 0)
    throw std::runtime_error("--workers: число обработчиков не меньше 1 (0: по одному на ядро)");
  char* end = nullptr;
  const double time_limit = std::strtod(o.time_limit.c_str(), &end);
  if (o.time_limit.empty() || *end != '\0' || !std::isfinite(time_limit) ||
      time_limit < kMinTimeLimit || time_limit > kMaxTimeLimit)
    throw std::runtime_error("--time-limit: \"" + ToCp1251(o.time_limit) +
                             "\" - не число секунд от 0.1 до 3600");
  options.workers = o.workers;
  options.time_limit = std::chrono::milliseconds(std::lround(time_limit * 1000));
  if (!env.db_override.empty())
    options.session.db = ToCp1251(env.db_override).substr(0, kDBNameWidth);

  // SIGTERM and SIGINT only wake the stopper thread (through a pipe: all a signal handler
  // may do safely). The database client chains its own handler to ours and, told so at
  // start-up, refuses to shut its connections down on a signal.
  if (pipe(g_stop_pipe) != 0) throw std::runtime_error("не удалось создать канал остановки");
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  service::Service service(options);
  const int port = service.Bind();
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    auto wait = [] {
      char c = 0;
      while (read(g_stop_pipe[0], &c, 1) < 0 && errno == EINTR) {}
      return c;
    };
    const char first = wait();
    if (first == kWakeUp || ended) return;
    const auto first_at = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%s",
                 ToUtf8("norvik-cli serve: остановка; запросы в работе завершаются "
                        "(второй сигнал завершает сразу)\n")
                     .c_str());
    service.Stop();
    for (;;) {
      const char next = wait();
      if (next == kWakeUp || ended) return;
      if (std::chrono::steady_clock::now() - first_at < kSameSignal) continue;
      std::fprintf(stderr, "%s",
                   ToUtf8("norvik-cli serve: завершено, не дождавшись запросов\n").c_str());
      std::_Exit(1);
    }
  });
  std::printf("listening on http://%s:%d (%d workers)\n",
              options.host.find(':') != std::string::npos ? ("[" + options.host + "]").c_str()
                                                          : options.host.c_str(),
              port, service.Workers());
  std::fflush(stdout);
  const bool drained = service.Serve();
  // Serve also returns when listening fails; the stopper is then still waiting.
  ended = true;
  Tell(kWakeUp);
  stopper.join();
  if (!drained) {
    std::fprintf(stderr, "%s",
                 ToUtf8("norvik-cli serve: обработчик не завершил свой запрос; выход\n").c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s", ToUtf8("norvik-cli serve: остановлено\n").c_str());
}

Registrar reg{
    "serve", [](CLI::App& app, CliEnv& env) {
      auto* cmd = app.add_subcommand("serve", "Serve the engines over HTTP (JSON)");
      auto o = std::make_shared<ServeOptions>();
      cmd->add_option("--listen", o->listen, "HOST:PORT to listen on (default 127.0.0.1:8080)");
      cmd->add_option("--workers", o->workers,
                      "Workers, each with its own session (default: the cores)");
      cmd->add_option("--time-limit", o->time_limit, "Seconds a request may take (default 30)");
      cmd->callback([&env, o] { Serve(env, *o); });
    }};

}  // namespace

}  // namespace norvik::cli
