// The word-match core of the word-index and street engines: objects are found through the
// classifier's word index (CLWORDS, WLIST). Every word of a comma-separated segment gets
// its word id and its candidate objects; the candidates vote, the winner takes a type
// from a type word of the segment or from the classifier, and the pair is confirmed
// within a context of codes that narrows as objects are found.
//
// One WordMatcher serves one engine run. It works on the session's word list FWords and
// on a match table parallel to it (positions 1..48), never writes to the database, and
// hands its output to the engine through MatchSteps. All state is fixed-size.
//
// Errors: lookups that find nothing are no error (-1, false, the raw text). Database
// faults of any lookup pass out of every step unchanged; the state reached so far stays.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "session/session.h"
#include "text/kladr_types.h"
#include "text/word_list.h"

namespace norvik::wordindex {

inline constexpr int kMaxCands = 32;  // candidates kept per token
inline constexpr int kMaxVotes = 1024;  // distinct names a tally counts
inline constexpr int32_t kConsumed = -3;  // a token taken by a chosen object
inline constexpr int32_t kTypeWordTail = -2;  // IdS of the further tokens of a type word
inline constexpr int32_t kLastReservedId = 24;  // word ids 1..24 never name an object
inline constexpr int32_t kLastSeparatorId = 4;  // ids 0..4 also end a type-word group
inline constexpr std::size_t kMaxTypeGroup = 16;  // longer groups are no type words

// Engine input and result texts are cut to this many characters.
inline constexpr std::size_t kMaxText = 255;
// Appends s to buffer as far as buffer stays within kMaxText.
inline void AppendCut(std::string& buffer, std::string_view s) {
  if (buffer.size() < kMaxText) buffer.append(s.substr(0, kMaxText - buffer.size()));
}

// A word id in 1..24: a token that never counts as a name word.
inline bool IsReservedId(int32_t idw) { return idw >= 1 && idw <= kLastReservedId; }

// One entry of the match table, for the token at the same position of the word list.
struct TWordMatch {
  int32_t IDW = 0;  // word id; -1 not in the word table; kConsumed
  int32_t CandCount = 0;  // valid entries of Cands (0 also: not collected); kConsumed
  int32_t IdS = 0;  // type id of a type word starting here; kTypeWordTail; kConsumed
  int32_t WordNameIdn = 0;  // name that is exactly this word, -1 none; kConsumed
  std::array<int32_t, kMaxCands> Cands{};  // candidate names, 1..CandCount used

  bool Holds(int32_t idn) const;  // idn among Cands[1..CandCount]
  void Consume() { IDW = CandCount = IdS = WordNameIdn = kConsumed; }
};

struct TMatchTable {
  std::array<TWordMatch, kMaxWords> Items{};
  // 1-based; precondition 1 <= pos <= kMaxWords.
  TWordMatch& operator[](int pos) { return Items[pos - 1]; }
  const TWordMatch& operator[](int pos) const { return Items[pos - 1]; }
  void Clear() { Items = {}; }
};

// Votes per name, in the order of first vote; lives for one ChooseObject call.
struct TVoteTally {
  int32_t Count = 0;
  std::array<std::pair<int32_t, int32_t>, kMaxVotes> Pairs{};  // (IDN, votes)
};

// Counts one vote for idn. Returns whether idn was already present; a new idn is
// appended with one vote while the tally has room, and is not counted beyond that.
bool AddVote(TVoteTally& tally, int32_t idn);
// Votes of idn; 0 when absent.
int32_t VoteCount(const TVoteTally& tally, int32_t idn);

// What the running engine adds to the core: its two output steps and its trace points.
class MatchSteps {
 public:
  virtual ~MatchSteps() = default;
  virtual void AppendObject(std::string_view name, std::string_view socr) = 0;
  virtual void AppendRaw(std::string_view text) = 0;
  // A segment first..last begins.
  virtual void SegmentStarted(int first, int last) {}
  // The candidates of a pass over first..last are collected.
  virtual void CandidatesCollected(int first, int last) {}
};

// How the two engines differ inside the core.
struct MatchVariant {
  // MarkTypeWords skips number tokens before a group (word-index engine).
  bool SkipNumbersBeforeTypes = false;
  // A number token may be looked up alone once CODREG is known (word-index engine).
  bool NumbersAloneInRegion = false;
  // A first segment of words that is a region's name, with no type word, is that region
  // while no region is known (word-index engine).
  bool RegionFirst = false;
};

class WordMatcher {
 public:
  // context: where the run starts (copied); base: the codes the run was started with
  // (only CODREG is read). session and steps must outlive the matcher.
  WordMatcher(Session& session, MatchVariant variant, const TParsedAddress& context,
              const TKladrCodes& base, MatchSteps& steps);
  WordMatcher(const WordMatcher&) = delete;
  WordMatcher& operator=(const WordMatcher&) = delete;

  // IDW := FindWord(text) for first..last (the table cleared first by the caller).
  void FillWordIds(int first, int last);
  // WordNameIdn and candidates of every uncollected name token of first..last.
  void CollectCandidates(int first, int last);
  // The voted object: sets IDN, consumes the later tokens holding it; returns the last
  // of them (or the deciding token), -1 when no token of first..last has evidence.
  int ChooseObject(int first, int last);
  // Type words of first..last (IdS), with the genitive district and region forms
  // rewritten in FWords. Once per run, before the passes.
  void MarkTypeWords(int first, int last);
  // The first position with a positive IdS (IDS := it), or -1 (IDS unchanged).
  int FirstTypeWord(int first, int last);
  // Confirms (IDN, IDS) within the context, falling back to the classifier's type;
  // fills the context and logs codes 2, 4 and 8 at pass_start. Returns whether found.
  // A type word after the object that does not fit it, with a further name word after
  // it in the segment, belongs to that name: it keeps its text and stays for the next
  // pass (TypeWordLeft), and the object takes the classifier's type.
  bool ConfirmMatchedObject(int pass_start);
  // Runs the passes over the segments of lo..hi and feeds the engine's output steps.
  void RecognizeSegments(int lo, int hi);

  // --- Run state (read by the engines and the tests).
  TMatchTable M;
  TParsedAddress Context;
  TKladrCodes Base;
  // Pass state.
  int32_t IDN = 0;
  int32_t IDS = 0;
  int ObjEnd = 0;
  int TypeWordPos = 0;
  int PassStart = 0;
  int SegmentEnd = 0;  // last position of the segment being worked on
  // The pass's type word did not fit its object and was left to a name after it.
  bool TypeWordLeft = false;

 private:
  // Takes the IDN rows of the query on qNAME (on its first row) into the token's
  // candidates, at most kMaxCands.
  void TakeCandidates(TWordMatch& m);
  bool SingleWordAllowed(int pos) const;
  // The words first..last (a closing "," and spaces aside), with no type word and no
  // number among them, name a region: IDN, IDS and ObjEnd take it, its tokens are
  // consumed and TypeWordPos is -1. Returns whether they did.
  bool TakeRegionName(int first, int last);
  // A token after pos in the segment that is a name word (an id above the reserved ones,
  // not consumed, no type word).
  bool NameWordAfter(int pos) const;
  std::string_view Text(int pos) const { return s_.FWords[pos].Text(); }
  // Rewrites a genitive district ("Р-НА", "РАЙОНА") or region ("ОБЛАСТИ") group p..q-1;
  // true when the group was one.
  bool RewriteGenitiveForm(int p, int q, std::string& group);

  Session& s_;
  Classifier& cls_;
  const MatchVariant variant_;
  MatchSteps& steps_;
};

}  // namespace norvik::wordindex
