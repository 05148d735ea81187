// The Python module `norvik`: the engines for data pipelines.
//
//   import norvik
//   m = norvik.Matcher("build/sample/cladr.fdb")   # maps the match engine's index once
//   m.correct("г муром ул советская д 5")          # a dict: the fields of `correct --json`
//   m.correct_many(texts, jobs=0)                  # a list in input order, on every core
//   m.check(",602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,,")
//
// Texts are Python strings (UTF-8 at the edge, cp1251 inside). Every failure raises
// norvik.Error with the program's message (naming the database where it is about one).
//
// Threads: the match engine only reads its index, so correct_many runs it on `jobs`
// threads at once with the GIL released. The other engines and the check need a
// classifier session each; a Matcher keeps its sessions and lets one call use them at a
// time (guarded by mutex_), so several Python threads may share one Matcher. On a
// classifier imported by import-gar every answer gets the address register's ids
// (fias_id ..., as `correct --json`), read on a session of the thread that made the answer:
// the match engine then works on sessions too.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "classifier/gar/gar_lookup.h"
#include "match/match.h"
#include "match/match_index.h"
#include "service/answers.h"
#include "session/engine_config.h"
#include "session/operator.h"
#include "session/session.h"
#include "text/utf8_cp1251.h"

namespace py = pybind11;

namespace norvik::python {
namespace {

// The exception Python sees: norvik.Error. Its text is UTF-8 (the program's own messages
// are cp1251 and are converted where they are caught).
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Our messages are cp1251 literals like the rest of the program.
Error Failure(std::string_view cp1251, std::string_view utf8_tail = {}) {
  return Error(Cp1251ToUtf8(cp1251) + std::string(utf8_tail));
}

// An operator for a program without a person: confirms, shows nothing, keeps the last
// message so that a failure can say it.
class QuietOperator : public Operator {
 public:
  bool Confirm(std::string_view) override { return true; }
  void Message(std::string_view text) override { last_message = std::string(text); }
  std::string last_message;
};

std::string ToCp1251(const std::string& utf8) {
  std::string bad;
  std::optional<std::string> text = Utf8ToCp1251(utf8, &bad);
  if (!text) throw Failure("адрес содержит знак, которого нет в кодовой странице 1251: ", bad);
  return *text;
}

// One classifier session of a Matcher, connected to its database.
struct Worker {
  QuietOperator op;
  std::unique_ptr<Session> session;
  // The register's ids on this session's connection; none on a KLADR-built classifier.
  // Declared after session: goes first.
  std::unique_ptr<classifier::GarLookup> gar;

  // json with the register's ids added, when the classifier has them.
  std::string WithIds(std::string json) { return gar ? gar->AddToJson(json) : json; }
};

class Matcher {
 public:
  explicit Matcher(std::string db_path) : db_path_(std::move(db_path)) {
    static std::once_flag configured;
    std::call_once(configured, [] { ConfigureEmbeddedEngine(); });
    Worker& w = WorkerAt(0);
    try {
      index_ = match::OpenMatchIndex(w.session->Cls().Connection());
    } catch (const std::exception& e) { throw Error(Cp1251ToUtf8(e.what())); }
    if (!index_) throw Error(db_path_ + Cp1251ToUtf8(": индекс классификатора не открыт"));
    register_ids_ = w.gar != nullptr;
  }

  const std::string& db_path() const { return db_path_; }

  // One address: the JSON text of the answer (UTF-8); an empty text gets {} as an empty line
  // of `correct --json -` does.
  std::string CorrectJson(const std::string& utf8, const std::string& engine) {
    if (utf8.empty()) return "{}";
    if (engine == "match") {
      std::string json = match::WriteMatchJson(match::MatchAddress(*index_, ToCp1251(utf8)));
      if (!register_ids_) return json;
      std::lock_guard lock(mutex_);
      return Guarded([&] { return WorkerAt(0).WithIds(std::move(json)); });
    }
    std::lock_guard lock(mutex_);
    return OtherEngineJson(WorkerAt(0), utf8, engine);
  }

  // Many addresses on `jobs` threads (0: one a core), answers in input order. A text that
  // cannot be corrected gets {"error": message} in its place.
  std::vector<std::string> CorrectManyJson(const std::vector<std::string>& texts,
                                           const std::string& engine, int jobs) {
    CheckEngine(engine);
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(texts.size())));
    std::vector<std::string> out(texts.size());
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    // The match engine needs sessions only for the register's ids.
    const bool sessions = engine != "match" || register_ids_;
    if (sessions) {
      lock.lock();
      // The sessions connect here, one after the other, before any thread works.
      for (int i = 0; i < jobs; ++i) WorkerAt(i);
    }
    std::atomic<size_t> next{0};
    auto work = [&](int worker) {
      for (size_t i; (i = next.fetch_add(1)) < texts.size();) {
        try {
          if (texts[i].empty())
            out[i] = "{}";
          else if (engine != "match")
            out[i] = OtherEngineJson(*workers_[worker], texts[i], engine);
          else if (!sessions)
            out[i] = match::WriteMatchJson(match::MatchAddress(*index_, ToCp1251(texts[i])));
          else  // this thread's own session reads the ids
            out[i] = Guarded([&] {
              return workers_[worker]->WithIds(
                  match::WriteMatchJson(match::MatchAddress(*index_, ToCp1251(texts[i]))));
            });
        } catch (const std::exception& e) { out[i] = nlohmann::json{{"error", Message(e)}}.dump(); }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work, t);
    work(0);
    for (std::thread& t : threads) t.join();
    return out;
  }

