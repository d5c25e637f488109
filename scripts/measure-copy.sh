#!/usr/bin/env bash
# What the setup copy adds to the helper's run: the helper's full run (/S)
# against the same helper built without the copy (benchmark/
# helper_without_copy.cpp in place of UpgradeAide/setup_copy.cpp), on the
# sample medium and on the sample medium with a 100 MiB payload folder
# beside Setup.exe (ten files of 10 MiB). The removal library removes
# nothing (benchmark/purgekit_noop.cpp) and no component folder exists, so
# that the figures are the helper's own work.
#
# Two kinds of run of the helper with the copy:
#   first  the system's temporary folder holds no earlier copy (removed,
#          untimed, before each start): the copy alone;
#   again  the copy of the run before is still there and recorded, as on a
#          PC where the helper runs a second time: the new copy, and the
#          removal of the earlier one.
# The programs take turns, round after round, in that order (the last run,
# with the payload, leaves its copy to be looked at) (benchmark/bench_runner.cpp);
# the added time is taken within each round (with the copy minus without)
# and shown as median and quartiles. The deterministic figures beside it:
# the files and bytes in the copy, and the DLLs each helper loads (Wine's
# loader trace, the helper's own process only).
#
#   bash scripts/measure-copy.sh [ROUNDS]     default 15
#
# It builds with the release preset first; KORVELL_BUILD_DIR=<build tree>
# takes an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/measure_common.sh
. scripts/measure_common.sh
rounds=${1:-15}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/measure-copy.sh [ROUNDS]" >&2; exit 2; }

measure_start measure-copy
measure_build UpgradeMOXI UpgradeAide helper_without_copy bench_runner purgekit_noop sample_setup Purgekit
measure_require UpgradeAide/UpgradeAide.exe benchmark/helper_without_copy.exe benchmark/bench_runner.exe \
  benchmark/purgekit_noop.dll tests/fixtures/sample_setup.exe
measure_machine_up

# ---------------------------------------------------------------- the media
work=$prefix/drive_c/bench
temp=$prefix/drive_c/windows/temp
sample=$work/sample
lay_out_sample_medium "$bin" "$sample"
cp "$bin/benchmark/purgekit_noop.dll" "$sample/Upgrade/Purgekit.dll"
cp "$bin/benchmark/helper_without_copy.exe" "$sample/Upgrade/"
cp -r "$sample" "$work/payload"
mkdir -p "$work/payload/Payload"
for n in 0 1 2 3 4 5 6 7 8 9; do
  head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/payload/Payload/data$n.cab"
done
cp "$bin/benchmark/bench_runner.exe" "$work/"

# ---------------------------------------------------------------- the runs
clear='C:\windows\system32\cmd.exe /c for /d %d in (C:\windows\Temp\KorvellSetup-*) do @rmdir /s /q %d'
programs() {  # medium
  local m="C:\\bench\\$1"
  echo "$1.without|\"$m\\Upgrade\\helper_without_copy.exe\" \"$m\" /S|$clear"
  echo "$1.first|\"$m\\Upgrade\\UpgradeAide.exe\" \"$m\" /S|$clear"
  echo "$1.again|\"$m\\Upgrade\\UpgradeAide.exe\" \"$m\" /S"
}
{ programs sample; programs payload; } >"$work/programs.txt"
echo "measure-copy: $rounds rounds, the programs taking turns in each ..." >&2
machine run 'C:\bench\bench_runner.exe' 'C:\bench\programs.txt' "$rounds" 'C:\bench\rounds.tsv' </dev/null \
  2>"$state/runner.log" | tr -d '\r' >"$state/results.tsv" || { cat "$state/runner.log" >&2; fail "the runner failed"; }
tr -d '\r' <"$work/rounds.tsv" >"$state/rounds.tsv" 2>/dev/null || fail "the runner wrote no rounds"

field() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$state/results.tsv"; }
for n in sample.first sample.again sample.without payload.first payload.again payload.without; do
  [ "$(field $n 6)" = 1 ] || fail "$n ended with exit code $(field $n 6), not 1"
