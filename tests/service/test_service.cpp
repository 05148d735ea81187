// The HTTP service through a real client: answers, refusals, limits, a batch, and
// concurrent clients getting what "norvik-cli correct -" writes.
#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "case_file.h"
#include "cli_runner.h"
#include "service_fixture.h"

namespace norvik::test {
namespace {

using nlohmann::json;

// Sends HTTP requests to a running service and checks the status and the JSON that come back. Get
// and Post return an Answer holding the status, the raw text and the parsed body, and the raw text
// is printed when a check fails. The batch and concurrent tests take their expected values from
// the command line program: CliAnswers runs it on the case addresses, and AsCliLine reduces a JSON
// answer to the same mark, code and text. The time limit test starts a service of its own, because
// it needs a single worker and a very short limit.
TEST_F(ServiceTest, HealthAnswersWithTheWorkers) {
  Answer a = Get("/health");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body["status"], "ok");
  EXPECT_EQ(a.body["workers"], 4);
}

// The columns of a case are method, path, body, expected status, expected field and expected Allow
// value. A "-" in the last column stands for no Allow value.
TEST_F(ServiceTest, RefusesBadRequestsNamingTheField) {
  const std::vector<Case> cases = LoadCases("service/service_errors.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where());
    const std::string path = U(c[1]), body = U(c[2]);
    // The method word picks the client call. A word outside these six sends nothing and leaves a
    // default Answer to be compared with the case.
    Answer a = c[0] == "GET"       ? Get(path)
               : c[0] == "POST"    ? Post(path, body)
               : c[0] == "PUT"     ? Read(Client()->Put(path, body, "application/json"))
               : c[0] == "PATCH"   ? Read(Client()->Patch(path, body, "application/json"))
               : c[0] == "DELETE"  ? Read(Client()->Delete(path))
               : c[0] == "OPTIONS" ? Read(Client()->Options(path))
                                   : Answer{};
    EXPECT_EQ(a.status, std::stoi(c[3])) << a.text;
    // A known path asked with another method names the methods it takes.
    EXPECT_EQ(a.allow, c[5] == "-" ? "" : c[5]) << a.text;
    // This has to stop the test: looking up "error" by key in a body that is an array or a string
    // would throw instead of reporting the answer.
    ASSERT_TRUE(a.body.is_object()) << a.text;
    EXPECT_TRUE(a.body["error"].is_string()) << a.text;
    // An empty field column demands that the member is absent. Comparing value("field", "") with
    // "" would also accept a member that is present but empty.
    if (c[4].empty())
      EXPECT_FALSE(a.body.contains("field")) << a.text;
    else
      EXPECT_EQ(a.body.value("field", ""), U(c[4])) << a.text;
  }
}

TEST_F(ServiceTest, TheMatchEngineIsTheDefaultAndWritesItsOwnJson) {
  // The request names no engine, so the answer shows which one is used by default.
  Answer a = Post("/v1/correct", U(R"({"address": "602254 г муром ул советская д 5"})"));
  ASSERT_EQ(a.status, 200) << a.text;
  const json& r = a.body;
  EXPECT_EQ(r["found"], true);
  // A full code has 15 digits, the levels taking 2, 3, 3, 3 and 4 of them: 33|000|005|000|0023 is
  // region 33, no district, town 5, no locality, street 23.
  EXPECT_EQ(r["code"], "330000050000023");
  EXPECT_EQ(r["mark"], 0);
  EXPECT_EQ(r["parts"]["town"]["text"], U("МУРОМ Г"));
  EXPECT_EQ(r["parts"]["street"]["code"], "330000050000023");
  EXPECT_EQ(r["parts"]["house"], "5");
  // Presence alone is checked here, so the values of these members may change without failing the
  // test.
  for (const char* field : {"text", "errors", "confidence", "alternatives"})
    EXPECT_TRUE(r.contains(field)) << field << ": " << a.text;
  // The engine is again left to the default, so sending codes without naming an engine that takes
  // them is refused with 400.
  Answer codes = Post("/v1/correct", R"({"address": "x", "codes": [33]})");
  EXPECT_EQ(codes.status, 400);
  EXPECT_EQ(codes.body["reason"], "the match engine takes no codes");
}

TEST_F(ServiceTest, CorrectsOneAddressWithItsParts) {
  Answer a =
      Post("/v1/correct", U(R"({"address": "г муром ул советская д 5", "engine": "context"})"));
  ASSERT_EQ(a.status, 200) << a.text;
  const json& r = a.body;
  EXPECT_EQ(r["address"], U("г муром ул советская д 5"));
  EXPECT_EQ(r["engine"], "context");
  EXPECT_EQ(r["mark"], 0);
  EXPECT_EQ(r["code"], "330000050000023");
  // After the leading comma come index, region, district, town, locality, street, house, building
  // and flat. A part the address lacks keeps its comma, which is why two commas stand before the
  // town and two close the line.
  EXPECT_EQ(r["text"], U(",602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,Д 5,,"));
  EXPECT_EQ(r["errors"], json::array());
  EXPECT_EQ(r["confidence"], 1.0);
  EXPECT_EQ(r["alternatives"], json::array());
  const json& p = r["parts"];
  EXPECT_EQ(r["found"], true);
  EXPECT_EQ(p["index"], 602254);
  // The whole object is compared, so an added or missing member fails. A part's code is padded
  // with zeros to 15 digits below its own level.
  EXPECT_EQ(p["region"], json({{"code", "330000000000000"},
                               {"name", U("ВЛАДИМИРСКАЯ")},
                               {"socr", U("ОБЛ")},
                               {"text", U("ВЛАДИМИРСКАЯ ОБЛ")}}));
  // A level the address lacks is present as null, not left out. The lookup through a const
  // reference needs the key to exist, as it cannot add one.
  EXPECT_TRUE(p["district"].is_null());
  EXPECT_EQ(p["town"], json({{"code", "330000050000000"},
                             {"name", U("МУРОМ")},
                             {"socr", U("Г")},
                             {"text", U("МУРОМ Г")}}));
  EXPECT_TRUE(p["locality"].is_null());
  EXPECT_EQ(p["street"], json({{"code", "330000050000023"},
                               {"name", U("СОВЕТСКАЯ")},
                               {"socr", U("УЛ")},
                               {"text", U("СОВЕТСКАЯ УЛ")}}));
  EXPECT_EQ(p["house"], U("Д 5"));
}

TEST_F(ServiceTest, AnAddressItCannotPlaceIsMarkedWithItsErrors) {
  Answer a =
      Post("/v1/correct", U(R"({"address": "нигдеград улица неведомая 1", "engine": "free"})"));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["engine"], "free");
  EXPECT_EQ(a.body["mark"], 2);
  EXPECT_EQ(a.body["found"], false);
  // With nothing placed the code is still a string of 15 characters, all zeros, and not empty or
  // null.
  EXPECT_EQ(a.body["code"], "000000000000000");
  EXPECT_EQ(a.body["confidence"], 0.0);
  EXPECT_EQ(a.body["errors"].size(), 2u) << a.text;
}

