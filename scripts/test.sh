#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite: once as a
# normal build with g++ and once with clang++, AddressSanitizer and UndefinedBehaviorSanitizer,
# so that both compilers keep building the project without a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

jobs=$(nproc)
run_suite() {
  local dir=$1 compiler=$2; shift 2
  CXX=$compiler cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

# The host backend's window tests want an X display; an Xvfb of our own when there is none.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

run_suite build/ci g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/ci-sanitize clang++ -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF \
  -DVANTREL_TIDY=ON
# Every fuzz target for a few seconds; a finding fails the run.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-3}"
# The Windows programs, cross-built with mingw-w64 for 32 and 64 bits and tested under Wine in
# an Xvfb and fresh prefixes of their own (about three minutes here with the builds).
[ "${VANTREL_WIN32_TESTS:-ON}" = OFF ] || bash scripts/win32-test.sh build/ci-win32
# The Debian package: built, checked by lintian, installed with dpkg -i, run and purged again
# (as root only; it never enables or starts the service).
[ "${VANTREL_PACKAGE_TEST:-ON}" = OFF ] || bash scripts/package-test.sh build/ci-deb
