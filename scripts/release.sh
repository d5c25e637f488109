#!/usr/bin/env bash
# The release a medium author ships from: a folder and a zip of it, named
# after the programs' version block (common/version_block.rc).
#
#   bash scripts/release.sh [--out DIR]
#
# It installs what is missing (scripts/bootstrap.sh) and builds with the
# release preset first; KORVELL_BUILD_DIR=<build tree> takes an existing
# build instead. The release goes into build/release-package/ (or DIR) as
# korvell-upgrade-<version>/ and korvell-upgrade-<version>.zip (the
# programs, the checker with its Linux wrapper, the template medium, the
# removal library's kit, the docs); an earlier
# release of the same name there is removed first, so that a failed run
# leaves none behind. docs/release.md describes the layout.
#
# Signing (Authenticode, SHA-256, every .exe and .dll), when
# KORVELL_SIGN_PFX names a PKCS#12 file:
#   KORVELL_SIGN_PASSWORD       its password (empty or unset: none)
#   KORVELL_SIGN_CAFILE         the trusted roots (PEM) to verify the
#                               signatures against; default: the certificate
#                               itself when it is self-signed, else the
#                               system's CA store
#   KORVELL_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
#   KORVELL_SIGN_URL            the publisher's web address in the signature
#                               (optional)
# Without KORVELL_SIGN_PFX the release is unsigned, and says so.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
repo=$(pwd)
# Paths given by the caller are meant from the caller's folder.
absolute() { case $1 in /*|'') printf '%s' "$1" ;; *) printf '%s/%s' "$caller" "$1" ;; esac; }

say() { printf 'release: %s\n' "$*"; }
warn() { printf 'release: WARNING: %s\n' "$*" >&2; }
fail() { printf 'release: %s\n' "$*" >&2; exit 1; }

usage() {
  cat <<'EOF'
usage: bash scripts/release.sh [--out DIR]

  --out DIR  where the release folder and its zip go (default build/release-package)
  --help     this text

Signing: KORVELL_SIGN_PFX (a PKCS#12 file), KORVELL_SIGN_PASSWORD, and optionally
KORVELL_SIGN_CAFILE, KORVELL_SIGN_TIMESTAMP_URL, KORVELL_SIGN_URL (see docs/release.md).
KORVELL_BUILD_DIR=<build tree> takes an existing build instead of building.
EOF
}
usage_error() { printf 'release: %s\n' "$1" >&2; usage >&2; exit 2; }

out=$repo/build/release-package
while [ $# -gt 0 ]; do
  case $1 in
    --help|-h) usage; exit 0 ;;
    --out=*) out=${1#*=} ;;
    --out) [ $# -ge 2 ] || usage_error "--out needs a folder"; out=$2; shift ;;
    *) usage_error "unknown option '$1'" ;;
  esac
  shift
done
[ -n "$out" ] || usage_error "--out needs a folder"
out=$(absolute "$out")
for var in KORVELL_BUILD_DIR KORVELL_SIGN_PFX KORVELL_SIGN_CAFILE; do
  [ -z "${!var:-}" ] || printf -v "$var" '%s' "$(absolute "${!var}")"
done

# ---------------------------------------------------------------- version
# The four places of the version block must agree: the release is named
# after them, and the programs are checked against them below.
block=common/version_block.rc
numbers() { sed -n "s/^$1[[:space:]]*\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\)[[:space:]]*\$/\1.\2.\3.\4/p" "$block"; }
text() { sed -n "s/.*VALUE \"$1\",[[:space:]]*\"\([^\"]*\)\".*/\1/p" "$block"; }
version=$(numbers FILEVERSION)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no FILEVERSION a,b,c,d in $block"
for other in "$(numbers PRODUCTVERSION)" "$(text FileVersion)" "$(text ProductVersion)"; do
  [ "$other" = "$version" ] ||
    fail "$block disagrees with itself: FILEVERSION $version, but also '$other'"
done
name=korvell-upgrade-$version

mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -e "$out/$name" ] || [ -e "$out/$name.zip" ]; then
  say "removing the earlier $name from $out"
  rm -rf "${out:?}/$name" "${out:?}/$name.zip"
fi

work=$(mktemp -d)
staging=
finished=0
cleanup() {
  rm -rf "$work"
  [ -z "$staging" ] || rm -rf "$staging"
  # Half a release must never pass for a whole one.
  [ $finished = 1 ] || rm -rf "${out:?}/$name" "${out:?}/$name.zip"
}
trap cleanup EXIT

