#!/usr/bin/env bash
# A whole upgrade on the built-in sample medium, told step by step.
#
#   bash scripts/run-sample.sh           the launcher started with /S
#   bash scripts/run-sample.sh --debug   with /SD: also shows both traces
#
# It installs what is missing (scripts/bootstrap.sh) and builds with the
# release preset first; KORVELL_BUILD_DIR=<build tree> takes an existing
# build instead.
#
# It makes a fresh Wine machine of its own (build/sample-run), sets it up as
# a family B PC with KORVELL Tessaline 1.0.11 installed, lays the sample
# medium out on drive C:, runs the launcher, lets the machine's next logon
# run what the helper registered, and runs the launcher once more. The
# machine, its wineserver and its X display are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/sample_medium.sh
repo=$(pwd)

launcher_switch=/S
case "${1:-}" in
  "") ;;
  --debug) launcher_switch=/SD ;;
  *) echo "usage: bash scripts/run-sample.sh [--debug]" >&2; exit 2 ;;
esac
debug=0; [ "$launcher_switch" = /SD ] && debug=1

state=$repo/build/sample-run
machine_script=$repo/tests/bench/wine_machine.sh
bin=${KORVELL_BUILD_DIR:-$repo/build/release}
mkdir -p "$state"

say() { printf '%s\n' "$*"; }
step() { printf '\n== %s\n' "$*"; }
fail() { printf '\nrun-sample: %s\n' "$*" >&2; exit 1; }

# ---------------------------------------------------------------- build
step "Build"
if [ -z "${KORVELL_BUILD_DIR:-}" ]; then
  bash scripts/bootstrap.sh  # installs only what is missing
  : >"$state/build.log"
  if [ ! -f "$bin/CMakeCache.txt" ]; then
    cmake --preset release >>"$state/build.log" 2>&1 || { tail -20 "$state/build.log"; fail "configure failed"; }
  fi
  # Only what the sample needs, so that a test program in the making cannot stop it.
  cmake --build --preset release --target UpgradeMOXI UpgradeAide sample_setup Purgekit \
    >>"$state/build.log" 2>&1 || { tail -30 "$state/build.log"; fail "build failed"; }
fi
for f in UpgradeMOXI/UpgradeMOXI.exe UpgradeAide/UpgradeAide.exe tests/fixtures/sample_setup.exe \
         Purgekit/Purgekit.dll; do
  [ -f "$bin/$f" ] || fail "missing after the build: $bin/$f"
done
say "programs and sample fixtures from ${bin#$repo/}"

# ---------------------------------------------------------------- machine
step "A fresh Wine machine"
machine() { sh "$machine_script" "$state" "$@"; }
cleanup() { machine down >/dev/null 2>&1 || true; }
trap cleanup EXIT
machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; fail "the Wine machine did not start"; }
prefix=$state/machine
export WINEPREFIX=$prefix
say "64-bit Wine prefix build/sample-run/machine, X display :$(cat "$state/display")"

wine_() { machine run "$@" </dev/null; }
reg_() { { wine_ reg "$@" 2>/dev/null || true; } | tr -d '\r'; }
# The data of a REG_SZ value, empty when it is missing.
reg_value() {
  reg_ query "$1" /v "$2" | awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}
# Processes of this machine whose command line holds $1.
machine_processes() {
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
  return 0
}

# The sample's product GUID, the key of the uninstall record.
guid=$(tr -d '\r' <sample/UpgradeMOXI.ini | sed -n 's/^PRODUCT_GUID=//p')
[ -n "$guid" ] || fail "no PRODUCT_GUID in sample/UpgradeMOXI.ini"
# A 32-bit program's HKLM\SOFTWARE, seen from the 64-bit reg.exe.
uninstall="HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_$guid"
runonce='HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce'

# ---------------------------------------------------------------- the old installation
step "The PC before the upgrade"
reg_ add 'HKLM\SYSTEM\CurrentControlSet\Enum\ACPI\KRV3317' /f >/dev/null
reg_ add "$uninstall" /v DisplayName /d "KORVELL Tessaline" /f >/dev/null
reg_ add "$uninstall" /v DisplayVersion /d 1.0.11 /f >/dev/null

pf_win='C:\Program Files (x86)'
maker=$prefix/drive_c/"Program Files (x86)"/KORVELL
mkdir -p "$maker/KORVELLTessaline"
: >"$maker/KORVELLTessaline/Tessaline.exe"
list_names() { tr -d '\r' <"sample/$1" | grep -v '^;' | grep -v '^[[:space:]]*$' || true; }
# Each component gets the files its delete lists name and one of its own.
make_component() {  # name list...
  local name=$1 list f; shift
  mkdir -p "$maker/$name"
  : >"$maker/$name/$name.exe"
  for list in "$@"; do
    while IFS= read -r f; do : >"$maker/$name/$f"; done < <(list_names "$list")
  done
}
for c in Snapdeck Glidepane QMX "Watt Warden" Sysmedic; do make_component "$c" "none-Exception File.txt"; done
# Toolcase also holds the family A files, which this family B PC keeps.
make_component Toolcase ZRL-DeleteFile.txt 3317-DeleteFile.txt 5802-DeleteFile.txt

