#!/usr/bin/env bash
# The helper's setup copy against a plain copy: the helper's full run (/S)
# against benchmark/floor_plain_copy.cpp, a kernel32 program that loads
# shell32 as the helper does, removes the copy its last run made and copies
# the same files with CopyFileW into a new folder under %SystemRoot%\Temp,
# with no check of any kind. Four setup folders:
#   sample   the sample medium (Setup.exe and Setup.iss)
#   payload  100 MiB in 12 files: the sample and ten files of 10 MiB
#   files    2,000 files of 4 KiB in 20 folders, beside the sample
#   entries  20,000 entries: the sample and 18 folders of 1,110 empty files
# The removal library removes nothing (benchmark/purgekit_noop.cpp) and no
# component folder exists, so that the figures are the helper's own work.
#
# Both programs run in two states:
#   first  no earlier copy (all removed, untimed, before the start)
#   again  the copy of the program's run just before is still there and
#          recorded: the new copy, and the removal of the earlier one
# Each round runs, for each medium, plain first, plain again, helper first,
# helper again (benchmark/bench_runner.cpp); each ratio is taken within its
# round (helper over plain, same state, same round) and shown as the median
# and quartiles of the rounds. Beside it: what each program's run takes
# beyond its run on the sample medium, per entry (the copy's cost as it
# grows), and the deterministic figures: the DLLs each loads (Wine's loader
# trace, the program's own process only) and what a copy holds.
#
#   bash scripts/measure-copy.sh [ROUNDS]     default 11
#
# It builds with the release preset first; KORVELL_BUILD_DIR=<build tree>
# takes an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/measure_common.sh
. scripts/measure_common.sh
rounds=${1:-11}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/measure-copy.sh [ROUNDS]" >&2; exit 2; }

measure_start measure-copy
measure_build UpgradeMOXI UpgradeAide floor_plain_copy bench_runner purgekit_noop sample_setup Purgekit
measure_require UpgradeAide/UpgradeAide.exe benchmark/floor_plain_copy.exe benchmark/bench_runner.exe \
  benchmark/purgekit_noop.dll tests/fixtures/sample_setup.exe
measure_machine_up

# ---------------------------------------------------------------- the media
work=$prefix/drive_c/bench
temp=$prefix/drive_c/windows/temp
media="sample payload files entries"
lay_out_sample_medium "$bin" "$work/sample"
cp "$bin/benchmark/purgekit_noop.dll" "$work/sample/Upgrade/Purgekit.dll"
cp "$bin/benchmark/floor_plain_copy.exe" "$work/sample/Upgrade/"
for m in payload files entries; do cp -r "$work/sample" "$work/$m"; done
mkdir -p "$work/payload/Payload"
for n in 0 1 2 3 4 5 6 7 8 9; do head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/payload/Payload/data$n.cab"; done
for d in $(seq -w 0 19); do
  mkdir -p "$work/files/d$d"
  for f in $(seq -w 1 100); do head -c 4096 /dev/urandom >"$work/files/d$d/f$f.bin"; done
done
for d in $(seq -w 1 18); do
  mkdir -p "$work/entries/e$d"
  (cd "$work/entries/e$d" && seq -f 'f%04g.dat' 1 1110 | xargs touch)
done
cp "$bin/benchmark/bench_runner.exe" "$work/"

copied_part() {  # medium: files and folders a copy of it holds
  find "$work/$1" -mindepth 1 \( -path "$work/$1/Upgrade" -o -path "$work/$1/UpgradeMOXI.exe" \) -prune -o -print | wc -l
}

# ---------------------------------------------------------------- the runs
# Untimed before each "first" run, the same for both programs: no copy of
# either, and no record.
clear='C:\windows\system32\cmd.exe /c (for /d %d in (C:\windows\Temp\KorvellSetup-* C:\windows\Temp\PlainCopy-*) do @rmdir /s /q %d) & del /q C:\windows\Temp\PlainCopy.last & C:\windows\syswow64\reg.exe delete HKLM\SOFTWARE\KORVELL\UpgradeAide /f'
programs() {  # medium
  local m="C:\\bench\\$1"
  printf '%s\n' "$1.plain.first|\"$m\\Upgrade\\floor_plain_copy.exe\" \"$m\"|$clear" \
    "$1.plain.again|\"$m\\Upgrade\\floor_plain_copy.exe\" \"$m\"" \
    "$1.helper.first|\"$m\\Upgrade\\UpgradeAide.exe\" \"$m\" /S|$clear" \
    "$1.helper.again|\"$m\\Upgrade\\UpgradeAide.exe\" \"$m\" /S"
}
for m in $media; do programs "$m"; done >"$work/programs.txt"
echo "measure-copy: $rounds rounds of 16 runs, the programs taking turns in each ..." >&2
machine run 'C:\bench\bench_runner.exe' --time-only 'C:\bench\programs.txt' "$rounds" 'C:\bench\rounds.tsv' </dev/null \
  2>"$state/runner.log" | tr -d '\r' >"$state/results.tsv" || { cat "$state/runner.log" >&2; fail "the runner failed"; }
