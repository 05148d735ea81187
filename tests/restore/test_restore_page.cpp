// The restoration page on the sample classifier: the level lists, picks and their cascade,
// "Restore Obj", "Fill Codes" and the street filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_file.h"
#include "restore/code_text.h"
#include "restore/restore_page.h"
#include "sample_db.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

using namespace norvik::restore;

// Expected list lines from a case field: "¦" between lines, "\t" for the TAB; the blank
// line is written "\t0" (its leading space is lost to the trimming).
std::vector<std::string> ExpectedLines(const std::string& field) {
  std::vector<std::string> lines = SplitExpected(field);
  for (std::string& l : lines) {
    for (size_t p; (p = l.find("\\t")) != std::string::npos;) l.replace(p, 2, "\t");
    if (!l.empty() && l[0] == '\t') l.insert(l.begin(), ' ');
  }
  return lines;
}

std::vector<std::string> Utf8(std::vector<std::string> lines) {
  for (std::string& l : lines) l = U(l);
  return lines;
}

// Sets the boxes from "R,D,T,P,S" (empty or missing items: empty boxes), no handler run.
void SetBoxes(TRestorePage& page, const std::string& boxes) {
  size_t start = 0;
  for (int level = kRegion; level <= kStreet; ++level) {
    size_t comma = boxes.find(',', start);
    if (start <= boxes.size())
      CodeBox(page, static_cast<Level>(level)) =
          boxes.substr(start, comma == std::string::npos ? comma : comma - start);
    start = comma == std::string::npos ? boxes.size() + 1 : comma + 1;
  }
}

Level LevelOf(const std::string& name) {
  const char* names[] = {"region", "district", "town", "locality", "street"};
  for (int i = 0; i < 5; ++i)
    if (name == names[i]) return static_cast<Level>(i);
  throw std::runtime_error("unknown level " + name);
}

class RestorePageTest : public SampleDb {};

TEST_F(RestorePageTest, LevelListCases) {
  for (const Case& c : LoadCases("restore/restore_level_lists.txt")) {
    SCOPED_TRACE(c.where() + " " + c[1]);
    const Level list_level = LevelOf(c[0]);
    TRestorePage page;
    SetBoxes(page, c[1]);
    page.HandlersDetached = true;
    CodeBoxChange(S(), page, static_cast<Level>(list_level - 1));
    std::vector<std::string> got = CodeList(page, list_level).Items;
    std::vector<std::string> want = ExpectedLines(c[2]);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), " \t0");
    if (list_level <= kTown) {
      std::sort(got.begin() + 1, got.end());
      std::sort(want.begin() + 1, want.end());
    }
    EXPECT_EQ(Utf8(got), Utf8(want));
    EXPECT_FALSE(C().qCLADR().Active());
  }
}

TEST_F(RestorePageTest, RegionListFromTheClassifierWhenItHoldsAtMostOneLine) {
  for (std::vector<std::string> start :
       {std::vector<std::string>{}, std::vector<std::string>{" \t0"}}) {
    TRestorePage page;
    page.cbxREGNList = {start, "ВЛАДИМИРСКАЯ ОБЛ\t33"};
    cbxREGNListChange(S(), page);
    std::vector<std::string> got = page.cbxREGNList.Items;
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got.front(), " \t0");
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(
        Utf8(got),
        Utf8({" \t0", "ВЛАДИМИРСКАЯ ОБЛ\t33", "ИВАНОВСКАЯ ОБЛ\t37", "КОСТРОМСКАЯ ОБЛ\t44",
              "МОСКВА Г\t77", "МОСКОВСКАЯ ОБЛ\t50", "НИЖЕГОРОДСКАЯ ОБЛ\t52", "РЯЗАНСКАЯ ОБЛ\t62",
              "САНКТ-ПЕТЕРБУРГ Г\t78", "ТАТАРСТАН РЕСП\t16", "ТВЕРСКАЯ ОБЛ\t69",
              "ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ - ЮГРА АО\t86", "ЯРОСЛАВСКАЯ ОБЛ\t76"}));
    // Then the pick goes on as any pick: the code, and the district list.
    EXPECT_EQ(page.edtCREGN, "33");
    EXPECT_EQ(page.cbxDISTList.Items.size(), 17u);
  }
}

