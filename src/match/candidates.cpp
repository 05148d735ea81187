// Step 2: the names of the classifier that runs of the address's words may stand for.
#include <algorithm>
#include <span>
#include <string>

#include "match/internal/scratch_map.h"
#include "match/internal/steps.h"
#include "match/internal/words.h"
#include "match/weights.h"

namespace norvik::match {

namespace {

using namespace weights;

// A key that leads to more names than this is too common to verify each: only names
// found through a rarer word of the address are then verified.
constexpr size_t kCommonKey = 400;
constexpr size_t kRareKey = 8;

struct WordHit {
  double quality = 0;  // 0: no match
  int edits = 0;
  bool loose = false;
  bool stretched = false;  // more mistakes than the usual limit
};

// How well a token of the address stands for one word of a name.
// slack: typing mistakes allowed beyond the usual limit (in the searches over all names
// under a found object, where few names compete).
WordHit MatchWord(const Token& tok, std::string_view word, int slack = 0) {
  if (tok.role != TokenRole::kName) return {};
  if (tok.ordinal && !tok.original.empty() && !word.empty() && !IsDigitChar(word[0])) {
    Token written = tok;  // "ПЕРВОЕ" of "ЧЕРМЫШЕВО ПЕРВОЕ" is a word of the name
    written.text = tok.original;
    written.number = false;
    written.ordinal = false;
    return MatchWord(written, word, slack);
  }
  const std::string& w = tok.text;
  if (tok.type_only) {
    // A type abbreviation may also be an initial or a shortened word of a name ("С.
    // Разина", "Ст. Крым", "Г. Титова").
    if ((tok.dot || w.size() <= 2) && w.size() < word.size() && word.substr(0, w.size()) == w &&
        !IsDigitChar(word[0]))
      return {w.size() == 1 ? kTypeAsInitial : kTypeAsShortened, 0, true};
    return {};
  }
  if (w == word) return {kWordExact, 0, false};
  if (tok.number || word.empty() || IsDigitChar(word[0])) return {};
  if (ShareStem(w, word)) return {kWordStem, 0, false};
  // A shortened word or an initial: "НОВ." for "НОВОЕ", "К." for "КАРЛА", "Б" for "БОЛЬШАЯ";
  // and the other way round, a name the classifier writes shortened ("ДМИТРОВКА Б.").
  if (w.size() < word.size() && word.substr(0, w.size()) == w && (tok.dot || w.size() <= 3))
    return {w.size() == 1 ? kWordInitial : kWordShortened, 0, true};
  if (word.size() < w.size() && word.size() <= 3 && w.substr(0, word.size()) == word)
    return {word.size() == 1 ? kWordInitial : kWordShortened, 0, true};
  const int limit = TypoLimit(std::max(w.size(), word.size())) + (w.size() >= 5 ? slack : 0);
  if (limit > 0) {
    const int strict = TypoLimit(std::max(w.size(), word.size()));
    int d = EditDistance(w, word, limit);
    if (d <= limit) return {kWordExact - kPerTypo * d, d, false, d > strict};
    // A typing mistake in a case form: compare without the endings.
    size_t ea = EndingLength(w), eb = EndingLength(word);
    if (ea || eb) {
      std::string_view sa = std::string_view(w).substr(0, w.size() - ea);
      std::string_view sb = word.substr(0, word.size() - eb);
      const int l2 = TypoLimit(std::max(sa.size(), sb.size())) + (sa.size() >= 5 ? slack : 0);
      if (l2 > 0 && (d = EditDistance(sa, sb, l2)) <= l2)
        return {kWordStemTypo - kPerTypo * d, d, false,
                d > TypoLimit(std::max(sa.size(), sb.size()))};
    }
  }
  return {};
}

// Whether a word of a name may be left out when the address writes it as a type word or
// not at all ("АВТОНОМНЫЙ ОКРУГ" of a region's name).
bool OptionalWord(const MatchIndex& index, std::string_view word) {
  return index.TypesOfForm(word) != nullptr;
}

// The type word written just before or after the tokens a name used.
void AttachTypeWord(const MatchIndex& index, const Tokens& t, NameMatch& m) {
  const auto& tk = t.items;
  const ObjectRec& o = index.objects[m.object];
  const TypeRec& ot = index.types[index.names[m.name].type];
  const uint16_t first = *std::min_element(m.tokens.begin(), m.tokens.end());
  const uint16_t last = *std::max_element(m.tokens.begin(), m.tokens.end());
  auto name_follows = [&](int j) {
    const size_t n = size_t(j + tk[size_t(j)].type_span);
    return n < tk.size() && tk[n].group == tk[size_t(j)].group && tk[n].role == TokenRole::kName;
  };
  auto consider = [&](int j) {
    if (j < 0 || size_t(j) >= tk.size() || tk[size_t(j)].type_span == 0) return false;
    if (std::find(m.tokens.begin(), m.tokens.end(), uint16_t(j)) != m.tokens.end()) return false;
    const Token& k = tk[size_t(j)];
    if (k.group != tk[first].group) return false;
    // A word of the name written as a type word ("ЧУВАШСКАЯ РЕСПУБЛИКА - ЧУВАШИЯ", whose
    // type is "ЧУВАШИЯ") is no other type.
    std::string_view words[16];
    const size_t n = NameWordViews(index.NameText(m.name), words, 16);
    if (std::find(words, words + n, std::string_view(k.text)) != words + n) return false;
    bool same_level = false;
    for (uint16_t ty : k.types) {
      if (ty == index.names[m.name].type || ty == o.type) {
        m.type_token = j;
        m.type_fits = true;
        m.type_clash = false;
        m.type_other = false;
        return true;
      }
      const TypeRec& tr = index.types[ty];
      if (tr.kind == ot.kind || (tr.levels & (1u << o.level) && ot.kind != kKindCity))
        same_level = true;
    }
    if (same_level && m.type_token < 0 && (j < int(first) || !name_follows(j))) {
      // Another type of the name's level, unless it stands before the next name (a region
      // without its type word, then "Г. НИЖНЕУДИНСК").
      m.type_token = j;
      m.type_clash = true;
    } else if (!same_level && m.type_token < 0 && (j < int(first) || !name_follows(j))) {
      // A type word of another level: the address says this is another kind of object
      // (unless the type word stands before the next name: "КОВРОВ УЛ ЛЕНИНА").
      m.type_token = j;
      m.type_other = true;
    }
    return false;
  };
  // Before: the type word whose span ends right before the name, or before the words that
  // only join a name to it ("УЛ. ИМ. ГАГАРИНА", "ПЕР. ИМЕНИ ФРУНЗЕ").
  int start = int(first);
  while (start > 0 && tk[size_t(start - 1)].role == TokenRole::kNoise &&
         IsJoiningWord(tk[size_t(start - 1)].text) &&
         tk[size_t(start - 1)].group == tk[first].group)
    --start;
  for (int j = start - 1; j >= 0 && j >= start - 3; --j)
    if (tk[size_t(j)].type_span > 0 && j + tk[size_t(j)].type_span == start) {
      if (consider(j)) return;
      break;
    }
  consider(int(last) + 1);
}

// Verifies that the text of a name matches the tokens around the anchor token; fills the
// tokens, quality, edits and looseness of m on success.
bool MatchNameText(const MatchIndex& index, const Tokens& t, uint32_t name, size_t anchor,
                   const std::vector<bool>* used, int slack, NameMatch& m) {
  const auto& tk = t.items;
  constexpr size_t kMaxWords = 16;
  std::string_view words[kMaxWords];
  const size_t count = NameWordViews(index.NameText(name), words, kMaxWords);
  if (count == 0) return false;
  const int k = int(count);
  const int lo = std::max(0, int(anchor) - k - 1);
  const int hi = std::min(int(tk.size()) - 1, int(anchor) + k + 1);
  int chosen[kMaxWords];
  WordHit hits[kMaxWords];
  // Each word of the name takes its best token; a token serves one word. Longer words
  // first, so a short word cannot take the token a long one needs.
  size_t order[kMaxWords];
  for (size_t i = 0; i < count; ++i) {
    order[i] = i;
    chosen[i] = -1;
  }
  std::stable_sort(order, order + count,
                   [&](size_t a, size_t b) { return words[a].size() > words[b].size(); });
  // Words of the name inside brackets ("БАРКИ (РЫБКИНСКОЕ С/П)"): a remark of the
  // classifier's, never matched loosely (an initial "С" of "С/П" is no "САДОВЫЙ").
  const std::string_view text = index.NameText(name);
  auto in_brackets = [&](size_t wi) {
    const size_t at = size_t(words[wi].data() - text.data());
    const std::string_view before = text.substr(0, std::min(at, text.size()));
    return std::count(before.begin(), before.end(), '(') >
           std::count(before.begin(), before.end(), ')');
  };
  for (size_t oi = 0; oi < count; ++oi) {
    const size_t wi = order[oi];
    const bool remark_word = in_brackets(wi);
    int best = -1;
    WordHit bh;
    for (int j = lo; j <= hi; ++j) {
      // A name's words lie in one part; a remark in brackets next to it may hold more of
      // them ("ЧЕЛУТАЙ (3 КМ)").
      const Token& tj = tk[size_t(j)];
      if (tj.group != tk[anchor].group &&
          !(std::abs(tj.group - tk[anchor].group) == 1 && (tj.remark || tk[anchor].remark)))
        continue;
      if (used && (*used)[size_t(j)]) continue;
      if (std::find(chosen, chosen + count, j) != chosen + count) continue;
      WordHit h = MatchWord(tk[size_t(j)], words[wi], slack);
      if (remark_word && h.loose) continue;
      if (h.quality > bh.quality + 1e-9 ||
          (h.quality > 0 && std::abs(h.quality - bh.quality) < 1e-9 &&
           std::abs(j - int(anchor)) < std::abs(best - int(anchor)))) {
        bh = h;
        best = j;
      }
    }
    chosen[wi] = best;
    hits[wi] = bh;
  }
  int missing = 0, matched = 0;
  double quality = 0;
  m = NameMatch{};
  for (size_t wi = 0; wi < count; ++wi) {
    if (chosen[wi] < 0) {
      if (!OptionalWord(index, words[wi]) && !in_brackets(wi)) ++missing;
      continue;
    }
    ++matched;
    quality += hits[wi].quality;
    m.edits += hits[wi].edits;
    m.loose = m.loose || hits[wi].loose;
    m.stretched = m.stretched || hits[wi].stretched;
    m.tokens.push_back(uint16_t(chosen[wi]));
  }
  if (matched == 0 || std::find(chosen, chosen + count, int(anchor)) == chosen + count)
    return false;
  // A bare number after the other words of the name ("ШКОЛЬНАЯ 2") may as well be the house
  // as the name's ordinal ("2-Я ШКОЛЬНАЯ"): it counts for less, so that both readings stay.
  int last_word_token = -1;
  for (size_t wi = 0; wi < count; ++wi)
    if (chosen[wi] >= 0 && !tk[size_t(chosen[wi])].number)
      last_word_token = std::max(last_word_token, chosen[wi]);
  for (size_t wi = 0; wi < count; ++wi) {
    const int j = chosen[wi];
    if (j >= 0 && last_word_token >= 0 && j > last_word_token && tk[size_t(j)].number &&
        !tk[size_t(j)].ordinal)
      quality -= kBareNumberAfterName;
  }
  if (missing > 0) {
    // A long name may lose one word ("ХАНТЫ-МАНСИЙСКИЙ АВТОНОМНЫЙ ОКРУГ" without "ЮГРА").
    if (missing > 1 || matched < 2) return false;
    m.loose = true;
    quality -= kMissingWord;
  }
  // Only letters loosely matched, or a lone initial, name nothing.
  bool any_full = false;
  for (size_t wi = 0; wi < count; ++wi)
    if (chosen[wi] >= 0 && !hits[wi].loose) any_full = true;
  if (!any_full) return false;
  m.quality = quality;
  std::sort(m.tokens.begin(), m.tokens.end());
  return true;
}

// The object's part of a match whose text MatchNameText verified: the name, its type
// word, and the rule for names of numbers only.
bool FinishMatch(const MatchIndex& index, const Tokens& t, uint32_t name, NameMatch& m) {
  const auto& tk = t.items;
  const NameRec& nr = index.names[name];
  m.name = name;
  m.object = nr.object;
  if (nr.former) m.quality *= kFormerName;
  AttachTypeWord(index, t, m);
  // A name of numbers only ("3-Й" of a district) needs its type word or an ordinal: a
  // bare number is rather the house.
  bool lettered = false, ordinal = false;
  for (uint16_t p : m.tokens) {
    lettered = lettered || !tk[p].number;
    ordinal = ordinal || tk[p].ordinal;
  }
  if (!lettered && !ordinal && !m.type_fits) return false;
  return true;
}

bool Better(const NameMatch& a, const NameMatch& b) {
  if (std::abs(a.quality - b.quality) > 1e-9) return a.quality > b.quality;
  if (a.type_fits != b.type_fits) return a.type_fits;
  return a.edits < b.edits;
}

// Collects names from key hits, verifies each once per anchor, keeps the best per object.
class Collector {
 public:
  Collector(const MatchIndex& index, const Tokens& t, const std::vector<bool>* used, int slack = 0)
      : index_(index), t_(t), used_(used), slack_(slack) {}
  struct TextMatch;
  struct Tables;
  // With the verified texts kept in shared (instead of the collector's own table): shared
  // must have been filled for the same index, tokens, used tokens and slack. The rest of
  // what it keeps lies in tables (emptied now), which no other collector may use while
  // this one lives.
  Collector(const MatchIndex& index, const Tokens& t, const std::vector<bool>* used,
            ScratchMap<TextMatch>& shared, Tables& tables)
      : index_(index),
        t_(t),
        used_(used),
        slack_(0),
        shared_texts_(&shared),
        lease_(nullptr),
        tables_(&tables) {
    tables.Clear();
  }
  // Verifies the names of the hits at the anchor token. region: only objects of this
  // region (0: any); max_level: only objects of this level or above.
  void Hits(std::span<const KeyRec> hits, size_t anchor, int32_t region = 0, int max_level = 5) {
    // The names lie all over the index: each is asked for from memory some hits ahead.
    // Their objects are not read here (but for a former name or a hit without the
    // object's level): a current name has its object's type, and a key its level.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < hits.size() && i < kAhead; ++i)
      __builtin_prefetch(&index_.names[hits[i].name]);
    for (size_t i = 0; i < hits.size(); ++i) {
      if (i + kAhead < hits.size()) __builtin_prefetch(&index_.names[hits[i + kAhead].name]);
      const KeyRec& h = hits[i];
      if (region != 0 && h.region != region) continue;
      if ((h.word >> 8) > max_level && h.word >= 0x100) continue;
      const uint64_t seen_key = (uint64_t(h.name) << 16) | anchor;
      if (!tables_->seen.Emplace(seen_key).second) continue;
      // Names of one text (many villages share one) are verified once.
      const uint64_t text_key = (uint64_t(index_.names[h.name].text) << 16) | anchor;
      auto [cached, fresh] = (shared_texts_ ? *shared_texts_ : tables_->texts).Emplace(text_key);
      if (fresh) cached.ok = MatchNameText(index_, t_, h.name, anchor, used_, slack_, cached.m);
      if (!cached.ok) continue;
      // What FinishMatch adds depends on the name's and the object's types, the object's
      // level and whether the name is a former one: the last few outcomes of the text
      // are taken again for the next names of the text that have them all alike.
      const NameRec& nr = index_.names[h.name];
      Finish f{nr.type, nr.type, nr.len, uint8_t(h.word >> 8), nr.former};
      if (nr.former || h.word < 0x100) {
        const ObjectRec& o = index_.objects[nr.object];
        f.object_type = o.type;
        f.level = o.level;
      }
      TextMatch::Done* done = nullptr;
      for (uint8_t d = 0; d < cached.done_count && !done; ++d)
        if (cached.done[d].finish == f) done = &cached.done[d];
      if (!done) {
        done = &cached.done[cached.done_next];
        cached.done_next = uint8_t((cached.done_next + 1) % TextMatch::kDone);
        if (cached.done_count < TextMatch::kDone) ++cached.done_count;
        done->finish = f;
        done->m = cached.m;
        done->ok = FinishMatch(index_, t_, h.name, done->m);
      }
      if (!done->ok) continue;
      if (found_.size() <= anchor) found_.resize(anchor + 1, false);
      found_[anchor] = true;
      Keep(done->m, h.name, nr.object);
    }
  }
  // The matches found, the best of each object first, then (for an object matched twice,
  // "Заречного района ... рп Заречный") its best match on other tokens.
  std::vector<NameMatch> Take() {
    // One entry an object: sorted by object beside a pointer, not moved about whole
    // (a merge sort: the objects come mostly in order already).
    std::vector<std::pair<uint32_t, const Kept*>> kept;
    kept.reserve(tables_->best.Size());
    tables_->best.ForEach([&](const Kept& k) { kept.emplace_back(k.best.object, &k); });
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NameMatch> out;
    out.reserve(kept.size() + tables_->others.size());
    for (const auto& [object, k] : kept) {
      out.push_back(k->best);
      if (k->other >= 0) out.push_back(tables_->others[size_t(k->other)]);
    }
    return out;
  }
  bool Empty() const { return tables_->best.Empty(); }
  // Whether some name was verified at this anchor.
  bool Found(size_t anchor) const { return anchor < found_.size() && found_[anchor]; }

