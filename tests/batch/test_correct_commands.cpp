// The correction buttons of the page "Проверка" on the sample classifier: each button's
// engine, the codes of the restoration page in and out, the memo and the log.
#include <gtest/gtest.h>

#include "batch/correct_commands.h"
#include "case_file.h"
#include "jobs/engine.h"
#include "restore/code_text.h"
#include "sample_db.h"

namespace norvik::test {
namespace {

using batch::CorrectButton;
using batch::CorrectCommand;

class CorrectCommandsTest : public SampleDb {
 protected:
  void SetUp() override {
    SampleDb::SetUp();
    op_->Reset();
    op_->memo = {"old memo line"};
  }
  restore::TRestorePage page;
  std::string address = "before";
};

TEST_F(CorrectCommandsTest, EachButtonRunsItsEngine) {
  const std::string typed = "муром г пролеттарская ул 96-89";
  CorrectCommand(S(), CorrectButton::kCorrect, typed, page, address);
  EXPECT_EQ(address, "МУРОМ Г,ПРОЛЕТАРСКИЙ УЛ,96,89");
  CorrectCommand(S(), CorrectButton::kCorrectC, typed, page, address);
  EXPECT_EQ(address, "МУРОМ Г,ПРОЛЕТАРСКАЯ УЛ,96,89");
  // The word-index engine with its trace on: the house part is kept (as with it off).
  S().FTraceToMemo = false;
  CorrectCommand(S(), CorrectButton::kCorrectW, typed, page, address);
  EXPECT_EQ(address, ",МУРОМ Г,,ПРОЛЕТТАРСКАЯ УЛ,96,89");
  EXPECT_TRUE(S().FTraceToMemo);
  ASSERT_FALSE(op_->memo.empty());
  EXPECT_EQ(op_->memo[0], "МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ 96-89");  // the memo was emptied first
  // The street engine within the region..locality boxes, an empty box being 0.
  page.edtCREGN = "33";
  page.edtCTOWN = "5";
  CorrectCommand(S(), CorrectButton::kCorrectS, "ленина", page, address);
  EXPECT_EQ(address, ",ЛЕНИНА УЛ");
}

TEST_F(CorrectCommandsTest, CorrectCodTakesTheBoxesAndGivesTheCodesBack) {
  page.edtCREGN = "33";  // the other boxes empty: -1, not set
  CorrectCommand(S(), CorrectButton::kCorrectCod, "муром г пролеттарская ул 96-89", page, address);
  EXPECT_EQ(address, "МУРОМ Г,ПРОЛЕТАРСКАЯ УЛ,96,89");
  EXPECT_EQ(page.edtCREGN, "33");
  EXPECT_EQ(page.edtCDIST, "0");
  EXPECT_EQ(page.edtCTOWN, "5");
  EXPECT_EQ(page.edtCPNKT, "0");
  EXPECT_EQ(page.edtCSTRT, "21");
  // Writing the boxes ran their handlers: the lists of the towns and of the town's
  // localities are filled.
  EXPECT_GT(page.cbxTOWNList.Items.size(), 1u);
  EXPECT_GT(page.cbxSUBTOWNList.Items.size(), 1u);
  EXPECT_TRUE(S().Log().FLogEnabled);
  // The log's lines follow in the memo.
  ASSERT_FALSE(S().Log().FLog.empty());
  EXPECT_EQ(op_->memo.back(), S().Log().FLog.back());
}

TEST_F(CorrectCommandsTest, ABoxThatIsNotANumberStopsTheCommand) {
  page.edtCDIST = "x";
  EXPECT_THROW(CorrectCommand(S(), CorrectButton::kCorrectCod, "муром г", page, address),
               restore::NotAnInteger);
  EXPECT_EQ(address, "before");
  page.edtCDIST.clear();
  page.edtCTOWN = "5a";
  EXPECT_THROW(CorrectCommand(S(), CorrectButton::kCorrectS, "ленина", page, address),
               restore::NotAnInteger);
  EXPECT_EQ(address, "before");
  EXPECT_TRUE(op_->memo.empty());  // emptied, and no earlier engine's lines either
}
TEST(MatchDoubtText, EachDoubtInRussian) {
  const std::vector<Case> cases = LoadCases("batch/match_doubt_text.txt");
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where());
    EXPECT_EQ(batch::MatchDoubtText(c[0]), c[1]);
  }
}

TEST_F(CorrectCommandsTest, CorrectMWritesTheMatchAndItsDoubtsToTheMemo) {
  CorrectCommand(S(), CorrectButton::kCorrectM, "небывалое", page, address);
  EXPECT_EQ(address, ",НЕБЫВАЛОЕ");
  EXPECT_EQ(op_->memo,
            (std::vector<std::string>{"Отметка 5, код 000000000000000, уверенность 0.000",
                                      "в КЛАДРе не найден ни один объект"}));
  // The session keeps the index: the next address and the table run use the same one.
  const auto index = jobs::SessionMatchIndex(S());
  ASSERT_TRUE(index);
  CorrectCommand(S(), CorrectButton::kCorrectM, "муром г пролеттарская ул 96-89", page, address);
  EXPECT_EQ(address, ",602256,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ПРОЛЕТАРСКАЯ УЛ,96,,89");
  EXPECT_EQ(op_->memo,
            (std::vector<std::string>{"Отметка 0, код 330000050000021, уверенность 1.000"}));
  EXPECT_EQ(jobs::SessionMatchIndex(S()), index);
}

}  // namespace
}  // namespace norvik::test