done
# The last run's copy, the payload medium's: what a copy holds.
copies=("$temp"/KorvellSetup-*)
[ ${#copies[@]} = 1 ] && [ -d "${copies[0]}" ] || fail "not one copy left in C:\\windows\\Temp: ${copies[*]}"
[ -f "${copies[0]}/Payload/data9.cab" ] || fail "the payload medium's copy holds no payload"
copied_files=$(find "${copies[0]}" -type f | wc -l)
copied_bytes=$(find "${copies[0]}" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
sample_files=$(find "$sample" -path "$sample/Upgrade" -prune -o -type f ! -name UpgradeMOXI.exe -print | wc -l)
sample_bytes=$(find "$sample" -path "$sample/Upgrade" -prune -o -type f ! -name UpgradeMOXI.exe -printf '%s\n' |
  awk '{ s += $1 } END { print s }')

# The DLLs one run of a helper loads, by file name, in load order.
loaded_dlls() {  # helper (file name in Upgrade\) medium
  local trace=$state/loaddll.txt pid
  (
    DISPLAY=":$(cat "$state/display")"
    export WINEARCH=win64 WINEPREFIX=$prefix WINEDEBUG=+pid,+loaddll DISPLAY
    wine "C:\\bench\\$2\\Upgrade\\$1" "C:\\bench\\$2" /S </dev/null 2>&1 >/dev/null | tr -d '\r' | grep 'Loaded L"' >"$trace"
  ) || true
  # The trace doubles each backslash of a path.
  pid=$(grep -F "\\\\Upgrade\\\\$1\"" "$trace" | head -1 | cut -d: -f1)
  [ -n "$pid" ] || fail "no loader trace of $1"
  grep "^$pid:" "$trace" | sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' | sed 's/.*\\//' | paste -sd ' ' -
}
dlls_with=$(loaded_dlls UpgradeAide.exe sample)
dlls_without=$(loaded_dlls helper_without_copy.exe sample)
[ "${dlls_with/UpgradeAide.exe/X}" = "${dlls_without/helper_without_copy.exe/X}" ] && same_dlls=yes || same_dlls=no

# added PROGRAM BASE: median and quartiles of PROGRAM - BASE in ms, one
# difference per round.
added() {
  awk -F'\t' -v p="$1" -v b="$2" '
    $1 == "ms" && $3 == p { a[$2] = $4 }
    $1 == "ms" && $3 == b { z[$2] = $4 }
    function q(x) { at = x * (n - 1); lo = int(at); hi = lo + 1 < n ? lo + 1 : n - 1; return r[lo] + (r[hi] - r[lo]) * (at - lo) }
    END {
      n = 0
      for (k in a) if (k in z) r[n++] = a[k] - z[k]
      for (i = 1; i < n; i++) { v = r[i]; for (j = i - 1; j >= 0 && r[j] > v; j--) r[j + 1] = r[j]; r[j + 1] = v }
      if (n) printf "%7.1f [%6.1f-%6.1f]", q(0.5), q(0.25), q(0.75); else printf "-"
    }' "$state/rounds.tsv"
}
row() {  # label name base
  printf '%-44s %7.1f [%6.1f-%6.1f]   %s\n' "$1" "$(field "$2" 2)" "$(field "$2" 3)" "$(field "$2" 4)" \
    "$([ -z "${3:-}" ] && echo || added "$2" "$3")"
}

printf '\nWine %s, %s rounds; wall time from process creation to its end, ms\n\n' "$(wine --version 2>/dev/null)" "$rounds"
printf '%-44s %-24s %s\n' "UpgradeAide /S, full run" "median [quartiles]" "added by the copy, per round"
row "sample medium, without the copy" sample.without
row "sample medium, first copy" sample.first sample.without
row "sample medium, again (earlier copy removed)" sample.again sample.without
row "100 MiB payload, without the copy" payload.without
row "100 MiB payload, first copy" payload.first payload.without
row "100 MiB payload, again (earlier copy removed)" payload.again payload.without
printf '\nCopied: sample medium %s files, %s bytes; with the payload (the last copy left) %s files, %s bytes\n' \
  "$sample_files" "$sample_bytes" "$copied_files" "$copied_bytes"
printf 'DLLs loaded, sample medium, with the copy:    %s\n' "$dlls_with"
printf 'DLLs loaded, sample medium, without the copy: %s\n' "$dlls_without"
printf 'The copy loads no DLL of its own: %s\n' "$same_dlls"
echo "(raw figures: build/measure-copy-run/results.tsv, per round: build/measure-copy-run/rounds.tsv)"