 private:
  const MatchIndex& index_;
  const Tokens& t_;
  const std::vector<bool>* used_;
  int slack_ = 0;
  ScratchMap<TextMatch>* shared_texts_ = nullptr;

 public:
  // What FinishMatch reads of a name and its object beyond the name's text.
  struct Finish {
    uint16_t name_type = 0, object_type = 0, len = 0;
    uint8_t level = 0, former = 0;
    bool operator==(const Finish&) const = default;
  };
  // The outcome of a name text verified at an anchor token.
  struct TextMatch {
    bool ok = false;
    NameMatch m;
    // FinishMatch's outcomes for names of the text: the first done_count of done, the
    // oldest replaced first (done_next).
    struct Done {
      Finish finish;
      bool ok = false;
      NameMatch m;
    };
    static constexpr uint8_t kDone = 4;
    Done done[kDone];
    uint8_t done_count = 0;
    uint8_t done_next = 0;
  };
  struct Kept {
    NameMatch best;
    int32_t other = -1;  // its best match on tokens disjoint from best's: Tables::others
  };
  // What was seen and kept, in tables the thread reuses from one address to the next.
  struct Tables {
    ScratchMap<uint8_t> seen;  // (name, anchor) already verified
    ScratchMap<TextMatch> texts;  // (text, anchor): the verified match of a name text
    ScratchMap<Kept> best;  // object: its best matches
    std::vector<NameMatch> others;  // the Kept::other matches (few objects have one)
    void Clear() {
      seen.Clear();
      texts.Clear();
      best.Clear();
      others.clear();
    }
  };