TEST_F(ServiceTest, TheContextEngineGivesBackTheCodesItLeftInTheContext) {
  // Within Kovrov's codes the engine finds Kovrov's street (the check of its text alone
  // then finds another one: the mark and code are the check's, as on the command line).
  Answer a = Post("/v1/correct",
                  U(R"({"address": "лесная 12", "engine": "context", "codes": [33, 0, 3]})"));
  ASSERT_EQ(a.status, 200) << a.text;
  // Three codes go in and five come back: the engine adds locality 0 and street 23 to region 33,
  // district 0 and town 3.
  EXPECT_EQ(a.body["context"], json({33, 0, 3, 0, 23})) << a.text;
  // Without codes in the request the member is missing altogether, so a client must test for it
  // before reading it.
  Answer none = Post("/v1/correct", U(R"({"address": "лесная 12", "engine": "context"})"));
  EXPECT_FALSE(none.body.contains("context")) << none.text;
}

TEST_F(ServiceTest, ChecksAnAddressInDirectoryForm) {
  Answer a =
      Post("/v1/check",
           U(R"({"address": ",600000,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,СОВЕТСКИЙ Б. ПЕР,Д 7,,К 12"})"));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["mark"], 0);
  EXPECT_EQ(a.body["code"], "330000050000031");
  // The address sent has no field for the locality: the street follows the town directly. The text
  // returned puts the empty locality field in and drops the leading comma, while the index stays
  // 600000 as sent.
  EXPECT_EQ(a.body["text"], U("600000,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКИЙ Б. ПЕР,Д 7,,К 12"));
  EXPECT_EQ(a.body["parts"]["house"], U("Д 7"));
  EXPECT_EQ(a.body["parts"]["flat"], U("К 12"));
  // The first log line quotes the address up to the street; the house, building and flat fields
  // are not in the substring it names.
  EXPECT_EQ(a.body["log"][0],
            U("Разбор адреса в подстроке \",600000,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,СОВЕТСКИЙ Б. ПЕР\""));

  // An array in the body gets an array back, even for a single item, and an address with errors
  // still answers 200.
  Answer bad = Post("/v1/check", U(R"([{"address": ",,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,НЕТАКОЙ УЛ"}])"));
  ASSERT_EQ(bad.status, 200) << bad.text;
  ASSERT_EQ(bad.body.size(), 1u);
  EXPECT_EQ(bad.body[0]["mark"], 1);
  EXPECT_EQ(bad.body[0]["text"], "");
  // The code reaches as far as the parts that were found: town 5 is there, and the four street
  // digits stay zero.
  EXPECT_EQ(bad.body[0]["code"], "330000050000000");
  EXPECT_EQ(bad.body[0]["errors"], json({U("E     1 L 6: Не найдено имя \"НЕТАКОЙ\"")}))
      << bad.text;
}

