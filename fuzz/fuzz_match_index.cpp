// Opening a damaged match index file: the sample classifier's index, with the input's
// edits done to its bytes, goes through the checks that opening a file runs. The first
// byte chooses what the checksums see: the edits as they are (the checksums must refuse
// them), or the checksums written anew after them (the record check must refuse any
// reference out of range), or the file cut short. An index that passes answers a few
// addresses; nothing may crash, read outside the bytes or loop.
//
// Input: mode byte, then edits of 5 bytes each: a 32-bit little-endian position (taken
// modulo the file's size) and the byte written there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "classifier/fb/connection.h"
#include "match/index_file_check.h"
#include "match/match.h"
#include "match/match_index.h"
#include "session/session.h"

namespace {

norvik::SilentOperator g_op;

// The bytes of the sample's index as a file holds them.
const std::string& SoundBytes() {
  static const std::string bytes = [] {
    norvik::fb::UsePrivateConfig(NORVIK_FIREBIRD_DIR);
    norvik::Session session(g_op, "/tmp/norvik-fuzz-index-zuviduv.ini");
    session.settings.DBName = NORVIK_SAMPLE_DB;
    session.preset = norvik::Credentials{"SYSDBA", ""};
    session.ConnectDatabase();
    auto index = norvik::match::BuildMatchIndex(session.Cls().Connection());
    return std::string(index->Block(), index->Bytes());
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes = SoundBytes();
  const uint8_t mode = data[0] % 3;
  for (size_t at = 1; at + 5 <= size; at += 5) {
    uint32_t pos;
    std::memcpy(&pos, data + at, 4);
    if (mode == 2) {
      bytes.resize(pos % (bytes.size() + 1));
      break;
    }
    if (bytes.empty()) break;
    bytes[pos % bytes.size()] = char(data[at + 4]);
  }
  if (mode == 1) norvik::match::SealIndexBytes(bytes);
  std::string fault;
  auto index = norvik::match::IndexFromBytes(bytes, &fault);
  if (!index) {
    if (fault.empty()) __builtin_trap();  // refused without saying why
    return 0;
  }
  static const char* const kAddresses[] = {"г. Муром, ул. Ленина, д. 5", "владимирская обл муром",
                                           "Ковров, Советская 10", "ленина 12"};
  for (const char* a : kAddresses) norvik::match::MatchAddress(*index, a);
  return 0;
}