 private:
  ScratchPool<Tables>::Lease lease_ = ScratchPool<Tables>::Take();  // none for outer tables
  Tables* tables_ = &*lease_;
  std::vector<bool> found_;

  static bool Disjoint(const NameMatch& a, const NameMatch& b) {
    for (uint16_t p : a.tokens)
      if (std::find(b.tokens.begin(), b.tokens.end(), p) != b.tokens.end()) return false;
    return true;
  }
  // Keeps the match of a name of the object: match with its name and object made these.
  void Keep(const NameMatch& match, uint32_t name, uint32_t object) {
    // (A named reference, not a structured binding: the lambda below captures it.)
    const auto emplaced = tables_->best.Emplace(object);
    Kept& k = emplaced.first;
    if (emplaced.second) {
      k.best = match;
      k.best.name = name;
      k.best.object = object;
      return;
    }
    NameMatch m = match;
    m.name = name;
    m.object = object;
    std::vector<NameMatch>& others = tables_->others;
    auto offer_other = [&](const NameMatch& x) {
      if (k.other < 0) {
        k.other = int32_t(others.size());
        others.push_back(x);
      } else if (Better(x, others[size_t(k.other)])) {
        others[size_t(k.other)] = x;
      }
    };
    if (Better(m, k.best)) {
      const NameMatch old = k.best;
      k.best = m;
      if (k.other >= 0 && !Disjoint(others[size_t(k.other)], m)) k.other = -1;
      if (Disjoint(old, m)) offer_other(old);
    } else if (Disjoint(m, k.best)) {
      offer_other(m);
    }
  }
};

bool Searchable(const Token& k) { return k.role == TokenRole::kName && !k.type_only; }

// A name and a free word of the address that one of the name's words is near.
struct Near {
  uint32_t name;
  uint32_t token;
};

// The names whose word is within a typing limit (one more than usual) of a free word of
// the address, with that word, in the order of names, then of words.
std::vector<Near> Scan(const MatchIndex& index, const Tokens& t, const std::vector<bool>& used,
                       std::span<const uint32_t> names) {
  std::vector<Near> near_words;
  // The free words, with their letter sets.
  struct Free {
    size_t token;
    std::string_view text;
    uint64_t letters;
  };
  std::vector<Free> free;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (!Searchable(k) || used[i] || k.number || k.text.size() < 3) continue;
    free.push_back(Free{i, k.text, LetterSet(k.text)});
  }
  if (free.empty()) return near_words;
  struct Word {
    std::string_view text;
    uint64_t letters = 0;
    bool lettered = false;  // letters made (only for words that pass the length test)
  };
  std::vector<Word> words;
  for (uint32_t name : names) {
    // The words of the name, split at blanks and hyphens.
    const std::string_view text = index.NameText(name);
    words.clear();
    for (size_t b = 0; b < text.size();) {
      size_t e = b;
      while (e < text.size() && text[e] != ' ' && text[e] != '-') ++e;
      words.push_back(Word{text.substr(b, e - b)});
      b = e + 1;
    }
    for (const Free& f : free) {
      bool near = false;
      for (Word& w : words) {
        const int limit = TypoLimit(std::max(w.text.size(), f.text.size()));
        if (limit <= 0 || std::abs(int(w.text.size()) - int(f.text.size())) > limit + 3) continue;
        if (!w.lettered) {
          w.letters = LetterSet(w.text);
          w.lettered = true;
        }
        if (LetterEdits(f.letters, w.letters) <= limit + 1 &&
            EditDistance(f.text, w.text, limit + 1) <= limit + 1) {
          near = true;
          break;
        }
      }
      if (near) near_words.push_back(Near{name, uint32_t(f.token)});
    }
  }
  return near_words;
}

// Verifies the names that Scan found near free words.
void Verify(std::span<const Near> near_words, Collector& c) {
  for (const Near& n : near_words) {
    KeyRec h{0, n.name, 0, 0};
    c.Hits(std::span<const KeyRec>(&h, 1), n.token);
  }
}

}  // namespace

