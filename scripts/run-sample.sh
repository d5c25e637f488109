#!/usr/bin/env bash
# The built-in sample medium at work on a PC of one's choice, told step by step.
#
#   bash scripts/run-sample.sh [--installed VERSION|none] [--family A|B|none]
#                              [--interactive] [--debug]
#
# Without options: a family B PC with KORVELL Tessaline 1.0.11 installed and
# the launcher started with /S, which makes a whole upgrade (bash
# scripts/run-sample.sh --help tells the options).
#
# It installs what is missing (scripts/bootstrap.sh) and builds with the
# release preset first; KORVELL_BUILD_DIR=<build tree> takes an existing
# build instead.
#
# It makes a fresh Wine machine of its own (build/sample-run), sets up the
# PC, lays the sample medium out on drive C:, runs the launcher, lets the
# machine's next logon run whatever the helper registered, and runs the
# launcher once more. Each step is told from what the programs left behind
# (records, registry, files), never from what they should have done; a step
# that does not match what the launcher is meant to do stops the run. Every
# box the programs show is relayed to the terminal: answered there with
# --interactive, and with OK (a failure) in a silent run, where none may
# appear. The machine, its wineserver and its X display are removed at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/sample_medium.sh
repo=$(pwd)

say() { printf '%s\n' "$*"; }
step() { printf '\n== %s\n' "$*"; }
fail() { printf '\nrun-sample: %s\n' "$*" >&2; exit 1; }

usage() {
  cat <<'EOF'
usage: bash scripts/run-sample.sh [--installed VERSION|none] [--family A|B|none]
                                  [--interactive] [--debug]

  --installed VERSION  KORVELL Tessaline VERSION (its DisplayVersion) is installed
                       before the run; up to four numbers with dots. Default 1.0.11.
                       Older than the sample Setup.exe (1.0.13 unless the build
                       was configured with another KORVELL_SAMPLE_VERSION): an
                       upgrade, with the removal library staged over 1.0.11 and
                       1.0.12 on family B. The same or newer: nothing to do.
  --installed none     nothing installed: the launcher starts the installer.
  --family A|B|none    the PC's ACPI device key: A KRV5802, B KRV3317 (default),
                       none neither, which counts as family B.
  --interactive        the launcher without /S: it asks before an upgrade, and
                       you answer its boxes here (needs a terminal on stdin).
  --debug              with /SD (with --interactive /D): shows both traces too.
  --help               this text.
EOF
}
usage_error() { printf 'run-sample: %s\n' "$1" >&2; usage >&2; exit 2; }

installed=1.0.11
family=B
interactive=0
debug=0
while [ $# -gt 0 ]; do
  option=$1 value=
  case $option in
    --installed=*|--family=*) value=${option#*=}; option=${option%%=*} ;;
    --installed|--family)
      [ $# -ge 2 ] || usage_error "$option needs a value"
      value=$2; shift ;;
  esac
  case $option in
    --help|-h) usage; exit 0 ;;
    --debug) debug=1 ;;
    --interactive) interactive=1 ;;
    --installed)
      [ "$value" = none ] || [[ $value =~ ^[0-9]{1,9}(\.[0-9]{1,9}){0,3}$ ]] ||
        usage_error "--installed takes a version such as 1.0.12 (up to four numbers) or none, not '$value'"
      installed=$value ;;
    --family)
      case $value in
        A|a) family=A ;; B|b) family=B ;; none) family=none ;;
        *) usage_error "--family takes A, B or none, not '$value'" ;;
      esac ;;
    *) usage_error "unknown argument: $option" ;;
  esac
  shift
done
# The answers come from the terminal; without one the first box would wait
# for ever.
if [ $interactive = 1 ] && [ ! -t 0 ]; then
  fail "--interactive asks you to answer the launcher's boxes, but standard input is no terminal; run it from a terminal, or leave --interactive out"
fi

if [ $interactive = 1 ]; then
  launcher_switch=; [ $debug = 1 ] && launcher_switch=/D
else
  launcher_switch=/S; [ $debug = 1 ] && launcher_switch=/SD
