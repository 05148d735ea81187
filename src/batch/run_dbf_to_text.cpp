// "DBF to Text": the table as a fixed-width text file.
#include "batch/run_dbf_to_text.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "batch/pad_to_width.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/text_file.h"

namespace norvik::batch {

namespace {

// Width of a field name in the table definition.
constexpr int kScriptNameWidth = 12;

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

class DbfToTextBody : public RunBody {
 public:
  explicit DbfToTextBody(std::string out_path) : out_path_(std::move(out_path)) {}

  // The table is read afresh (the shape reopens it): the layout from its fields.
  void Resolve(Session&, dbf::Table& t) override {
    columns_.clear();
    for (std::size_t i = 0; i < t.Fields().size(); ++i)
      columns_.push_back(ExportColumnOf(t.Fields()[i], int(i) + 1));
  }

  void Start(Session& s) override {
    s.Op().ClearMemo();
    s.Op().MemoLine("Table " + s.file.fedtDBF + " to Text");
  }

  void Begin(Session& s, dbf::Table& t) override {
    out_ = std::make_unique<TextFile>(out_path_);
    s.Op().MemoLine("CREATE TABLE " + FileNameOf(s.file.fedtDBF) + "(");
    const std::vector<dbf::FieldDef>& defs = t.Fields();
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const int position = int(i) + 1;
      if (position <= kScriptedFields)
        s.Op().MemoLine("   " + PadToWidth(defs[i].name, kScriptNameWidth, true) + " CHAR(" +
                        std::to_string(columns_[i].width) + "),");
    }
    s.Op().MemoLine("   CRLF      CHAR(3)");
    s.Op().MemoLine(");");
    // The header: the display labels, which are the field names.
    line_.clear();
    for (std::size_t i = 0; i < defs.size(); ++i) {
      AppendPadded(line_, defs[i].name, columns_[i].width, true);
      line_ += ' ';
    }
    line_ += "\r\n";
    out_->Write(line_);
  }

  void Record(Session&, dbf::Table& t, RunCounters& c) override {
    line_.clear();
    for (int i = 0; i < int(columns_.size()); ++i) {
      t.FieldAt(i).ReadString(value_);
      AppendPadded(line_, value_, columns_[size_t(i)].width, columns_[size_t(i)].left_aligned);
      line_ += ' ';
    }
    line_ += "\r\n";
    out_->Write(line_);
    ++c.written;
  }

  // The file is closed before "OK" is shown; a failing close ends the run with its error.
  std::string EndMessage(const RunCounters&) override {
    out_->Close();
    return "OK";
  }

 private:
  std::string out_path_;
  std::unique_ptr<TextFile> out_;
  std::vector<ExportColumn> columns_;
  std::string line_, value_;
};

}  // namespace

ExportColumn ExportColumnOf(const dbf::FieldDef& def, int position) {
  // The whole field: the grid's display width is capped, the file is not. (A memo's text
  // has no declared length: its column keeps the display width.)
  const int shown = def.type == dbf::FieldType::kMemo ? def.display_width
                                                      : std::max(def.display_width, def.length);
  if (position > kScriptedFields) return {shown, true};
  switch (dbf::KindOf(def)) {
    case dbf::DataKind::kString: return {def.length <= 2 ? std::max(4, shown) : shown, true};
    case dbf::DataKind::kInteger: return {std::max(10, shown), false};
    case dbf::DataKind::kFloat: return {std::max(16, shown), false};
    case dbf::DataKind::kOther: break;
  }
  return {shown, false};
}

std::string DefaultReportPath() { return GetExeDir() + "REPORT.TXT"; }

RunOutcome RunDBF2Txt(Session& s, const std::string& out_path) {
  RunShape shape;
  shape.prompt = "Вывести данные в файл?";
  shape.writes = false;  // read only, shared with other readers
  shape.reopen = true;  // always read afresh
  shape.uses_classifier = false;
  shape.honours_stop = false;
  shape.period = 10;
  shape.count_first = true;
  shape.shown = ProgressCounter::kVisitedOnly;
  shape.show_record_count = true;
  shape.table_end = TableEnd::kStayOpen;
  DbfToTextBody body(out_path.empty() ? DefaultReportPath() : out_path);
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