namespace {

// A region named with its type word ("Краснодарского края", "респ. Адыгея"); 0 when none,
// or when two are.
int32_t RegionByTypeWord(const MatchIndex& index, const Tokens& t) {
  int32_t region = 0;
  Collector regions(index, t, nullptr);
  auto region_type = [&](size_t j) {
    if (j >= t.items.size()) return false;
    for (uint16_t ty : t.items[j].types)
      if (index.types[ty].kind == kKindRegion) return true;
    return false;
  };
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (!Searchable(k) || k.number) continue;
    // Only words next to a region's type word ("ОБЛ", "КРАЯ", "РЕСП.").
    if (!region_type(i + 1) && !(i > 0 && region_type(i - 1)) && !(i > 1 && region_type(i - 2)))
      continue;
    for (const std::string& s : WordStems(k.text))
      regions.Hits(index.Find(Keys::kWord, TextKey(s)), i, 0, 1);
  }
  for (const NameMatch& m : regions.Take()) {
    if (!m.type_fits || m.loose || m.edits > 0) continue;
    const int32_t code = index.objects[m.object].code[0];
    if (region != 0 && region != code) return 0;  // two regions named: no confinement
    region = code;
  }
  return region;
}

// A region written without a type word as a part of its own ("Тульская, Алексин, ..."), or
// as the first word of an address without commas ("Оренбургская Воскресенского р-на ..."):
// the only word of the first or last part, or the address's first word, the whole name of
// exactly one region; 0 when none.
int32_t RegionAlone(const MatchIndex& index, const Tokens& t, size_t& token) {
  // Only the first or the last part that holds words: where a region is written.
  int first = -1, last = -1;
  for (const Token& k : t.items)
    if (k.role == TokenRole::kName && !k.number) {
      if (first < 0) first = k.group;
      last = k.group;
    }
  int32_t region = 0;
  bool first_word = true;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    const bool opening = first_word && k.role == TokenRole::kName;
    if (k.role == TokenRole::kName) first_word = false;
    if (!Searchable(k) || k.number || (k.group != first && k.group != last)) continue;
    bool alone = true;
    for (const Token& o : t.items)
      if (&o != &k && o.group == k.group && o.role == TokenRole::kName) alone = false;
    if (!alone && !(opening && first == last)) continue;
    for (const KeyRec& h : index.Find(Keys::kWord, TextKey(k.text))) {
      if ((h.word >> 8) != 1 || index.NameText(h.name) != k.text) continue;
      if (region != 0 && region != h.region) return 0;
      region = h.region;
      token = i;
    }
  }
  return region;
}

