#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with mingw-w64 for both architectures and
# runs the tests under Wine: bash scripts/win32-test.sh [build folder, default build/win32].
# The 32-bit build (<folder>/i686, run by wine32) is the one for users; the 64-bit one
# (<folder>/x86_64, run by wine64) is tested the same way. VANTREL_WIN32_ARCHS chooses
# (default "i686 x86_64").
#
# No test may reach a serial device of this machine, and Wine maps COM1 to /dev/ttyS0 by
# default. So, as root, the tests run in a mount namespace of their own in which every tty
# device of a serial kind is /dev/null; and in any case, the fresh WINEPREFIX of each run has
# its dosdevices/comN links taken away after Wine has booted it and before any program of
# ours starts (its device manager makes them once per boot, and the prefix stays booted,
# with a persistent wineserver, until the tests end). The only COM link that a test makes
# leads to a pseudo-terminal of its own (tests/win32/comm_port_test.py). The tests' X display
# is an Xvfb that this script starts (VANTREL_WINE_DISPLAY chooses its number, otherwise Xvfb
# takes a free one). VANTREL_WIN32_SLOW=1 adds the two-minute test of a whole shutdown, run
# alone after the others. Everything started here is ended here: the wineserver of the
# prefix with wineserver -k, the Xvfb by its pid.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build/win32}
archs=${VANTREL_WIN32_ARCHS:-i686 x86_64}

if [ "${VANTREL_IN_NAMESPACE:-}" != 1 ]; then
  for arch in $archs; do
    cmake -S . -B "$root/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
      >/dev/null
    cmake --build "$root/$arch" -j "$(nproc)"
  done
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m env VANTREL_IN_NAMESPACE=1 bash "$0" "$root"
  fi
  echo "win32-test: no mount namespace (not root): relying on the prefix's removed COM links"
else
  # shellcheck source=scripts/hide-serial-devices.sh
  . scripts/hide-serial-devices.sh
  hide_serial_devices
fi

work=$(mktemp -d /tmp/vantrel-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
port_test_pids=()
cleanup() {
  for pid in "${port_test_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for prefix in "$work"/port-*/prefix; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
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

# A fresh prefix (64-bit, with its 32-bit side), booted, with a persistent wineserver and no
# COM link: boot_prefix FOLDER.
boot_prefix() {
  mkdir -p "$1"
  WINEPREFIX=$1 wineserver -p >/dev/null 2>&1
  WINEPREFIX=$1 wine wineboot -i >"$1.boot.log" 2>&1
  find "$1/dosdevices" -maxdepth 1 -iname 'com[0-9]*' -exec rm -f {} +
}
com_links_left() {
  find "$work"/prefix "$work"/port-*/prefix -maxdepth 2 -path '*/dosdevices/*' -iname 'com[0-9]*' \
    2>/dev/null | grep -q .
}

# The real programs on a pseudo-terminal made to look like a serial port, for each build in a
# prefix of its own (its whole shutdown asks every application of the session to close), beside
# the other tests: port_test BUILD NAME.
port_test() (
  dir=$work/port-$2
  mkdir -p "$dir/run"
  boot_prefix "$dir/prefix"
  WINEPREFIX=$dir/prefix exec python3 tests/win32/comm_port_test.py "$1" "$dir/run"
)
for arch in $archs; do
  port_test "$root/$arch" "$arch" >"$work/port-$arch.log" 2>&1 &
  port_test_pids+=($!)
done

# One prefix for the tests of both builds.
boot_prefix "$WINEPREFIX"

# The tests of one architecture's build folder.
test_build() {
  local build=$1 status=0
  echo "win32-test: $build"
  # The slow shutdown test asks every window of the session to close: alone, and only when asked.
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 -E Slow || status=1
  if [ "${VANTREL_WIN32_SLOW:-}" = 1 ] && [ "$status" = 0 ]; then
    ctest --test-dir "$build" --output-on-failure --timeout 300 -R Slow || status=1
  fi
  return "$status"
}

status=0
for arch in $archs; do
  test_build "$root/$arch" || status=1
done
for arch in $archs; do bash scripts/win32-installer-test.sh "$root/$arch" || status=1; done
for i in "${!port_test_pids[@]}"; do
  wait "${port_test_pids[$i]}" || status=1
done
port_test_pids=()
for arch in $archs; do
  echo "win32-test: the real programs on a port, $arch"
  grep -E '^(ok|FAIL|     |/)' "$work/port-$arch.log" || cat "$work/port-$arch.log"
done
if com_links_left; then
  echo "win32-test: a COM link was left behind or came back during the run" >&2
  status=1
fi
exit "$status"