fi
launcher_args=(); [ -z "$launcher_switch" ] || launcher_args=("$launcher_switch")
# The launcher passes /S on to the installer it starts.
setup_switch=; [ $interactive = 1 ] || setup_switch=" /S"
run_title="UpgradeMOXI.exe${launcher_switch:+ $launcher_switch}"
run_note=; [ $interactive = 0 ] || run_note=" (not silent: its boxes are relayed here)"

state=$repo/build/sample-run
machine_script=$repo/tests/bench/wine_machine.sh
bin=${KORVELL_BUILD_DIR:-$repo/build/release}
mkdir -p "$state"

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
say "programs and sample fixtures from ${bin#"$repo"/}"
# The box relay runs in the machine beside the programs, never on the medium.
# Its box reader is the bench's.
relay=$state/box_relay.exe
relay_sources=(scripts/box_relay.cpp tests/bench/box_text.cpp)
if [ ! -f "$relay" ] || [ -n "$(find "${relay_sources[@]}" tests/bench/box_text.h -newer "$relay")" ]; then
  i686-w64-mingw32-g++-posix -std=c++17 -Os -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Werror -static -s \
    -Itests/bench -o "$relay" "${relay_sources[@]}" -luser32 -lshell32 >"$state/relay-build.log" 2>&1 ||
    { tail -20 "$state/relay-build.log"; fail "the box relay (scripts/box_relay.cpp) did not build"; }
fi
say "box relay from scripts/box_relay.cpp"

# ---------------------------------------------------------------- machine
step "A fresh Wine machine"
machine() { sh "$machine_script" "$state" "$@"; }
relay_dir=$state/relay
cleanup() { [ ! -d "$relay_dir" ] || : >"$relay_dir/stop"; machine down >/dev/null 2>&1 || true; }
trap cleanup EXIT
machine up 2>"$state/machine.log" || { cat "$state/machine.log" >&2; fail "the Wine machine did not start"; }
prefix=$state/machine
export WINEPREFIX=$prefix
say "64-bit Wine prefix build/sample-run/machine, X display :$(cat "$state/display")"
# The relay watches for boxes of the medium's programs for the whole run and
# talks with us through files in build/sample-run/relay (scripts/box_relay.cpp).
rm -rf "$relay_dir"
mkdir -p "$relay_dir"
machine run "$relay" "Z:${relay_dir//\//\\}" UpgradeMOXI UpgradeAide Setup </dev/null >"$state/relay.log" 2>&1 &
relay_job=$!
say "box relay watching display :$(cat "$state/display") for boxes of UpgradeMOXI.exe, UpgradeAide.exe and Setup.exe"

wine_() { machine run "$@" </dev/null; }
reg_() { { wine_ reg "$@" 2>/dev/null || true; } | tr -d '\r'; }
# shellcheck source=scripts/wine_queries.sh
. scripts/wine_queries.sh
lines_in() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# The helper's setup copy that a RunOnce command runs, as a Unix folder of
# the machine; empty when the command runs anything else.
copy_of() {
  local name
  name=$(printf '%s\n' "$1" | sed -n 's/^"C:\\windows\\Temp\\\(KorvellSetup-[0-9a-f]\{16\}\)\\Setup\.exe".*/\1/p')
  [ -z "$name" ] || printf '%s\n' "$prefix/drive_c/windows/temp/$name"
}
# Lines of a CR LF file after the first $2, indented.
new_lines() { [ -f "$1" ] && tail -n +$(($2 + 1)) "$1" | tr -d '\r' | sed 's/^/    /'; return 0; }
# shellcheck disable=SC2012 # names of files this run made, for the reader
list_folder() { (cd "$1" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g'); }

# The sample's product GUID, the key of the uninstall record.
guid=$(tr -d '\r' <sample/UpgradeMOXI.ini | sed -n 's/^PRODUCT_GUID=//p')
[ -n "$guid" ] || fail "no PRODUCT_GUID in sample/UpgradeMOXI.ini"
# A 32-bit program's HKLM\SOFTWARE, seen from the 64-bit reg.exe.
uninstall="HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_$guid"
runonce='HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce'
acpi='HKLM\SYSTEM\CurrentControlSet\Enum\ACPI'

# ---------------------------------------------------------------- the PC
step "The PC before the run"
case $family in
  A) reg_ add "$acpi\\KRV5802" /f >/dev/null
     family_text="hardware family A: the device key $acpi\\KRV5802 exists" ;;
  B) reg_ add "$acpi\\KRV3317" /f >/dev/null
     family_text="hardware family B: the device key $acpi\\KRV3317 exists" ;;
  none) family_text="no device key of either family ($acpi\\KRV5802, KRV3317): it counts as family B" ;;