// The places the words name, within a region (0: anywhere).
std::vector<NameMatch> SearchPlaces(const MatchIndex& index, const Tokens& t, int32_t region) {
  Collector c(index, t, nullptr);
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (!Searchable(k) || k.number) continue;
    for (const std::string& s : WordStems(k.text)) {
      auto hits = index.Find(Keys::kWord, TextKey(s), region);
      // Other case forms are for words written in them: once the word as written found
      // names, only rare stems are looked at.
      if (s != k.text && (hits.size() > kCommonKey || (c.Found(i) && hits.size() > kRareKey)) &&
          region == 0)
        continue;
      if (s != k.text && c.Found(i) && hits.size() > kRareKey) continue;
      c.Hits(hits, i, region);
    }
  }
  // Typing mistakes, for words that found no name: the word and each of its one-letter
  // deletions against the deletions of the names' words.
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (!Searchable(k) || k.number || k.text.size() < 4 || c.Found(i)) continue;
    c.Hits(index.Find(Keys::kFuzzy, TextKey(k.text), region), i, region);
    for (size_t p = 0; p < k.text.size(); ++p) {
      if (p > 0 && k.text[p] == k.text[p - 1]) continue;
      std::string d = k.text.substr(0, p) + k.text.substr(p + 1);
      auto hits = index.Find(Keys::kFuzzy, TextKey(d), region);
      if (hits.size() <= kCommonKey || region != 0) c.Hits(hits, i, region);
    }
  }
  return c.Take();
}

