#!/usr/bin/env bash
# The release as a medium author gets it, on a Wine PC: the zip unpacked
# into an empty folder, a medium assembled from a fixture installer with the
# release's own tools/MediumCheck.sh (the checker under Wine) and template,
# checked, and the whole road run with nothing but the release's files: a
# family B PC with 1.0.12 installed, the launcher with /S, the batch file,
# the helper, the next logon, and the product at the medium's version.
#
#   bash tests/release/release_road_test.sh <build tree> <work folder> <wine state> <wine_machine.sh>
#
# The Wine machine is the test run's (ctest's bench_machine_up); what this
# test puts into it is removed again at the end.
set -euo pipefail
# shellcheck source=tests/release/release_common.sh
. "$(dirname "$0")/release_common.sh"
state=$(cd "$3" && pwd)
machine_script=$4
release_test_start "$1" "$2"

prefix=$(sh "$machine_script" "$state" prefix)
[ -d "$prefix/drive_c" ] || stop "no Wine machine at $prefix (bench_machine_up first)"
machine() { timeout 120 sh "$machine_script" "$state" run "$@" </dev/null; }
reg_() { { machine reg "$@" 2>/dev/null || true; } | tr -d '\r'; }
# shellcheck source=scripts/wine_queries.sh
. "$repo/scripts/wine_queries.sh"

# The fixture installer records its version under the product GUID it
# carries, as a product's installer does.
guid=$(i686-w64-mingw32-strings -el "$bin/tests/fixtures/sample_setup.exe" | grep -m1 -xE '\{[0-9A-Fa-f-]{36}\}' || true)
[ -n "$guid" ] || { echo "FAIL: no product GUID in the fixture installer"; exit 1; }
uninstall="HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_$guid"
runonce='HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce'
device='HKLM\SYSTEM\CurrentControlSet\Enum\ACPI\KRV3317'
maker=$prefix/drive_c/"Program Files (x86)"/KORVELL
medium=$prefix/drive_c/"Tessaline Upgrade"
medium_win='C:\Tessaline Upgrade'
[ ! -e "$maker" ] && [ ! -e "$medium" ] || stop "the machine holds a KORVELL folder or medium from elsewhere"
[ -z "$(reg_value "$runonce" SetupMOXI)" ] || stop "a RunOnce value SetupMOXI is waiting already"
cleanup() {
  reg_ delete "$uninstall" /f >/dev/null
  reg_ delete "$device" /f >/dev/null
  reg_ delete "$runonce" /v SetupMOXI /f >/dev/null
  rm -rf "$maker" "$medium"
  [ -z "${copy:-}" ] || rm -rf "$copy"
  reg_ delete 'HKLM\SOFTWARE\Wow6432Node\KORVELL\UpgradeAide' /f >/dev/null
}
trap cleanup EXIT

# ---------------------------------------------------------------- the release
KORVELL_BUILD_DIR="$bin" bash "$repo/scripts/release.sh" --out "$work/out" </dev/null >"$work/release.log" 2>&1 ||
  { show "$work/release.log"; stop "scripts/release.sh failed"; }
