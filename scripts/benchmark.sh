#!/usr/bin/env bash
# Wall time, peak working set and the DLLs loaded of both programs, side by
# side in one Wine machine, each against four floors of the same
# subsystem, all built like the programs (no C runtime start-up, same
# flags):
#   bare     a program with no imports at all, whose entry returns 0;
#   nothing  a program that imports kernel32 and does nothing else (the
#            bare kernel32-only program);
#   imports  a program that does nothing but import, at load time, user32,
#            advapi32, shell32 and shlwapi, the launcher's also version and
#            msvcrt (and carry the same manifest);
#   paths    a program that imports kernel32 alone (same manifest), limits
#            DLL loading to the system folder and loads from there the DLLs
#            the measured run needs: none for the launcher, shell32 for the
#            helper.
# Measured: the launcher deciding "nothing" (installed version = the
# medium's), the helper doing a full run (family B, all component folders,
# every removal call, the RunOnce value written) with a removal library that
# removes nothing, so that the figure is the helper's own work; beside it the
# same run with the sample library deleting the listed files, and a run
# with no component folder.
# The DLLs: every program and floor runs once with Wine's loader trace
# (WINEDEBUG=+pid,+loaddll), and the lines of its own process tell what it
# loaded; the table lists what each run loads beyond its floor (the
# launcher: the kernel32-only program; the helper: its paths floor, shell32
# and what shell32 brings). Deterministic, unlike the times.
# The programs take turns, round after round; each ratio is taken within a
# round (program over floor, both measured in the same round), and the
# table shows the median and quartiles of those ratios; for the launcher
# against the kernel32-only program also the ratio of the fastest runs.
# Goals: the launcher's "nothing" run within 1.05 of the kernel32-only
# program (median of the per-round ratios, and the fastest runs), the
# helper's full run within 1.10 of its paths floor; also printed, the
# earlier goals of 1.10 of the imports floor. A missed goal is reported,
# not an error; the script fails only when a run did not do what it stands
# for.
#
#   bash scripts/benchmark.sh [REPETITIONS]     default 50 rounds
#
# It builds with the release preset first; KORVELL_BUILD_DIR=<build tree>
# takes an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/measure_common.sh
. scripts/measure_common.sh
reps=${1:-50}
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/benchmark.sh [REPETITIONS]" >&2; exit 2; }

measure_start benchmark
measure_build korvell_benchmark sample_setup Purgekit
measure_require UpgradeMOXI/UpgradeMOXI.exe UpgradeAide/UpgradeAide.exe tests/fixtures/sample_setup.exe \
  Purgekit/Purgekit.dll benchmark/bench_runner.exe benchmark/purgekit_noop.dll \
  benchmark/floor_{bare,nothing}_{gui,console}.exe benchmark/floor_{imports,paths}_{launcher,helper}.exe
# The floors import what they stand for: bare nothing at all, nothing and
# paths kernel32 alone.
imports() {
  i686-w64-mingw32-objdump -p "$bin/benchmark/$1.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | paste -sd ' ' -
}
for f in floor_bare_gui floor_bare_console; do
  [ -z "$(imports $f)" ] || fail "$f imports $(imports $f)"
done
for f in floor_nothing_gui floor_nothing_console floor_paths_launcher floor_paths_helper; do
  [ "$(imports $f)" = kernel32.dll ] || fail "$f imports $(imports $f), not kernel32.dll alone"
done

measure_machine_up
reg_() { machine run reg "$@" </dev/null >/dev/null 2>&1; }

# ---------------------------------------------------------------- the machine
guid=$(tr -d '\r' <sample/UpgradeMOXI.ini | sed -n 's/^PRODUCT_GUID=//p')
version=$(i686-w64-mingw32-strings -el "$bin/tests/fixtures/sample_setup.exe" | grep -A1 -x ProductVersion | sed -n 2p)
[ -n "$guid" ] && [ -n "$version" ] || fail "no product GUID or sample version"
reg_ add 'HKLM\SYSTEM\CurrentControlSet\Enum\ACPI\KRV3317' /f
reg_ add "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_$guid" \
  /v DisplayVersion /d "$version" /f