TEST_F(ServiceTest, SearchesObjectsByTheBeginningOfTheirName) {
  // The query is in lower case and the name found is in upper case, so the search does not depend
  // on case.
  Answer a = Get("/v1/objects?q=%D0%BC%D1%83%D1%80%D0%BE%D0%BC&region=33");  // "муром"
  ASSERT_EQ(a.status, 200) << a.text;
  ASSERT_FALSE(a.body["objects"].empty());
  EXPECT_EQ(a.body["objects"][0], json({{"name", U("МУРОМ")},
                                        {"socr", U("Г")},
                                        {"codes", {33, 0, 5, 0, 0}},
                                        {"code", "330000050000000"}}));
  for (const json& o : a.body["objects"]) EXPECT_EQ(o["codes"][0], 33);
  // A quote, a comment and a statement end are searched as text: nothing has such a name.
  Answer quote = Get("/v1/objects?q=%27%20OR%201=1%3B--");
  ASSERT_EQ(quote.status, 200) << quote.text;
  EXPECT_EQ(quote.body["objects"], json::array());
}

TEST_F(ServiceTest, GivesThePickListOfALevel) {
  Answer districts = Get("/v1/objects?level=district&codes=33");
  ASSERT_EQ(districts.status, 200) << districts.text;
  EXPECT_EQ(districts.body["level"], "district");
  // Here "code" is the number within the level, 6, and not a 15 digit code. The first entry is a
  // real district: there is no blank line as in the lists of the restoration page.
  EXPECT_EQ(districts.body["objects"][0], json({{"text", U("КИРЖАЧСКИЙ Р-Н")}, {"code", 6}}));
  Answer streets =
      Get("/v1/objects?level=street&codes=33,0,5,0&filter=%D0%BC%D0%B5%D1%87");  // "меч"
  ASSERT_EQ(streets.status, 200) << streets.text;
  // json::array makes the outer braces a list for certain; a plain json with nested braces can be
  // read as an object. Comparing the whole list also proves that the filter left one street.
  EXPECT_EQ(streets.body["objects"], json::array({{{"text", U("МЕЧНИКОВА УЛ")}, {"code", 16}}}));
}

TEST_F(ServiceTest, RestoresTheAddressOfCodes) {
  Answer a = Get("/v1/address?codes=33,0,5,0,16&house=10&flat=3");
  ASSERT_EQ(a.status, 200) << a.text;
  // No building was given, so an empty field stays between house 10 and flat 3.
  EXPECT_EQ(a.body["text"], U("602262,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,МЕЧНИКОВА УЛ,10,,3"));
  EXPECT_EQ(a.body["code"], "330000050000016");
  EXPECT_EQ(a.body["parts"]["street"]["text"], U("МЕЧНИКОВА УЛ"));
  // An empty item counts as 0, and the code ends with the last level given: 33|000|005 makes the
  // eight digits "33000005", without zeros for locality and street.
  Answer town = Get("/v1/address?codes=33,,5");
  ASSERT_EQ(town.status, 200) << town.text;
  EXPECT_EQ(town.body["code"], "33000005");
}