// The region a word of the address names as people call it ("ЧУВАШИЯ", "ХМАО"): its
// object, when all such words name one region; -1 none. token: the first such word; other:
// the object of the other region the same words may name ("ЧР"), -1 none.
int32_t RegionByName(const MatchIndex& index, const Tokens& t, size_t& token, int32_t& other) {
  int region = 0, second = 0;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (k.region_name == 0 || k.role != TokenRole::kName || k.remark) continue;
    if (region != 0 && region != k.region_name) return -1;
    if (region == 0) token = i;
    region = k.region_name;
    second = k.region_other;
  }
  if (region == 0) return -1;
  const int32_t codes[5] = {region, 0, 0, 0, 0};
  const int32_t codes2[5] = {second, 0, 0, 0, 0};
  other = second != 0 ? index.ObjectByCodes(codes2) : -1;
  return index.ObjectByCodes(codes);
}

// The places of the region o for an address that names it as people call it (token named),
// with the region itself read from that word; place: whether anything below the region is
// among them.
std::vector<NameMatch> PlacesOfNamedRegion(const MatchIndex& index, const Tokens& t, int32_t o,
                                           size_t named, bool& place) {
  std::vector<NameMatch> found = SearchPlaces(index, t, index.objects[size_t(o)].code[0]);
  place = std::any_of(found.begin(), found.end(), [&](const NameMatch& f) {
    return index.objects[f.object].level >= 2 && f.object != uint32_t(o);
  });
  if (std::any_of(found.begin(), found.end(),
                  [&](const NameMatch& f) { return f.object == uint32_t(o); }))
    return found;
  NameMatch m;
  m.object = uint32_t(o);
  m.name = index.objects[size_t(o)].name;
  m.tokens.push_back(uint16_t(named));
  m.quality = weights::kRegionByName;
  auto at = std::lower_bound(found.begin(), found.end(), m.object,
                             [](const NameMatch& a, uint32_t b) { return a.object < b; });
  found.insert(at, m);
  return found;
}

}  // namespace