work=$prefix/drive_c/bench
medium=$work/medium
mkdir -p "$work/floors"
lay_out_sample_medium "$bin" "$medium"
cp "$bin"/benchmark/floor_*.exe "$bin/benchmark/bench_runner.exe" "$work/floors/"
# The same medium with a removal library that removes nothing: the helper's
# own work in a full run, without the library's.
cp -r "$medium" "$work/medium-noop"
cp "$bin/benchmark/purgekit_noop.dll" "$work/medium-noop/Upgrade/Purgekit.dll"

# Component folders with the files the lists name and files of their own;
# a pristine copy restores them before every helper run.
list_names() { tr -d '\r' <"sample/$1" | grep -v '^;' | grep -v '^[[:space:]]*$' || true; }
components=$work/components
for c in Snapdeck Toolcase Glidepane QMX "Watt Warden" Sysmedic; do
  mkdir -p "$components/$c"
  for n in 1 2 3; do echo "own file $n" >"$components/$c/$c-$n.dat"; done
  if [ "$c" = Toolcase ]; then lists=(ZRL-DeleteFile.txt 3317-DeleteFile.txt); else lists=("none-Exception File.txt"); fi
  for list in "${lists[@]}"; do
    while IFS= read -r f; do echo old >"$components/$c/$f"; done < <(list_names "$list")
  done
done
maker=$prefix/drive_c/"Program Files (x86)"/KORVELL
mkdir -p "$maker"
cp -r "$components"/. "$maker/"

# ---------------------------------------------------------------- the runs
restore='C:\windows\system32\xcopy.exe /e /i /y /q "C:\bench\components" "C:\Program Files (x86)\KORVELL"'
clear='C:\windows\system32\cmd.exe /c rmdir /s /q "C:\Program Files (x86)\KORVELL"'
floors='C:\bench\floors'
cat >"$work/programs.txt" <<EOF
launcher|"C:\\bench\\medium\\UpgradeMOXI.exe" /S
launcher.bare|"$floors\\floor_bare_gui.exe"
launcher.nothing|"$floors\\floor_nothing_gui.exe"
launcher.imports|"$floors\\floor_imports_launcher.exe"
launcher.paths|"$floors\\floor_paths_launcher.exe"
helper|"C:\\bench\\medium-noop\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium-noop" /S|$restore
helper.sample|"C:\\bench\\medium\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium" /S|$restore
helper.bare|"$floors\\floor_bare_console.exe"|$restore
helper.nothing|"$floors\\floor_nothing_console.exe"|$restore
helper.imports|"$floors\\floor_imports_helper.exe"|$restore
helper.paths|"$floors\\floor_paths_helper.exe"|$restore
helper.nocomponent|"C:\\bench\\medium\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium" /S|$clear
EOF
echo "benchmark: $reps timed rounds and $reps memory rounds, the programs taking turns in each ..." >&2
rm -f "$work/rounds.tsv"
# The loader trace of the traced runs comes on the same stream as the
# runner's figures: the lines are told apart and kept in files of their own.
machine run "$floors\\bench_runner.exe" 'C:\bench\programs.txt' "$reps" 'C:\bench\rounds.tsv' </dev/null \
  2>"$state/runner.log" | tr -d '\r' >"$state/runner.out" || { cat "$state/runner.log" >&2; fail "the runner failed"; }
grep -a ':trace:loaddll:' "$state/runner.out" >"$state/loader.log" || true
grep -a -P '^loader\t' "$state/runner.out" >"$state/processes.tsv" || true
grep -a -P '^[a-z.]+\t[0-9.]+\t' "$state/runner.out" | grep -v -P '^loader\t' >"$state/results.tsv" || true
tr -d '\r' <"$work/rounds.tsv" >"$state/rounds.tsv" 2>/dev/null || fail "the runner wrote no rounds"

# The runs did what they stand for.
[ ! -e "$medium/Setup.exe.ran" ] || fail "the launcher started the installer: its decision was not \"nothing\""
[ ! -e "$maker/KORVELLTessaline" ] || fail "the launcher staged the removal library"
removed=$(tr -d '\r' <"$medium/Upgrade/Purgekit.log" 2>/dev/null | grep -c '^removed ' || true)
[ "${removed:-0}" -gt 0 ] || fail "the helper's runs removed nothing"

field() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$state/results.tsv"; }
# Exit code 0 of a paths floor also means that its DLL loaded.
for n in launcher launcher.bare launcher.nothing launcher.imports launcher.paths \
         helper.bare helper.nothing helper.imports helper.paths; do
  [ "$(field "$n" 6)" = 0 ] || fail "$n ended with exit code $(field "$n" 6)"
done
for n in helper helper.sample helper.nocomponent; do
  [ "$(field $n 6)" = 1 ] || fail "$n ended with exit code $(field $n 6), not 1"
done

# ---------------------------------------------------------------- the table
# paired KIND PROGRAM FLOOR: the median and quartiles of PROGRAM / FLOOR,
# one ratio per round in which both have a figure of KIND (ms or kib).
paired() {
  awk -F'\t' -v kind="$1" -v p="$2" -v f="$3" '
    $1 == kind && $3 == p { a[$2] = $4 }
    $1 == kind && $3 == f { b[$2] = $4 }
    function q(x) {  # as bench_runner: linear between the sorted values
      at = x * (n - 1); lo = int(at); hi = lo + 1 < n ? lo + 1 : n - 1
      return r[lo] + (r[hi] - r[lo]) * (at - lo)
    }
    END {
      n = 0
      for (k in a) if ((k in b) && b[k] > 0) r[n++] = a[k] / b[k]
      for (i = 1; i < n; i++) { v = r[i]; for (j = i - 1; j >= 0 && r[j] > v; j--) r[j + 1] = r[j]; r[j + 1] = v }
      if (n) printf "%.2f %.2f %.2f\n", q(0.5), q(0.25), q(0.75); else print "- - -"
    }' "$state/rounds.tsv"
}
# shellcheck disable=SC2046 # paired prints three words: the fields
cell() { set -- $(paired "$@"); printf '%s [%s-%s]' "$1" "$2" "$3"; }
# shellcheck disable=SC2046 # paired prints three words: the fields
median() { set -- $(paired "$@"); printf '%s' "$1"; }

printf '\nWine %s, %s rounds; wall time from process creation to its end\n\n' "$(wine --version 2>/dev/null)" "$reps"
printf '%-36s %25s %10s\n' program "wall ms, median [quart.]" "peak KiB"
row() {  # label name
  printf '%-36s %7.1f [%7.1f-%7.1f] %10s\n' "$1" "$(field "$2" 2)" "$(field "$2" 3)" "$(field "$2" 4)" "$(field "$2" 5)"
}
row "UpgradeMOXI /S, decides nothing" launcher
row "  floor: bare (GUI, no imports)" launcher.bare
row "  floor: nothing (GUI, kernel32)" launcher.nothing
row "  floor: launcher's imports" launcher.imports
row "  floor: launcher's load paths" launcher.paths
row "UpgradeAide /S, full run" helper
row "  floor: bare (console, no imports)" helper.bare
row "  floor: nothing (console, kernel32)" helper.nothing
row "  floor: helper's imports" helper.imports
row "  floor: helper's load paths" helper.paths
row "UpgradeAide /S, sample library" helper.sample
row "UpgradeAide /S, no component" helper.nocomponent
echo "  full run: all seven rows and calls, with a removal library that removes nothing (the helper's own work)"
echo "  sample library: the same with the sample library deleting the listed files (its own work included)"
echo "  no component: no component folder, so the library is loaded and checked but not called"
echo "  load paths: kernel32 imported alone, the DLL search limited to the system folder, then nothing"
echo "    (launcher) or shell32 (helper) loaded from there"

# ---------------------------------------------------------------- the DLLs
# modules NAME: the DLLs that the traced run's own process loaded, one a
# line, lower case, without the program's own file.
modules() {
  local process
  process=$(awk -F'\t' -v n="$1" '$2 == n { print $3 }' "$state/processes.tsv")
  [ -n "$process" ] || fail "no traced run of $1"
  grep -a "^$process:" "$state/loader.log" | sed -n 's/.*Loaded L"\(.*\)" at .*/\1/p' | sed 's/.*\\//' |
    tr '[:upper:]' '[:lower:]' | grep -v '\.exe$' | sort -u
}
listed() { paste -sd' ' - | sed 's/^$/(none)/'; }
beyond() { comm -23 <(modules "$1") <(modules "$2") | listed; }
[ -n "$(modules launcher.nothing)" ] || fail "the loader trace shows no DLL of the kernel32-only program"
printf '\nDLLs loaded, from the loader trace of each run'"'"'s own process (deterministic):\n'
printf '  %-34s %s\n' "floor: kernel32-only program" "$(modules launcher.nothing | listed)"
printf '  %-34s %s\n' "floor: shell32 (helper's paths)" "$(modules helper.paths | listed)"
printf 'beyond the floor:\n'
printf '  %-34s %s\n' "UpgradeMOXI /S, decides nothing" "$(beyond launcher launcher.nothing)"
printf '  %-34s %s\n' "UpgradeAide /S, full run" "$(beyond helper helper.paths)"
printf '  %-34s %s\n' "UpgradeAide /S, sample library" "$(beyond helper.sample helper.paths)"
printf '  %-34s %s\n' "UpgradeAide /S, no component" "$(beyond helper.nocomponent helper.paths)"
echo "  (purgekit.dll: the medium's removal library, which the helper loads by design)"