TEST_F(ServiceTest, SuggestsFullAddressesForWhatIsBeingTyped) {
  // The columns are typed text, region, then the first suggestion's code, level, part text, house
  // and mark, and last the least number of suggestions.
  const std::vector<Case> cases = LoadCases("service/service_suggest.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where());
    // The text holds spaces and Cyrillic letters, which must be percent-encoded to stand in a
    // query.
    std::string path = "/v1/suggest?q=" + httplib::detail::encode_query_param(U(c[0]));
    if (!c[1].empty()) path += "&region=" + c[1];
    Answer a = Get(path);
    ASSERT_EQ(a.status, 200) << a.text;
    const json& list = a.body["suggestions"];
    // The last column is a lower bound. It must be at least 1 in each case, because list[0] is
    // read next and indexing an empty const array is undefined.
    ASSERT_GE(list.size(), std::stoul(c[7])) << a.text;
    const json& first = list[0];
    EXPECT_EQ(first["code"], c[2]) << a.text;
    EXPECT_EQ(first["level"], c[3]) << a.text;
    // The level's name is also the key of its part: a first suggestion of level "street" must
    // carry its text under parts.street.
    EXPECT_EQ(first["parts"][c[3]]["text"], U(c[4])) << a.text;
    EXPECT_EQ(first["parts"]["house"], U(c[5])) << a.text;
    EXPECT_EQ(first["mark"], std::stoi(c[6])) << a.text;
    EXPECT_TRUE(first["text"].get<std::string>().find(U(c[4])) != std::string::npos) << a.text;
    for (const json& s : list) {
      EXPECT_EQ(s["code"].get<std::string>().size(), 15u) << s;
      // The region is compared as a text prefix, so the column must hold the digits exactly as a
      // code begins, such as 33.
      if (!c[1].empty()) { EXPECT_TRUE(s["code"].get<std::string>().starts_with(c[1])) << s; }
    }
  }
}

TEST_F(ServiceTest, SuggestKeepsToItsCountAndRegion) {
  // The text ends in a street type and a space with no name after it, so there are many streets to
  // offer and the count has to cut them.
  Answer three =
      Get("/v1/suggest?q=" + httplib::detail::encode_query_param(U("г муром ул ")) + "&count=3");
  ASSERT_EQ(three.status, 200) << three.text;
  EXPECT_EQ(three.body["suggestions"].size(), 3u);
  // The town itself first, then its streets.
  EXPECT_EQ(three.body["suggestions"][0]["code"], "330000050000000");
  EXPECT_EQ(three.body["suggestions"][1]["level"], "street");
  Answer elsewhere =
      Get("/v1/suggest?q=" + httplib::detail::encode_query_param(U("мур")) + "&region=50");
  ASSERT_EQ(elsewhere.status, 200) << elsewhere.text;
  // Nothing to suggest is an empty list with status 200, not an error.
  EXPECT_EQ(elsewhere.body["suggestions"], json::array());
}

TEST_F(ServiceTest, EnforcesTheLimits) {
  // One character over the limit; substr(1) below drops one and gives exactly 255, so both sides
  // of the boundary are tried. The letters are ASCII, one byte each.
  const std::string long_address(256, 'A');
  Answer a = Post("/v1/correct", R"({"address": ")" + long_address + R"("})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["field"], "address");
  EXPECT_EQ(a.body["reason"], "longer than 255 characters (256)");
  Answer fits = Post("/v1/correct", R"({"address": ")" + long_address.substr(1) + R"("})");
  EXPECT_EQ(fits.status, 200) << fits.text;

  std::string batch = "[";
  // The comma goes before each item but the first, and i runs from 0 to 1000, which makes 1001
  // items, one too many.
  for (int i = 0; i < 1001; ++i) batch += std::string(i ? "," : "") + R"({"address": "x"})";
  Answer over = Post("/v1/correct", batch + "]");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body["field"], "body");
  EXPECT_EQ(over.body["reason"], "a batch of 1001 items; at most 1000");

  // That is 1,048,577 blanks, one byte over the limit. Status 413 shows that the size is refused,
  // not the missing JSON.
  Answer huge = Post("/v1/correct", std::string((1 << 20) + 1, ' '));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.body["field"], "body");
  // At exactly 1,048,576 bytes the size passes, and the blanks are then refused with 400 for their
  // content.
  Answer limit = Post("/v1/correct", std::string(1 << 20, ' '));
  EXPECT_EQ(limit.status, 400) << "a body of exactly 1 MB is read";
}

