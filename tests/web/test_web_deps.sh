#!/usr/bin/env bash
# The web dependency script's own decisions, on real files in a scratch
# folder: which apt sources it copies, which version it builds, and that a
# library whose first step fails is neither installed nor reported built.
#   bash tests/web/test_web_deps.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/web-deps.sh
source "$root/scripts/web-deps.sh"
set +e

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

scratch=$(mktemp -d /tmp/zarn-web-deps-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Sources: every enabled binary entry gives a source entry with its own
# options, except those that tell apt to accept unsigned files.
etc="$scratch/etc"
mkdir -p "$etc/sources.list.d"
cat > "$etc/sources.list" << 'EOF'
deb http://plain.example.org/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://keyed.example.org/debian bookworm main contrib
deb [trusted=yes] http://local.example.org/repo ./
  deb [ arch=amd64 Trusted=yes ] http://spaced.example.org/repo stable main
deb [allow-insecure=yes] http://insecure.example.org/repo stable main
# deb http://commented.example.org/debian bookworm main
deb-src http://already.example.org/debian bookworm main
EOF
cat > "$etc/sources.list.d/extra.sources" << 'EOF'
Types: deb
URIs: http://stanza.example.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://unsigned.example.org/repo
Suites: stable
Components: main
trusted: yes

Types: deb
URIs: http://off.example.org/repo
Suites: stable
Components: main
Enabled: no
EOF
derived=$(derive_sources "$etc" 2> "$scratch/derive.err")
expected='deb-src [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://keyed.example.org/debian bookworm main contrib
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://stanza.example.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://stanza.example.org/debian bookworm-updates main
deb-src http://plain.example.org/debian bookworm main'
[ "$derived" = "$expected" ]
check $? "source entries: signed ones copied with their options, unverified ones left out"
[ "$derived" = "$expected" ] || diff <(echo "$expected") <(echo "$derived")
for host in local spaced insecure unsigned; do
  grep -q "leaving out the unverified apt source http://$host.example.org" "$scratch/derive.err"
  check $? "says it leaves out $host.example.org"
done

# Versions: the pin whenever the archive lists it; another only when not.
while IFS='|' read -r pin listed want what; do
  got=$(choose_version "$pin" "$(tr ',' '\n' <<< "$listed")")
  [ "$got" = "$want" ]
  check $? "version: $what (got '$got')"
done << 'EOF'
1.3.5-3|1.3.5-3|1.3.5-3|the pin, listed alone
1.6.39-2+deb12u5|1.6.39-2+deb12u6,1.6.39-2+deb12u5,1.6.39-2|1.6.39-2+deb12u5|the pin, though a newer one is listed
1.6.39-2+deb12u5|1.6.39-2+deb12u6,1.6.39-2|1.6.39-2+deb12u6|the newest, when the pin is gone
EOF
choose_version "1.3.5-3" "" > /dev/null
[ $? -ne 0 ]
check $? "version: none, when the archive lists nothing"

# Builds: a source folder holding an earlier build's outputs and a first
# step that fails. Nothing may reach the prefix, and the build must fail.
command -v emmake > /dev/null || { echo "FAIL emmake not found: install the Debian package emscripten"; exit 1; }
prefix="$scratch/prefix"
jobs=1
stale_zlib() {
  printf '#!/bin/sh\necho "configure: no compiler" >&2\nexit 1\n' > "$1/configure"
  chmod +x "$1/configure"
  printf 'libz.a:\n\ttouch libz.a\ninstall:\n\ttouch "%s/lib/libz.a"\n' "$prefix" > "$1/Makefile"
}
stale_libdeflate() {
  printf '.PHONY: libdeflate.a\nlibdeflate.a:\n\t@echo "no compiler" >&2; exit 1\n' > "$1/Makefile"
  touch "$1/libdeflate.a"
  echo '#define LIBDEFLATE_VERSION_STRING "1.14"' > "$1/libdeflate.h"
}
for pkg in zlib libdeflate; do
  rm -rf "$prefix" "$scratch/$pkg"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$scratch/$pkg"
  "stale_$pkg" "$scratch/$pkg"
  "build_$pkg" "$scratch/$pkg" > "$scratch/build-$pkg.log" 2>&1
  [ $? -ne 0 ]
  check $? "$pkg: a failing first step fails the build"
  left=$(find "$prefix" -type f)
  [ -z "$left" ]
  check $? "$pkg: a failing first step installs nothing${left:+ (installed: $left)}"
done

finish "web deps"
