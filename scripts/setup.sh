#!/usr/bin/env bash
# Everything Norvik needs on a fresh Debian 12 machine: the packages, the build, the private
# database engine folder and the sample classifier database. Idempotent: a second run
# installs nothing, rebuilds only what changed and re-imports the sample only when its data
# or the importer changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

packages=(
  g++ cmake make pkg-config
  libgtest-dev              # unit tests
  libcli11-dev              # command-line parsing of norvik-cli
  libfmt-dev                # text formatting
  nlohmann-json3-dev        # JSON lines of the match engine (correct --json)
  libxxhash-dev             # the content checksum the importer stores in the classifier
  libexpat1-dev             # the address register's XML, read as a stream (import-gar)
  firebird3.0-server-core   # the embedded database engine (no server is started)
  firebird3.0-utils         # isql-fb, gbak, gfix for inspecting databases
  firebird3.0-server        # the server the tests of the server path start (scripts/fb_server.sh)
  libfbclient2 firebird-dev # the client library and its OO API headers
  libcpp-httplib-dev        # HTTP server of norvik-cli serve, HTTP client of its tests
  nlohmann-json3-dev        # JSON of the HTTP service
  python3-dbf               # independent DBF reader the interop tests compare against
  libdbd-xbase-perl         # Perl's XBase: the second reader, for dBase IV memo files
  libcsv-dev                # CSV parsing of address lists (quoting, delimiters)
  libxlsxwriter-dev         # writing .xlsx workbooks
  libzip-dev libpugixml-dev # reading .xlsx workbooks (the zip and its XML parts)
  python3-openpyxl          # independent .xlsx reader the round-trip tests compare against
  gdb procps                # stacks of a test process that hangs in CI (gdb, pgrep, ps)
  qt6-base-dev              # the desktop window (Qt Widgets) and its tests (Qt Test)
  fonts-dejavu-core         # a font with Cyrillic glyphs for the window, also offscreen
  xvfb xauth                # a real X server for the test of the window on a display (gui_xvfb)
  x11-utils imagemagick     # xwininfo finds that window, import takes its screenshot
  time                      # peak memory of the benchmark runs (/usr/bin/time)
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer with the sanitizers)
  clang-format              # the sources' style (scripts/check_format.sh, the Format test)
  pybind11-dev python3-pybind11 python3-dev  # the Python module norvik (build/python)
  python3-pytest            # the Python module's tests
  python3-dask python3-distributed  # the Dask cluster of scripts/dask_correct.py and its test
  python3-pandas            # the DataFrame example of docs/pipelines.md
  chromium                  # the real browser the web page's test drives (headless)
  nodejs                    # runs that test (tests/browser, puppeteer-core from npm)
)
missing=()
for p in "${packages[@]}"; do
  [[ $p == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm: Debian's package, unless the nodejs installed brings its own.
if ! command -v npm >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
# The browser test's packages, exactly as locked (tests/browser/package-lock.json), again
# only when the lock changed.
browser_tests="$root/tests/browser"
if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.norvik-lock"; then
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.norvik-lock"
fi

jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build also makes the sample classifier (data/*.txt -> KLADR DBF files -> our importer
# -> build/sample/cladr.fdb) whenever the data, the schema or the importer changed.
cmake --build "$build" -j"$jobs"

# Settings beside the executable: the sample database under its alias.
[[ -f $build/zuviduv.ini ]] || printf '[INIT]\r\nDBName=CLADR\r\n' >"$build/zuviduv.ini"