tr -d '\r' <"$work/rounds.tsv" >"$state/rounds.tsv" 2>/dev/null || fail "the runner wrote no rounds"

field() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n && NF == 6 { print $c }' "$state/results.tsv"; }
for m in $media; do
  for p in plain.first helper.first plain.again helper.again; do
    [ "$(field "$m.$p" 6)" = 1 ] || fail "$m.$p ended with exit code $(field "$m.$p" 6), not 1"
  done
done
# The last run's copy, the helper's of the 20,000 entries: what a copy holds
# (the plain copy of the round was removed before the helper's first run).
helper_copies=("$temp"/KorvellSetup-*)
[ ${#helper_copies[@]} = 1 ] && [ -d "${helper_copies[0]}" ] || fail "not one helper copy left: ${helper_copies[*]}"
held=$(find "${helper_copies[0]}" -mindepth 1 | wc -l)
[ "$held" = "$(copied_part entries)" ] || fail "the copy of the 20,000 entries holds $held of $(copied_part entries)"

# The DLLs one run of a program loads, by file name, in load order.
loaded_dlls() {  # program (file name in Upgrade\) arguments...
  local trace=$state/loaddll.txt pid program=$1
  shift
  (
    DISPLAY=":$(cat "$state/display")"
    export WINEARCH=win64 WINEPREFIX=$prefix WINEDEBUG=+pid,+loaddll DISPLAY
    wine "C:\\bench\\sample\\Upgrade\\$program" "$@" </dev/null 2>&1 >/dev/null | tr -d '\r' |
      grep 'Loaded L"' >"$trace"
  ) || true
  # The trace doubles each backslash of a path.
  pid=$(grep -F "\\\\Upgrade\\\\$program\"" "$trace" | head -1 | cut -d: -f1)
  [ -n "$pid" ] || fail "no loader trace of $program"
  grep "^$pid:" "$trace" | sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' | sed 's/.*\\//' | paste -sd ' ' -
}
dlls_helper=$(loaded_dlls UpgradeAide.exe 'C:\bench\sample' /S)
dlls_plain=$(loaded_dlls floor_plain_copy.exe 'C:\bench\sample')

# ratio PROGRAM BASE: median and quartiles of PROGRAM / BASE, one per round.
ratio() {
  awk -F'\t' -v p="$1" -v b="$2" '
    $1 == "ms" && $3 == p { a[$2] = $4 }
    $1 == "ms" && $3 == b { z[$2] = $4 }
    function q(x) { at = x * (n - 1); lo = int(at); hi = lo + 1 < n ? lo + 1 : n - 1; return r[lo] + (r[hi] - r[lo]) * (at - lo) }
    END {
      n = 0
      for (k in a) if ((k in z) && z[k] > 0) r[n++] = a[k] / z[k]
      for (i = 1; i < n; i++) { v = r[i]; for (j = i - 1; j >= 0 && r[j] > v; j--) r[j + 1] = r[j]; r[j + 1] = v }
      if (n) printf "%5.2f [%4.2f-%4.2f]", q(0.5), q(0.25), q(0.75); else printf "-"
    }' "$state/rounds.tsv"
}
median() { field "$1" 2; }
beyond() {  # medium program state: ms beyond the sample medium's run, and per entry of the copy
  local extra entries
  extra=$(awk -v a="$(median "$1.$2.$3")" -v b="$(median "sample.$2.$3")" 'BEGIN { printf "%.0f", a - b }')
  entries=$(($(copied_part "$1") - $(copied_part sample)))
  awk -v e="$extra" -v n="$entries" 'BEGIN { printf "%6.0f ms, %6.3f ms each", e, e / n }'
}

printf '\nWine %s, %s rounds; wall time from process creation to its end, ms (median)\n\n' \
  "$(wine --version 2>/dev/null)" "$rounds"
printf '%-34s %-6s %9s %9s   %-24s %s\n' "setup folder" state helper plain "helper / plain [quart.]" \
  "beyond the sample medium: helper | plain"
for m in $media; do
  case $m in
    sample) label="sample medium (2 files)" ;;
    payload) label="100 MiB in 12 files" ;;
    files) label="2,000 files of 4 KiB, 20 folders" ;;
    entries) label="20,000 entries (empty files)" ;;
  esac
  for s in first again; do
    printf '%-34s %-6s %9.1f %9.1f   %-24s %s\n' "$label" "$s" "$(median "$m.helper.$s")" "$(median "$m.plain.$s")" \
      "$(ratio "$m.helper.$s" "$m.plain.$s")" \
      "$([ "$m" = sample ] && echo - || echo "$(beyond "$m" helper "$s") | $(beyond "$m" plain "$s")")"
  done
done
printf '\nThe helper'"'"'s copy of the 20,000 entries holds %s files and folders.\n' "$held"
printf 'DLLs loaded, helper: %s\n' "$dlls_helper"
printf 'DLLs loaded, plain:  %s\n' "$dlls_plain"
echo "(raw figures: build/measure-copy-run/results.tsv, per round: build/measure-copy-run/rounds.tsv)"
