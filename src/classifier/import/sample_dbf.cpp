/*
 * Turns the pipe-separated text tables into DBF files, driven by the one list of layouts in
 * KladrLayouts. WriteSampleDbf checks the inputs and the output folder first, then takes the
 * layouts in list order and hands each text file it finds to Convert. Convert splits a line into
 * fields, recodes them from UTF-8 to cp1251 and posts one record per data line. A bad line throws
 * and ends the whole run.
 */
#include "classifier/import/sample_dbf.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "text/utf8_cp1251.h"

namespace norvik::classifier {

namespace fs = std::filesystem;

namespace {

dbf::FieldDef C(const char* name, int length) {
  dbf::FieldDef f;
  f.name = name;
  f.type = dbf::FieldType::kChar;
  f.length = length;
  f.display_width = length;
  return f;
}

// Gives one field more than the line has bars, so empty fields keep their place: "A||B|" yields
// "A", "", "B", "". A bar cannot be escaped inside a value.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t bar = line.find('|', pos);
    out.push_back(line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  return out;
}

int64_t Convert(const KladrTableLayout& layout, const fs::path& src, const fs::path& dst) {
  std::ifstream in(src, std::ios::binary);
  if (!in) throw SampleError(fmt::format("{}: cannot be read", src.string()));
  dbf::Table t;
  t.Create(dst.string(), layout.fields, dbf::CodePage::k866, /*overwrite=*/true);
  std::string line;
  int64_t line_no = 0, records = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so the number in an error message is the line's place in the text
    // file.
    ++line_no;
    // Binary mode may leave the CR of a CRLF ending; it goes before the blank-line test, which
    // "\r" alone would otherwise pass as data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line_no == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // BOM
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> values = SplitFields(line);
    if (values.size() != layout.fields.size())
      throw SampleError(fmt::format("{}:{}: {} fields, expected {}", src.string(), line_no,
                                    values.size(), layout.fields.size()));
    t.Append();
    for (size_t i = 0; i < values.size(); ++i) {
      const dbf::FieldDef& f = layout.fields[i];
      std::string bad;
      std::optional<std::string> text = Utf8ToCp1251(values[i], &bad);
      if (!text)
        throw SampleError(fmt::format("{}:{}: field {}: {}", src.string(), line_no, f.name, bad));
      // Measured after recoding, when a character is one byte: a name of 40 Cyrillic letters takes
      // 80 bytes in UTF-8 but still fits NAME.
      if (int(text->size()) > f.length)
        throw SampleError(fmt::format("{}:{}: field {} is longer than {} characters", src.string(),
                                      line_no, f.name, f.length));
      t.FieldAt(int(i)).SetString(*text);
    }
    t.Post();
    ++records;
  }
  t.Close();
  return records;
}

}  // namespace

const std::vector<KladrTableLayout>& KladrLayouts() {
  static const std::vector<KladrTableLayout> layouts = {
      {"socrbase.txt",
       "SOCRBASE.DBF",
       true,
       {C("LEVEL", 5), C("SCNAME", 10), C("SOCRNAME", 29), C("KOD_T_ST", 3)}},
      {"kladr.txt",
       "KLADR.DBF",
       true,
       {C("NAME", 40), C("SOCR", 10), C("CODE", 13), C("INDEX", 6), C("GNINMB", 4), C("UNO", 4),
        C("OCATD", 11), C("STATUS", 1)}},
      {"street.txt",
       "STREET.DBF",
       true,
       {C("NAME", 40), C("SOCR", 10), C("CODE", 17), C("INDEX", 6), C("GNINMB", 4), C("UNO", 4),
        C("OCATD", 11)}},
      {"doma.txt",
       "DOMA.DBF",
       false,
       {C("NAME", 40), C("KORP", 10), C("SOCR", 10), C("CODE", 19), C("INDEX", 6), C("GNINMB", 4),
        C("UNO", 4), C("OCATD", 11)}},
      {"altnames.txt", "ALTNAMES.DBF", false, {C("OLDCODE", 19), C("NEWCODE", 19), C("LEVEL", 1)}},
  };
  return layouts;
}

SampleCounts WriteSampleDbf(const std::string& data_dir, const std::string& out_dir) {
  std::error_code ec;
  // Every required file is looked for before anything is written, so a missing one leaves the
  // output folder as it was.
  for (const KladrTableLayout& l : KladrLayouts())
    if (l.required && !fs::exists(fs::path(data_dir) / l.text_file, ec))
      throw SampleError(
          fmt::format("{}: file not found", (fs::path(data_dir) / l.text_file).string()));
  fs::create_directories(out_dir, ec);
  if (!fs::is_directory(out_dir, ec))
    throw SampleError(fmt::format("{}: the folder cannot be created", out_dir));
  SampleCounts counts;
  // Same order as KladrLayouts, since k walks both: a table added or moved there needs the same
  // change here.
  int64_t* slots[] = {&counts.socrbase, &counts.kladr, &counts.street, &counts.doma,
                      &counts.altnames};
  int k = 0;
  for (const KladrTableLayout& l : KladrLayouts()) {
    fs::path src = fs::path(data_dir) / l.text_file;
    fs::path dst = fs::path(out_dir) / l.dbf_file;
    if (!fs::exists(src, ec)) {
      fs::remove(dst, ec);  // no stale house lists or former names from an earlier run
      // A skipped table still uses up its slot: without doma.txt, its count stays 0 and the
      // ALTNAMES count still lands in altnames.
      ++k;
      continue;
    }
    *slots[k++] = Convert(l, src, dst);
  }
  return counts;
}

}  // namespace norvik::classifier