installed=$(reg_value "$uninstall" DisplayVersion)
say "hardware family B: the device key HKLM\\SYSTEM\\CurrentControlSet\\Enum\\ACPI\\KRV3317 exists"
say "KORVELL Tessaline $installed installed: $uninstall"
say "    DisplayVersion = $installed"
say "the maker's folders in $pf_win\\KORVELL:"
for d in "$maker"/*/; do
  d=${d%/}
  say "    $(basename "$d"): $(cd "$d" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
done

# ---------------------------------------------------------------- the medium
step "The sample medium"
medium_win='C:\Tessaline Upgrade'
medium=$prefix/drive_c/"Tessaline Upgrade"
lay_out_sample_medium "$bin" "$medium"
medium_version=$(i686-w64-mingw32-strings -el "$medium/Setup.exe" | grep -A1 -x ProductVersion | sed -n 2p)
say "$medium_win (from sample/, the build and its sample fixtures):"
say "    UpgradeMOXI.exe  the upgrade launcher"
say "    Setup.exe        the sample installer, ProductVersion $medium_version; with /s it records"
say "                     its version as installed"
say "    Setup.iss        its response file (required in silent mode)"
say "    Upgrade\\         UpgradeMOXI.ini (PRODUCT_GUID=$guid), UpgradeMOXI.bat,"
say "                     UpgradeAide.exe (the helper), Purgekit.dll (the sample removal library)"
say "                     and the delete lists: $(cd "$medium/Upgrade" && ls *.txt | tr '\n' ',' | sed 's/,$//; s/,/, /g')"

# ---------------------------------------------------------------- first run
step "UpgradeMOXI.exe $launcher_switch"
wine_ "$medium_win\\UpgradeMOXI.exe" "$launcher_switch" >/dev/null 2>&1 || true
# The launcher does not wait for the batch file: wait for its helper.
for _ in $(seq 1 120); do
  command=$(reg_value "$runonce" SetupMOXI)
  [ -n "$command" ] && [ -z "$(machine_processes 'UpgradeAide.exe')" ] && break
  sleep 0.5
done
[ -n "$command" ] || fail "the helper registered nothing within a minute (an error box may be open on display :$(cat "$state/display"))"
staged="$maker/KORVELLTessaline/Purgekit.dll"
[ -f "$staged" ] && cmp -s "$staged" "$medium/Upgrade/Purgekit.dll" || fail "Purgekit.dll was not staged"

say "decision: installed $installed is older than the medium's $medium_version -> upgrade"
say "staged: Upgrade\\Purgekit.dll copied into $pf_win\\KORVELL\\KORVELLTessaline"
say "started: Upgrade\\UpgradeMOXI.bat \"$medium_win\" $guid $launcher_switch, which ran"
say "         Upgrade\\UpgradeAide.exe \"$medium_win\" $launcher_switch"
say
say "what the removal library removed (Upgrade\\Purgekit.log):"
tr -d '\r' <"$medium/Upgrade/Purgekit.log" | sed 's/^/    /'
say "left in place:"
for d in "$maker"/*/; do
  d=${d%/}
  say "    $(basename "$d"): $(cd "$d" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
done
say
say "the helper's RunOnce value (wine reg query):"
reg_ query "$runonce" /v SetupMOXI | grep SetupMOXI | sed 's/^ */    /'
if [ $debug = 1 ]; then
  say
  say "the launcher's trace, $medium_win\\UpgradeMOXI.log:"
  tr -d '\r' <"$medium/UpgradeMOXI.log" | sed 's/^/    /'
  say "the helper's trace, which the batch file appends to %TEMP%\\UpgradeAide.log:"
  tr -d '\r' <"$prefix/drive_c/users/$(id -un)/Temp/UpgradeAide.log" | sed 's/^/    /'
fi

# ---------------------------------------------------------------- next logon
step "The next logon (wineboot -r runs HKLM RunOnce as Windows does at logon)"
wine_ wineboot.exe -r >/dev/null 2>&1 || true
left=$(reg_value "$runonce" SetupMOXI)
[ -z "$left" ] || fail "the logon left the RunOnce value: $left"
[ -f "$medium/Setup.exe.ran" ] || fail "the installer did not run at the logon"
now=$(reg_value "$uninstall" DisplayVersion)
say "the value was deleted and its command run; the installer's own record of its start:"
tr -d '\r' <"$medium/Setup.exe.ran" | sed 's/^/    /'
say "DisplayVersion is now $now"
[ "$now" = "$medium_version" ] || fail "the installer did not record $medium_version"
runs_before=$(wc -l <"$medium/Setup.exe.ran")
removal_before=$(md5sum <"$medium/Upgrade/Purgekit.log")

# ---------------------------------------------------------------- second run
step "UpgradeMOXI.exe $launcher_switch again"
wine_ "$medium_win\\UpgradeMOXI.exe" "$launcher_switch" >/dev/null 2>&1 || true
started=$(machine_processes 'Tessaline Upgrade')
sleep 1  # a started program would have left its record by now
[ -z "$started" ] || fail "the second run started something: $(ps -o args= -p $started)"
[ "$(wc -l <"$medium/Setup.exe.ran")" = "$runs_before" ] || fail "the second run started the installer"
[ "$(md5sum <"$medium/Upgrade/Purgekit.log")" = "$removal_before" ] || fail "the second run started the batch file"
[ -z "$(reg_value "$runonce" SetupMOXI)" ] || fail "the second run registered the installer again"
say "decision: installed $now is the medium's $medium_version -> nothing to do"
say "no box, nothing started, nothing registered"
if [ $debug = 1 ]; then
  say "its trace, appended to UpgradeMOXI.log:"
  tr -d '\r' <"$medium/UpgradeMOXI.log" | tail -n 6 | sed 's/^/    /'
fi

step "Done"
say "KORVELL Tessaline went from $installed to $now. The Wine machine is removed again."