// What "norvik-cli correct -" writes for each address of the cases: mark, code and text.
std::vector<std::vector<std::string>> CliAnswers(const std::vector<Case>& cases,
                                                 const std::string& engine) {
  // One address per line, so an address in the case file must not contain a line break or the rows
  // would no longer line up with the cases.
  std::string input;
  for (const Case& c : cases) input += U(c[0]) + "\n";
  CliRun run = RunCli({"correct", "--engine", engine, "-"}, input);
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used in
  // a function that returns one.
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : run.out) {
    std::vector<std::string> f;
    std::istringstream in(line);
    // getline yields no item after a trailing TAB, so a line with an empty text gives two items;
    // the padding to three keeps it comparable with AsCliLine.
    for (std::string item; std::getline(in, item, '\t');) f.push_back(item);
    while (f.size() < 3) f.emplace_back();
    rows.push_back(f);
  }
  // A wrong count is reported but the rows are still returned, so callers must check the size
  // before they index them.
  EXPECT_EQ(rows.size(), cases.size());
  return rows;
}

// An answer as "correct -" writes it: the mark (the match engine's capped at 9, as the
// error mark), the code and the text (with a leading comma).
std::vector<std::string> AsCliLine(const json& answer) {
  std::string text = answer["text"];
  // An empty text stays empty: a lone comma would not match the empty third field of the command
  // line. "602254,..." becomes ",602254,...".
  if (!text.empty() && text[0] != ',') text.insert(text.begin(), ',');
  return {std::to_string(std::min(answer["mark"].get<int>(), 9)), answer["code"], text};
}

TEST_F(ServiceTest, ABatchAnswersEachAddressInOrderAsTheCommandLineDoes) {
  // Every address with every engine, in one batch each; an address's answer is what
  // "correct --engine E -" writes for it.
  const std::vector<Case> cases = LoadCases("service/service_addresses.txt");
  ASSERT_FALSE(cases.empty());
  for (const std::string engine : {"match", "context", "free", "words"}) {
    SCOPED_TRACE(engine);
    const auto expected = CliAnswers(cases, engine);
    json batch = json::array();
    // The engine is set on each item, not once for the batch.
    for (const Case& c : cases) batch.push_back({{"address", U(c[0])}, {"engine", engine}});
    Answer a = Post("/v1/correct", batch.dump());
    ASSERT_EQ(a.status, 200) << a.text;
    // Needed before the loop: indexing a non-const JSON array past its end would grow it with
    // nulls instead of failing.
    ASSERT_EQ(a.body.size(), cases.size());
    // The second bound covers a run of the program that wrote fewer lines than there are cases.
    for (std::size_t i = 0; i < cases.size() && i < expected.size(); ++i) {
      SCOPED_TRACE(cases[i].where());
      // The match engine writes JSON of its own shape, so the echoed address is checked for the
      // other engines alone.
      if (engine != "match") { EXPECT_EQ(a.body[i]["address"], U(cases[i][0])); }
      EXPECT_EQ(AsCliLine(a.body[i]), expected[i]) << a.body[i].dump();
    }
  }
}

