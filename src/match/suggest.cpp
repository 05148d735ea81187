// Suggestions for a partial address (suggest.h).
#include "match/suggest.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "match/internal/steps.h"

namespace norvik::match {

namespace {

// How a name fits the unfinished word, best first; kNoFit when it does not.
enum Fit : int {
  kFirstWordBegins = 0,  // the name's first word begins with it
  kWordBegins = 1,  // a later word does
  kFirstWordTypo = 2,  // one typing mistake (or another ending) away
  kWordTypo = 3,
  kNoFit = 9,
};

// Names are compared as the index stores them: upper case, Ё written Е.
char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u == 0xA8 || u == 0xB8) return static_cast<char>(0xC5);  // Ё ё -> Е
  if (u >= 0xE0) return static_cast<char>(u - 0x20);  // а..я
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0xC0 || u == 0xA8 || u == 0xB8 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The words of a text (views into it).
template <typename F>
void ForEachWord(std::string_view text, F f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsWordChar(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && IsWordChar(text[i])) ++i;
    if (i > start && !f(text.substr(start, i - start), start)) return;
  }
}

// Whether two words are at most one typing mistake apart: a letter wrong, missing, added,
// or two adjacent letters swapped.
bool WithinOneMistake(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  std::size_t i = 0;
  while (i < b.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) {
    if (i == a.size() || a.substr(i + 1) == b.substr(i + 1)) return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.substr(i + 2) == b.substr(i + 2);
  }
  return a.size() == b.size() + 1 && a.substr(i + 1) == b.substr(i);
}

// Whether word (of a name) begins with prefix as typed (0), nearly (1), or not (2).
int Begins(std::string_view word, std::string_view prefix) {
  if (word.starts_with(prefix)) return 0;
  const std::size_t n = prefix.size();
  if (n < 4 || word.size() < 2) return 2;
  // One edit leaves one of these pairs of the first two letters equal.
  if (word[0] != prefix[0] && word[1] != prefix[1] && word[0] != prefix[1] && word[1] != prefix[0])
    return 2;
  for (std::size_t k : {n - 1, n, n + 1})
    if (k <= word.size() && WithinOneMistake(prefix, word.substr(0, k))) return 1;
  // Another case or adjective ending ("СОВЕТСКОЙ" for "СОВЕТСКАЯ").
  if (n >= 6 && word.size() >= n - 2 && word.starts_with(prefix.substr(0, n - 2))) return 1;
  return 2;
}

Fit NameFit(std::string_view name, std::string_view prefix) {
  if (prefix.empty()) return kFirstWordBegins;
  Fit best = kNoFit;
  bool first = true;
  ForEachWord(name, [&](std::string_view word, std::size_t) {
    const int b = Begins(word, prefix);
    if (b == 0) best = std::min(best, first ? kFirstWordBegins : kWordBegins);
    if (b == 1) best = std::min(best, first ? kFirstWordTypo : kWordTypo);
    first = false;
    return best != kFirstWordBegins;
  });
  return best;
}

struct Candidate {
  uint32_t object;
  Fit fit;
  uint32_t weight = 0;  // streets and places under it (without a context)
};

// The object as a match result: its levels, codes and postal index, sure.
MatchResult Describe(const MatchIndex& index, uint32_t object) {
  MatchResult r;
  DescribeObject(index, object, r);
  r.mark = 0;
  r.confidence = 1;
  return r;
}

// The deepest place (levels 1..4) of a match result; -1 when it found none.
int32_t ContextOf(const MatchIndex& index, const MatchResult& r) {
  if (!r.found) return -1;
  for (int l = 3; l >= 0; --l)
    if (r.levels[size_t(l)].present()) return index.ObjectByCodes(r.levels[size_t(l)].codes.data());
  return -1;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Suggesters made so far: each has its own number (the key of its results cached per thread).
std::atomic<uint64_t> g_suggesters{0};

// Scanned at most, per search: a one-letter word matches a great many names.
constexpr std::size_t kMaxScan = 20000;
// A place with at least this many streets and places under it is searched by one or two
// letters.
constexpr uint32_t kLargePlace = 100;

}  // namespace