TEST_F(RestorePageTest, ThePresetRegionListIsUsedUnchanged) {
  TRestorePage page;
  page.cbxREGNList.Text = "ЯРОСЛАВСКАЯ ОБЛ\t76";
  cbxREGNListChange(S(), page);
  EXPECT_EQ(page.cbxREGNList.Items, PresetRegionList());
  EXPECT_EQ(page.edtCREGN, "76");
  std::vector<std::string> districts = page.cbxDISTList.Items;
  std::sort(districts.begin(), districts.end());
  EXPECT_EQ(Utf8(districts),
            Utf8({" \t0", "БОРИСОГЛЕБСКИЙ Р-Н\t2", "ГАВРИЛОВ-ЯМСКИЙ Р-Н\t4", "РОСТОВСКИЙ Р-Н\t13",
                  "ТУТАЕВСКИЙ Р-Н\t15", "УГЛИЧСКИЙ Р-Н\t16", "ЯРОСЛАВСКИЙ Р-Н\t17"}));
}

// Picking a district refills the towns, then the localities of town 0 of that district,
// then the streets of locality 0; each box below is set to "0".
TEST_F(RestorePageTest, PickingADistrictCascadesDown) {
  TRestorePage page;
  page.cbxREGNList.Text = "ВЛАДИМИРСКАЯ ОБЛ\t33";
  cbxREGNListChange(S(), page);
  page.cbxTOWNList.Items = {"stale"};
  page.cbxDISTList.Text = "АЛЕКСАНДРОВСКИЙ Р-Н\t1";
  cbxDISTListChange(S(), page);
  EXPECT_EQ(page.edtCDIST, "1");
  EXPECT_EQ(page.cbxTOWNList.Items.size(), 4u);
  EXPECT_EQ(page.edtCTOWN, "0");
  EXPECT_EQ(Utf8(page.cbxSUBTOWNList.Items), Utf8({" \t0", "АНДРЕЕВСКОЕ С\t3", "БАЛАКИРЕВО ПГТ\t1",
                                                   "МАЙСКИЙ П\t2", "СЛЕДНЕВО С\t4"}));
  EXPECT_EQ(page.edtCPNKT, "0");
  EXPECT_EQ(page.cbxSTREETList.Items, (std::vector<std::string>{" \t0"}));
  EXPECT_EQ(page.edtCSTRT, "0");

  // A locality: its streets.
  page.cbxSUBTOWNList.Text = "БАЛАКИРЕВО ПГТ\t1";
  cbxSUBTOWNListChange(S(), page);
  EXPECT_EQ(page.edtCPNKT, "1");
  EXPECT_EQ(page.cbxSTREETList.Items.size(), 5u);
  EXPECT_EQ(page.edtCSTRT, "0");

  // A street: its code, nothing else.
  page.cbxSTREETList.Text = page.cbxSTREETList.Items[4];
  cbxSTREETListChange(S(), page);
  EXPECT_EQ(page.edtCSTRT, "4");
  EXPECT_EQ(page.cbxSTREETList.Items.size(), 5u);

  std::string result;
  btnRestoreClick(S(), page, result);
  EXPECT_EQ(U(result),
            U("601630,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,,БАЛАКИРЕВО ПГТ,ШКОЛЬНАЯ УЛ,,,"));
  EXPECT_EQ(page.edtCKLADR, "330010000010004");
}

// Setting a box to the text it already holds runs no handler: picking a town while the
// locality box holds "0" refills the localities and leaves the street list as it was.
TEST_F(RestorePageTest, ABoxSetToItsOwnTextRunsNoHandler) {
  TRestorePage page;
  SetBoxes(page, "33,1,0,0,0");
  page.cbxSTREETList.Items = {"kept"};
  page.cbxTOWNList.Text = "АЛЕКСАНДРОВ Г\t1";
  cbxTOWNListChange(S(), page);
  EXPECT_EQ(page.edtCTOWN, "1");
  EXPECT_EQ(page.cbxSUBTOWNList.Items, (std::vector<std::string>{" \t0"}));
  EXPECT_EQ(page.edtCPNKT, "0");
  EXPECT_EQ(page.cbxSTREETList.Items, (std::vector<std::string>{"kept"}));
  // The locality box's own change (its double click) fills the streets of the town.
  edtCPNKTChange(S(), page);
  EXPECT_EQ(page.cbxSTREETList.Items.size(), 1u + 21u);
}

