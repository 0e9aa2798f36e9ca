#!/usr/bin/env bash
# The core's layers: net/ is below twitter/, and both are below posting/;
# settings/ is above posting/ (it stores the posting's settings), so no file
# of posting/ includes one of settings/; jma/ (JMA's reports and the record
# lines) is below map/ (the pictures' scenes and geometry) and feed/ (the
# feed's own work), and map/ never reaches into feed/; services/ (each
# service's folder and what they share) is below posting/, which decides what
# goes where, so no file of services/ includes one of posting/. Fails, naming
# the lines, when a file includes one from a layer above it.
set -euo pipefail
shopt -s globstar nullglob
cd "$(dirname "$0")/.."
status=0
check() { # <folder> <pattern of forbidden includes> [all: sources too, not only headers]
  # The folder and the folders in it.
  local files=("src/$1"/**/*.h)
  if [ "${3:-}" = all ]; then
    files+=("src/$1"/**/*.cpp)
  fi
  if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)/" "${files[@]}"; then
    echo "A file in src/$1/ includes one from a layer above it (the lines above)" >&2
    status=1
  fi
}
check net "twitter|posting"
check twitter "posting"
check jma "map|feed"
check map "feed"
check posting "settings" all
check services "posting" all
exit $status