# ---------------------------------------------------------------- tools
bin=${KORVELL_BUILD_DIR:-$repo/build/release}
[ -n "${KORVELL_BUILD_DIR:-}" ] || bash scripts/bootstrap.sh  # installs only what is missing
for tool in osslsigncode openssl zip sha256sum i686-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/bootstrap.sh installs it)"
done

# ---------------------------------------------------------------- certificate
# Read before the build, so that a wrong password fails at once.
for var in KORVELL_SIGN_PASSWORD KORVELL_SIGN_CAFILE KORVELL_SIGN_TIMESTAMP_URL KORVELL_SIGN_URL; do
  [ -n "${KORVELL_SIGN_PFX:-}" ] || [ -z "${!var:-}" ] ||
    fail "$var is set but KORVELL_SIGN_PFX is not: no certificate to sign with"
done
signing=0
if [ -n "${KORVELL_SIGN_PFX:-}" ]; then
  signing=1
  pfx=$KORVELL_SIGN_PFX
  [ -f "$pfx" ] && [ -r "$pfx" ] || fail "KORVELL_SIGN_PFX: no readable file at $pfx"
  # The password goes to both tools in a file of our own, never on a command
  # line, and leaves the environment of everything started from here.
  pass_file=$work/password
  (umask 077; printf '%s' "${KORVELL_SIGN_PASSWORD:-}" >"$pass_file")
  chmod 600 "$pass_file"
  unset KORVELL_SIGN_PASSWORD
  if [ -s "$pass_file" ]; then
    openssl_pass=(-passin "file:$pass_file"); sign_pass=(-readpass "$pass_file")
  else
    openssl_pass=(-passin pass:); sign_pass=()
  fi
  # PFX files exported by older Windows use RC2, which OpenSSL 3 reads only
  # with its legacy provider.
  if ! openssl pkcs12 -in "$pfx" "${openssl_pass[@]}" -nokeys -clcerts -out "$work/signer.pem" \
         2>"$work/openssl.log" &&
     ! openssl pkcs12 -legacy -in "$pfx" "${openssl_pass[@]}" -nokeys -clcerts -out "$work/signer.pem" \
         2>>"$work/openssl.log"; then
    if grep -q 'Mac verify error' "$work/openssl.log"; then
      fail "KORVELL_SIGN_PFX ($pfx) does not open: wrong password (KORVELL_SIGN_PASSWORD)"
    fi
    fail "KORVELL_SIGN_PFX ($pfx) is not a PKCS#12 file that OpenSSL can read"
  fi
  grep -q 'BEGIN CERTIFICATE' "$work/signer.pem" || fail "KORVELL_SIGN_PFX ($pfx) holds no certificate of its key"
  signer=$(openssl x509 -in "$work/signer.pem" -noout -subject -nameopt RFC2253); signer=${signer#subject=}
  issuer=$(openssl x509 -in "$work/signer.pem" -noout -issuer -nameopt RFC2253); issuer=${issuer#issuer=}
  ca_args=()
  if [ -n "${KORVELL_SIGN_CAFILE:-}" ]; then
    [ -f "$KORVELL_SIGN_CAFILE" ] && [ -r "$KORVELL_SIGN_CAFILE" ] ||
      fail "KORVELL_SIGN_CAFILE: no readable file at $KORVELL_SIGN_CAFILE"
    ca_args=(-CAfile "$KORVELL_SIGN_CAFILE"); trusted=$KORVELL_SIGN_CAFILE
  elif [ "$signer" = "$issuer" ]; then
    ca_args=(-CAfile "$work/signer.pem"); trusted="the certificate itself"
    warn "the certificate ($signer) is self-signed: Windows trusts it only where it has been installed as a trusted root and publisher; elsewhere the prompt still says \"Unknown publisher\""
  else
    trusted="the system's CA store"
  fi
  sign_extra=()
  [ -z "${KORVELL_SIGN_URL:-}" ] || sign_extra+=(-i "$KORVELL_SIGN_URL")
  [ -z "${KORVELL_SIGN_TIMESTAMP_URL:-}" ] || sign_extra+=(-ts "$KORVELL_SIGN_TIMESTAMP_URL")
  say "signing as $signer (issued by $issuer)"
else
  unsigned_warning="no code-signing certificate (KORVELL_SIGN_PFX is not set): this release is UNSIGNED. The medium's programs run elevated, and Windows asks for an unsigned one with an \"Unknown publisher\" prompt. Sign it before it goes to users."
  warn "$unsigned_warning"
fi

# ---------------------------------------------------------------- build
if [ -z "${KORVELL_BUILD_DIR:-}" ]; then
  cmake --preset release
  cmake --build --preset release --target UpgradeMOXI UpgradeAide UpgradeDeploy MediumCheck Purgekit
fi

# Release path and where it comes from; medium/ is laid out as on a medium.
targets=() sources=()
add() { targets+=("$1"); sources+=("$2"); }
add medium/UpgradeMOXI.exe         "$bin/UpgradeMOXI/UpgradeMOXI.exe"
add medium/UpgradeDeploy.exe       "$bin/UpgradeDeploy/UpgradeDeploy.exe"
add medium/Upgrade/UpgradeAide.exe "$bin/UpgradeAide/UpgradeAide.exe"
add tools/MediumCheck.exe          "$bin/MediumCheck/MediumCheck.exe"
add tools/MediumCheck.sh           "$repo/MediumCheck/MediumCheck.sh"
add sdk/Purgekit.dll               "$bin/Purgekit/Purgekit.dll"
add sdk/Purgekit.h                 "$repo/Purgekit/Purgekit.h"
add sdk/Purgekit.def               "$repo/Purgekit/Purgekit.def"
add sdk/Purgekit.cpp               "$repo/Purgekit/Purgekit.cpp"
add sdk/delete_list.h              "$repo/Purgekit/delete_list.h"
add LICENSE                        "$repo/LICENSE"
add CHANGELOG.md                   "$repo/CHANGELOG.md"
for source in "${sources[@]}"; do
  [ -f "$source" ] || fail "missing: $source"
done

# A stale build tree would ship programs of another version under this name.
for prog in UpgradeMOXI UpgradeAide UpgradeDeploy; do
  built=$(i686-w64-mingw32-windres -i "$bin/$prog/$prog.exe" -O rc 2>/dev/null |
          sed -n 's/^ *FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\) *$/\1.\2.\3.\4/p') || built=
  [ "$built" = "$version" ] ||
    fail "$bin/$prog/$prog.exe carries version '${built:-none}', $block says $version: rebuild"
done

# ---------------------------------------------------------------- assemble
staging=$(mktemp -d "$out/.$name.XXXXXX")
release=$staging/$name
for i in "${!targets[@]}"; do
  install -D -m 644 "${sources[$i]}" "$release/${targets[$i]}"
done
cp -R docs "$release/docs"
# The template medium, byte for byte (its files keep their CR LF line ends).
cp -R template "$release/template"
find "$release" -type d -exec chmod 755 {} +
find "$release" -type f -exec chmod 644 {} +
chmod 755 "$release/tools/MediumCheck.sh"

# The description is what the elevation prompt shows as the program's name.
describe() {
  case $(basename "$1") in
    UpgradeMOXI.exe) echo "KORVELL Tessaline upgrade launcher" ;;
    UpgradeAide.exe) echo "KORVELL Tessaline upgrade helper" ;;
    UpgradeDeploy.exe) echo "KORVELL Tessaline deployment runner" ;;
    MediumCheck.exe) echo "KORVELL Tessaline medium checker" ;;
    Purgekit.dll) echo "KORVELL Tessaline removal library (reference)" ;;
    *) echo "KORVELL Tessaline upgrade" ;;
  esac
}

