#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the simulator and runs the demo: an office day with the
# fax program, an upload and a power failure that ends with the supply switched off. It tells
# the day's story in a few lines; the full trace, the log and the picture lie in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p out
setup_log=out/demo-setup.log
: >"$setup_log"

step() {  # step TEXT COMMAND...: one line for the step, its output in the set-up log
  local text=$1; shift
  printf '%-44s' "$text"
  if "$@" >>"$setup_log" 2>&1; then
    echo "done"
  else
    echo "FAILED (see $setup_log)"
    tail -n 20 "$setup_log" >&2
    exit 1
  fi
}

# The simulator needs a compiler and CMake only: no X server, toolkit, ImageMagick or GoogleTest.
step "Installing what the demo needs" bash scripts/setup-debian.sh demo
step "Configuring the simulator" cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_HOST=OFF -DVANTREL_TESTS=OFF
step "Building vantrel-sim" cmake --build build/demo --target vantrel-sim -j "$(nproc)"
rm -rf out/demo-disk
step "Running scenarios/demo.scn" sh -c './build/demo/vantrel-sim --disk out/demo-disk \
  --svg out/demo.svg --screen scenarios/demo.scn >out/demo-trace.txt'

echo
echo "The day, in virtual time (minutes:seconds):"
awk '
  function clock(ms) { return sprintf("%2d:%04.1f", int(ms / 60000), (ms % 60000) / 1000) }
  function tell(ms, text) { printf "  %s  %s\n", clock(ms), text }
  /^--- screen/ { exit }
  # The timer period tells what the light does: 250 ms while a call is taken, 1000 ms while
  # it blinks for another reason, 3000 ms while it is steady.
  $2 == "timer" && $1 > 0 && $3 != period {
    period = $3
    if (period == 250) tell($1, "light: fast blinking, a call is being answered")
    else if (period == 1000) tell($1, "light: blinking, something waits (start-up, a fax, an upload)")
    else if (period == 3000) tell($1, "light: steady again")
    next
  }
  $2 == "log" {
    text = substr($0, index($0, "\"") + 1)
    sub(/\\n"$/, "", text); sub(/"$/, "", text); gsub(/\\n/, " ", text)
    sub(/^ *\**  */, "", text); sub(/^\** */, "", text)
    if (text != "") tell($1, text)
    next
  }
  $2 == "shell" { tell($1, "the shutdown program starts: " $3 " " $4) }
  $2 == "exitwindows" { tell($1, "Windows is left into TORVI " $4 " " $5) }
  $2 == "dtr" && $3 == "1" { tell($1, "TORVI raises DTR: the UPS is told to switch off") }
  $2 == "power" && $3 == "off" { tell($1, "the UPS switches the PC off") }
' out/demo-trace.txt
echo
echo "The full trace:   out/demo-trace.txt ($(wc -l <out/demo-trace.txt) lines; docs/demo.md reads it)"
echo "The log file:     out/demo-disk/WINDOWS/VANTREL.LOG"
echo "The timeline:     out/demo.svg (open it in a browser)"
echo "Set-up details:   $setup_log"
