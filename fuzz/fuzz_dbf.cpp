// The DBF reader on any file: opening it either fails with an error of the table layer or
// gives a table whose every record and field can be read (as text and as a number) without
// a crash; reading never leaves the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "dbf/dbf_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/norvik-fuzz-dbf-" + std::to_string(getpid()) + ".dbf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    norvik::dbf::Table t;
    t.Open(path, norvik::dbf::CodePage::k866, /*read_only=*/true);
    std::string value;
    int records = 0;
    for (t.First(); !t.Eof() && records < 10000; t.Next(), ++records)
      for (int i = 0; i < t.FieldCount(); ++i) {
        t.FieldAt(i).ReadString(value);
        try {
          (void)t.FieldAt(i).AsInteger();
        } catch (const std::exception&) {}
      }
    t.Close();
  } catch (const std::exception&) {}
  return 0;
}
