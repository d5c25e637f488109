#!/usr/bin/env bash
# Checks an upgrade medium before it ships, from Linux and a source tree:
# builds MediumCheck.exe, runs it in a Wine machine of its own and passes on
# its report and exit status (0 the medium works on every PC, 1 it has a problem, 2 a
# usage error). From a release, tools/MediumCheck.sh does the same without
# building.
#
#   bash scripts/check-medium.sh <medium folder> [the checker's options]
#   bash scripts/check-medium.sh --help
#
# It installs what is missing and builds the checker with the release preset
# first; KORVELL_BUILD_DIR=<build tree> takes an existing build instead. The
# medium is read where it lies (through Wine's drive Z:), so the report's
# paths and lengths are those of that place.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: bash scripts/check-medium.sh <medium folder> [--upgrades VERSION...] [--installed VERSION]...
                                    [--allow-64-bit] [--setup-switches-tried] [--interactive-only]
                                    [--waive CHECK]...
  Builds the checker and runs it under Wine on the medium (MediumCheck.exe --help
  tells the options). Exit status: 0 the medium works on every PC, silent runs included,
  1 it has a problem, 2 usage.
EOF
}
[ $# -ge 1 ] || { usage >&2; exit 2; }
case "$1" in -h|--help) usage; exit 0 ;; -*) usage >&2; exit 2 ;; esac
medium=$1
shift
[ -d "$medium" ] || { echo "check-medium: no folder at $medium" >&2; exit 2; }
medium=$(cd "$medium" && pwd)
cd "$(dirname "$0")/.."
repo=$(pwd)
bin=${KORVELL_BUILD_DIR:-$repo/build/release}
state=$repo/build/check-medium
mkdir -p "$state"

if [ -z "${KORVELL_BUILD_DIR:-}" ]; then
  bash scripts/bootstrap.sh >&2
  [ -f "$bin/CMakeCache.txt" ] || cmake --preset release >"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log" >&2; echo "check-medium: configure failed" >&2; exit 1; }
  cmake --build --preset release --target MediumCheck >>"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log" >&2; echo "check-medium: build failed" >&2; exit 1; }
fi
checker=$bin/MediumCheck/MediumCheck.exe
[ -f "$checker" ] || { echo "check-medium: missing $checker" >&2; exit 1; }

machine() { sh "$repo/tests/bench/wine_machine.sh" "$state" "$@"; }
trap 'machine down >/dev/null 2>&1 || true' EXIT
machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; echo "check-medium: no Wine machine" >&2; exit 1; }
# Z: is the Unix root in every Wine machine.
# shellcheck disable=SC1003 # tr reads '\\' as one backslash
windows_path="Z:$(printf '%s' "$medium" | tr '/' '\\')"
status=0
machine run "$checker" "$windows_path" "$@" </dev/null | tr -d '\r' || status=$?
exit $status
