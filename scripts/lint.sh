#!/usr/bin/env bash
# The checks that keep the code clean; each must be silent.
#   bash scripts/lint.sh
# Format: every C++ file of the repository as .clang-format lays it out
# (clang-format -i on a file fixes it).
# Shell: every shell script (scripts/, tests/release/, tests/bench/,
# .ci/run) clean at shellcheck's default severity; a finding that is meant
# gets a disable directive with its reason on the line before. SC2015 is
# left out: the scripts' guard `[ a ] && [ b ] || fail ...` means to fail
# when either test does not hold, which is what that note doubts.
# clang-tidy: the checks of .clang-tidy over every C++ source, compiled as
# the release build compiles it for i686-w64-mingw32 (its compile commands;
# the build tree is configured first when it has none), and the static
# analyzer's path checks over the programs' own sources.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: the files above are not formatted; run clang-format -i on them" >&2
  status=1
fi

mapfile -t scripts < <(git ls-files 'scripts/*.sh' 'tests/release/*.sh' 'tests/bench/*.sh' .ci/run)
if ! shellcheck --exclude=SC2015 "${scripts[@]}"; then
  echo "lint: shellcheck found the above" >&2
  status=1
fi

# ---------------------------------------------------------------- clang-tidy
bin=build/release
[ -f "$bin/compile_commands.json" ] || cmake --preset release >/dev/null
db=$bin/clang-tidy
mkdir -p "$db"
# The commands less the GCC options that clang does not know.
sed -e 's/ -fno-tree-loop-distribute-patterns//g' -e 's/ --param=[^ ]*//g' "$bin/compile_commands.json" >"$db/compile_commands.json"

# Clang knows the target from the compiler's name, but not where Debian's
# MinGW-w64 keeps its headers: the C headers under the sysroot, the C++
# library's with GCC (as that GCC itself lists them), none of the host's.
gcc=i686-w64-mingw32-g++-posix
target=(--extra-arg=--target=i686-w64-mingw32 --extra-arg=--sysroot=/usr/i686-w64-mingw32
        --extra-arg=-nostdinc++)
while read -r dir; do
  target+=("--extra-arg=-isystem$dir")
done < <("$gcc" -xc++ -E -v - </dev/null 2>&1 |
         sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list\./s|^ \(.*/c++.*\)$|\1|p')
[ ${#target[@]} -gt 3 ] || { echo "lint: $gcc lists no C++ header folders" >&2; exit 1; }

# The analyzer follows each path through a function: a null or uninitialised
# value used, a call through a function pointer that may be null (the system
# DLL loader's), memory freed twice or leaked, a stored result never read.
# It costs half a minute for each GoogleTest file, so it reads the programs,
# the checker and the removal library, not their tests.
analyzer='clang-analyzer-core.*,clang-analyzer-cplusplus.*,clang-analyzer-unix.*,clang-analyzer-deadcode.DeadStores,clang-analyzer-security.insecureAPI.strcpy'
repo=$(pwd)
mapfile -t units < <(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' "$db/compile_commands.json" |
                     grep "^$repo/" | grep -v "^$repo/build/" | sort -u)
programs=() others=()
for unit in "${units[@]}"; do
  case ${unit#"$repo"/} in
    Purgekit/tests/*) others+=("$unit") ;;
    common/* | UpgradeMOXI/* | UpgradeAide/* | MediumCheck/* | Purgekit/*) programs+=("$unit") ;;
    *) others+=("$unit") ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || { echo "lint: no sources in $bin/compile_commands.json" >&2; exit 1; }

tidy() {  # extra checks, then the files; each file's findings printed whole
  local checks=$1
  shift
  # shellcheck disable=SC2016 # the inner shell expands it
  printf '%s\0' "$@" | xargs -0 -r -P "$jobs" -I{} sh -c \
    'out=$(clang-tidy "$@" 2>&1) || { printf "%s\n" "$out"; exit 1; }' clang-tidy \
    -p "$db" --quiet --checks="$checks" "${target[@]}" {}
}
tidy_ok=1
tidy "$analyzer" "${programs[@]}" || tidy_ok=0
tidy "" "${others[@]}" || tidy_ok=0
# The box tools that the sample run and the gallery build themselves, with
# their options.
for tool in "scripts/box_relay.cpp -std=c++17 -Itests/bench" "scripts/gallery/box_shot.cpp -std=c++17 -municode -Itests/bench"; do
  read -r file options <<<"$tool"
  # shellcheck disable=SC2086 # one word for each option
  out=$(clang-tidy --quiet "${target[@]}" "$file" -- $options 2>&1) || { printf '%s\n' "$out"; tidy_ok=0; }
done
if [ $tidy_ok = 0 ]; then
  echo "lint: clang-tidy found the above" >&2
  status=1
fi
exit $status
