// The restoration page without the classifier: code texts, house numbers, the classifier
// code, the pick lists and the preset region list.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "restore/code_list.h"
#include "restore/code_text.h"
#include "restore/region_list.h"
#include "restore/restore_address.h"
#include "restore/restore_page.h"
#include "test_check_util.h"

namespace norvik::test {
namespace {

using namespace norvik::restore;

TEST(RestoreCodeText, Cases) {
  for (const Case& c : LoadCases("restore/restore_code_text.txt")) {
    SCOPED_TRACE(c.where());
    if (c[1] == "error") {
      EXPECT_FALSE(TryCodeToInt(c[0]).has_value());
      EXPECT_THROW(CodeToInt(c[0]), NotAnInteger);
    } else {
      EXPECT_EQ(TryCodeToInt(c[0]), std::stoll(c[1]));
      EXPECT_EQ(CodeToInt(c[0]), std::stoll(c[1]));
    }
  }
  EXPECT_EQ(CodeToIntOrZero(""), 0);
  EXPECT_THROW(CodeToIntOrZero(" "), NotAnInteger);
  try {
    CodeToInt("3x");
    FAIL();
  } catch (const NotAnInteger& e) { EXPECT_EQ(U(e.what()), U("\"3x\" не является целым числом")); }
}

TEST(RestoreNums, Cases) {
  for (const Case& c : LoadCases("restore/restore_nums.txt")) {
    SCOPED_TRACE(c.where() + " " + U(c[0]));
    TParsedAddress a;
    SplitNums(c[0], a);
    EXPECT_EQ(U(a.House), U(c[1]));
    EXPECT_EQ(U(a.Corpus), U(c[2]));
    EXPECT_EQ(U(a.Flat), U(c[3]));
  }
}

// Only 99 characters after the first comma are looked at: a second comma past them is
// not seen, and the building is the start of those 99.
TEST(RestoreNums, TheRestIsCutTo99Characters) {
  TParsedAddress a;
  SplitNums("1," + std::string(99, 'A') + ",7", a);
  EXPECT_EQ(a.House, "1");
  EXPECT_EQ(a.Corpus, std::string(15, 'A'));
  EXPECT_EQ(a.Flat, "");

  TParsedAddress b;
  SplitNums("1," + std::string(98, 'A') + ",7", b);
  EXPECT_EQ(b.Corpus, std::string(15, 'A'));
  EXPECT_EQ(b.Flat, "");  // the comma is the 99th character: nothing after it is kept

  TParsedAddress d;
  SplitNums("1," + std::string(97, 'A') + ",7", d);
  EXPECT_EQ(d.Flat, "7");
}

TEST(RestoreKladrCode, Cases) {
  for (const Case& c : LoadCases("restore/restore_kladr_code.txt")) {
    SCOPED_TRACE(c.where());
    EXPECT_EQ(RestoredKladrCode(ParseCodes(c[0])), c[1]);
  }
}

TEST(PresetRegionList, NinetyFourLinesOfNameAndCode) {
  const std::vector<std::string> lines = PresetRegionList();
  ASSERT_EQ(lines.size(), 94u);
  EXPECT_EQ(lines.front(), " \t0");
  EXPECT_EQ(U(lines[1]), U("АГИНСКИЙ БУРЯТСКИЙ АО\t80"));
  EXPECT_EQ(U(lines[2]), U("АДЫГЕЯ РЕСП\t1"));
  EXPECT_EQ(U(lines[65]), U("САХА /ЯКУТИЯ/ РЕСП\t14"));
  EXPECT_EQ(U(lines[68]), U("СЕВЕРНАЯ ОСЕТИЯ - АЛАНИЯ РЕСП\t15"));
  EXPECT_EQ(U(lines[85]), U("ХАНТЫ-МАНСИЙСКИЙ - ЮГРА АО\t86"));
  EXPECT_EQ(U(lines[93]), U("ЯРОСЛАВСКАЯ ОБЛ\t76"));
  // Every region line is "NAME SOCR", one TAB and a code of one or two digits.
  std::map<int, std::vector<std::string>> by_code;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(U(l));
    size_t tab = l.find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(l.find('\t', tab + 1), std::string::npos);
    EXPECT_NE(l.find(' '), std::string::npos);
    EXPECT_NE(l[tab - 1], ' ');
    std::optional<int32_t> code = TryCodeToInt(l.substr(tab + 1));
    ASSERT_TRUE(code.has_value());
    EXPECT_GE(*code, 1);
    EXPECT_LE(*code, 99);
    EXPECT_LE(l.size() - tab - 1, 2u);
    by_code[*code].push_back(l.substr(0, tab));
  }
  // 90 codes, three of them under an old and a new name.
  EXPECT_EQ(by_code.size(), 90u);
  for (auto& [code, names] : by_code) {
    if (code == 52)
      EXPECT_EQ(names, (std::vector<std::string>{"ГОРЬКОВСКАЯ ОБЛ", "НИЖЕГОРОДСКАЯ ОБЛ"}));
    else if (code == 78)
      EXPECT_EQ(names, (std::vector<std::string>{"ЛЕНИНГРАД Г", "САНКТ-ПЕТЕРБУРГ Г"}));
    else if (code == 86)
      EXPECT_EQ(names,
                (std::vector<std::string>{"ХАНТЫ-МАНСИЙСКИЙ АО", "ХАНТЫ-МАНСИЙСКИЙ - ЮГРА АО"}));
    else
      EXPECT_EQ(names.size(), 1u) << code;
  }
  // The page starts with it.
  TRestorePage page;
  EXPECT_EQ(page.cbxREGNList.Items, lines);
  EXPECT_EQ(page.cbxDISTList.Items.size(), 0u);
}

TEST(PresetRegionList, ClipboardTextIsEveryLineWithALineBreak) {
  TRestorePage page;
  std::string text = cbxREGNListDblClick(page);
  std::string want;
  for (const std::string& l : PresetRegionList()) want += l + "\r\n";
  EXPECT_EQ(text, want);
  page.cbxREGNList.Items = {"A\t1", "B\t2"};
  EXPECT_EQ(cbxREGNListDblClick(page), "A\t1\r\nB\t2\r\n");
  page.cbxREGNList.Items.clear();
  EXPECT_EQ(cbxREGNListDblClick(page), "");
}

// The first line whose four characters after the TAB read as the code is shown; the old
// name of a code that occurs twice comes first.
TEST(SelectByCode, ShowsTheFirstLineOfTheCode) {
  TCodeList regions{PresetRegionList(), "typed"};
  SelectByCode(regions, 33);
  EXPECT_EQ(U(regions.Text), U("ВЛАДИМИРСКАЯ ОБЛ\t33"));
  SelectByCode(regions, 78);
  EXPECT_EQ(U(regions.Text), U("ЛЕНИНГРАД Г\t78"));
  SelectByCode(regions, 52);
  EXPECT_EQ(U(regions.Text), U("ГОРЬКОВСКАЯ ОБЛ\t52"));
  SelectByCode(regions, 0);
  EXPECT_EQ(regions.Text, " \t0");
  SelectByCode(regions, 98);  // no such line: the text stays
  EXPECT_EQ(regions.Text, " \t0");
}

TEST(SelectByCode, ReadsFourCharactersAfterTheTab) {
  TCodeList list{{"NO TAB 12", "X\tAB", "LONG\t123456", "Y\t 12", "Z\t12"}, ""};
  SelectByCode(list, 12);
  EXPECT_EQ(list.Text, "Y\t 12");  // leading blanks read as the platform reads them
  SelectByCode(list, 1234);
  EXPECT_EQ(list.Text, "LONG\t123456");
  list.Text = "kept";
  SelectByCode(list, 123456);
  EXPECT_EQ(list.Text, "kept");
  TCodeList empty;
  SelectByCode(empty, 0);
  EXPECT_EQ(empty.Text, "");
}

TEST(CodeAfterTab, AtMostWidthCharacters) {
  EXPECT_EQ(CodeAfterTab("A\t1234567", 5), "12345");
  EXPECT_EQ(CodeAfterTab("A\t12", 5), "12");
  EXPECT_EQ(CodeAfterTab("A\t", 5), "");
  EXPECT_EQ(CodeAfterTab("A\t1\t2", 5), "1\t2");
  EXPECT_FALSE(CodeAfterTab("A 12", 5).has_value());
}

TEST(FillCodeList, WithoutAQueryOnlyTheBlankLine) {
  TCodeList list{{"A\t1", "B\t2"}, "A\t1"};
  FillCodeList(list, nullptr);
  EXPECT_EQ(list.Items, (std::vector<std::string>{" \t0"}));
  EXPECT_EQ(list.Text, "A\t1");  // the text shown stays
}

std::vector<std::string> Streets() {
  return {" \t0", "ЛЕНИНА УЛ\t12", "ЛЕНИНГРАДСКАЯ УЛ\t13", "СОВЕТСКАЯ УЛ\t32", "СОВЕТСКАЯ ПЛ\t36"};
}

TEST(StreetFilter, KeepsTheLinesHoldingTheUpperCasedText) {
  TRestorePage page;
  page.cbxSTREETList = {Streets(), "лен"};
  btnSelectStreetClick(page);
  EXPECT_EQ(page.cbxSTREETList.Items,
            (std::vector<std::string>{"ЛЕНИНА УЛ\t12", "ЛЕНИНГРАДСКАЯ УЛ\t13"}));
  EXPECT_EQ(page.cbxSTREETList.Text, "лен");  // two lines left: nothing is shown
  // A second filter works on what the first left.
  page.cbxSTREETList.Text = "ская";
  btnSelectStreetClick(page);
  EXPECT_EQ(page.cbxSTREETList.Items, (std::vector<std::string>{"ЛЕНИНГРАДСКАЯ УЛ\t13"}));
  EXPECT_EQ(page.cbxSTREETList.Text, "ЛЕНИНГРАДСКАЯ УЛ\t13");
}

TEST(StreetFilter, APickedLineKeepsItselfAndIsShown) {
  TRestorePage page;
  page.cbxSTREETList = {Streets(), "СОВЕТСКАЯ ПЛ\t36"};
  btnSelectStreetClick(page);
  EXPECT_EQ(page.cbxSTREETList.Items, (std::vector<std::string>{"СОВЕТСКАЯ ПЛ\t36"}));
  EXPECT_EQ(page.cbxSTREETList.Text, "СОВЕТСКАЯ ПЛ\t36");
}

TEST(StreetFilter, AnEmptyTextKeepsNoLine) {
  TRestorePage page;
  page.cbxSTREETList = {Streets(), ""};
  btnSelectStreetClick(page);
  EXPECT_TRUE(page.cbxSTREETList.Items.empty());
  EXPECT_EQ(page.cbxSTREETList.Text, "");
}

TEST(StreetFilter, NoMatchKeepsNoLineAndTheText) {
  TRestorePage page;
  page.cbxSTREETList = {Streets(), "МИРА"};
  btnSelectStreetClick(page);
  EXPECT_TRUE(page.cbxSTREETList.Items.empty());
  EXPECT_EQ(page.cbxSTREETList.Text, "МИРА");
}

}  // namespace
}  // namespace norvik::test
