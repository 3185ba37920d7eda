#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with mingw-w64 and runs the tests under
# Wine: bash scripts/win32-test.sh [build folder, default build/win32].
#
# No test may reach a serial device of this machine, and Wine maps COM1 to /dev/ttyS0 by
# default. So, as root, the tests run in a mount namespace of their own in which every tty
# device of a serial kind is /dev/null; and in any case, the fresh WINEPREFIX of each run has
# its dosdevices/comN links taken away after Wine has booted it and before any program of
# ours starts (its device manager makes them once per boot, and the prefix stays booted,
# with a persistent wineserver, until the tests end). The tests' X display is an Xvfb that
# this script starts (VANTREL_WINE_DISPLAY chooses its number, otherwise Xvfb takes a free
# one). VANTREL_WIN32_SLOW=1 adds the two-minute test of a whole shutdown, run alone after
# the others. Everything started here is ended here: the wineserver of the prefix with
# wineserver -k, the Xvfb by its pid.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win32}

if [ "${VANTREL_IN_NAMESPACE:-}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
    >/dev/null
  cmake --build "$build" -j "$(nproc)"
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m env VANTREL_IN_NAMESPACE=1 bash "$0" "$build"
  fi
  echo "win32-test: no mount namespace (not root): relying on the prefix's removed COM links"
else
  mount --make-rprivate / 2>/dev/null || true
  for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do
    [ -e "$device" ] && mount --bind /dev/null "$device"
  done
fi

work=$(mktemp -d /tmp/vantrel-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${VANTREL_WINE_DISPLAY:-}" ]; then
  Xvfb "$VANTREL_WINE_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$VANTREL_WINE_DISPLAY
  sleep 1
else
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 5>&-
  export DISPLAY=":$(head -n1 "$work/display")"
fi

mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >"$work/boot.log" 2>&1
remove_com_links() {
  find "$WINEPREFIX/dosdevices" -maxdepth 1 -iname 'com[0-9]*' -exec rm -f {} +
}
remove_com_links
# The slow shutdown test asks every window of the session to close: alone, and only when asked.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 -E Slow && status=0 ||
  status=$?
if [ "${VANTREL_WIN32_SLOW:-}" = 1 ] && [ "$status" = 0 ]; then
  ctest --test-dir "$build" --output-on-failure --timeout 300 -R Slow || status=$?
fi
bash scripts/win32-installer-test.sh "$build" || status=1  # in a prefix of its own
if find "$WINEPREFIX/dosdevices" -maxdepth 1 -iname 'com[0-9]*' | grep -q .; then
  echo "win32-test: a COM link came back during the run" >&2
  status=1
fi
exit "$status"
