// The word-index engine's house-tail steps on any text: the house groups peeled off the
// end and the postal index taken from the start never leave the word list's limits, and
// the name part they leave lies inside the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/word_list.h"
#include "wordindex/address_ends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  norvik::TWordList words;
  norvik::SplitWords(words, text);
  const int hi = norvik::wordindex::SplitHouseTail(words);
  if (words.Count < 0 || words.Count > norvik::kMaxWords || hi < 0 || hi > words.Count)
    std::abort();
  for (int i = 1; i <= words.Count; ++i)
    if (words[i].Text().size() > norvik::kMaxWordLen) std::abort();
  std::string buffer;
  const int lo = norvik::wordindex::TakePostalIndex(words, buffer);
  if (lo < 1 || lo > words.Count + 1 || buffer.empty() || buffer[0] != ',') std::abort();
  return 0;
}
