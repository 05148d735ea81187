// The Firebird layer on a scratch embedded database: binding, cursors, caching, text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"

namespace norvik::fb {
namespace {

// One scratch database serves the whole suite. Set-up leaves rows 1 to 3 with a name and an
// amount, and row 4 with an ID alone; the tests only read table T, so they may run in any order.
class FbLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
    path_ = (std::filesystem::temp_directory_path() /
             ("norvik-fb-layer-" + std::to_string(getpid()) + ".fdb"))
                .string();
    std::filesystem::remove(path_);
    conn_ = std::make_unique<Connection>();
    ConnectParams p;
    p.database = path_;
    p.user = "SYSDBA";
    p.forced_writes = false;
    conn_->CreateDatabase(p);
    conn_->ExecuteImmediate(
        "create table T (ID integer not null, NAME varchar(40), FIX char(10), AMOUNT "
        "numeric(9,2))");
    Transaction tra(*conn_, Transaction::Kind::kWrite);
    Query ins(*conn_, &tra);
    // ?NAME stands twice, and one SetParam fills both places, so FIX gets the same text as NAME.
    // Parameter names ignore case: "name" below binds ?NAME.
    ins.SetSQL("insert into T (ID, NAME, FIX, AMOUNT) values (?ID, ?NAME, ?NAME, ?AMOUNT)");
    const char* names[] = {"ЛАКИНСК", "МУРОМ", "КОВРОВ"};
    for (int i = 0; i < 3; ++i) {
      ins.SetParam("ID", i + 1);
      ins.SetParam("name", names[i]);
      ins.SetParam("AMOUNT", "12.50");
      ins.Execute();
    }
    ins.SetParam("ID", 4);
    // A bare ? has no name and is bound by its position, counted from 1. The columns left out stay
    // null, which NullsReadAsEmptyAndZero relies on.
    ins.SetSQL("insert into T (ID) values (?)");
    ins.SetParam(1, int64_t{4});
    ins.Execute();
    // Committed before the read transaction starts, so the tests' queries see all four rows.
    tra.Commit();
    conn_->StartReadTransaction();
  }
  static void TearDownTestSuite() {
    // conn_ is still null if set-up stopped before creating it.
    if (conn_) conn_->DropDatabase();
    conn_.reset();
  }
  static inline std::unique_ptr<Connection> conn_;
  static inline std::string path_;
};

TEST_F(FbLayer, NamedParametersCursorAndColumns) {
  Query q(*conn_);
  q.SetSQL("select * from T where ID >= ?LO and ID <= ?HI order by ID");
  q.SetParam("LO", 2);
  q.SetParam("HI", 3);
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Int(1), 2);
  EXPECT_EQ(q.Str("NAME"), "МУРОМ");
  EXPECT_EQ(q.Str(3), "МУРОМ");  // char(10): trailing blanks trimmed
  EXPECT_EQ(q.Str("AMOUNT"), "12.50");
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Int("id"), 3);
  q.Next();
  EXPECT_TRUE(q.Eof());
  // Past the last row a column read throws; it doesn't repeat the last row's value.
  EXPECT_THROW(q.Str(1), Error);
}

TEST_F(FbLayer, NullsReadAsEmptyAndZero) {
  Query q(*conn_);
  q.SetSQL("select NAME, AMOUNT from T where ID = ?ID");
  q.SetParam("ID", "4");  // a text for an integer parameter is converted
  q.Execute();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.IsNull(1));
  EXPECT_EQ(q.Str(1), "");
  // A null amount reads the same as a real 0; only IsNull tells them apart.
  EXPECT_EQ(q.Int(2), 0);
}

TEST_F(FbLayer, BoundValuesNeverChangeTheStatement) {
  Query q(*conn_);
  q.SetSQL("select count(*) from T where NAME starting with ?P");
  // Pasted into the text, the quote would end the literal and the rest would match every row.
  // Bound, it is a prefix no name has, so the count is 0.
  q.SetParam("P", "' or 1=1 --");
  q.Execute();
  EXPECT_EQ(q.Int(1), 0);
  q.SetSQL("select count(*) from T where NAME starting with ?P");
  q.SetParam("P", "М");
  q.Execute();
  EXPECT_EQ(q.Int(1), 1);
}

TEST_F(FbLayer, UnknownNamesAndBadIntegersAreErrors) {
  Query q(*conn_);
  q.SetSQL("select * from T where ID = ?ID");
  EXPECT_THROW(q.SetParam("NOPE", 1), Error);
  // SetParam takes the text as it is; the conversion fails in Execute. The query stays usable: a
  // good value set afterwards runs.
  q.SetParam("ID", "abc");
  EXPECT_THROW(q.Execute(), Error);
  q.SetParam("ID", 1);
  q.Execute();
  EXPECT_THROW(q.Str("NOPE"), Error);
  EXPECT_THROW(q.Str(99), Error);
  // SetSQL accepts the text, and the unknown table shows only when it is executed.
  q.SetSQL("select * from NO_SUCH_TABLE");
  EXPECT_THROW(q.Execute(), Error);
}

TEST_F(FbLayer, TwoQueriesOnOneTextEachHaveACursor) {
  Query a(*conn_), b(*conn_);
  const std::string sql = "select ID from T order by ID";
  a.SetSQL(sql);
  b.SetSQL(sql);
  a.Execute();
  b.Execute();
  // Moving b must leave a on its first row, so equal texts may not share one cursor.
  b.Next();
  EXPECT_EQ(a.Int(1), 1);
  EXPECT_EQ(b.Int(1), 2);
}

TEST_F(FbLayer, TraceReportsEachStatement) {
  std::vector<std::string> seen;
  conn_->SetTrace([&](const std::string& sql, std::chrono::microseconds) { seen.push_back(sql); });
  Query q(*conn_);
  q.SetSQL("select ID from T where ID = ?ID");
  for (int i = 1; i <= 3; ++i) {
    // Setting the text again is not reported; only the three executions are, with ?ID as written
    // and not its value.
    q.SetSQL("select ID from T where ID = ?ID");
    q.SetParam("ID", i);
    q.Execute();
    EXPECT_EQ(q.Int(1), i);
  }
  // The callback holds a reference to seen, and conn_ outlives this test, so it has to be removed
  // before seen is destroyed.
  conn_->SetTrace(nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "select ID from T where ID = ?ID");
}

TEST(FbLayerErrors, MissingDatabaseIsAnError) {
  UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  Connection c;
  ConnectParams p;
  p.database = "/nonexistent/dir/none.fdb";
  p.user = "SYSDBA";
  EXPECT_THROW(c.Open(p), Error);
  // A failed Open must leave the connection closed, not half open.
  EXPECT_FALSE(c.IsOpen());
}

TEST(FbLayerErrors, QueriesSurviveTheirConnectionClosing) {
  UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  auto path = (std::filesystem::temp_directory_path() /
               ("norvik-fb-close-" + std::to_string(getpid()) + ".fdb"))
                  .string();
  std::filesystem::remove(path);
  Connection c;
  ConnectParams p;
  p.database = path;
  p.user = "SYSDBA";
  c.CreateDatabase(p);
  c.StartReadTransaction();
  Query q(c);
  q.SetSQL("select 1 from RDB$DATABASE");
  q.Execute();
  EXPECT_EQ(q.Int(1), 1);
  // Closes the connection under a query that still has a row. The query then reports its end, and
  // running it again throws.
  c.DropDatabase();
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.Execute(), Error);
}

}  // namespace
}  // namespace norvik::fb
