# shellcheck shell=bash
# What the measuring scripts (benchmark.sh, measure-copy.sh) do before they
# measure; sourced from the repository root, which they change to first.
#   measure_start NAME       sets repo (the repository), bin (the build tree:
#                            KORVELL_BUILD_DIR, else build/release) and
#                            state (build/NAME-run, made), and defines fail,
#                            which ends the script with "NAME: <why>"
#   measure_build TARGET...  unless KORVELL_BUILD_DIR is set: bootstrap,
#                            configure when the tree has no cache yet, and
#                            build the targets (log in $state/build.log)
#   measure_require FILE...  ends the script unless the build tree holds
#                            each file
#   measure_machine_up       starts a Wine machine of its own in $state,
#                            which goes down when the script ends; defines
#                            machine (wine_machine.sh on it) and sets
#                            prefix (its WINEPREFIX)
# shellcheck source=scripts/sample_medium.sh
. scripts/sample_medium.sh

measure_start() {
  measure_name=$1
  repo=$(pwd)
  bin=${KORVELL_BUILD_DIR:-$repo/build/release}
  state=$repo/build/$1-run
  mkdir -p "$state"
}

fail() { printf '%s: %s\n' "$measure_name" "$*" >&2; exit 1; }

measure_build() {
  [ -z "${KORVELL_BUILD_DIR:-}" ] || return 0
  bash scripts/bootstrap.sh
  [ -f "$bin/CMakeCache.txt" ] || cmake --preset release >"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log"; fail "configure failed"; }
  cmake --build --preset release --target "$@" >>"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log"; fail "build failed"; }
}

measure_require() {
  local f
  for f in "$@"; do
    [ -f "$bin/$f" ] || fail "missing: $bin/$f"
  done
}

machine() { sh "$repo/tests/bench/wine_machine.sh" "$state" "$@"; }

# shellcheck disable=SC2034 # prefix is the sourcing script's
measure_machine_up() {
  trap 'machine down >/dev/null 2>&1 || true' EXIT
  machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; fail "the Wine machine did not start"; }
  prefix=$state/machine
}