TEST_F(RestorePageTest, APickedCodeOfMoreThanFiveDigitsGivesItsFirstFive) {
  TRestorePage page;
  page.cbxDISTList.Items = {"stale"};
  page.cbxREGNList.Text = "ЛИШНЕЕ\t3300100";
  cbxREGNListChange(S(), page);
  EXPECT_EQ(page.edtCREGN, "33001");
  EXPECT_EQ(page.cbxDISTList.Items, (std::vector<std::string>{" \t0"}));

  page.cbxSTREETList.Text = "ЛИШНЕЕ\t1234567";
  cbxSTREETListChange(S(), page);
  EXPECT_EQ(page.edtCSTRT, "12345");
}

TEST_F(RestorePageTest, APickWithoutATabChangesNothing) {
  TRestorePage page;
  SetBoxes(page, "33,1");
  page.cbxDISTList.Text = "typed";
  cbxDISTListChange(S(), page);
  EXPECT_EQ(page.edtCDIST, "1");
  EXPECT_TRUE(page.cbxTOWNList.Items.empty());
}

// The change handler that a pick runs fails (the region box is empty): the failure is
// silent, the box keeps the picked code and the next list stays as it was.
TEST_F(RestorePageTest, AFailureAfterAPickIsSilent) {
  TRestorePage page;
  page.cbxTOWNList.Items = {"kept"};
  page.cbxDISTList.Text = "АЛЕКСАНДРОВСКИЙ Р-Н\t1";
  EXPECT_NO_THROW(cbxDISTListChange(S(), page));
  EXPECT_EQ(page.edtCDIST, "1");
  EXPECT_EQ(page.cbxTOWNList.Items, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(page.edtCTOWN, "");
}

// A code that is not an integer ends the handler before anything changes.
TEST_F(RestorePageTest, ABadCodeEndsTheHandlerBeforeAnythingChanges) {
  struct Bad {
    const char* boxes;
    Level level;
  };
  for (Bad b :
       {Bad{"3x", kRegion}, Bad{"33 ", kRegion}, Bad{",1", kDistrict}, Bad{"33,x", kDistrict},
        Bad{"33,,5", kTown}, Bad{"33,0,5,1 2", kPunkt}, Bad{"33,0,x,1", kPunkt}}) {
    SCOPED_TRACE(b.boxes);
    TRestorePage page;
    SetBoxes(page, b.boxes);
    const Level next = static_cast<Level>(b.level + 1);
    CodeList(page, next).Items = {"kept"};
    CodeBox(page, next) = "9";
    EXPECT_THROW(CodeBoxChange(S(), page, b.level), NotAnInteger);
    EXPECT_EQ(CodeList(page, next).Items, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(CodeBox(page, next), "9");
  }
}

// Double click of the region box with a district set: the district list is reduced to the
// blank line; emptying the district box then asks for the towns of an empty region and
// fails before the town and locality boxes are emptied.
TEST_F(RestorePageTest, DoubleClickOfTheRegionBoxWithADistrictSet) {
  TRestorePage page;
  SetBoxes(page, "33,1,1,0");
  edtCREGNChange(S(), page);
  page.cbxTOWNList.Items = {"kept"};
  ASSERT_EQ(page.cbxDISTList.Items.size(), 17u);
  EXPECT_THROW(edtCREGNDblClick(S(), page), NotAnInteger);
  EXPECT_EQ(page.edtCREGN, "");
  EXPECT_EQ(page.cbxDISTList.Items, (std::vector<std::string>{" \t0"}));
  EXPECT_EQ(page.edtCDIST, "");
  EXPECT_EQ(page.edtCTOWN, "1");
  EXPECT_EQ(page.edtCPNKT, "0");
  EXPECT_EQ(page.cbxTOWNList.Items, (std::vector<std::string>{"kept"}));
}

TEST_F(RestorePageTest, DoubleClickOfTheRegionBoxWithOnlyARegionSet) {
  TRestorePage page;
  SetBoxes(page, "33");
  edtCREGNChange(S(), page);
  EXPECT_NO_THROW(edtCREGNDblClick(S(), page));
  for (Level l : {kRegion, kDistrict, kTown, kPunkt}) EXPECT_EQ(CodeBox(page, l), "");
  EXPECT_EQ(page.cbxDISTList.Items, (std::vector<std::string>{" \t0"}));
}

// boxes | nums | comma | check line | code
TEST_F(RestorePageTest, RestoreObjCases) {
  for (const Case& c : LoadCases("restore/restore_obj.txt")) {
    SCOPED_TRACE(c.where() + " " + c[0] + " " + U(c[1]));
    TRestorePage page;
    SetBoxes(page, c[0]);
    page.edtNums = c[1];
    page.chkCommaFirst = c[2] == "1";
    page.edtCKLADR = "old";
    std::string result = "old";
    btnRestoreClick(S(), page, result);
    EXPECT_EQ(U(result), U(c[3]));
    EXPECT_EQ(page.edtCKLADR, c[4]);
    EXPECT_FALSE(C().qCLADR().Active());
  }
}

TEST_F(RestorePageTest, RestoreObjWithABadCodeChangesNothing) {
  for (const char* boxes : {"33,x", "33,0,5,0,31 ", "33,0,5,0,3.1", "33,,,-"}) {
    SCOPED_TRACE(boxes);
    TRestorePage page;
    SetBoxes(page, boxes);
    page.edtCKLADR = "old";
    std::string result = "old";
    EXPECT_THROW(btnRestoreClick(S(), page, result), NotAnInteger);
    EXPECT_EQ(result, "old");
    EXPECT_EQ(page.edtCKLADR, "old");
  }
}

// text | boxes | nums | the lines the five lists show (¦ between them)
TEST_F(RestorePageTest, FillCodesCases) {
  for (const Case& c : LoadCases("restore/restore_fill_codes.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    TRestorePage page;
    SetBoxes(page, "1,2,3,4,5");
    page.edtNums = "old";
    btnFillCodesClick(S(), page, c[0]);
    std::string boxes;
    for (int l = kRegion; l <= kStreet; ++l)
      boxes += (l ? "," : "") + CodeBox(page, static_cast<Level>(l));
    EXPECT_EQ(boxes, c[1]);
    EXPECT_EQ(U(page.edtNums), U(c[2]));
    std::vector<std::string> shown;
    for (int l = kRegion; l <= kStreet; ++l)
      shown.push_back(CodeList(page, static_cast<Level>(l)).Text);
    EXPECT_EQ(Utf8(shown), Utf8(ExpectedLines(c[3])));
    EXPECT_FALSE(page.HandlersDetached);
  }
}

// The lists below the region are filled for the codes found, each ready to pick from.
TEST_F(RestorePageTest, FillCodesFillsTheListsOfTheCodesFound) {
  TRestorePage page;
  btnFillCodesClick(S(), page, "МУРОМ Г,ВЕРБОВСКИЙ П,СОВЕТСКАЯ УЛ");
  EXPECT_EQ(page.cbxREGNList.Items, PresetRegionList());
  EXPECT_EQ(page.cbxDISTList.Items.size(), 17u);
  EXPECT_EQ(page.cbxTOWNList.Items.size(), 7u);
  EXPECT_EQ(Utf8(page.cbxSUBTOWNList.Items), Utf8({" \t0", "ВЕРБОВСКИЙ П\t1"}));
  EXPECT_EQ(page.cbxSTREETList.Items.size(), 5u);
  // Restoring from what was filled gives the classifier's text of the same object.
  std::string result;
  btnRestoreClick(S(), page, result);
  EXPECT_EQ(U(result), U("602205,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,ВЕРБОВСКИЙ П,СОВЕТСКАЯ УЛ,,,"));
  EXPECT_EQ(page.edtCKLADR, "330000050010003");
}

TEST_F(RestorePageTest, StreetFilterOnTheStreetsOfATown) {
  TRestorePage page;
  SetBoxes(page, "33,0,5,0");
  edtCPNKTChange(S(), page);
  ASSERT_EQ(page.cbxSTREETList.Items.size(), 39u);
  page.cbxSTREETList.Text = "советск";
  btnSelectStreetClick(page);
  EXPECT_EQ(Utf8(page.cbxSTREETList.Items), Utf8({"СОВЕТСКАЯ ПЛ\t36", "СОВЕТСКАЯ УЛ\t23",
                                                  "СОВЕТСКИЙ Б. ПЕР\t31", "СОВЕТСКИЙ М. ПЕР\t32"}));
  page.cbxSTREETList.Text = "Б. ПЕР";
  btnSelectStreetClick(page);
  EXPECT_EQ(U(page.cbxSTREETList.Text), U("СОВЕТСКИЙ Б. ПЕР\t31"));
  cbxSTREETListChange(S(), page);
  EXPECT_EQ(page.edtCSTRT, "31");
}

}  // namespace
}  // namespace norvik::test
