#!/usr/bin/env bash
# Wall time and peak working set of both programs, side by side in one Wine
# machine, each against two floors of the same subsystem:
#   nothing  a program that does nothing at all;
#   imports  a program that does nothing but import the same system DLLs
#            (and carry the same manifest) as the program measured.
# Measured: the launcher deciding "nothing" (installed version = the
# medium's), the helper doing a full run (family B, all component folders,
# every removal call, the RunOnce value written) with a removal library that
# removes nothing, so that the figure is the helper's own work; beside it the
# same run with the sample library deleting the listed files.
# Goal: each within 1.10 of its imports floor.
#
#   bash scripts/benchmark.sh [REPETITIONS]     default 50; medians are shown
#
# It builds with the release preset first; KORVELL_BUILD_DIR=<build tree>
# takes an existing build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/sample_medium.sh
repo=$(pwd)
reps=${1:-50}
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/benchmark.sh [REPETITIONS]" >&2; exit 2; }

bin=${KORVELL_BUILD_DIR:-$repo/build/release}
state=$repo/build/benchmark-run
mkdir -p "$state"
fail() { printf 'benchmark: %s\n' "$*" >&2; exit 1; }

if [ -z "${KORVELL_BUILD_DIR:-}" ]; then
  bash scripts/bootstrap.sh
  [ -f "$bin/CMakeCache.txt" ] || cmake --preset release >"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log"; fail "configure failed"; }
  cmake --build --preset release --target korvell_benchmark sample_setup purgekit_sample >>"$state/build.log" 2>&1 ||
    { tail -20 "$state/build.log"; fail "build failed (is add_subdirectory(benchmark) in CMakeLists.txt?)"; }
fi
for f in UpgradeMOXI/UpgradeMOXI.exe UpgradeAide/UpgradeAide.exe tests/fixtures/sample_setup.exe \
         tests/fixtures/purgekit_sample.dll benchmark/bench_runner.exe benchmark/floor_nothing_gui.exe \
         benchmark/floor_nothing_console.exe benchmark/floor_imports_launcher.exe benchmark/floor_imports_helper.exe \
         benchmark/purgekit_noop.dll; do
  [ -f "$bin/$f" ] || fail "missing: $bin/$f"
done

machine_script=$repo/tests/bench/wine_machine.sh
machine() { sh "$machine_script" "$state" "$@"; }
trap 'machine down >/dev/null 2>&1 || true' EXIT
machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; fail "the Wine machine did not start"; }
prefix=$state/machine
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
launcher.nothing|"$floors\\floor_nothing_gui.exe"
launcher.imports|"$floors\\floor_imports_launcher.exe"
helper|"C:\\bench\\medium-noop\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium-noop" /S|$restore
helper.sample|"C:\\bench\\medium\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium" /S|$restore
helper.nothing|"$floors\\floor_nothing_console.exe"|$restore
helper.imports|"$floors\\floor_imports_helper.exe"|$restore
helper.bare|"C:\\bench\\medium\\Upgrade\\UpgradeAide.exe" "C:\\bench\\medium" /S|$clear
EOF
echo "benchmark: $reps timed runs and $reps memory runs of each program, taking turns ..." >&2
machine run "$floors\\bench_runner.exe" 'C:\bench\programs.txt' "$reps" </dev/null 2>"$state/runner.log" | tr -d '\r' >"$state/results.tsv" ||
  { cat "$state/runner.log" >&2; fail "the runner failed"; }

# The runs did what they stand for.
[ ! -e "$medium/Setup.exe.ran" ] || fail "the launcher started the installer: its decision was not \"nothing\""
[ ! -e "$maker/KORVELLTessaline" ] || fail "the launcher staged the removal library"
removed=$(tr -d '\r' <"$medium/Upgrade/Purgekit.log" 2>/dev/null | grep -c '^removed ' || true)
[ "${removed:-0}" -gt 0 ] || fail "the helper's runs removed nothing"

field() { awk -F'\t' -v n="$1" -v c="$2" '$1 == n { print $c }' "$state/results.tsv"; }
for n in launcher launcher.nothing launcher.imports helper.nothing helper.imports; do
  [ "$(field "$n" 6)" = 0 ] || fail "$n ended with exit code $(field "$n" 6)"
done
for n in helper helper.sample helper.bare; do
  [ "$(field $n 6)" = 1 ] || fail "$n ended with exit code $(field $n 6), not 1"
done

# ---------------------------------------------------------------- the table
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r != "-" && r <= 1.10) ? "met" : "MISSED" }'; }
printf '\nWine %s, %s runs each; wall time from process creation to its end, median [quartiles]\n\n' \
  "$(wine --version 2>/dev/null)" "$reps"
printf '%-34s %23s %8s %8s %10s %8s %8s\n' program "wall ms" /nothing /imports "peak KiB" /nothing /imports
line() {  # label name floor-prefix
  local ms q1 q3 kib
  ms=$(field "$2" 2); q1=$(field "$2" 3); q3=$(field "$2" 4); kib=$(field "$2" 5)
  if [ -n "$3" ]; then
    printf '%-34s %7.1f [%6.1f-%6.1f] %8s %8s %10s %8s %8s\n' "$1" "$ms" "$q1" "$q3" \
      "$(ratio "$ms" "$(field "$3.nothing" 2)")" "$(ratio "$ms" "$(field "$3.imports" 2)")" "$kib" \
      "$(ratio "$kib" "$(field "$3.nothing" 5)")" "$(ratio "$kib" "$(field "$3.imports" 5)")"
  else
    printf '%-34s %7.1f [%6.1f-%6.1f] %8s %8s %10s\n' "$1" "$ms" "$q1" "$q3" "" "" "$kib"
  fi
}
line "UpgradeMOXI /S, decides nothing" launcher launcher
line "  floor: nothing (GUI)" launcher.nothing ""
line "  floor: launcher's imports" launcher.imports ""
line "UpgradeAide /S, full run" helper helper
line "  floor: nothing (console)" helper.nothing ""
line "  floor: helper's imports" helper.imports ""
line "UpgradeAide /S, sample library" helper.sample helper
line "UpgradeAide /S, no component" helper.bare helper
echo "  full run: all seven rows and calls, with a removal library that removes nothing (the helper's own work)"
echo "  sample library: the same with the sample library deleting the listed files (its own work included)"
echo "  no component: no component folder, so the library is loaded and checked but not called"
echo
for p in launcher helper; do
  t=$(ratio "$(field $p 2)" "$(field $p.imports 2)"); m=$(ratio "$(field $p 5)" "$(field $p.imports 5)")
  printf 'goal, %-8s within 1.10 of its imports floor: wall time %s (%s), peak working set %s (%s)\n' \
    "$p:" "$t" "$(verdict "$t")" "$m" "$(verdict "$m")"
done
echo "(raw figures: build/benchmark-run/results.tsv)"