std::vector<NameMatch> FindPlaces(const MatchIndex& index, const Tokens& t) {
  // A region named as people call it confines the search to it, and stands for the region
  // unless its own name is written too ("Мордовия" is both). A word two regions are called
  // by ("ЧР") confines it to those of them where the rest of the address is found.
  size_t named = 0;
  int32_t other = -1;
  if (int32_t o = RegionByName(index, t, named, other); o >= 0) {
    bool place_in_it = false;
    std::vector<NameMatch> found = PlacesOfNamedRegion(index, t, o, named, place_in_it);
    if (other >= 0) {
      bool place_in_other = false;
      std::vector<NameMatch> more = PlacesOfNamedRegion(index, t, other, named, place_in_other);
      if (place_in_other && !place_in_it) {
        found = std::move(more);
        o = other;
        place_in_it = true;
      } else if (place_in_other) {
        found.insert(found.end(), more.begin(), more.end());
        std::sort(found.begin(), found.end(),
                  [](const NameMatch& a, const NameMatch& b) { return a.object < b.object; });
      }
    }
    // Nothing else of the address in that region: searched for everywhere, where the
    // region's word will stand unexplained against what is found.
    // (A federal city holds its streets itself.)
    if (!place_in_it && index.objects[size_t(o)].streets_count == 0 &&
        std::any_of(t.items.begin(), t.items.end(), [&](const Token& k) {
          return k.role == TokenRole::kName && !k.number && !k.type_only && k.region_name == 0;
        }))
      return SearchPlaces(index, t, 0);
    return found;
  }
  // A region named with its type word confines the search of everything else to it; one
  // written alone as a part does too, unless no settlement is found in it.
  if (int32_t region = RegionByTypeWord(index, t)) return SearchPlaces(index, t, region);
  size_t token = 0;
  if (int32_t region = RegionAlone(index, t, token)) {
    // Kept when a settlement is found in it by other words than the region's own.
    std::vector<NameMatch> found = SearchPlaces(index, t, region);
    if (std::any_of(found.begin(), found.end(), [&](const NameMatch& m) {
          return index.objects[m.object].level >= 3 &&
                 std::find(m.tokens.begin(), m.tokens.end(), uint16_t(token)) == m.tokens.end();
        }))
      return found;
  }
  return SearchPlaces(index, t, 0);
}