printf '\nRatios to the floors, one per round (program over floor, same round): median [quartiles]\n'
ratios() {  # kind label name floor-prefix
  printf '%-36s %-18s %-18s %-18s %s\n' "$2" "$(cell "$1" "$3" "$4.bare")" "$(cell "$1" "$3" "$4.nothing")" \
    "$(cell "$1" "$3" "$4.imports")" "$(cell "$1" "$3" "$4.paths")"
}
for kind in ms kib; do
  [ $kind = ms ] && title="wall time" || title="peak working set"
  printf '\n%-36s %-18s %-18s %-18s %s\n' "$title" /bare /nothing /imports /paths
  ratios $kind "UpgradeMOXI /S, decides nothing" launcher launcher
  ratios $kind "UpgradeAide /S, full run" helper helper
  ratios $kind "UpgradeAide /S, sample library" helper.sample helper
  ratios $kind "UpgradeAide /S, no component" helper.nocomponent helper
done

verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "-" && r <= g) ? "met" : "MISSED" }'; }
goal() {  # label program floor limit
  local t m
  t=$(median ms "$2" "$3"); m=$(median kib "$2" "$3")
  printf '  %-50s wall time %s (%s), peak working set %s (%s)\n' \
    "$1" "$t" "$(verdict "$t" "$4")" "$m" "$(verdict "$m" "$4")"
}
# fastest KIND PROGRAM FLOOR: the ratio of the two smallest figures, and
# the figures.
fastest() {
  awk -F'\t' -v kind="$1" -v p="$2" -v f="$3" '
    $1 == kind && $3 == p && (a == "" || $4 < a) { a = $4 }
    $1 == kind && $3 == f && (b == "" || $4 < b) { b = $4 }
    END { if (a != "" && b > 0) printf "%.2f %.1f %.1f\n", a / b, a, b; else print "- - -" }' "$state/rounds.tsv"
}
# shellcheck disable=SC2046 # the three figures are meant to split into $1 $2 $3
set -- $(paired ms launcher launcher.nothing)
side_median=$1 side_low=$2 side_high=$3
# shellcheck disable=SC2046 # likewise
set -- $(fastest ms launcher launcher.nothing)
side_fastest=$1 launcher_fastest=$2 nothing_fastest=$3
printf '\nUpgradeMOXI /S deciding "nothing" against the kernel32-only program, side by side, %s rounds:\n' "$reps"
printf '  median of the per-round ratios %s [%s-%s], ratio of the fastest runs %s (%s ms / %s ms)\n' \
  "$side_median" "$side_low" "$side_high" "$side_fastest" "$launcher_fastest" "$nothing_fastest"

printf '\nGoals:\n'
printf '  %-50s median %s (%s), fastest runs %s (%s)\n' "launcher \"nothing\" run within 1.05 of kernel32 alone:" \
  "$side_median" "$(verdict "$side_median" 1.05)" "$side_fastest" "$(verdict "$side_fastest" 1.05)"
echo "On the median of the per-round ratios:"
goal "helper full run within 1.10 of its load paths:" helper helper.paths 1.10
echo "Earlier goals, against the imports floors (every system DLL imported at load time):"
goal "launcher \"nothing\" run within 1.10 of its imports:" launcher launcher.imports 1.10
goal "helper full run within 1.10 of its imports:" helper helper.imports 1.10
echo "(raw figures: build/benchmark-run/results.tsv, per round: build/benchmark-run/rounds.tsv)"
