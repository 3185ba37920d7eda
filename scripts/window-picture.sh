#!/usr/bin/env bash
# Makes docs/vantrel-window.png: the monitor's window with its frame under Xvfb and openbox,
# showing a realistic log (starts, uploads, a power failure and its end). The monitor runs on
# the tests' fake serial port, so no device is opened. Usage: scripts/window-picture.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
helper=$build/programs/monitor_on_fake_port
[ -x "$helper" ] || { echo "build $helper first (cmake --build $build)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/windows" "$work/work"
printf '[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=%s\r\nMessageFunction=1\r\nUPSFunction=1\r\nVerbose=0\r\n' \
  "$work/work" >"$work/windows/VANTREL.INI"
printf '%s\r\n' "" \
  "*** System booted or Vantrel.exe restarted at Mon Dec 21 08:02:11 2026" "" \
  "*** New file(s) uploaded to public disk from phone-line at Mon Dec 21 10:17:45 2026" "" \
  "*** New file(s) uploaded to public disk from phone-line at Tue Dec 22 16:40:02 2026" \
  "**********************  Power failed on Wed Dec 23 14:03:30 2026" \
  "Power restored and stable by Wed Dec 23 14:05:00 2026" >"$work/work/VANTREL.LOG"
(cd "$work/work" && VANTREL_WINDIR="$work/windows" exec "$OLDPWD/$helper") >/dev/null 2>&1 &
pids+=($!)
sleep 2
window=$(xdotool search --class vantrel | head -n1)
# The frame: the client's place less the window manager's extents (left, right, top, bottom).
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4} /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
import -window root "$work/root.png"
convert "$work/root.png" -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
  +repage -strip docs/vantrel-window.png
echo "docs/vantrel-window.png written"