std::vector<NameMatch> FindPlacesUnder(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                       const std::vector<bool>& used) {
  std::vector<uint32_t> names;
  for (uint32_t o : index.PlacesUnder(parent)) names.push_back(index.objects[o].name);
  // Within the usual limits first; one mistake more only when that finds nothing.
  // The scan does not depend on the limits: its finds are verified twice.
  const std::vector<Near> near_words = Scan(index, t, used, names);
  Collector c(index, t, &used);
  Verify(near_words, c);
  if (!c.Empty()) return c.Take();
  Collector loose(index, t, &used, 1);
  Verify(near_words, loose);
  return loose.Take();
}

namespace {

// What the street searches of this thread keep from one to the next. The search runs under
// many settlements of one address with the same tokens, mostly with the same tokens used,
// where the same few street names come up again.
struct StreetScratch {
  // The tokens of the last search, and the TextKeys of each token's stems (WordStems, in
  // its order).
  std::vector<Token> tokens;
  std::vector<std::vector<uint64_t>> stem_keys;
  // The street names verified for the index, those tokens and the tokens used.
  uint64_t index = 0;  // MatchIndex::Serial, 0 none
  std::vector<bool> used;
  ScratchMap<Collector::TextMatch> texts;
  Collector::Tables tables;  // the rest of what the search's collector keeps
  struct Probe {
    uint64_t key;
    uint16_t token;
  };
  std::vector<Probe> probes;  // room for the street keys of one search
};

}  // namespace

std::vector<NameMatch> FindStreets(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                   const std::vector<bool>& used, bool scan) {
  thread_local StreetScratch kept;
  if (kept.tokens != t.items) {
    kept.tokens = t.items;
    kept.stem_keys.assign(t.items.size(), {});
    for (size_t i = 0; i < t.items.size(); ++i)
      for (const std::string& s : WordStems(t.items[i].text))
        kept.stem_keys[i].push_back(TextKey(s));
    kept.index = 0;
  }
  bool open_words = false;
  // The street keys of the free words' stems, asked for from memory all at once (they lie
  // all over the key table), then looked up in the words' order.
  std::vector<StreetScratch::Probe>& probes = kept.probes;
  probes.clear();
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Token& k = t.items[i];
    if (!Searchable(k) || used[i]) continue;
    open_words = open_words || !k.number;
    for (uint64_t text_key : kept.stem_keys[i])
      probes.push_back(StreetScratch::Probe{ScopedKey(parent, text_key), uint16_t(i)});
  }
  for (const auto& p : probes) index.Prefetch(Keys::kStreet, p.key, 0);
  if (kept.index != index.Serial() || kept.used != used) {
    kept.index = index.Serial();
    kept.used = used;
    kept.texts.Clear();
  }
  Collector c(index, t, &used, kept.texts, kept.tables);
  for (const auto& p : probes) index.Prefetch(Keys::kStreet, p.key, 1);
  for (const auto& p : probes) c.Hits(index.Find(Keys::kStreet, p.key), p.token);
  if (!c.Empty() || !open_words || !scan) return c.Take();
  // No word found a street: every street of the parent, each word of its name against
  // the free words (typing mistakes, case forms with mistakes).
  // Within the usual limits first; one mistake more only when that finds nothing.
  const ObjectRec& p = index.objects[parent];
  const auto streets = index.street_names.subspan(p.streets_first, p.streets_count);
  const std::vector<Near> near_words = Scan(index, t, used, streets);
  Verify(near_words, c);
  if (!c.Empty()) return c.Take();
  Collector loose(index, t, &used, 1);
  Verify(near_words, loose);
  return loose.Take();
}

std::vector<NameMatch> FindStreetsNear(const MatchIndex& index, const Tokens& t, uint32_t parent,
                                       const std::vector<bool>& used) {
  const ObjectRec& p = index.objects[parent];
  const auto streets = index.street_names.subspan(p.streets_first, p.streets_count);
  Collector loose(index, t, &used, 1);
  Verify(Scan(index, t, used, streets), loose);
  return loose.Take();
}

}  // namespace norvik::match
