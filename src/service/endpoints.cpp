// The API's handlers.
#include "service/endpoints.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "classifier/gar/gar_lookup.h"
#include "match/match.h"
#include "service/address_request.h"
#include "service/answers.h"
#include "service/field_error.h"
#include "service/http_front.h"
#include "service/parts_json.h"
#include "service/query_params.h"
#include "service/web_assets.h"
#include "text/utf8_cp1251.h"

namespace norvik::service {

namespace {

using json = nlohmann::ordered_json;
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr int kMaxSuggestions = 50;

// Compact output on one line, with Cyrillic kept as plain UTF-8. The replace handler puts U+FFFD
// where a text holds invalid UTF-8; with the default handler dump would throw instead.
std::string Dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// A missing parameter and an empty one both give an empty string, so callers that must tell them
// apart ask has_param first.
std::string Param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Answers 503 when the pool gave no answer: out of time, or shutting down.
void SetNoAnswer(Endpoints& e, httplib::Response& res, WorkerPool::Outcome outcome) {
  if (outcome == WorkerPool::Outcome::kTimedOut) e.metrics.Timeout();
  SetError(res, 503, "",
           outcome == WorkerPool::Outcome::kTimedOut ? "no answer within the time limit"
                                                     : "the service is shutting down");
}

// Runs work(session) on a worker under the time limit and answers with its JSON; any fault
// is a 500, no worker in time a 503. What the job writes is shared with it: a job that ran
// out of time may still finish after its request was answered.
void Answer(Endpoints& e, httplib::Response& res, std::function<json(Session&)> work) {
  auto answer = std::make_shared<json>();
  WorkerPool::Outcome outcome;
  try {
    outcome = e.pool.Run([answer, work = std::move(work)](
                             Worker& w, const std::atomic<bool>&) { *answer = work(w.S()); },
                         WorkerPool::Clock::now() + e.time_limit);
  } catch (const std::exception& ex) { return SetError(res, 500, "", Cp1251ToUtf8(ex.what())); }
  if (outcome != WorkerPool::Outcome::kDone) return SetNoAnswer(e, res, outcome);
  res.set_content(Dump(*answer), kJson);
}

// POST of one address object or an array of them: each item answered by one (its JSON
// text), in order, on one worker. An item whose work fails carries {"address", "error"};
// a single one is then a 500.
void AnswerAddresses(Endpoints& e, const httplib::Request& req, const std::string& text,
                     httplib::Response& res, const AddressBodyRules& rules,
                     std::function<std::string(Worker&, const AddressRequest&)> one) {
  AddressBody body;
  try {
    body = ParseAddressBody(text, rules);
  } catch (const FieldError& fe) { return SetError(res, 400, fe.field(), fe.reason()); }
  struct Batch {
    AddressBody body;
    std::vector<std::string> items;
    bool failed = false;
  };
  auto batch = std::make_shared<Batch>();
  batch->body = std::move(body);
  batch->items.resize(batch->body.items.size());
  WorkerPool::Outcome outcome = e.pool.Run(
      [batch, one = std::move(one)](Worker& w, const std::atomic<bool>& abandoned) {
        const std::vector<AddressRequest>& requests = batch->body.items;
        for (std::size_t i = 0; i < requests.size() && !abandoned; ++i) {
          try {
            batch->items[i] = one(w, requests[i]);
          } catch (const std::exception& ex) {
            batch->failed = true;
            batch->items[i] =
                Dump({{"address", requests[i].address}, {"error", Cp1251ToUtf8(ex.what())}});
          }
        }
      },
      WorkerPool::Clock::now() + e.time_limit);
  if (outcome != WorkerPool::Outcome::kDone) return SetNoAnswer(e, res, outcome);
  const std::vector<std::string>& items = batch->items;
  e.metrics.Addresses(req.path, items.size());
  if (!batch->body.batch) {
    res.status = batch->failed ? 500 : 200;
    res.set_content(items.front(), kJson);
    return;
  }
  std::string answer = "[";
  for (std::size_t i = 0; i < items.size(); ++i) answer += (i ? "," : "") + items[i];
  answer += "]";
  res.set_content(answer, kJson);
}

// Reads the body of a POST, decoded, at most max_body bytes of it; answers 413 (or 400 when
// it could not be read) and returns false when it did not come whole.
bool ReadBody(Endpoints& e, httplib::Response& res, const httplib::ContentReader& reader,
              std::string& body) {
  bool over = false;
  if (ReadDecodedBody(reader, e.max_body, body, &over)) return true;
  res.set_header("Connection", "close");
  if (over)
    SetError(res, 413, "body", "larger than " + std::to_string(e.max_body) + " bytes");
  else if (res.status == 415)
    SetError(res, 415, "body", "an encoding other than gzip or deflate");
  else
    SetError(res, 400, "body", "cut off, or not the chunked or compressed form it says");
  return false;
}

// The level (0..4) of the first code that names no object of the classifier, with the
// codes above it; -1 when every code given names one. A code wider than its level's digits
// names none.
int MissingLevel(const match::MatchIndex& index, const TKladrCodes& codes) {
  static constexpr int32_t kMaxCode[5] = {99, 999, 999, 999, 9999};
  int32_t prefix[5] = {0, 0, 0, 0, 0};
  for (int level = 0; level < 5; ++level) {
    if (codes[level] <= 0) continue;
    if (codes[level] > kMaxCode[level]) return level;
    for (int l = 0; l <= level; ++l) prefix[l] = std::max(0, codes[l]);
    if (index.ObjectByCodes(prefix) < 0) return level;
  }
  return -1;
}

void Objects(Endpoints& e, const httplib::Request& req, httplib::Response& res) {
  try {
    if (req.has_param("level")) {
      const int level = ReadLevel("level", Param(req, "level"));
      const TKladrCodes codes = ReadCodeList("codes", Param(req, "codes"), 4);
      if (level > 0 && codes.CODREG == 0)
        throw FieldError("codes", "the region code is needed below the region level");
      const std::string filter = Cp1251Field("filter", Param(req, "filter"), kMaxAddressChars);
      return Answer(e, res, [=](Session& s) { return LevelListAnswer(s, level, codes, filter); });
    }
    if (!req.has_param("q")) throw FieldError("q", "missing (or give level)");
    const std::string name = Cp1251Field("q", Param(req, "q"), 40);
    if (name.empty()) throw FieldError("q", "empty");
    const int32_t region = req.has_param("region") ? ReadCode("region", Param(req, "region")) : 0;
    Answer(e, res, [=](Session& s) { return SearchAnswer(s, name, region); });
  } catch (const FieldError& fe) { SetError(res, 400, fe.field(), fe.reason()); }
}

// GET /v1/suggest?q=TEXT[&count=N][&region=R]: {"suggestions": [{"code", "text", "level",
// "mark", "parts"}, ...]}, the parts with the address register's ids when the classifier
// has them.
void Suggest(Endpoints& e, const httplib::Request& req, httplib::Response& res) {
  try {
    if (!req.has_param("q")) throw FieldError("q", "missing");
    const std::string text = Cp1251Field("q", Param(req, "q"), kMaxAddressChars);
    if (text.find_first_not_of(" \t,.;") == std::string::npos) throw FieldError("q", "empty");
    match::SuggestOptions options;
    if (req.has_param("count")) {
      const int32_t count = ReadCode("count", Param(req, "count"));
      if (count < 1 || count > kMaxSuggestions)
        throw FieldError("count", "from 1 to " + std::to_string(kMaxSuggestions));
      options.count = count;
    }
    if (req.has_param("region")) {
      options.region = ReadCode("region", Param(req, "region"));
      if (options.region < 1 || options.region > 99) throw FieldError("region", "from 1 to 99");
    }
    // The work is bounded (at most a few tens of thousands of names looked at) and reads
    // only the index: it runs here, on the connection's thread, not on a worker; only the
    // address register's ids, when the classifier has them, are read on one.
    json list = json::array();
    for (const match::MatchResult& r : e.suggester->Suggest(text, options)) {
      json m = json::parse(match::WriteMatchJson(r));
      const int level = match::Suggester::LevelOf(r);
      list.push_back({{"code", m["code"]},
                      {"text", m["text"]},
                      {"level", level >= 0 ? kLevelNames[level] : ""},
                      {"mark", r.mark},
                      {"parts", std::move(m["parts"])}});
    }
    if (!e.register_ids || list.empty())
      return res.set_content(Dump({{"suggestions", std::move(list)}}), kJson);
    Answer(e, res, [list = std::move(list)](Session& s) mutable {
      // The same fields as /v1/correct's parts: fias_id, house_fias_id, oktmo ...
      classifier::GarLookup gar(s.Cls().Connection());
      for (json& item : list)
        item["parts"] = json::parse(gar.AddToJson(Dump({{"parts", item["parts"]}})))["parts"];
      return json{{"suggestions", std::move(list)}};
    });
  } catch (const FieldError& fe) { SetError(res, 400, fe.field(), fe.reason()); }
}

void Address(Endpoints& e, const httplib::Request& req, httplib::Response& res) {
  try {
    if (!req.has_param("codes")) throw FieldError("codes", "missing");
    TParsedAddress address;
    address.Codes = ReadCodeList("codes", Param(req, "codes"), 5);
    address.House = Cp1251Field("house", Param(req, "house"), kHousePartWidth);
    address.Corpus = Cp1251Field("building", Param(req, "building"), kHousePartWidth);
    address.Flat = Cp1251Field("flat", Param(req, "flat"), kHousePartWidth);
    bool any = false;
    for (int level = 0; level < 5; ++level) any = any || address.Codes[level] > 0;
    if (!any) return SetError(res, 404, "codes", "every code is 0 or empty: no object");
    if (const int missing = MissingLevel(*e.index, address.Codes); missing >= 0) {
      std::string above;
      for (int level = 0; level < missing; ++level)
        above += (level ? "," : "") + std::to_string(address.Codes[level]);
      return SetError(res, 404, "codes",
                      std::string("the classifier has no ") + kLevelNames[missing] + " " +
                          std::to_string(address.Codes[missing]) +
                          (above.empty() ? "" : " under the codes " + above));
    }
    Answer(e, res, [=](Session& s) { return RestoreAnswer(s, address); });
  } catch (const FieldError& fe) { SetError(res, 400, fe.field(), fe.reason()); }
}

}  // namespace

// Field "q" with reason "empty" gives {"error":"q: empty","field":"q","reason":"empty"}. The body
// is never empty, which matters to the server's error handler: it leaves an answer that has a body
// alone and writes its own text only for the others.
void SetError(httplib::Response& res, int status, const std::string& field,
              const std::string& reason) {
  json body = {{"error", field.empty() ? reason : field + ": " + reason}};
  if (!field.empty()) {
    body["field"] = field;
    body["reason"] = reason;
  }
  res.status = status;
  res.set_content(Dump(body), kJson);
}

void Endpoints::AddTo(httplib::Server& server) {
  server.Post("/v1/correct", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(*this, res, reader, body)) return;
    AnswerAddresses(
        *this, req, body, res, CorrectRules(), [index = index](Worker& w, const AddressRequest& r) {
          // The match engine writes its own JSON, as "correct --json" does;
          // the address register's ids join either (import-gar classifiers).
          classifier::GarLookup gar(w.S().Cls().Connection());
          if (r.engine == "match")
            return gar.AddToJson(match::WriteMatchJson(match::MatchAddress(*index, r.text)));
          return gar.AddToJson(Dump(CorrectAnswer(w.S(), r)));
        });
  });
  server.Post("/v1/check", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(*this, res, reader, body)) return;
    AnswerAddresses(*this, req, body, res, AddressBodyRules{},
                    [](Worker& w, const AddressRequest& r) { return Dump(CheckAnswer(w.S(), r)); });
  });
  server.Get("/v1/objects", [this](const httplib::Request& req, httplib::Response& res) {
    Objects(*this, req, res);
  });
  server.Get("/v1/address", [this](const httplib::Request& req, httplib::Response& res) {
    Address(*this, req, res);
  });
  server.Get("/v1/suggest", [this](const httplib::Request& req, httplib::Response& res) {
    Suggest(*this, req, res);
  });
  // The web page: served from memory, loading nothing from elsewhere.
  for (const WebAsset& asset : WebAssets())
    server.Get(asset.path, [&asset](const httplib::Request&, httplib::Response& res) {
      res.set_header(
          "Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
          "img-src 'self' data:; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Cache-Control", "no-cache");
      res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
    });
  server.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    const int workers = pool.Workers();
    res.status = workers > 0 ? 200 : 503;
    res.set_content(Dump({{"status", workers > 0 ? "ok" : "no worker"},
                          {"workers", workers},
                          {"busy", pool.Busy()}}),
                    kJson);
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        metrics.Text(
            {{"norvik_workers", {"Workers serving.", double(pool.Workers())}},
             {"norvik_workers_busy", {"Workers running a request.", double(pool.Busy())}},
             {"norvik_workers_replaced",
              {"Workers replaced after a request ran out of time.", double(pool.Replaced())}}}),
        "text/plain; version=0.0.4; charset=utf-8");
  });
  auto not_allowed = [](const char* allow) {
    return [allow](const httplib::Request&, httplib::Response& res) {
      res.set_header("Allow", allow);
      SetError(res, 405, "", std::string("method not allowed; use ") + allow);
    };
  };
  // Every other method the library knows, on each known path (HEAD goes with GET).
  auto others = [&](const char* path, const char* allow, bool get) {
    if (get)
      server.Post(path, not_allowed(allow));
    else
      server.Get(path, not_allowed(allow));
    server.Put(path, not_allowed(allow));
    server.Patch(path, not_allowed(allow));
    server.Delete(path, not_allowed(allow));
    server.Options(path, not_allowed(allow));
  };
  for (const char* path : {"/v1/correct", "/v1/check"}) others(path, "POST", false);
  for (const char* path : {"/v1/objects", "/v1/address", "/v1/suggest", "/health", "/metrics"})
    others(path, "GET, HEAD", true);
  for (const WebAsset& asset : WebAssets()) others(asset.path, "GET, HEAD", true);
}

}  // namespace norvik::service
