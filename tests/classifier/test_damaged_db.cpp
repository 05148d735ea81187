// A damaged classifier: a fault of the engine drops the attachment without another engine
// call and ends the action with one message naming the database and status 1, never a
// signal; lookups that answer "not found" for failures let such a fault through; a crash
// inside the engine still ends with a message; summary --verify names a changed or
// damaged database as such.
#include <gtest/gtest.h>
#include <ibase.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "case_file.h"
#include "cli_runner.h"
#include "correct/correct.h"
#include "dbf_fixture.h"
#include "file_bytes.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {
namespace {

namespace fs = std::filesystem;

// The page size and the data pages of relation in a database file, in file order.
std::vector<uint32_t> DataPages(const std::string& path, int relation, uint32_t* page_size) {
  const std::string bytes = Slurp(path);
  const auto u16 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
  };
  *page_size = u16(16);
  std::vector<uint32_t> pages;
  for (uint32_t p = 0; (p + 1) * size_t(*page_size) <= bytes.size(); ++p) {
    const size_t at = p * size_t(*page_size);
    if (bytes[at] == 5 && int(u16(at + 20)) == relation) pages.push_back(p);  // data page
  }
  return pages;
}

// Overwrites the first 64 bytes of page with a pattern no page header holds.
void DamagePage(const std::string& path, uint32_t page, uint32_t page_size) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(std::streamoff(page) * page_size);
  for (int i = 0; i < 64; ++i) f.put(char((i * 37 + 7) & 255));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class DamagedDb : public SampleDb {
 protected:
  void SetUp() override {
    SampleDb::SetUp();
    copy_ = (fs::temp_directory_path() / ("norvik-damaged-" + std::to_string(getpid()) + ".fdb"))
                .string();
    fs::copy_file(SampleDbPath(), copy_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override { fs::remove(copy_); }
  int RelationId(const std::string& table) {
    fb::Query q(C().Connection());
    q.SetSQL("select RDB$RELATION_ID from RDB$RELATIONS where RDB$RELATION_NAME = ?NAME");
    q.SetParam("NAME", table);
    q.Execute();
    EXPECT_FALSE(q.Eof()) << table;
    return q.Eof() ? -1 : q.Int(1);
  }
  std::string copy_;
};

TEST_F(DamagedDb, CommandsEndWithOneMessageNamingTheDatabase) {
  const auto cases = LoadCases("classifier/damaged_db.txt");
  ASSERT_FALSE(cases.empty());
  const Rows rows = {{"МУРОМ, УЛ. МЕЧНИКОВА, Д. 10", "", ""}, {"КОВРОВ УЛ ЛЕНИНА 1", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where());
    fs::copy_file(SampleDbPath(), copy_, fs::copy_options::overwrite_existing);
    uint32_t page_size = 0;
    const auto pages = DataPages(copy_, RelationId(c[0]), &page_size);
    ASSERT_FALSE(pages.empty());
    const uint32_t page = c[1] == "first" ? pages.front() : pages.back();
    DamagePage(copy_, page, page_size);
    std::vector<std::string> args = Split(c[2]);
    const std::string table = TempTablePath("damaged");
    if (c[3] == "TABLE") {
      WriteTable(table, {CharField("ADRFACT", 80), CharField("ADRNEW", 120), NumField("MARK", 1)},
                 rows);
      args.insert(args.begin() + 2, table);
    } else {
      args.push_back(Cp1251ToUtf8(c[3]));
    }
    const CliRun r = RunCli(args, "", copy_);
    EXPECT_EQ(r.status, std::stoi(c[4])) << r.err;
    std::vector<std::string> err = Lines(r.err);
    // The run's own lines (its question) come first; then the one message.
    while (!err.empty() && err.front().rfind("norvik-cli: ", 0) != 0) err.erase(err.begin());
    ASSERT_FALSE(err.empty()) << r.err;
    EXPECT_EQ(err.front(),
              Cp1251ToUtf8("norvik-cli: база данных " + copy_ +
                           " повреждена: database file appears corrupt (" + copy_ + ")"));
    std::string last = Cp1251ToUtf8(c[5]);
    last.replace(last.find("{page}"), 6, std::to_string(page));
    EXPECT_EQ(err.back(), last);
    int prefixed = 0;
    for (const std::string& l : err) prefixed += l.rfind("norvik-cli: ", 0) == 0;
    EXPECT_EQ(prefixed, 1) << r.err;
    if (c[3] == "TABLE") {
      // Before the message, the run's end message says how far it got.
      EXPECT_NE(r.err.find(reinterpret_cast<const char*>(u8" (записано 0, сбоев 0, осталось 2)\n")),
                std::string::npos)
          << r.err;
      EXPECT_EQ(ReadTable(table), rows);  // every record as it was
      fs::remove(table);
    }
  }
}

// A fault injected at the Firebird layer: the attachment is dropped without another
// engine call, every later use gives the same fault, and the connection opens again.
TEST_F(DamagedDb, AFaultDropsTheAttachmentAndEveryLaterUseSaysSo) {
  Session s(*op_, copy_ + ".ini");
  s.settings.DBName = copy_;
  s.preset = Credentials{"SYSDBA", ""};
  s.ConnectDatabase();
  fb::Connection& conn = s.Cls().Connection();
  const fb::Error injected("request synchronization error", {isc_req_sync});
  try {
    conn.Guard([&] { throw injected; });
    FAIL() << "no fault";
  } catch (const fb::Fault& f) {
    EXPECT_EQ(f.kind(), fb::Fault::Kind::kEngine);
    EXPECT_EQ(std::string(f.what()),
              "сбой сервера базы данных на " + copy_ +
                  " (база может быть повреждена): request synchronization error");
  }
  EXPECT_FALSE(s.Connected());
  ASSERT_NE(conn.Broken(), nullptr);
  // Lookups that report their failures as "not found" let the fault through.
  EXPECT_THROW(s.Cls().FindName("МУРОМ"), fb::Fault);
  EXPECT_THROW(s.Cls().FindObjectByName(TKladrCodes{}, "МУРОМ"), fb::Fault);
  EXPECT_THROW(s.Cls().FindCladrByIndex(602200), fb::Fault);
  EXPECT_THROW(CorrectAddress(s, "МУРОМ УЛ МЕЧНИКОВА 10"), fb::Fault);
  s.CloseQueries();
  s.ConnectDatabase();  // the next action connects again
  EXPECT_TRUE(s.Connected());
  EXPECT_TRUE(s.Cls().FindName("МУРОМ"));
}

// "Reopen an open cursor" from a query that closed its cursor is the client's state gone
// wrong (a server going away in the middle of a fetch): a fault too.
TEST_F(DamagedDb, AnOpenCursorThatWasClosedIsAFault) {
  Session s(*op_, copy_ + ".ini");
  s.settings.DBName = copy_;
  s.preset = Credentials{"SYSDBA", ""};
  s.ConnectDatabase();
  const fb::Error reopen("SQL error code = -502\n-Attempt to reopen an open cursor",
                         {isc_sqlerr, isc_dsql_cursor_open_err});
  EXPECT_THROW(s.Cls().Connection().Guard([&] { throw reopen; }), fb::Fault);
  EXPECT_FALSE(s.Connected());
}

// An ordinary statement error is no fault: the attachment stays.
TEST_F(DamagedDb, AStatementErrorKeepsTheAttachment) {
  fb::Query q(C().Connection());
  q.SetSQL("select NOSUCHCOLUMN from CLNAME");
  EXPECT_THROW(q.Execute(), fb::Error);
  EXPECT_TRUE(S().Connected());
  EXPECT_EQ(C().Connection().Broken(), nullptr);
  EXPECT_TRUE(C().FindName("МУРОМ"));
}

// The watcher: a worker that dies by a signal (as inside the engine on a damaged file)
// ends the command with a message naming the database and status 70.
TEST_F(DamagedDb, ACrashOfTheWorkerEndsWithAMessage) {
  const std::string out = copy_ + ".out", err = copy_ + ".err";
  // (In the sanitizer build the worker must die by the signal, not report it.)
  const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:-}:handle_segv=0 " + ShellQuote(NORVIK_CLI) +
                          " --db " + ShellQuote(copy_) + " correct - >" + ShellQuote(out) + " 2>" +
                          ShellQuote(err) + " < <(sleep 5) & echo $!";
  FILE* p = popen(("bash -c " + ShellQuote(cmd)).c_str(), "r");
  ASSERT_NE(p, nullptr);
  int watcher = 0;
  ASSERT_EQ(fscanf(p, "%d", &watcher), 1);
  pclose(p);
  const pid_t worker = CliWorker(watcher);
  ASSERT_GT(worker, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(worker, SIGSEGV);
  for (int i = 0; i < 500 && kill(watcher, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Slurp(err), Cp1251ToUtf8("norvik-cli: программа аварийно завершилась (сигнал 11, "
                                     "Segmentation fault) при чтении базы данных " +
                                     copy_ +
                                     "; база данных может быть повреждена: ее проверяет "
                                     "norvik-cli summary --verify\n"));
  fs::remove(out);
  fs::remove(err);
}

TEST_F(DamagedDb, VerifyPassesTheImportersDatabase) {
  const CliRun r = RunCli({"summary", "--verify"}, "", copy_);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), 3u);
  EXPECT_EQ(r.out[0], Cp1251ToUtf8("проверка базы: в порядке"));
  EXPECT_EQ(r.out[1].rfind(Cp1251ToUtf8("контрольная сумма: совпадает ("), 0), 0u) << r.out[1];
  EXPECT_EQ(r.out[2], Cp1251ToUtf8("классификатор " + copy_ + " таков, каким его построил импорт"));
}

TEST_F(DamagedDb, VerifyNamesAChangedDatabase) {
  {
    // Changed by hand: made writable, one name altered, read-only again.
    fb::Connection c;
    fb::ConnectParams p;
    p.database = copy_;
    p.user = "SYSDBA";
    p.read_only = false;
    c.Open(p);
    c.ExecuteImmediate("update CLNAME set NAME = 'МУРОМА' where NAME = 'МУРОМ'");
    c.Close();
    p.read_only = true;
    c.Open(p);
    c.Close();
  }
  const CliRun r = RunCli({"summary", "--verify"}, "", copy_);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.out.size(), 3u);
  EXPECT_EQ(r.out[0], Cp1251ToUtf8("проверка базы: в порядке"));
  EXPECT_EQ(r.out[1].rfind(Cp1251ToUtf8("контрольная сумма: не совпадает: сохранена "), 0), 0u)
      << r.out[1];
  EXPECT_EQ(r.out[2],
            Cp1251ToUtf8("классификатор " + copy_ + " поврежден или изменен после импорта"));
}

TEST_F(DamagedDb, VerifyNamesADamagedDatabase) {
  uint32_t page_size = 0;
  const auto pages = DataPages(copy_, RelationId("CLNAME"), &page_size);
  ASSERT_FALSE(pages.empty());
  DamagePage(copy_, pages.front(), page_size);
  const CliRun r = RunCli({"summary", "--verify"}, "", copy_);
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.out.size(), 4u);
  EXPECT_EQ(r.out[0], Cp1251ToUtf8("проверка базы: найдены ошибки"));
  EXPECT_EQ(r.out[r.out.size() - 2],
            Cp1251ToUtf8("контрольная сумма: не вычислялась (проверка базы не прошла)"));
  EXPECT_EQ(r.out.back(),
            Cp1251ToUtf8("классификатор " + copy_ + " поврежден или изменен после импорта"));
}

}  // namespace
}  // namespace norvik::test
