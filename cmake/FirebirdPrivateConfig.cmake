# Writes build/firebird/: the configuration folder the embedded engine reads (FIREBIRD=<dir>).
set(NORVIK_FIREBIRD_DIR ${CMAKE_BINARY_DIR}/firebird)
set(NORVIK_SAMPLE_DB ${CMAKE_BINARY_DIR}/sample/cladr.fdb)
set(_fb_root /usr/lib/x86_64-linux-gnu/firebird/3.0)
file(MAKE_DIRECTORY ${NORVIK_FIREBIRD_DIR}/intl ${CMAKE_BINARY_DIR}/sample)
# The character set library must be a real copy, not a link.
file(COPY ${_fb_root}/intl/libfbintl.so ${_fb_root}/intl/fbintl.conf DESTINATION ${NORVIK_FIREBIRD_DIR}/intl)
file(COPY ${_fb_root}/firebird.msg DESTINATION ${NORVIK_FIREBIRD_DIR})
file(WRITE ${NORVIK_FIREBIRD_DIR}/firebird.conf.new
  "# Norvik's private engine configuration.\n"
  "# Classic mode lets several processes open one database file.\n"
  "ServerMode = Classic\n"
  "# Each process has a page cache of its own in Classic mode; the default 256 pages make a\n"
  "# national-size classifier read the same pages from the file over and over. 8192 pages\n"
  "# of 16 KB: at most 128 MB, taken only as pages are read.\n"
  "DefaultDbCachePages = 8192\n")
file(WRITE ${NORVIK_FIREBIRD_DIR}/databases.conf.new
  "# Aliases of the databases Norvik opens by name.\n"
  "CLADR = ${NORVIK_SAMPLE_DB}\n")
file(WRITE ${NORVIK_FIREBIRD_DIR}/plugins.conf.new "")
foreach(f firebird.conf databases.conf plugins.conf)
  file(COPY_FILE ${NORVIK_FIREBIRD_DIR}/${f}.new ${NORVIK_FIREBIRD_DIR}/${f} ONLY_IF_DIFFERENT)
  file(REMOVE ${NORVIK_FIREBIRD_DIR}/${f}.new)
endforeach()
