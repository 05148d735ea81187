// The pick lists: filling from a query, picking by code, filtering.
#include "restore/code_list.h"

#include <optional>

#include "restore/code_text.h"

namespace norvik::restore {

namespace {

// Closes a query however the reading ends.
struct CloseOnExit {
  fb::Query* q;
  // Runs during unwinding as well, so a fault while reading a row still closes the query.
  ~CloseOnExit() {
    if (q) q->Close();
  }
};

}  // namespace

void FillCodeList(TCodeList& Items, fb::Query* q) {
  CloseOnExit closer{q};
  Items.Items.clear();
  // Added before the null check, so even a list without a query has it. Its code reads as 0, which
  // lets SelectByCode with 0 pick the blank line.
  Items.Items.emplace_back(kBlankCodeLine);
  if (!q) return;
  for (; !q->Eof(); q->Next()) {
    std::string line = q->Str(1);
    line += ' ';
    line += q->Str(2);
    line += '\t';
    line += q->Str(3);
    Items.Items.push_back(std::move(line));
  }
}

std::optional<std::string> CodeAfterTab(std::string_view line, std::size_t width) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  // substr stops at the end of the line, so a shorter code comes back whole and a TAB at the very
  // end gives an empty text, not nullopt.
  return std::string(line.substr(tab + 1, width));
}

void SelectByCode(TCodeList& List, int32_t Code) {
  for (const std::string& line : List.Items) {
    std::optional<std::string> code = CodeAfterTab(line, 4);
    if (!code) continue;
    // Codes are compared as numbers, so "0012" matches 12; a line whose code is no integer is
    // passed over.
    std::optional<int32_t> v = TryCodeToInt(*code);
    if (v && *v == Code) {
      List.Text = line;
      return;
    }
  }
}

void KeepLinesWith(TCodeList& List, std::string_view filter) {
  std::vector<std::string> all = std::move(List.Items);
  List.Items.clear();
  // The guard is needed because find reports an empty filter at position 0 of every line, which
  // would keep them all.
  if (!filter.empty())
    for (std::string& line : all)
      if (line.find(filter) != std::string::npos) List.Items.push_back(std::move(line));
  if (List.Items.size() == 1) List.Text = List.Items.front();
}

std::string ListText(const TCodeList& List) {
  std::string text;
  for (const std::string& line : List.Items) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace norvik::restore