esac
# The family the programs see, and Toolcase's own delete list there.
if [ $family = A ]; then own_family=A own_list=5802 other_list=3317; else own_family=B own_list=3317 other_list=5802; fi

pf_win='C:\Program Files (x86)'
maker=$prefix/drive_c/"Program Files (x86)"/KORVELL
package=$maker/KORVELLTessaline
staged=$package/Purgekit.dll
if [ "$installed" != none ]; then
  reg_ add "$uninstall" /v DisplayName /d "KORVELL Tessaline" /f >/dev/null
  reg_ add "$uninstall" /v DisplayVersion /d "$installed" /f >/dev/null
  mkdir -p "$package"
  : >"$package/Tessaline.exe"
fi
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
# Toolcase holds the files of both families; the helper removes only its own family's.
make_component Toolcase ZRL-DeleteFile.txt 3317-DeleteFile.txt 5802-DeleteFile.txt

say "$family_text"
if [ "$installed" = none ]; then
  say "KORVELL Tessaline not installed: no uninstall record $uninstall"
else
  say "KORVELL Tessaline $(reg_value "$uninstall" DisplayVersion) installed: $uninstall"
  say "    DisplayVersion = $(reg_value "$uninstall" DisplayVersion)"
fi
say "the maker's folders in $pf_win\\KORVELL:"
for d in "$maker"/*/; do d=${d%/}; say "    $(basename "$d"): $(list_folder "$d")"; done

# ---------------------------------------------------------------- the medium
step "The sample medium"
medium_win='C:\Tessaline Upgrade'
medium=$prefix/drive_c/"Tessaline Upgrade"
lay_out_sample_medium "$bin" "$medium"
medium_version=$(i686-w64-mingw32-strings -el "$medium/Setup.exe" | grep -A1 -x ProductVersion | sed -n 2p)
[ -n "$medium_version" ] || fail "no ProductVersion in the sample Setup.exe"
say "$medium_win (from sample/, the build and its sample fixtures):"
say "    UpgradeMOXI.exe  the upgrade launcher"
say "    Setup.exe        the sample installer, ProductVersion $medium_version; with /s it records"
say "                     its version as installed, without it only tells what it would do"
say "    Setup.iss        its response file (required in silent mode)"
say "    Upgrade\\         UpgradeMOXI.ini (PRODUCT_GUID=$guid), UpgradeMOXI.bat,"
say "                     UpgradeAide.exe (the helper), Purgekit.dll (the sample removal library)"
# shellcheck disable=SC2012,SC2035 # the sample's own delete lists, for the reader
say "                     and the delete lists: $(cd "$medium/Upgrade" && ls *.txt | tr '\n' ',' | sed 's/,$//; s/,/, /g')"

ran_record=$medium/Setup.exe.ran
removal_log=$medium/Upgrade/Purgekit.log
launcher_trace=$medium/UpgradeMOXI.log
helper_trace=$prefix/drive_c/users/$(id -un)/Temp/UpgradeAide.log

# ---------------------------------------------------------------- versions
numeric_version() { [[ $1 =~ ^[0-9]{1,9}(\.[0-9]{1,9}){0,3}$ ]]; }
# The launcher's order of two versions (-1, 0, 1): the first three fields
# as numbers; when they are equal, a version without a fourth field is the
# newer one, and two fourth fields are compared as the launcher does.
version_order() {
  local -a a b
  local i x y
  IFS=. read -ra a <<<"$1"
  IFS=. read -ra b <<<"$2"
  for i in 0 1 2; do
    x=$((10#${a[i]:-0})) y=$((10#${b[i]:-0}))
    if [ $x -ne $y ]; then [ $x -lt $y ] && echo -1 || echo 1; return; fi
  done
  if [ ${#a[@]} -lt 4 ] && [ ${#b[@]} -lt 4 ]; then echo 0; return; fi
  if [ ${#a[@]} -lt 4 ]; then echo 1; return; fi
  if [ ${#b[@]} -lt 4 ]; then echo -1; return; fi
  # A fourth field loses a leading 32 or 64 before it counts.
  x=${a[3]} y=${b[3]}
  case $x in 32?*|64?*) x=${x:2} ;; 32|64) x=0 ;; esac
  case $y in 32?*|64?*) y=${y:2} ;; 32|64) y=0 ;; esac
  x=$((10#$x)) y=$((10#$y))
  if [ $x -lt $y ]; then echo -1; elif [ $x -gt $y ]; then echo 1; else echo 0; fi
}
# What the launcher is meant to do over INSTALLED (empty: nothing installed):
# fresh, upgrade or nothing; empty when this script cannot tell.
expected_road() {
  if [ -z "$1" ]; then echo fresh; return; fi
  numeric_version "$1" && numeric_version "$medium_version" || return 0
  if [ "$(version_order "$1" "$medium_version")" = -1 ]; then echo upgrade; else echo nothing; fi
}
# How INSTALLED stands to the medium's version, in words.
relation() {
  if ! numeric_version "$1" || ! numeric_version "$medium_version"; then echo "is not older than"; return; fi
  case $(version_order "$1" "$medium_version") in
    -1) echo "is older than" ;; 0) echo "is the same version as" ;; *) echo "is newer than" ;;
  esac
}

# ---------------------------------------------------------------- boxes
button_name() { case $1 in ok) echo OK ;; *) echo "${1^}" ;; esac; }
# Waits half a second for a box and relays it: shown here, answered from the
# terminal with --interactive, otherwise with OK (or No) and noted as a
# failure, since a silent run shows no box. Sets relay_confirm (the answer to
# the launcher's Yes/No box), relay_installer (boxes of the installer) and
# relay_errors. Answers 1 when there was none.
relay_box() {
  local i
  for i in 1 2 3 4 5; do [ -f "$relay_dir/box" ] && break; sleep 0.1; done
  [ -f "$relay_dir/box" ] || return 1
  local -a box
  mapfile -t box <"$relay_dir/box"
  [ ${#box[@]} -ge 4 ] || fail "the box relay wrote no box: ${box[*]}"
  local from=${box[1]#from } buttons=${box[2]#buttons} caption=${box[3]#caption }
  local -a text=("${box[@]:4}")
  local choices='' default='' b answer reply kind
  for b in $buttons; do
    case $b in *\*) b=${b%\*}; default=$b ;; esac
    choices="$choices${choices:+, }$(button_name "$b")"
  done
  if [ "$from" = UpgradeMOXI ] && [[ " $buttons " == *" yes"* ]] && [[ " $buttons " == *" no"* ]]; then
    kind=confirm
  elif [ "$from" = Setup ]; then
    kind=installer
  else
    kind=error
  fi
  say "a box of $from.exe, caption \"$caption\":"
  printf '    | %s\n' "${text[@]}"
  say "    buttons: $choices${default:+ (default $(button_name "$default"))}"

  if [ $interactive = 1 ]; then
    if [[ " $buttons " == *" yes"* ]]; then
      local fallback=${default:-no}
      while :; do
        printf 'Yes or No? (Enter: %s) ' "$(button_name "$fallback")"
        IFS= read -r reply || fail "no answer: the terminal was closed while the box was open"
        reply=${reply,,}; [ -n "$reply" ] || reply=$fallback
        case $reply in y|yes) answer=yes; break ;; n|no) answer=no; break ;; esac
        say "please answer Yes or No"
      done
    else
      printf 'Press Enter to click OK. '
      IFS= read -r reply || fail "no answer: the terminal was closed while the box was open"
      answer=ok
    fi
  else
    [[ " $buttons " == *" ok"* ]] && answer=ok || answer=no
    say "    nobody is asked in a silent run: clicked $(button_name "$answer")"
  fi
  rm -f "$relay_dir/done"
  printf '%s\n' "$answer" >"$relay_dir/answer.new"
  mv "$relay_dir/answer.new" "$relay_dir/answer"
  for i in $(seq 1 100); do [ -f "$relay_dir/done" ] && break; sleep 0.1; done
  local result; result=$(cat "$relay_dir/done" 2>/dev/null || true)
  rm -f "$relay_dir/done"
  case $result in
    closed) [ $interactive = 0 ] || say "    clicked $(button_name "$answer")" ;;
    gone) say "    the box had closed by itself before the click" ;;
    *) fail "the box did not close after the click on $(button_name "$answer")" ;;
  esac
  case $kind in
    confirm) relay_confirm=$answer ;;
    installer) relay_installer=$((relay_installer + 1)) ;;
  esac
  if [ $interactive = 0 ] || [ $kind = error ]; then
    relay_errors+=("$from.exe: ${text[*]}")
  fi
  return 0
}
# Runs a program of the machine in the background and relays boxes until it
# and everything started from the medium have ended.
run_relaying() {
  relay_confirm='' relay_installer=0 relay_errors=()
  machine run "$@" </dev/null >/dev/null 2>&1 &
  local job=$! idle=0 rounds=0
  # Quiet twice in a row: a program just started by another may not show yet.
  while [ $idle -lt 2 ]; do
    if relay_box; then idle=0; continue; fi
    kill -0 $relay_job 2>/dev/null || fail "the box relay ended; see build/sample-run/relay.log"
    if kill -0 $job 2>/dev/null || [ -n "$(machine_processes 'Tessaline Upgrade')" ]; then
      idle=0
    else
      idle=$((idle + 1))
    fi
    rounds=$((rounds + 1))
    [ $rounds -lt 240 ] || fail "still running after two minutes: $(ps -o args= -p "$(machine_processes 'Tessaline Upgrade' | head -1)" 2>/dev/null)"
  done
  wait $job 2>/dev/null || true
}
no_error_boxes() {
  [ ${#relay_errors[@]} -eq 0 ] && return 0
  say
  if [ $interactive = 1 ]; then say "an error box ended the run:"; else say "a box, which a silent run never shows, ended the run:"; fi
  printf '    %s\n' "${relay_errors[@]}"
  fail "$1: stopped by the box above"
}

# ---------------------------------------------------------------- one launcher run
# Starts the launcher, relays its boxes, waits for whatever it started, and
# tells what it did from what it left behind.
launcher_run() {
  local before expect
  before=$(reg_value "$uninstall" DisplayVersion)
  expect=$(expected_road "$before")
  [ -z "$(reg_value "$runonce" SetupMOXI)" ] || fail "a RunOnce value is already there before the run"
  local ran0 removal0 trace0 helper0 staged0=
  ran0=$(lines_in "$ran_record") removal0=$(lines_in "$removal_log")
  trace0=$(lines_in "$launcher_trace") helper0=$(lines_in "$helper_trace")
  [ -f "$staged" ] && staged0=$(stat -c %z "$staged")

  run_relaying "$medium_win\\UpgradeMOXI.exe" "${launcher_args[@]}"
  no_error_boxes UpgradeMOXI.exe

  local command ran_now removal_now staged_now=0 road
  command=$(reg_value "$runonce" SetupMOXI)
  ran_now=$(lines_in "$ran_record") removal_now=$(lines_in "$removal_log")
  [ -f "$staged" ] && [ "$(stat -c %z "$staged")" != "$staged0" ] && staged_now=1
  if [ $staged_now = 1 ]; then cmp -s "$staged" "$medium/Upgrade/Purgekit.dll" || fail "the staged Purgekit.dll is not the medium's"; fi
  if [ "$relay_confirm" = no ]; then road=declined
  elif [ -n "$command" ]; then road=upgrade
  elif [ "$ran_now" != "$ran0" ]; then road=fresh
  else road=nothing; fi

  # The road against the one the launcher is meant to take.
  local meant=$road
  [ $road = declined ] && meant=upgrade
  [ -z "$expect" ] || [ "$meant" = "$expect" ] ||
    fail "the launcher took the road '$road' where '$expect' was meant (installed '${before:-nothing}', medium $medium_version)"
  if [ $meant = upgrade ] && [ $interactive = 1 ] && [ -z "$relay_confirm" ]; then
    fail "the launcher went on to the upgrade without asking"
  fi
  if [ $meant != upgrade ] && [ -n "$relay_confirm" ]; then
    fail "the launcher asked for an upgrade, and then did not take that road"
  fi

  case $road in
    fresh)
      say "decision: no uninstall record of the product -> fresh install: it starts Setup.exe"
      say "started: Setup.exe$setup_switch; the installer's own record of its start:"
      new_lines "$ran_record" "$ran0"
      local now; now=$(reg_value "$uninstall" DisplayVersion)
      if [ $interactive = 0 ]; then
        [ "$now" = "$medium_version" ] || fail "the installer did not record $medium_version"
        [ -d "$package" ] || fail "the installer did not make the package folder"
        say "it recorded DisplayVersion $now and made $pf_win\\KORVELL\\KORVELLTessaline"
      else
        [ $relay_installer -ge 1 ] || fail "the installer, started without /s, showed no box"
        [ -z "$now" ] || fail "the installer recorded $now although it was started without /s"
        say "started without /s, the sample installer only told what it would do: nothing installed"
      fi
      [ $staged_now = 0 ] || fail "a fresh install staged Purgekit.dll"
      [ "$removal_now" = "$removal0" ] || fail "a fresh install ran the removal library"
      say "no removal library staged, no batch file, no helper: the maker's other folders are as they were"
      ;;
    upgrade|declined)
      say "decision: installed $before is older than the medium's $medium_version -> upgrade"
      if [ $road = declined ]; then
        [ $staged_now = 0 ] && [ -z "$command" ] && [ "$ran_now" = "$ran0" ] && [ "$removal_now" = "$removal0" ] ||
          fail "the launcher went on although the answer was No"
        say "asked first (the box above); the answer No stops it: nothing staged, nothing started,"
        say "nothing registered"
      else
        [ $interactive = 0 ] || say "asked first (the box above); the answer Yes lets it go on"
        local stage_meant=0
        if [ "$before" = 1.0.11 ] || [ "$before" = 1.0.12 ]; then [ $own_family = B ] && stage_meant=1; fi
        if [ $staged_now = 1 ]; then
          [ $stage_meant = 1 ] || fail "Purgekit.dll was staged over $before on family $own_family"
          say "staged: Upgrade\\Purgekit.dll copied into $pf_win\\KORVELL\\KORVELLTessaline"
          say "        (over 1.0.11 and 1.0.12 on family B)"
        else
          [ $stage_meant = 0 ] || fail "Purgekit.dll was not staged"
          if [ $own_family = A ]; then
            say "staged: nothing (family A never gets the removal library staged)"
          else
            say "staged: nothing (the removal library is staged only over 1.0.11 and 1.0.12)"
          fi
        fi
        say "started: Upgrade\\UpgradeMOXI.bat \"$medium_win\" $guid${launcher_switch:+ $launcher_switch}, which ran"
        say "         Upgrade\\UpgradeAide.exe \"$medium_win\"${launcher_switch:+ $launcher_switch}"
        say
        say "the helper handed each component folder to the removal library with its delete list,"
        say "Toolcase with ZRL-DeleteFile.txt and, on family $own_family, $own_list-DeleteFile.txt"
        say "what the removal library removed (Upgrade\\Purgekit.log):"
        if [ "$removal_now" = "$removal0" ]; then say "    nothing (nothing of the lists is left)"; else new_lines "$removal_log" "$removal0"; fi
        local f
        for f in "Krv${own_list}Hotkey.exe" "Krv${own_list}Hotkey.dll" ZRLTool.exe; do
          [ ! -e "$maker/Toolcase/$f" ] || fail "Toolcase\\$f is still there"
        done
        for f in "Krv${other_list}Hotkey.exe" "Krv${other_list}Hotkey.dll"; do
          [ -e "$maker/Toolcase/$f" ] || fail "Toolcase\\$f, a file of the other family, was removed"
        done
        say "left in place:"
        for d in "$maker"/*/; do d=${d%/}; say "    $(basename "$d"): $(list_folder "$d")"; done
        say
        say "the helper's RunOnce value (wine reg query):"
        reg_ query "$runonce" /v SetupMOXI | grep SetupMOXI | sed 's/^ */    /'
        local copy; copy=$(copy_of "$command")
        [ -n "$copy" ] && [ -d "$copy" ] || fail "the RunOnce value does not run a setup copy: $command"
        cmp -s "$copy/Setup.exe" "$medium/Setup.exe" || fail "the copy's Setup.exe is not the medium's"
        [ ! -e "$copy/Upgrade" ] && [ ! -e "$copy/UpgradeMOXI.exe" ] || fail "the copy holds the upgrade folder or the launcher"
        say "it runs the helper's copy of the setup folder, made before the first removal call in a new"
        say "folder that only administrators and SYSTEM can change: C:\\windows\\Temp\\$(basename "$copy")"
        say "    holding $(list_folder "$copy") (everything but UpgradeMOXI.exe, its log and Upgrade\\),"
        say "    so that the logon runs what was checked, whatever happens to the medium meanwhile"
      fi
      ;;
    nothing)
      say "decision: installed $before $(relation "$before") the medium's $medium_version -> nothing to do"
      [ -z "$(machine_processes 'Tessaline Upgrade')" ] || fail "the launcher left something running"
      [ "$removal_now" = "$removal0" ] || fail "the run started the batch file"
      [ $staged_now = 0 ] || fail "the run staged Purgekit.dll"
      say "no box, nothing started, nothing registered"
      ;;
  esac
  if [ $debug = 1 ]; then
    say
    say "the launcher's trace, appended to $medium_win\\UpgradeMOXI.log:"
    new_lines "$launcher_trace" "$trace0"
    if [ "$(lines_in "$helper_trace")" != "$helper0" ]; then
      say "the helper's trace, which the batch file appends to %TEMP%\\UpgradeAide.log:"
      new_lines "$helper_trace" "$helper0"
    fi
  fi
}