  std::string CheckJson(const std::string& utf8) {
    std::lock_guard lock(mutex_);
    service::AddressRequest request{utf8, ToCp1251(utf8), "", std::nullopt};
    return Guarded([&] { return service::CheckAnswer(*WorkerAt(0).session, request).dump(); });
  }

 private:
  static std::string Message(const std::exception& e) {
    // The program's messages are cp1251; ours (Error) are UTF-8 already.
    if (dynamic_cast<const Error*>(&e)) return e.what();
    return Cp1251ToUtf8(e.what());
  }

  template <typename F>
  static std::string Guarded(F&& f) {
    try {
      return f();
    } catch (const Error&) { throw; } catch (const std::exception& e) {
      throw Error(Cp1251ToUtf8(e.what()));
    }
  }

  static void CheckEngine(const std::string& engine) {
    for (const std::string& known : service::CorrectRules().engines)
      if (engine == known) return;
    std::string names;
    for (const std::string& known : service::CorrectRules().engines)
      names += (names.empty() ? "" : ", ") + known;
    throw Error(Cp1251ToUtf8("неизвестный механизм \"") + engine + Cp1251ToUtf8("\"; есть ") +
                names);
  }

  std::string OtherEngineJson(Worker& w, const std::string& utf8, const std::string& engine) {
    CheckEngine(engine);
    service::AddressRequest request{utf8, ToCp1251(utf8), engine, std::nullopt};
    return Guarded([&] { return w.WithIds(service::CorrectAnswer(*w.session, request).dump()); });
  }

  // The i-th session, made and connected on first use. Caller holds mutex_ (or is the
  // constructor).
  Worker& WorkerAt(int i) {
    while (static_cast<int>(workers_.size()) <= i) {
      auto w = std::make_unique<Worker>();
      w->session = std::make_unique<Session>(w->op, "/nonexistent/zuviduv.ini");
      w->session->WriteSettingsAtEnd(false);
      std::optional<std::string> db = Utf8ToCp1251(db_path_);
      if (!db) throw Failure("имя базы данных содержит знак вне кодовой страницы 1251: ", db_path_);
      w->session->UseDatabaseForThisSession(*db);
      Guarded([&] {
        w->session->ConnectDatabase();
        auto gar = std::make_unique<classifier::GarLookup>(w->session->Cls().Connection());
        if (gar->Available()) w->gar = std::move(gar);
        return std::string();
      });
      workers_.push_back(std::move(w));
    }
    return *workers_[i];
  }

  std::string db_path_;
  std::shared_ptr<const match::MatchIndex> index_;  // read-only; shared by every thread
  bool register_ids_ = false;  // the classifier has the register's ids (set once, read-only)
  std::mutex mutex_;  // guards workers_ and their sessions
  std::vector<std::unique_ptr<Worker>> workers_;  // guarded by mutex_
};

py::object Loads(const std::string& json_text) {
  // Kept for the process and never released: a static py::object would be released after
  // the interpreter has finalised.
  static py::object* loads = new py::object(py::module_::import("json").attr("loads"));
  return (*loads)(json_text);
}

}  // namespace
}  // namespace norvik::python

PYBIND11_MODULE(norvik, m) {
  using norvik::python::Loads;
  using norvik::python::Matcher;
  m.doc() = "Norvik: Russian postal addresses checked and corrected against KLADR";
  py::register_exception<norvik::python::Error>(m, "Error");
  py::class_<Matcher>(m, "Matcher")
      .def(py::init([](const std::string& db) {
             py::gil_scoped_release release;
             return std::make_unique<Matcher>(db);
           }),
           py::arg("db_path"),
           "Opens the classifier database (a file path, an alias or host:path) and maps the "
           "match engine's index once.")
      .def_property_readonly("db_path", &Matcher::db_path)
      .def(
          "correct",
          [](Matcher& self, const std::string& text, const std::string& engine) {
            std::string json;
            {
              py::gil_scoped_release release;
              json = self.CorrectJson(text, engine);
            }
            return Loads(json);
          },
          py::arg("text"), py::arg("engine") = "match",
          "One address corrected: a dict with the fields of `norvik-cli correct --json`.")
      .def(
          "correct_many",
          [](Matcher& self, const std::vector<std::string>& texts, int jobs,
             const std::string& engine, bool as_json) {
            std::vector<std::string> answers;
            {
              py::gil_scoped_release release;
              answers = self.CorrectManyJson(texts, engine, jobs);
            }
            py::list out;
            for (const std::string& a : answers) {
              if (as_json)
                out.append(py::str(a));
              else
                out.append(Loads(a));
            }
            return out;
          },
          py::arg("texts"), py::arg("jobs") = 0, py::arg("engine") = "match",
          py::arg("as_json") = false,
          "Many addresses corrected on `jobs` threads (0: one a core), in input order: dicts, "
          "or with as_json the JSON lines `correct --json -` writes, byte for byte.")
      .def(
          "check",
          [](Matcher& self, const std::string& text) {
            std::string json;
            {
              py::gil_scoped_release release;
              json = self.CheckJson(text);
            }
            return Loads(json);
          },
          py::arg("text"),
          "An address in directory form checked: code, text, mark, errors, parts.");
}
