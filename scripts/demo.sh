#!/usr/bin/env bash
# Set-up, then the program's main job on the sample classifier.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cli="$root/build/norvik-cli"
"$cli" summary