Suggester::Suggester(const MatchIndex& index)
    : id_(++g_suggesters), index_(index), weight_(index.objects.size(), 0) {
  for (uint32_t p : index.places) {
    weight_[p] =
        index.objects[p].streets_count + static_cast<uint32_t>(index.PlacesUnder(p).size());
    const std::string_view name = index.NameText(index.objects[p].name);
    int position = 0;
    ForEachWord(name, [&](std::string_view word, std::size_t) {
      words_.push_back({word, p, position++ == 0});
      return true;
    });
  }
  auto by_text = [](const Word& a, const Word& b) {
    return a.text != b.text ? a.text < b.text : a.object < b.object;
  };
  std::sort(words_.begin(), words_.end(), by_text);
  for (const Word& w : words_)
    if (weight_[w.object] >= kLargePlace) large_words_.push_back(w);
}

MatchResult Suggester::HeadMatch(const std::string& head) const {
  // The last few words before the unfinished one, per thread: the keystrokes of one typist
  // come on one connection, so one thread, and share them.
  struct Entry {
    uint64_t owner = 0;
    std::string head;
    MatchResult match;
  };
  constexpr std::size_t kEntries = 8;
  thread_local std::array<Entry, kEntries> recent;
  thread_local std::size_t next = 0;
  for (const Entry& e : recent)
    if (e.owner == id_ && e.head == head) return e.match;
  Entry& e = recent[next++ % kEntries];
  e.owner = id_;
  e.head = head;
  e.match = MatchAddress(index_, head);
  return e.match;
}

int Suggester::LevelOf(const MatchResult& r) {
  for (int l = 4; l >= 0; --l)
    if (r.levels[size_t(l)].present()) return l;
  return -1;
}