# ---------------------------------------------------------------- first run
step "$run_title$run_note"
first=$(reg_value "$uninstall" DisplayVersion)
launcher_run

# ---------------------------------------------------------------- next logon
step "The next logon (wineboot -r runs HKLM RunOnce as Windows does at logon)"
command=$(reg_value "$runonce" SetupMOXI)
before=$(reg_value "$uninstall" DisplayVersion)
# A registered command runs the helper's copy, which keeps its own record.
medium_ran_record=$ran_record
if [ -n "$command" ]; then
  copy=$(copy_of "$command")
  [ -n "$copy" ] || fail "the RunOnce value does not run a setup copy: $command"
  ran_record=$copy/Setup.exe.ran
fi
ran0=$(lines_in "$ran_record") medium_ran0=$(lines_in "$medium_ran_record")
run_relaying wineboot.exe -r
no_error_boxes "the logon"
left=$(reg_value "$runonce" SetupMOXI)
[ -z "$left" ] || fail "the logon left the RunOnce value: $left"
now=$(reg_value "$uninstall" DisplayVersion)
if [ -n "$command" ]; then
  [ "$(lines_in "$ran_record")" != "$ran0" ] || fail "the installer did not run at the logon"
  [ "$(lines_in "$medium_ran_record")" = "$medium_ran0" ] || fail "the medium's Setup.exe ran at the logon"
  say "the value was deleted and its command run, the copy's Setup.exe; its own record of its start:"
  new_lines "$ran_record" "$ran0"
  case $command in
    *' /s')
      say "DisplayVersion is now $now"
      [ "$now" = "$medium_version" ] || fail "the installer did not record $medium_version" ;;
    *)
      [ $relay_installer -ge 1 ] || fail "the installer, started without /s, showed no box"
      [ "$now" = "$before" ] || fail "the installer changed DisplayVersion without /s"
      say "started without /s, the sample installer only told what it would do (the box above):"
      say "DisplayVersion is still $now" ;;
  esac
else
  [ "$(lines_in "$ran_record")" = "$ran0" ] || fail "the logon started the installer, which nobody registered"
  say "nothing is registered under RunOnce: the logon runs nothing of the upgrade"
  if [ -n "$now" ]; then say "DisplayVersion is $now"; else say "DisplayVersion: none, nothing is installed"; fi
fi

# ---------------------------------------------------------------- second run
ran_record=$medium_ran_record
step "$run_title again$run_note"
launcher_run

step "Done"
last=$(reg_value "$uninstall" DisplayVersion)
if [ -z "$first" ] && [ -z "$last" ]; then
  say "KORVELL Tessaline is still not installed."
elif [ -z "$first" ]; then
  say "KORVELL Tessaline $last was installed."
elif [ "$first" != "$last" ]; then
  say "KORVELL Tessaline went from $first to $last."
else
  say "KORVELL Tessaline stayed at $last."
fi
pending=$(reg_value "$runonce" SetupMOXI)
[ -z "$pending" ] || say "Registered for a further logon, which this run does not make: $pending"
say "The Wine machine is removed again."
