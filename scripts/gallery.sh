#!/usr/bin/env bash
# Pictures of every box the two programs show, in each of the five
# languages as a user of that language sees it: docs/boxes/<lang>-<box>.png
# and docs/boxes/README.md, which shows them.
#
#   bash scripts/gallery.sh
#
# It installs what is missing (scripts/bootstrap.sh, and for the pictures
# imagemagick, Wine's own fonts and the Noto CJK fonts), builds with the
# release preset; KORVELL_BUILD_DIR=<build tree> takes an existing build.
#
# The Wine machine, its X display and its wineserver are the gallery's own
# (build/gallery, made by tests/bench/wine_machine.sh, a fresh one for each
# language) and are removed at the end. Every program runs inside a Wine virtual desktop, which draws the
# title bars that a bare Xvfb leaves out; a small helper
# (scripts/gallery/box_shot.cpp) finds each box, reports where it is and
# what it says, and answers it after the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
started_at=$SECONDS

state=$repo/build/gallery
out=$repo/docs/boxes
machine_script=$repo/tests/bench/wine_machine.sh
bin=${KORVELL_BUILD_DIR:-$repo/build/release}
mkdir -p "$state"

say() { printf '%s\n' "$*"; }
fail() { printf 'gallery: %s\n' "$*" >&2; exit 1; }

# ---------------------------------------------------------------- packages
bash scripts/bootstrap.sh
# Only for the pictures, so not in bootstrap.sh: fonts-wine has Tahoma and
# Marlett (the title bar's close button), fonts-noto-cjk the Japanese,
# Korean and both Chinese scripts.
missing=()
for p in imagemagick fonts-wine fonts-noto-cjk; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >"$state/apt.log" 2>&1 ||
    { tail -20 "$state/apt.log" >&2; fail "installing ${missing[*]} failed"; }
fi
fonts_dir=/usr/share/wine/fonts
cjk_font=$(fc-list ':family=Noto Sans CJK JP' file | head -n 1)
[ -f "$fonts_dir/tahoma.ttf" ] && [ -f "$fonts_dir/marlett.ttf" ] || fail "Wine's fonts are not in $fonts_dir"
[ -n "$cjk_font" ] || fail "fontconfig does not know Noto Sans CJK"

# ---------------------------------------------------------------- build
if [ -z "${KORVELL_BUILD_DIR:-}" ]; then
  : >"$state/build.log"
  if [ ! -f "$bin/CMakeCache.txt" ]; then
    cmake --preset release >>"$state/build.log" 2>&1 || { tail -20 "$state/build.log" >&2; fail "configure failed"; }
  fi
  cmake --build --preset release --target UpgradeMOXI UpgradeAide sample_setup \
    >>"$state/build.log" 2>&1 || { tail -30 "$state/build.log" >&2; fail "build failed"; }
fi
for f in UpgradeMOXI/UpgradeMOXI.exe UpgradeAide/UpgradeAide.exe tests/fixtures/sample_setup.exe; do
  [ -f "$bin/$f" ] || fail "missing: $bin/$f"
done
# Its box reader is the bench's.
helper_sources=(scripts/gallery/box_shot.cpp tests/bench/box_text.cpp)
helper=$state/box_shot.exe
if [ ! -f "$helper" ] || [ -n "$(find "${helper_sources[@]}" tests/bench/box_text.h -newer "$helper")" ]; then
  i686-w64-mingw32-g++-posix -std=c++17 -Os -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Werror -municode -static -s \
    -DUNICODE -D_UNICODE -Itests/bench "${helper_sources[@]}" -o "$helper" -luser32 || fail "the helper did not build"
fi

