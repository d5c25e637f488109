#!/usr/bin/env bash
# Prints the size of the shipped programs, apart from the launcher's icon,
# and what they import. Goal: at most 24 KiB each apart from the icon
# resource for the launcher and the helper, which every PC's user runs from
# the medium; at most 56 KiB for the deployment runner, which reads what the
# launcher reads and also watches a whole run, reads other programs' boxes
# and keeps a record and a log. The exit status is 1 when a program misses
# its goal (the suite's size test).
# KORVELL_BUILD_DIR=<build tree> measures that build as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KORVELL_BUILD_DIR:-build/release}
if [ -z "${KORVELL_BUILD_DIR:-}" ] &&
   { [ ! -f "$bin/UpgradeMOXI/UpgradeMOXI.exe" ] || [ ! -f "$bin/UpgradeAide/UpgradeAide.exe" ] ||
     [ ! -f "$bin/UpgradeDeploy/UpgradeDeploy.exe" ]; }; then
  bash scripts/bootstrap.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target UpgradeMOXI UpgradeAide UpgradeDeploy >/dev/null
fi

# The icon resource: every image of the .ico becomes an RT_ICON resource of
# its own (padded to 8 bytes), plus a group entry of 6 + 14 per image.
icon_bytes() {
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | grep -v '^$' | awk '
    { b[NR-1] = $1 }
    END {
      n = b[4] + 256 * b[5]; total = 6 + 14 * n
      for (i = 0; i < n; i++) {
        o = 6 + 16 * i + 8
        size = b[o] + 256 * b[o+1] + 65536 * b[o+2] + 16777216 * b[o+3]
        total += int((size + 7) / 8) * 8
      }
      print total
    }'
}

programs="UpgradeMOXI UpgradeAide UpgradeDeploy"
missed=0
printf '%-18s %10s %10s %14s %8s %8s\n' program "file" icon "without icon" limit goal
for prog in $programs; do
  limit=$((24 * 1024))
  [ "$prog" = UpgradeDeploy ] && limit=$((56 * 1024))
  file="$bin/$prog/$prog.exe"
  size=$(stat -c %s "$file")
  icon=0
  [ "$prog" = UpgradeMOXI ] && icon=$(icon_bytes UpgradeMOXI/UpgradeMOXI.ico)
  net=$((size - icon))
  verdict=met; [ "$net" -le "$limit" ] || { verdict=MISSED; missed=1; }
  printf '%-18s %10d %10d %14d %8d %8s\n' "$prog.exe" "$size" "$icon" "$net" "$limit" "$verdict"
done
echo
for prog in $programs; do
  printf '%s imports:' "$prog.exe"
  i686-w64-mingw32-objdump -p "$bin/$prog/$prog.exe" | awk '/DLL Name:/ { printf " %s", $3 }'
  echo
done
if [ $missed = 1 ]; then
  echo "size: a program is larger than its goal apart from the icon" >&2
  exit 1
fi