std::vector<MatchResult> Suggester::Suggest(std::string_view cp1251_text,
                                            const SuggestOptions& options) const {
  std::string text(cp1251_text);
  for (char& c : text) c = Fold(c);
  // The unfinished word: the last one, unless the text ends after it.
  std::string_view prefix;
  std::size_t prefix_at = text.size();
  ForEachWord(text, [&](std::string_view word, std::size_t at) {
    prefix = word;
    prefix_at = at;
    return true;
  });
  if (!text.empty() && !IsWordChar(text.back())) {
    prefix = {};
    prefix_at = text.size();
  }
  const std::string head = text.substr(0, prefix_at);
  const int count = std::max(1, options.count);
  std::vector<MatchResult> out;

  MatchResult head_match;
  int32_t context = -1;
  if (head.find_first_not_of(" ,.;\t") != std::string::npos) {
    head_match = HeadMatch(head);
    context = ContextOf(index_, head_match);
    if (context >= 0 && options.region > 0 &&
        index_.objects[size_t(context)].code[0] != options.region)
      context = -1;
  }
  // A house number after a street: the address with that house.
  if (context >= 0 && head_match.levels[4].present() && !prefix.empty() &&
      AllDigits(prefix.substr(0, 1))) {
    MatchResult whole = MatchAddress(index_, text);
    if (whole.found && whole.levels[4].present()) out.push_back(std::move(whole));
    return out;
  }

  std::vector<Candidate> found;
  auto consider = [&](uint32_t object, std::string_view name) {
    const Fit fit = NameFit(name, prefix);
    if (fit != kNoFit) found.push_back({object, fit});
  };
  if (context >= 0) {
    // The type word written just before the unfinished one ("УЛ", "ПЕР") puts the objects of
    // that type first.
    std::string_view typed;
    ForEachWord(head, [&](std::string_view word, std::size_t) {
      typed = word;
      return true;
    });
    const std::vector<uint16_t>* typed_types = typed.empty() ? nullptr : index_.TypesOfForm(typed);
    auto typed_as = [&](uint32_t object) {
      return typed_types && std::find(typed_types->begin(), typed_types->end(),
                                      index_.objects[object].type) != typed_types->end();
    };
    const ObjectRec& c = index_.objects[size_t(context)];
    for (uint32_t i = 0; i < c.streets_count; ++i) {
      const NameRec& n = index_.names[index_.street_names[c.streets_first + i]];
      if (n.former) continue;
      consider(n.object, index_.Text(n.text, n.len));
    }
    std::size_t scanned = 0;
    for (uint32_t p : index_.PlacesUnder(static_cast<uint32_t>(context))) {
      if (++scanned > kMaxScan) break;
      consider(p, index_.NameText(index_.objects[p].name));
    }
    // Deeper objects first, then by name.
    const std::size_t top = std::min(found.size(), static_cast<std::size_t>(count) * 4);
    std::partial_sort(
        found.begin(), found.begin() + static_cast<long>(top), found.end(),
        [&](const Candidate& a, const Candidate& b) {
          const ObjectRec &x = index_.objects[a.object], &y = index_.objects[b.object];
          if (a.fit != b.fit) return a.fit < b.fit;
          if (typed_as(a.object) != typed_as(b.object)) return typed_as(a.object);
          if (x.level != y.level) return x.level > y.level;
          const std::string_view nx = index_.NameText(x.name), ny = index_.NameText(y.name);
          return nx != ny ? nx < ny : a.object < b.object;
        });
    found.resize(top);
    // The context itself when nothing is being typed after it.
    if (prefix.empty()) {
      MatchResult self = head_match;
      if (self.levels[4].present())
        out.push_back(std::move(self));
      else
        found.insert(found.begin(), {static_cast<uint32_t>(context), kFirstWordBegins});
    }
  } else if (!prefix.empty()) {
    auto in_region = [&](uint32_t o) {
      return options.region <= 0 || index_.objects[o].code[0] == options.region;
    };
    // A word of one or two letters begins too many names: the large places only.
    const std::vector<Word>& table = prefix.size() <= 2 ? large_words_ : words_;
    auto from = std::lower_bound(table.begin(), table.end(), prefix,
                                 [](const Word& w, std::string_view p) { return w.text < p; });
    std::size_t scanned = 0;
    for (auto it = from; it != table.end() && it->text.starts_with(prefix) && scanned < kMaxScan;
         ++it, ++scanned)
      if (in_region(it->object))
        found.push_back({it->object, it->first ? kFirstWordBegins : kWordBegins});
    if (prefix.size() >= 4 && found.size() < static_cast<std::size_t>(count)) {
      // Mistyped: the names whose words begin with the same two letters.
      const std::string_view two = prefix.substr(0, 2);
      auto it = std::lower_bound(words_.begin(), words_.end(), two,
                                 [](const Word& w, std::string_view p) { return w.text < p; });
      for (scanned = 0; it != words_.end() && it->text.starts_with(two) && scanned < kMaxScan;
           ++it, ++scanned)
        if (!it->text.starts_with(prefix) && in_region(it->object) && Begins(it->text, prefix) == 1)
          found.push_back({it->object, kFirstWordTypo});
    }
    // Larger places (more streets and places under them) first, then by name.
    for (Candidate& c : found) c.weight = weight_[c.object];
    const std::size_t top = std::min(found.size(), static_cast<std::size_t>(count) * 4);
    std::partial_sort(
        found.begin(), found.begin() + static_cast<long>(top), found.end(),
        [&](const Candidate& a, const Candidate& b) {
          const ObjectRec &x = index_.objects[a.object], &y = index_.objects[b.object];
          if (a.fit != b.fit) return a.fit < b.fit;
          if (a.weight != b.weight) return a.weight > b.weight;
          const std::string_view nx = index_.NameText(x.name), ny = index_.NameText(y.name);
          return nx != ny ? nx < ny : a.object < b.object;
        });
    found.resize(top);
  }
  std::vector<uint32_t> taken;
  for (const Candidate& c : found) {
    if (static_cast<int>(out.size()) >= count) break;
    if (std::find(taken.begin(), taken.end(), c.object) != taken.end()) continue;
    taken.push_back(c.object);
    MatchResult r = Describe(index_, c.object);
    if (c.fit >= kFirstWordTypo) {
      r.mark = kDoubtWord;
      r.confidence = 0.5;
    }
    r.text = AddressText(index_, r);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace norvik::match
