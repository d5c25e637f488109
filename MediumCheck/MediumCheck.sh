#!/bin/sh
# MediumCheck.exe from Linux: runs the checker beside this script under Wine
# and passes on its report and exit status (0 the medium works on every PC, 1 it
# has a problem, 2 a usage error or, for assemble, a medium not laid out).
#
#   sh MediumCheck.sh <medium folder> [options]
#   sh MediumCheck.sh assemble --installer DIR --guid GUID --lists DIR --out DIR [options]
#   sh MediumCheck.sh --help
#
# Every argument that holds a "/" (and is no option) is a Unix path and is
# handed on as the Windows path of Wine's drive Z:, the Unix root; so is the
# value of --opt=/path. The Wine machine is $KORVELL_WINEPREFIX, else
# ${XDG_CACHE_HOME:-~/.cache}/korvell-medium-check, made on first use (about
# 20 s). Needs Wine with 32-bit support (Debian: dpkg --add-architecture
# i386 && apt-get update && apt-get install wine wine32:i386 wine64).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exe=$here/MediumCheck.exe
say() { echo "MediumCheck.sh: $*" >&2; }
[ -f "$exe" ] || { say "no MediumCheck.exe beside this script ($here)"; exit 2; }
command -v wine >/dev/null 2>&1 || { say "wine is missing (Debian: apt-get install wine wine32:i386 wine64)"; exit 2; }

prefix=${KORVELL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/korvell-medium-check}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$prefix/drive_c" ]; then
  say "making the Wine machine $prefix (once)"
  mkdir -p "$prefix"
  WINEARCH=win64 wineboot -i </dev/null >"$prefix.log" 2>&1 || { say "wineboot failed; see $prefix.log"; exit 2; }
  wineserver -w
fi

windows() {  # a Unix path as Z:\...
  case $1 in
    /*) p=$1 ;;
    *) p=$(pwd)/$1 ;;
  esac
  printf 'Z:%s' "$(printf '%s' "$p" | tr '/' '\\')"
}
n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  case $a in
    --*=*/*) a="${a%%=*}=$(windows "${a#*=}")" ;;
    -*) ;;
    */*) a=$(windows "$a") ;;
  esac
  set -- "$@" "$a"
  n=$((n - 1))
done

# The report comes through a file: a program that Wine leaves running keeps
# only that open, and the exit status is the checker's.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
wine "$exe" "$@" </dev/null >"$out" || status=$?
tr -d '\r' <"$out"
exit $status