# ---------------------------------------------------------------- texts
# The launcher's messages by "<language id>.<message id>", from its string
# table, line breaks left as \n (as the helper reports them).
declare -A messages
language=
while IFS= read -r line; do
  if [[ $line =~ ^LANGUAGE\ (0x[0-9a-fA-F]+),\ *(0x[0-9a-fA-F]+) ]]; then
    language=$(printf '0x%04x' $((BASH_REMATCH[1] + BASH_REMATCH[2] * 1024)))
  elif [[ -n $language && $line =~ ^\ *([0-9]+)\ +\"(.*)\"\ *$ ]]; then
    messages[$language.${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  fi
done < <(tr -d '\r' <UpgradeMOXI/string_table.rc)
message() {  # language-id message-id
  [ -n "${messages[$1.$2]:-}" ] || fail "no message $2 for language $1 in UpgradeMOXI/string_table.rc"
  printf '%s' "${messages[$1.$2]}"
}
# The one %s replaced; the texts hold no other.
fill() { local text=$1 argument=$2; printf '%s' "${text/\%s/$argument}"; }

# ---------------------------------------------------------------- machine
machine() { sh "$machine_script" "$state" "$@"; }
program=
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  machine down >/dev/null 2>&1 || true
}
trap cleanup EXIT

guid=$(tr -d '\r' <sample/UpgradeMOXI.ini | sed -n 's/^PRODUCT_GUID=//p')
[ -n "$guid" ] || fail "no PRODUCT_GUID in sample/UpgradeMOXI.ini"
# Every program in one virtual desktop of the screen's size: it draws the
# frames and title bars, and the helper started beside it sees its boxes.
# The message font of a Chinese, Japanese or Korean Windows (Wine picks it
# by the locale's code page) is missing here: each stands for the Noto face
# of its own region, so that the characters take that region's forms.
# The 32-bit launcher reads HKLM\SOFTWARE through Wow6432Node.
cat >"$state/gallery.reg" <<END
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Gallery"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Gallery"="1024x768"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"MS UI Gothic"="Noto Sans CJK JP"
"SimSun"="Noto Sans CJK SC"
"PMingLiU"="Noto Sans CJK TC"
"Gulim"="Noto Sans CJK KR"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_$guid]
"DisplayVersion"="1.0.11"
END

# The environment of every wine start here; LANG (set per language) picks
# the UI language and code page.
export WINEARCH=win64 WINEDEBUG=-all LOCPATH="$state/locales"
for variable in $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
unset LANGUAGE
locale=en_US
wine_() { LANG=$locale.UTF-8 wine "$@" </dev/null; }

# A fresh machine for each language, in which every process runs in that
# language: Wine rewrites its font substitutes whenever a process of another
# code page starts, and a process started at the same moment as another in
# another language may get either's fonts.
machine_for_language() {
  machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; fail "the Wine machine did not start"; }
  DISPLAY=":$(cat "$state/display")"
  export WINEPREFIX=$state/machine DISPLAY
  local drive_c=$WINEPREFIX/drive_c
  # Debian's Wine 8 looks for its own fonts in a folder that does not exist
  # (<data dir>\../fonts): without Tahoma and Marlett the boxes get DejaVu
  # and a close button drawn as the letter r. The Windows fonts folder is
  # read.
  cp "$fonts_dir"/* "$drive_c/windows/Fonts/"
  cp "$state/gallery.reg" "$drive_c/gallery.reg"
  wine_ reg import 'C:\gallery.reg' >"$state/reg.log" 2>&1 || fail "wine reg import failed; see $state/reg.log"
  # A medium with the launcher alone: no Setup.iss, no settings file.
  mkdir -p "$drive_c/gallery/bare"
  cp "$bin/UpgradeMOXI/UpgradeMOXI.exe" "$drive_c/gallery/bare/"
  # A medium that finds an older version installed: the reboot question.
  local medium=$drive_c/gallery/upgrade
  mkdir -p "$medium/Upgrade"
  cp "$bin/UpgradeMOXI/UpgradeMOXI.exe" "$medium/"
  cp "$bin/tests/fixtures/sample_setup.exe" "$medium/Setup.exe"
  cp sample/UpgradeMOXI.ini "$bin/UpgradeAide/UpgradeAide.exe" "$medium/Upgrade/"
  cp "$helper" "$drive_c/gallery/box_shot.exe"
}

# ---------------------------------------------------------------- shots
shots=$state/shots
rm -rf "$shots"
mkdir -p "$shots"
: >"$state/boxes.txt"
: >"$state/programs.log"

# The screen once nothing changes any more (a box is painted in steps).
take_picture() {  # file geometry
  local i
  import -window root -crop "$2" +repage -strip -define png:exclude-chunks=date,time "png:$1" || return 1
  for i in $(seq 1 20); do
    sleep 0.2
    import -window root -crop "$2" +repage -strip -define png:exclude-chunks=date,time "png:$1.again" || return 1
    cmp -s "$1" "$1.again" && { rm -f "$1.again"; return 0; }
    mv "$1.again" "$1"
  done
  return 1
}

# shoot NAME CAPTION TEXT EXE ARGS...: starts EXE, waits for its box, checks
# caption and text, takes the picture and answers the box.
box_lines=()
shoot() {
  local name=$1 caption=$2 text=$3 exe=$4
  shift 4
  wine_ "$exe" "$@" >>"$state/programs.log" 2>&1 &
  program=$!
  local report
  report=$(wine_ 'C:\gallery\box_shot.exe' wait 20000) || fail "$name: no box appeared"
  mapfile -t box_lines < <(printf '%s\n' "$report" | tr -d '\r')
  local x y w h
  read -r x y w h <<<"${box_lines[0]}"
  [ "${box_lines[1]}" = "$caption" ] || fail "$name: caption '${box_lines[1]}', expected '$caption'"
  [ "${box_lines[2]}" = "$text" ] || fail "$name: text '${box_lines[2]}', expected '$text'"
  take_picture "$shots/$name.png" "${w}x${h}+${x}+${y}" || fail "$name: no steady picture"
  wine_ 'C:\gallery\box_shot.exe' close || fail "$name: the box did not close"
  local i
  # shellcheck disable=SC2034 # i counts the tries only
  for i in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "$name: the program did not end after its box"
  wait "$program" || true
  program=
  printf '%s\t%s\t%s\t%s\n' "$name" "${box_lines[1]}" "${box_lines[2]}" "${box_lines[3]}" >>"$state/boxes.txt"
  say "  $name: ${box_lines[2]}  [${box_lines[3]}]"
}

bare='C:\gallery\bare\UpgradeMOXI.exe'
upgrade='C:\gallery\upgrade\UpgradeMOXI.exe'
aide='C:\gallery\upgrade\Upgrade\UpgradeAide.exe'
languages="0x0404:zh_TW:zh-TW 0x0409:en_US:en-US 0x0411:ja_JP:ja-JP 0x0412:ko_KR:ko-KR 0x0804:zh_CN:zh-CN"
for entry in $languages; do
  IFS=: read -r id locale lang <<<"$entry"
  say "$lang ($id)"
  machine_for_language
  title=$(message "$id" 103)
  shoot "$lang-129" "$title" "$(fill "$(message "$id" 129)" /D)" "$bare" /S /D
  ok=${box_lines[3]}
  shoot "$lang-130" "$title" "$(fill "$(message "$id" 130)" /X)" "$bare" /X
  shoot "$lang-132" "$title" "$(message "$id" 132)" "$bare" /S
  shoot "$lang-131" "$title" "$(message "$id" 131)" "$upgrade"
  shoot "$lang-launcher-error" "$title" "Upgrade error. [0x80440129]" "$bare"
  shoot "$lang-helper-error" "KORVELL Tessaline" "Upgrade error. [0x80800204]" "$aide"
  # The error texts are English everywhere: the button shows the language.
  for name in 130 132 launcher-error helper-error; do
    got=$(awk -F'\t' -v n="$lang-$name" '$1 == n { print $4 }' "$state/boxes.txt")
    [ "$got" = "$ok" ] || fail "$lang-$name: button '$got', the other boxes of $lang have '$ok'"
  done
  machine down >/dev/null 2>&1
done

# ---------------------------------------------------------------- docs
mkdir -p "$out"
rm -f "$out"/*.png
cp "$shots"/*.png "$out/"
# The table's alt texts are what each box said.
alt() {
  awk -F'\t' -v n="$1" '$1 == n {
    t = $3; gsub(/\\n/, " ", t); gsub(/  +/, " ", t); sub(/ +$/, "", t)
    gsub(/\[/, "\\[", t); gsub(/\]/, "\\]", t); print t }' "$state/boxes.txt"
}
row() {  # box started-as
  local line="| $1 | $2 |" lang
  for lang in zh-TW en-US ja-JP ko-KR zh-CN; do line+=" ![$(alt "$lang-$1")]($lang-$1.png) |"; done
  printf '%s\n' "$line"
}
# shellcheck disable=SC2016 # Markdown: the backticks are meant literally
{
  cat <<'END'
# The programs' boxes

Every box that `UpgradeMOXI.exe` (the launcher) and `UpgradeAide.exe` (the
helper) can show, in the five languages of the launcher's string table, as a
user whose Windows language is that one sees it: real boxes under Wine 8,
drawn in a Wine virtual desktop on Xvfb, each cropped to its window.

The launcher's captions and messages come from its string table in the
user's language; its error texts (`Upgrade error. [0x…]`) are the same in
every language, and so is the helper's caption. The button labels are the
system's own, in the user's language.

| Box | Started as | zh-TW (0x0404) | en-US (0x0409) | ja-JP (0x0411) | ko-KR (0x0412) | zh-CN (0x0804) |
|---|---|---|---|---|---|---|
END
  row 129 '`UpgradeMOXI.exe /S /D`: too many parameters'
  row 130 '`UpgradeMOXI.exe /X`: invalid switch'
  row 132 '`UpgradeMOXI.exe /S` on a medium without `Setup.iss`'
  row 131 '`UpgradeMOXI.exe` on a medium whose `Setup.exe` (1.0.13) is newer than the installed 1.0.11: the reboot question, No preselected'
  row launcher-error '`UpgradeMOXI.exe` on a medium without `Upgrade\UpgradeMOXI.ini`'
  row helper-error '`UpgradeAide.exe` with no argument'
  cat <<'END'

## Regenerating them

```sh
bash scripts/gallery.sh
```

As root on Debian: it installs what is missing (the build's packages,
imagemagick, fonts-wine and fonts-noto-cjk), builds with the release preset
(`KORVELL_BUILD_DIR=<build tree>` takes an existing build), makes a Wine
machine of its own in `build/gallery` with its own Xvfb, starts each program
in each language (Wine takes the language from the Unix locale, `LANG`),
checks that every box shows the caption and text the programs hold for that
language, and writes the pictures here. The machine is removed at the end.
A small helper, `scripts/gallery/box_shot.cpp`, finds each box, reports where
it is and what it says, and answers it after the picture. Without a window
manager no box would ever be the active window; the helper tells each box
that it is, so that its title bar looks as on a desktop. A run takes about
a minute and a half; the same programs give the same bytes.
END
} >"$out/README.md"
# shellcheck disable=SC2012 # counts the pictures this run named
say "$(ls "$out"/*.png | wc -l) pictures and README.md in ${out#"$repo"/}, $((SECONDS - started_at)) s"
