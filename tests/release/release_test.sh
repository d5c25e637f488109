#!/usr/bin/env bash
# scripts/release.sh against a finished build tree, with throwaway
# certificates made here: a signed release verifies and its sums and zip
# match the folder; a certificate that cannot be used, or a check that
# fails, leaves no release behind; an unsigned release holds the build's
# own files, unsigned. No network, no standard input, no Wine.
#
#   bash tests/release/release_test.sh <build tree> <work folder>
set -euo pipefail
# shellcheck source=tests/release/release_common.sh
. "$(dirname "$0")/release_common.sh"
release_test_start "$1" "$2"

version=$(sed -n 's/.*VALUE "FileVersion", *"\([0-9.]*\)".*/\1/p' "$repo/common/version_block.rc")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no FileVersion in common/version_block.rc"; exit 1; }
name=korvell-upgrade-$version

# ---------------------------------------------------------------- certificates
# A password that a careless script would mangle or show: blanks, $, quotes.
# shellcheck disable=SC2016 # meant literally, a $ that no script may expand
password='Thr0waway pass $HOME "q" !'
certs=$work/certs
mkdir -p "$certs"
(umask 077; printf '%s' "$password" >"$certs/password")
signing_ext='keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
basicConstraints=CA:FALSE'
printf '%s\n' "$signing_ext" >"$certs/signing.ext"
quiet() { "$@" >/dev/null 2>"$certs/openssl.log" || { show "$certs/openssl.log"; exit 1; }; }
root() { # key and certificate of a self-signed root: file stem, common name
  quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$certs/$1.key" -out "$certs/$1.pem" \
    -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
# The self-signed code-signing certificate.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$certs/self.key" -out "$certs/self.pem" \
  -subj "/CN=Korvell Release Test Self" \
  -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning
quiet openssl pkcs12 -export -inkey "$certs/self.key" -in "$certs/self.pem" -out "$certs/self.pfx" \
  -passout "file:$certs/password"
# A publisher certificate under a root of its own, as a CA issues one.
root ca "Korvell Release Test Root"
quiet openssl req -new -newkey rsa:2048 -nodes -keyout "$certs/leaf.key" -out "$certs/leaf.csr" \
  -subj "/CN=Korvell Release Test Publisher"
quiet openssl x509 -req -in "$certs/leaf.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -set_serial 2 \
  -days 2 -extfile "$certs/signing.ext" -out "$certs/leaf.pem"
quiet openssl pkcs12 -export -inkey "$certs/leaf.key" -in "$certs/leaf.pem" -certfile "$certs/ca.pem" \
  -out "$certs/leaf.pfx" -passout "file:$certs/password"
# A root that vouches for neither.
root other "Unrelated Test Root"

# ---------------------------------------------------------------- running it
# osslsigncode and openssl are seen through shims that record how the
# release starts them: the command line, whether the password is in their
# environment, and the mode of the password file they are handed.
shim=$work/shim
argv_log=$work/argv.log
mkdir -p "$shim"
: >"$argv_log"
for tool in osslsigncode openssl; do
  real=$(command -v "$tool")
  cat >"$shim/$tool" <<EOF
#!/bin/sh
log=\$RELEASE_TEST_ARGV_LOG
printf '$tool' >>"\$log"; for a in "\$@"; do printf ' [%s]' "\$a" >>"\$log"; done; printf '\n' >>"\$log"
[ -z "\${KORVELL_SIGN_PASSWORD+x}" ] || printf 'password in the environment\n' >>"\$log"
prev=
for a in "\$@"; do
  case \$prev:\$a in
    -readpass:*) printf 'password file mode %s\n' "\$(stat -c %a "\$a")" >>"\$log" ;;
    -passin:file:*) printf 'password file mode %s\n' "\$(stat -c %a "\${a#file:}")" >>"\$log" ;;
  esac
  prev=\$a
done
exec "$real" "\$@"
EOF
  chmod 755 "$shim/$tool"
done

mkdir -p "$work/tmp"
status=0
run_release() { # out folder, log, then VAR=value words for its environment
  local out=$1 log=$2
  shift 2
  set +e
  env -u KORVELL_SIGN_PFX -u KORVELL_SIGN_PASSWORD -u KORVELL_SIGN_CAFILE \
      -u KORVELL_SIGN_TIMESTAMP_URL -u KORVELL_SIGN_URL \
      PATH="$shim:$PATH" TMPDIR="$work/tmp" RELEASE_TEST_ARGV_LOG="$argv_log" KORVELL_BUILD_DIR="$bin" "$@" \
      bash "$repo/scripts/release.sh" --out "$out" </dev/null >"$log" 2>&1
  status=$?
  set -e
  if grep -qF -- "$password" "$log"; then fail "$log shows the password"; fi
  if [ -n "$(ls -A "$work/tmp")" ]; then
    fail "temporary files left behind after $log:"; ls -lA "$work/tmp"; rm -rf "${work:?}/tmp/"*
  fi
}

# Release path of each program, and its build output.
programs=(
  "medium/UpgradeMOXI.exe UpgradeMOXI/UpgradeMOXI.exe"
  "medium/Upgrade/UpgradeAide.exe UpgradeAide/UpgradeAide.exe"
  "tools/MediumCheck.exe MediumCheck/MediumCheck.exe"
  "sdk/Purgekit.dll Purgekit/Purgekit.dll"
)
# Every file of a release: the programs, the SDK's text files, the guide as
# it is in the repository, LICENSE, CHANGELOG.md and the sums.
{
  for p in "${programs[@]}"; do echo "${p%% *}"; done
  printf '%s\n' sdk/Purgekit.h sdk/Purgekit.def sdk/Purgekit.cpp sdk/delete_list.h tools/MediumCheck.sh LICENSE \
    CHANGELOG.md SHA256SUMS
  (cd "$repo" && find docs template -type f)
} | LC_ALL=C sort >"$work/expected-files"

# The folder holds exactly the expected files, the copied ones unchanged;
# SHA256SUMS lists every other file and matches; the zip holds the folder.
check_release() { # out folder, label
  local out=$1 label=$2 rel=$1/$name
  [ -d "$rel" ] || { fail "$label: no folder $rel"; return; }
  [ -f "$out/$name.zip" ] || fail "$label: no $out/$name.zip"
  local listing
  # shellcheck disable=SC2012 # names the release made itself, in ls's order
  listing=$(ls -A "$out" | tr '\n' ' ')
  [ "$listing" = "$name $name.zip " ] || fail "$label: $out holds '$listing'"
  (cd "$rel" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/$label-files"
  diff -u "$work/expected-files" "$work/$label-files" >"$work/$label-files.diff" ||
    { fail "$label: the release's files differ from the expected ones"; show "$work/$label-files.diff"; }
  diff -r "$repo/docs" "$rel/docs" >/dev/null || fail "$label: docs/ differs from the repository's"
  diff -r "$repo/template" "$rel/template" >/dev/null || fail "$label: template/ differs from the repository's"
  local pair
  for pair in "Purgekit/Purgekit.h sdk/Purgekit.h" "Purgekit/Purgekit.def sdk/Purgekit.def" \
              "Purgekit/Purgekit.cpp sdk/Purgekit.cpp" "Purgekit/delete_list.h sdk/delete_list.h" \
              "MediumCheck/MediumCheck.sh tools/MediumCheck.sh" \
              "LICENSE LICENSE" "CHANGELOG.md CHANGELOG.md"; do
    cmp -s "$repo/${pair%% *}" "$rel/${pair#* }" || fail "$label: ${pair#* } differs from ${pair%% *}"
  done
  (cd "$rel" && sha256sum --strict -c SHA256SUMS) >"$work/$label-sums.log" 2>&1 ||
    { fail "$label: sha256sum -c SHA256SUMS"; show "$work/$label-sums.log"; }
  sed 's/^[0-9a-f]\{64\}  //' "$rel/SHA256SUMS" | LC_ALL=C sort >"$work/$label-summed"
  grep -vx SHA256SUMS "$work/expected-files" | diff -u - "$work/$label-summed" >"$work/$label-summed.diff" ||
    { fail "$label: SHA256SUMS does not list every other file once"; show "$work/$label-summed.diff"; }
  rm -rf "$work/$label-unzipped"
  mkdir -p "$work/$label-unzipped"
  (cd "$work/$label-unzipped" && unzip -q "$out/$name.zip") ||
    fail "$label: unzip $name.zip"
  diff -r "$rel" "$work/$label-unzipped/$name" >"$work/$label-zip.diff" 2>&1 &&
    [ "$(ls -A "$work/$label-unzipped")" = "$name" ] ||
    { fail "$label: the zip does not hold exactly the folder $name"; show "$work/$label-zip.diff"; }
}

# Each program verifies against the given root, by SHA-256, signed by the
# given subject, with a description; not against an unrelated root.
check_signed() { # out folder, label, trusted root, signer's common name
  local rel=$1/$name label=$2 ca=$3 cn=$4 p f built log
  for p in "${programs[@]}"; do
    f=${p%% *}; built=$bin/${p#* }; log=$work/$label-verify-$(basename "$f").log
    [ -f "$rel/$f" ] || continue
    if osslsigncode verify -CAfile "$ca" -in "$rel/$f" >"$log" 2>&1; then
      grep -q 'Message digest algorithm  : SHA256' "$log" || fail "$label: $f is not signed with SHA-256"
      grep -q "Subject: /CN=$cn\$" "$log" || fail "$label: $f is not signed by CN=$cn"
      grep -q 'Text description: KORVELL' "$log" || fail "$label: $f carries no description"
    else
      fail "$label: osslsigncode verify -CAfile $(basename "$ca") $f"; show "$log"
    fi
    if osslsigncode verify -CAfile "$certs/other.pem" -in "$rel/$f" >/dev/null 2>&1; then
      fail "$label: $f verifies against an unrelated root too"
    fi
    if cmp -s "$built" "$rel/$f"; then fail "$label: $f is the build's unsigned file"; fi
  done
}

# ---------------------------------------------------------------- signed
run_release "$work/signed" "$work/signed.log" KORVELL_SIGN_PFX="$certs/self.pfx" KORVELL_SIGN_PASSWORD="$password"
if [ $status -ne 0 ]; then
  fail "signed with the self-signed certificate: exit $status"; show "$work/signed.log"
else
  grep -q 'self-signed' "$work/signed.log" || fail "signed: no word that the certificate is self-signed"
  if grep -q 'UNSIGNED' "$work/signed.log"; then fail "signed: the log calls the release unsigned"; fi
  check_release "$work/signed" signed
  check_signed "$work/signed" signed "$certs/self.pem" "Korvell Release Test Self"
fi

# A certificate from a CA: verified against the root it is told to trust.
run_release "$work/chain" "$work/chain.log" KORVELL_SIGN_PFX="$certs/leaf.pfx" KORVELL_SIGN_PASSWORD="$password" \
  KORVELL_SIGN_CAFILE="$certs/ca.pem"
if [ $status -ne 0 ]; then
  fail "signed with a CA's certificate: exit $status"; show "$work/chain.log"
else
  check_release "$work/chain" chain
  check_signed "$work/chain" chain "$certs/ca.pem" "Korvell Release Test Publisher"
fi

# ---------------------------------------------------------------- unsigned
# Over the signed release of the same name, which it replaces.
if [ -d "$work/signed/$name" ]; then cp -a "$work/signed" "$work/unsigned"; fi
run_release "$work/unsigned" "$work/unsigned.log"
if [ $status -ne 0 ]; then
  fail "unsigned: exit $status"; show "$work/unsigned.log"
else
  grep -q 'UNSIGNED' "$work/unsigned.log" && grep -q 'Unknown publisher' "$work/unsigned.log" ||
    { fail "unsigned: no warning that the release is unsigned"; show "$work/unsigned.log"; }
  check_release "$work/unsigned" unsigned
  for p in "${programs[@]}"; do
    f=${p%% *}
    cmp -s "$bin/${p#* }" "$work/unsigned/$name/$f" || fail "unsigned: $f is not the build's file"
    log=$work/unsigned-verify-$(basename "$f").log
    if osslsigncode verify -CAfile "$certs/self.pem" -in "$work/unsigned/$name/$f" >"$log" 2>&1; then
      fail "unsigned: $f verifies"
    fi
    grep -q 'No signature found' "$log" || { fail "unsigned: $f is not without signature"; show "$log"; }
  done
fi

# ---------------------------------------------------------------- failures
# Each run goes into a folder holding an earlier complete release of the
# same name: afterwards neither that one nor anything of the run is left.
stale=$work/stale-build
for p in "${programs[@]}"; do install -D -m 644 "$bin/${p#* }" "$stale/${p#* }"; done
cp "$bin/Purgekit/Purgekit.dll" "$stale/UpgradeAide/UpgradeAide.exe"  # carries no version block

failing() { # label, what its log must say (grep -E), then VAR=value words
  local label=$1 says=$2 out=$work/failed-$1
  shift 2
  rm -rf "$out"
  if [ -d "$work/signed/$name" ]; then cp -a "$work/signed" "$out"; else mkdir -p "$out"; fi
  run_release "$out" "$work/failed-$label.log" "$@"
  if [ $status -eq 0 ]; then
    fail "$label: exit 0"; show "$work/failed-$label.log"
  fi
  grep -qE -- "$says" "$work/failed-$label.log" ||
    { fail "$label: the log does not say '$says'"; show "$work/failed-$label.log"; }
  [ -z "$(ls -A "$out")" ] || { fail "$label: left behind in $out:"; find "$out" | sed 's/^/    | /'; }
}
failing wrong-password 'wrong password' \
  KORVELL_SIGN_PFX="$certs/self.pfx" KORVELL_SIGN_PASSWORD="not the password"
failing not-a-pfx 'not a PKCS#12 file' \
  KORVELL_SIGN_PFX="$certs/self.pem" KORVELL_SIGN_PASSWORD="$password"
failing no-pfx 'no readable file' \
  KORVELL_SIGN_PFX="$certs/missing.pfx" KORVELL_SIGN_PASSWORD="$password"
failing root-not-given 'does not verify' \
  KORVELL_SIGN_PFX="$certs/leaf.pfx" KORVELL_SIGN_PASSWORD="$password"
failing unrelated-root 'does not verify' \
  KORVELL_SIGN_PFX="$certs/leaf.pfx" KORVELL_SIGN_PASSWORD="$password" KORVELL_SIGN_CAFILE="$certs/other.pem"
failing time-stamp-unreachable 'signing .* failed' \
  KORVELL_SIGN_PFX="$certs/self.pfx" KORVELL_SIGN_PASSWORD="$password" KORVELL_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/
failing password-without-pfx 'KORVELL_SIGN_PFX is not' \
  KORVELL_SIGN_PASSWORD="$password"
failing stale-build "carries version 'none'" \
  KORVELL_BUILD_DIR="$stale"

# ---------------------------------------------------------------- the password
if grep -qF -- "$password" "$argv_log"; then fail "the password was on a command line"; fi
if grep -q 'password in the environment' "$argv_log"; then fail "a tool got the password in its environment"; fi
grep -q '^osslsigncode.*\[-readpass\]' "$argv_log" || fail "osslsigncode was never handed a password file"
if grep '^password file mode' "$argv_log" | grep -qv 'mode 600$'; then
  fail "a password file was not mode 600:"; grep '^password file mode' "$argv_log" | sort | uniq -c
fi

release_test_end "release: all checks passed (files in $work)"