if [ $signing = 1 ]; then
  mapfile -t binaries < <(cd "$release" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) -printf '%P\n' | LC_ALL=C sort)
  for f in "${binaries[@]}"; do
    osslsigncode sign -pkcs12 "$pfx" "${sign_pass[@]}" -h sha256 -n "$(describe "$f")" "${sign_extra[@]}" \
      -in "$release/$f" -out "$release/$f.signed" >"$work/sign.log" 2>&1 ||
      { cat "$work/sign.log" >&2; fail "signing $f failed"; }
    mv "$release/$f.signed" "$release/$f"
    chmod 644 "$release/$f"
  done
  for f in "${binaries[@]}"; do
    osslsigncode verify "${ca_args[@]}" -in "$release/$f" >"$work/verify.log" 2>&1 ||
      { cat "$work/verify.log" >&2
        fail "the signature of $f does not verify against $trusted (KORVELL_SIGN_CAFILE names the roots to trust)"; }
    say "signed and verified: $f"
  done
fi

# The sums come last, over the files as shipped.
(cd "$release" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$release/SHA256SUMS"
chmod 644 "$release/SHA256SUMS"

(cd "$staging" && find "$name" -type f | LC_ALL=C sort | zip -q -X -@ "$name.zip")
mv "$release" "$out/$name"
mv "$staging/$name.zip" "$out/$name.zip"
finished=1

count=$(find "$out/$name" -type f | wc -l)
say "$out/$name/ ($count files) and $out/$name.zip"
if [ $signing = 1 ]; then
  say "signed by $signer (SHA-256${KORVELL_SIGN_TIMESTAMP_URL:+, time-stamped}), verified against $trusted"
else
  warn "$unsigned_warning"
fi