zip=$(ls "$work"/out/korvell-upgrade-*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
release=$(ls -d "$work"/unpacked/korvell-upgrade-*)
[ "$(ls -A "$work/unpacked")" = "$(basename "$release")" ] || stop "the zip holds more than its folder"
for f in tools/MediumCheck.exe tools/MediumCheck.sh template/README.md template/Setup.iss \
         template/Upgrade/UpgradeMOXI.bat template/Upgrade/UpgradeMOXI.ini medium/UpgradeMOXI.exe \
         medium/Upgrade/UpgradeAide.exe sdk/Purgekit.dll sdk/Purgekit.h docs/medium-guide.md \
         docs/medium-reference.md; do
  [ -f "$release/$f" ] || fail "the release lacks $f"
done

# ---------------------------------------------------------------- the author's files
# The product's installer folder: the fixture installer, which at /s records
# its version as installed, and no Setup.iss (it reads none).
mkdir -p "$work/product" "$work/lists"
cp "$bin/tests/fixtures/sample_setup.exe" "$work/product/Setup.exe"
version=$(i686-w64-mingw32-strings -el "$work/product/Setup.exe" | grep -A1 -x ProductVersion | sed -n 2p)
[ -n "$version" ] || stop "no ProductVersion in the fixture installer"
# The lists: the template's, each with the old files of its components.
for list in ZRL-DeleteFile.txt "none-Exception File.txt" 3317-DeleteFile.txt 5802-DeleteFile.txt; do
  cp "$release/template/Upgrade/$list" "$work/lists/$list"
done
printf 'OldZrl.exe\r\n' >>"$work/lists/ZRL-DeleteFile.txt"
printf 'OldTray.exe\r\n' >>"$work/lists/none-Exception File.txt"
printf 'Old3317.exe\r\n' >>"$work/lists/3317-DeleteFile.txt"
printf 'Old5802.exe\r\n' >>"$work/lists/5802-DeleteFile.txt"

# ---------------------------------------------------------------- assemble and check
status=0
KORVELL_WINEPREFIX=$prefix sh "$release/tools/MediumCheck.sh" assemble --installer "$work/product" --guid "$guid" \
  --lists "$work/lists" --out "$medium" --upgrades 1.0.11 1.0.12 >"$work/assemble.log" 2>&1 || status=$?
[ $status -eq 0 ] || { show "$work/assemble.log"; stop "assemble: exit $status"; }
grep -q '^ok      upgrades: the launcher upgrades 1.0.11, 1.0.12' "$work/assemble.log" ||
  { show "$work/assemble.log"; fail "assemble: the check does not say 1.0.11 and 1.0.12 are upgraded"; }
for f in UpgradeMOXI.exe Setup.exe Setup.iss Upgrade/UpgradeMOXI.ini Upgrade/UpgradeMOXI.bat \
         Upgrade/UpgradeAide.exe Upgrade/Purgekit.dll; do
  [ -f "$medium/$f" ] || fail "the medium lacks $f"
done
cmp -s "$release/medium/UpgradeMOXI.exe" "$medium/UpgradeMOXI.exe" || fail "UpgradeMOXI.exe is not the release's"
cmp -s "$release/sdk/Purgekit.dll" "$medium/Upgrade/Purgekit.dll" || fail "Purgekit.dll is not the release's"
grep -q "^PRODUCT_GUID=$guid" "$medium/Upgrade/UpgradeMOXI.ini" || fail "the settings file does not hold the GUID"
# Assembling again over it is refused; the check alone passes it again.
status=0
KORVELL_WINEPREFIX=$prefix sh "$release/tools/MediumCheck.sh" assemble --installer "$work/product" --guid "$guid" \
  --lists "$work/lists" --out "$medium" >"$work/again.log" 2>&1 || status=$?
[ $status -eq 2 ] || { show "$work/again.log"; fail "assembling over a medium: exit $status, not 2"; }
status=0
KORVELL_WINEPREFIX=$prefix sh "$release/tools/MediumCheck.sh" "$medium" --upgrades 1.0.12 >"$work/check.log" 2>&1 ||
  status=$?
[ $status -eq 0 ] || { show "$work/check.log"; fail "the check of the medium: exit $status"; }

# ---------------------------------------------------------------- the PC
reg_ add "$device" /f >/dev/null
reg_ add "$uninstall" /v DisplayVersion /d 1.0.12 /f >/dev/null
[ "$(reg_value "$uninstall" DisplayVersion)" = 1.0.12 ] || stop "cannot record 1.0.12 as installed"
mkdir -p "$maker/KORVELLTessaline" "$maker/Toolcase" "$maker/Snapdeck"
for f in OldZrl.exe Old3317.exe Old5802.exe Toolcase.exe; do : >"$maker/Toolcase/$f"; done
for f in OldTray.exe Snapdeck.exe; do : >"$maker/Snapdeck/$f"; done

# ---------------------------------------------------------------- the launcher, silent
machine "$medium_win\\UpgradeMOXI.exe" /S >"$work/launcher.log" 2>&1 || fail "the launcher ended with $?"
for _ in $(seq 1 300); do
  [ -n "$(reg_value "$runonce" SetupMOXI)" ] && [ -z "$(machine_processes 'Tessaline Upgrade')" ] && break
  sleep 0.2
done
command=$(reg_value "$runonce" SetupMOXI)
# The logon runs the helper's protected copy of the setup folder, not the medium.
copy_win=$(printf '%s' "$command" | sed -n 's/^"\(C:\\windows\\Temp\\KorvellSetup-[0-9a-f]\{16\}\)\\Setup\.exe" \/s$/\1/Ip')
[ -n "$copy_win" ] || fail "RunOnce SetupMOXI is '$command', not the copy's Setup.exe with /s"
# Wine keeps the folder's Unix name in its own case (windows/temp).
copy=$(find "$prefix/drive_c/windows" -maxdepth 2 -type d -iname "${copy_win##*\\}" | head -n 1)
[ -f "$copy/Setup.exe" ] || fail "no copy of Setup.exe at $copy"
cmp -s "$medium/Upgrade/Purgekit.dll" "$maker/KORVELLTessaline/Purgekit.dll" ||
  fail "the library was not staged over 1.0.12 on family B"
for gone in Toolcase/OldZrl.exe Toolcase/Old3317.exe Snapdeck/OldTray.exe; do
  [ ! -e "$maker/$gone" ] || fail "$gone is still there"
done
for kept in Toolcase/Old5802.exe Toolcase/Toolcase.exe Snapdeck/Snapdeck.exe; do
  [ -e "$maker/$kept" ] || fail "$kept was removed"
done
[ ! -e "$medium/Setup.exe.ran" ] || fail "the installer ran before the next logon"

# ---------------------------------------------------------------- the next logon
machine wineboot.exe -r >"$work/logon.log" 2>&1 || true
[ -z "$(reg_value "$runonce" SetupMOXI)" ] || fail "the logon left the RunOnce value"
now=$(reg_value "$uninstall" DisplayVersion)
[ "$now" = "$version" ] || fail "DisplayVersion is '$now' after the logon, not the medium's $version"
[ ! -e "$medium/Setup.exe.ran" ] || fail "the medium's own Setup.exe ran at the logon"
[ "$(tr -d '\r' <"$copy/Setup.exe.ran" 2>/dev/null | wc -l)" = 1 ] || fail "the copy's installer did not run once"
grep -q ' /s$' <(tr -d '\r' <"$copy/Setup.exe.ran") || fail "the installer was not started with /s"

# ---------------------------------------------------------------- the launcher again: nothing
machine "$medium_win\\UpgradeMOXI.exe" /S >>"$work/launcher.log" 2>&1 || fail "the second launcher ended with $?"
sleep 1
[ -z "$(machine_processes 'Tessaline Upgrade')" ] || fail "the second run started something"
[ -z "$(reg_value "$runonce" SetupMOXI)" ] || fail "the second run registered the installer again"
[ "$(tr -d '\r' <"$copy/Setup.exe.ran" | wc -l)" = 1 ] || fail "the second run started the installer"
[ ! -e "$medium/Setup.exe.ran" ] || fail "the second run started the medium's installer"

release_test_end "release road: from the zip to $version installed (files in $work)"