TEST_F(ServiceTest, ConcurrentClientsGetTheSameAnswersAsTheCommandLine) {
  const std::vector<Case> cases = LoadCases("service/service_addresses.txt");
  ASSERT_FALSE(cases.empty());
  const auto expected = CliAnswers(cases, "match");
  // The threads index expected without a check, so a short list must end the test here.
  ASSERT_EQ(expected.size(), cases.size());
  constexpr int kClients = 12, kRounds = 5;
  // Twelve threads add to these counters, so they are atomic; they are judged after the joins.
  std::atomic<int> wrong{0}, answered{0};
  std::vector<std::thread> clients;
  // More clients than the four workers, so requests overlap. The thread takes t by value because
  // the loop goes on changing it.
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      auto client = Client();
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t k = 0; k < cases.size(); ++k) {
          // With t = 3 a client starts at case 3 and wraps round to case 2, so at the same moment
          // clients tend to ask for different addresses, and an answer handed to the wrong client
          // would show as a mismatch.
          const std::size_t i = (k + t) % cases.size();  // each client in its own order
          // No engine is named, which matches the "match" engine used for the expected rows.
          json body = {{"address", U(cases[i][0])}};
          auto r = client->Post("/v1/correct", body.dump(), "application/json");
          // A failed request raises wrong and is left out of answered, so both final checks notice
          // it.
          if (!r || r->status != 200) {
            ++wrong;
            continue;
          }
          ++answered;
          if (AsCliLine(json::parse(r->body)) != expected[i]) ++wrong;
        }
    });
  // The threads use this function's locals by reference, so they must end before the counters are
  // read and the locals go.
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(answered, kClients * kRounds * int(cases.size()));
}

TEST_F(ServiceTest, MetricsCountRequestsErrorsAndLatencies) {
  // These requests come first so that the series looked for below exist. The unknown path is
  // counted under the route "other", not under its own name.
  Get("/health");
  Get("/nope");
  Post("/v1/correct", U(R"({"address": "г муром"})"));
  Answer m = Get("/metrics");
  ASSERT_EQ(m.status, 200);
  // The counter lines end at the space before the value, so their numbers are not fixed. The
  // worker count is, and its line break keeps 4 from matching 40.
  for (const char* line :
       {"# TYPE norvik_requests_total counter",
        "norvik_requests_total{route=\"/health\",status=\"200\"} ",
        "norvik_requests_total{route=\"other\",status=\"404\"} ",
        "norvik_request_errors_total{route=\"other\"} ",
        "# TYPE norvik_request_duration_seconds summary",
        "norvik_request_duration_seconds{route=\"/v1/correct\",quantile=\"0.99\"} ",
        "norvik_request_duration_seconds_count{route=\"/v1/correct\"} ",
        "norvik_addresses_total{route=\"/v1/correct\"} ", "norvik_workers 4\n"})
    EXPECT_NE(m.text.find(line), std::string::npos) << line << "\n" << m.text;
}

TEST(ServiceTimeLimit, ARequestOutOfTimeIsAnsweredAndItsWorkerReplaced) {
  // One worker and a limit of 20 ms, so that a single large request is enough to run out of time.
  RunningService service(1, std::chrono::milliseconds(20));
  auto client = service.Client();
  std::string batch = "[";
  // A thousand items is the largest batch accepted, so the request gets past the size check and
  // fails on time alone.
  for (int i = 0; i < 1000; ++i)
    batch +=
        std::string(i ? "," : "") + U(R"({"address": "ковров ул лесная 12", "engine": "words"})");
  batch += "]";
  // A request whose worker did not even start it in time is answered the same way, with
  // no worker to replace; on a loaded machine that can happen, so it is tried again.
  int attempts = 0;
  bool replaced = false;
  while (!replaced && attempts < 5) {
    ++attempts;
    auto slow = client->Post("/v1/correct", batch, "application/json");
    ASSERT_TRUE(slow);
    // Each attempt must time out, whether or not a worker had started on it; a batch finished
    // within 20 ms would fail here.
    EXPECT_EQ(slow->status, 503) << slow->body;
    EXPECT_NE(slow->body.find("time limit"), std::string::npos) << slow->body;
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << "the worker was replaced: " << health->body;
    auto metrics = client->Get("/metrics");
    ASSERT_TRUE(metrics);
    // The counter must equal the attempts so far, so each timeout is counted exactly once. The
    // line break keeps 1 from matching 10.
    EXPECT_NE(
        metrics->body.find("norvik_request_timeouts_total " + std::to_string(attempts) + "\n"),
        std::string::npos)
        << metrics->body;
    // The loop ends at the first replacement, so the count looked for is 1; a timeout that
    // replaced nobody leads to another attempt, up to five.
    replaced = metrics->body.find("norvik_workers_replaced 1\n") != std::string::npos;
  }
  EXPECT_TRUE(replaced) << "a request running past its time had its worker replaced";
}

}  // namespace
}  // namespace norvik::test
