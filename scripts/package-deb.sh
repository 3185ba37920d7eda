#!/usr/bin/env bash
# Builds the Debian package vantrel_<version>_<arch>.deb from the tree with CPack (into the build
# folder given, build/deb by default) and checks it with lintian, which must find no error.
# The package's path is the last line of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/deb}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVANTREL_PACKAGE=ON -DVANTREL_TESTS=OFF -DVANTREL_DOS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-6}" >/dev/null
rm -f "$dir"/vantrel_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/vantrel_*.deb)
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
realpath "$deb"
