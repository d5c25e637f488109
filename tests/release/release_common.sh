# shellcheck shell=bash
# What the release tests (release_test.sh, release_road_test.sh) share;
# sourced after `set -euo pipefail`.
#   release_test_start BUILD WORK  sets repo (the repository), bin (the
#                                  build tree) and work (the work folder,
#                                  made anew, empty), all absolute
#   fail WHY     a failed check: counted, and the test goes on
#   stop WHY     a failure after which nothing can be checked: the end
#   show FILE    a file's lines, indented under a failure
#   release_test_end LINE  the end: exit 1 with the count of failures,
#                          else LINE
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
stop() { printf 'FAIL: %s\n' "$*"; exit 1; }
show() { sed 's/^/    | /' "$1"; }

# shellcheck disable=SC2034 # repo and bin are the sourcing test's
release_test_start() {
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  bin=$(cd "$1" && pwd)
  work=$2
  rm -rf "$work"
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
}

release_test_end() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed (files in $work)"
    exit 1
  fi
  echo "$1"
}
