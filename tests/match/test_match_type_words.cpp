// The one table of type-word forms (classifier/type_words.txt) that the importer and the
// engines read.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "classifier/import/type_words.h"
#include "classifier/type_word_table.h"
#include "match/type_forms.h"

namespace norvik::test {
namespace {

using classifier::TypeWordRow;

TEST(TypeWordTable, EveryReaderFindsItsForms) {
  const std::vector<TypeWordRow>& rows = classifier::TypeWordTable();
  ASSERT_FALSE(rows.empty());
  auto row_of = [&](std::string_view form, auto pick) {
    return std::find_if(rows.begin(), rows.end(),
                        [&](const TypeWordRow& r) { return r.form == form && pick(r); });
  };
  // The importer's variants, the correction engines' rewriting, the genitive forms and the
  // match engine's forms each have rows of their own.
  auto imp = row_of("Р-ОН", [](const TypeWordRow& r) { return r.import; });
  ASSERT_NE(imp, rows.end());
  EXPECT_EQ(imp->types, std::vector<std::string>{"Р-Н"});
  auto free_only = row_of(
      "КВАРТ", [](const TypeWordRow& r) { return r.correct == TypeWordRow::Correct::kFreeOnly; });
  EXPECT_NE(free_only, rows.end());
  EXPECT_EQ(classifier::GenitiveTypeOf("РАЙОНА"), "Р-Н");
  EXPECT_EQ(classifier::GenitiveTypeOf("ОБЛ-СТИ"), "ОБЛ");
  EXPECT_EQ(classifier::GenitiveTypeOf("РАЙОН"), "");
  auto two = row_of("ПР", [](const TypeWordRow& r) { return r.match; });
  ASSERT_NE(two, rows.end());
  EXPECT_EQ(two->types, (std::vector<std::string>{"ПР-КТ", "ПРОЕЗД"}));
  // The importer sees only its own row of a form that two readers type differently.
  const auto& variants = classifier::TypeVariants();
  auto pr = std::find_if(variants.begin(), variants.end(),
                         [](const classifier::TypeVariant& v) { return v.text == "ПР"; });
  ASSERT_NE(pr, variants.end());
  EXPECT_EQ(pr->socr, std::vector<std::string>{"ПР-КТ"});
}

TEST(TypeWordTable, MalformedTablesAreRefusedWithTheLine) {
  const std::string header = "# comment\nform\ttypes\timport\tcorrect\tgenitive\tmatch\n";
  EXPECT_EQ(classifier::ParseTypeWordTable(header + "X\tY,Z\t1\tall\t-\t1\n").size(), 1u);
  EXPECT_THROW(classifier::ParseTypeWordTable("X\tY\t1\tall\t-\t1\n"), std::logic_error);
  try {
    classifier::ParseTypeWordTable(header + "X\tY\t1\tall\t-\n");
    FAIL() << "five columns taken";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
  EXPECT_THROW(classifier::ParseTypeWordTable(header + "X\tY\tyes\tall\t-\t1\n"), std::logic_error);
  EXPECT_THROW(classifier::ParseTypeWordTable(header + "X\tY\t1\tsome\t-\t1\n"), std::logic_error);
}

}  // namespace
}  // namespace norvik::test

namespace norvik::test {
namespace {

// The regions people name by a word (match/region_names.txt), as the tokenizer reads them.
TEST(RegionNames, AWordNamesOneRegionOrTwo) {
  struct Row {
    const char* word;
    int first, second;
  };
  const Row rows[] = {
      {"ЧУВАШИЯ", 21, 0}, {"ЧР", 20, 21}, {"ХМАО", 86, 0}, {"ПИТЕР", 78, 0}, {"МУРОМ", 0, 0}};
  for (const Row& r : rows) {
    const auto [first, second] = match::RegionsOfName(r.word);
    EXPECT_EQ(first, r.first) << r.word;
    EXPECT_EQ(second, r.second) << r.word;
  }
}

}  // namespace
}  // namespace norvik::test
