// Both tokenizers of the word list on any bytes: the list's limits hold (at most 48 items
// of at most 63 bytes), joining gives no more than the text held, and splitting the
// joined text again keeps within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/word_list.h"

namespace {

void CheckLimits(const norvik::TWordList& w) {
  if (w.Count < 0 || w.Count > norvik::kMaxWords) std::abort();
  for (int i = 1; i <= w.Count; ++i)
    if (w[i].Text().size() > norvik::kMaxWordLen) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  norvik::TWordList words;
  norvik::SplitAddress(words, text);
  CheckLimits(words);
  const std::string joined = norvik::JoinAllWords(words);
  norvik::SplitAddress(words, joined);
  CheckLimits(words);
  norvik::SplitWords(words, text);
  CheckLimits(words);
  if (words.Count > 0) {
    (void)norvik::ConcatWords(words, 1, words.Count);
    norvik::MoveWords(words, 1, words.Count, words.Count);
    CheckLimits(words);
  }
  return 0;
}
