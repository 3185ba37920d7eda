#!/usr/bin/env bash
# Idle cost of the real vantrel beside Network UPS Tools' genericups driver, upsd and upsmon
# (Debian's nut-server and nut-client), measured side by side over the same minutes, each on a
# pseudo-terminal that a preload library makes look like a serial port (bench/idle/
# serial_preload.cc). Prints CPU time, voluntary context switches (wake-ups) and memory of each
# side and their ratios. Not part of the tests or CI: it runs for two minutes and more.
#
#   bash bench/idle/idle_vs_nut.sh [VANTREL] [SECONDS]
#   DESKTOPS="0 20 200" bash bench/idle/idle_vs_nut.sh [VANTREL] [SECONDS]
#
# VANTREL defaults to build/dev/programs/vantrel, then to `vantrel` on PATH; SECONDS to
# 120. The monitor runs headless with the light and the power watch on and an inbox and an
# upload folder set; both sides see CTS dropped (mains present) for the whole run.
# DESKTOPS adds, in the same minutes, one monitor with its window for each number given: on an
# Xvfb of its own with openbox and that many windows of other clients (X_TEST_CLIENT, default
# build/dev/programs/x_test_client, one client a window). Each is given beside the peer stack
# and beside the one with 0 other windows (w0, when 0 is among the numbers); each X server's
# CPU time is given too.
# BEFORE=PATH (another build of vantrel) adds, for each number in DESKTOPS, the same monitor of
# that build on a desktop of its own with as many windows (before-window-N, its w0 the
# before-window-0), so that two builds are measured over the same minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vantrel=${1:-}
seconds=${2:-120}
settle=20  # past the monitor's start-up blink and the peers' first polls
if [ -z "$vantrel" ]; then
  if [ -x "$root/build/dev/programs/vantrel" ]; then
    vantrel=$root/build/dev/programs/vantrel
  else
    vantrel=$(command -v vantrel || true)
  fi
fi
[ -x "$vantrel" ] || { echo "no vantrel program (give its path)" >&2; exit 2; }
for p in /lib/nut/genericups /lib/nut/upsd /lib/nut/upsmon; do
  [ -x "$p" ] || { echo "$p is missing: apt-get install nut-server nut-client" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "python3 is needed for the pseudo-terminals" >&2; exit 2; }
read -r -a desktops <<< "${DESKTOPS:-}"
before_build=${BEFORE:-}
[ -z "$before_build" ] || [ -x "$before_build" ] || { echo "no vantrel program at $before_build (BEFORE)" >&2; exit 2; }
builds=1
[ -z "$before_build" ] || builds=2
x_client=${X_TEST_CLIENT:-$root/build/dev/programs/x_test_client}
if [ ${#desktops[@]} -gt 0 ]; then
  for p in Xvfb openbox; do
    command -v $p >/dev/null || { echo "$p is needed for DESKTOPS" >&2; exit 2; }
  done
  [ -x "$x_client" ] || { echo "no x_test_client at $x_client (X_TEST_CLIENT)" >&2; exit 2; }
fi

work=$(mktemp -d /tmp/vantrel-idle-XXXXXX)
pids=()
# shellcheck source=bench/process_cost.sh
. "$here/../process_cost.sh"
trap end_started EXIT

c++ -std=c++20 -O2 -shared -fPIC -o "$work/serial_preload.so" "$here/serial_preload.cc" -ldl

# Pseudo-terminals, one for each monitor and one for the peers, held open by a small keeper that
# prints their names.
ttys=$((2 + builds * ${#desktops[@]}))
python3 -u -c '
import os, pty, sys, time
masters = []
for _ in range(int(sys.argv[1])):
    m, s = pty.openpty()
    masters.append(m)
    print(os.ttyname(s))
    os.close(s)
sys.stdout.flush()
while True:
    time.sleep(3600)
' "$ttys" > "$work/ptys" &
pids+=($!)
for _ in $(seq 50); do [ "$(wc -l < "$work/ptys")" -ge "$ttys" ] && break; sleep 0.1; done
echo 0 > "$work/cts"

# ---- vantrel ----------------------------------------------------------------------------------
monitor_pids=()
monitor_names=()
server_pids=()

# start_vantrel NAME TTY [DISPLAY [PROGRAM]]: a monitor with folders of its own; headless without
# a display.
start_vantrel() {
  local name=$1 tty=$2 display=${3:-} program=${4:-$vantrel} dir=$work/$1
  mkdir -p "$dir/fax" "$dir/up"
  echo x > "$dir/fax/inbox.dat"
  cat > "$dir/VANTREL.INI" <<INI
[vantrel]
Comport=1
WindowsIO=1
Directory=$dir
MessageFunction=1
UPSFunction=1
UPSShutdowntime=5
UPSProgram=/bin/true
Inbox=$dir/fax/inbox.dat
InboxMin=1000
Uploaddir=$dir/up/
INI
  local mode=(--headless) screen=()
  if [ -n "$display" ]; then
    mode=()
    screen=("DISPLAY=$display")
  fi
  env -u DISPLAY "${screen[@]}" VANTREL_WINDIR="$dir" VANTREL_COM1="$tty" \
    FAKE_SERIAL_DEVICE="$tty" FAKE_SERIAL_CTS="$work/cts" \
    FAKE_SERIAL_LOG="$work/$name-lines.log" LD_PRELOAD="$work/serial_preload.so" \
    "$program" "${mode[@]}" > "$work/$name.out" 2>&1 &
  pids+=($!)
  monitor_pids+=($!)
  monitor_names+=("$name")
}

# start_desktop N: an Xvfb of its own with openbox and N windows of other clients; sets display.
start_desktop() {
  local n=$1 number=0 i
  for _ in $(seq 100); do
    number=$((300 + RANDOM % 600))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
  done
  display=":$number"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  pids+=($!)
  server_pids+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
  DISPLAY=$display openbox > /dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
  for i in $(seq "$n"); do
    DISPLAY=$display "$x_client" "Other window $i" > /dev/null 2>&1 &
    pids+=($!)
  done
}

start_vantrel headless "$(sed -n 1p "$work/ptys")"
desktop_names=()
next_tty=2
for i in "${!desktops[@]}"; do
  start_desktop "${desktops[$i]}"
  start_vantrel "window-${desktops[$i]}" "$(sed -n "${next_tty}p" "$work/ptys")" "$display"
  desktop_names+=("${desktops[$i]}")
  next_tty=$((next_tty + 1))
  if [ -n "$before_build" ]; then
    start_desktop "${desktops[$i]}"
    start_vantrel "before-window-${desktops[$i]}" "$(sed -n "${next_tty}p" "$work/ptys")" \
      "$display" "$before_build"
    desktop_names+=("before-${desktops[$i]}")
    next_tty=$((next_tty + 1))
  fi
done
nut_tty=$(sed -n "${ttys}p" "$work/ptys")

# ---- the peer stack -----------------------------------------------------------------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
conf=$work/nut
mkdir -p "$conf" "$work/state"
chmod 0700 "$conf" "$work/state"
echo "MODE=netserver" > "$conf/nut.conf"
cat > "$conf/ups.conf" <<CONF
[fake]
  driver = genericups
  port = $nut_tty
  upstype = 2
CONF
printf 'LISTEN 127.0.0.1 %s\n' "$port" > "$conf/upsd.conf"
printf '[mon]\n  password = idlebench\n  upsmon primary\n' > "$conf/upsd.users"
cat > "$conf/upsmon.conf" <<CONF
MONITOR fake@127.0.0.1:$port 1 mon idlebench primary
MINSUPPLIES 1
SHUTDOWNCMD "/bin/true"
POWERDOWNFLAG $work/killpower
RUN_AS_USER root
CONF
chmod 0600 "$conf"/*
export NUT_CONFPATH=$conf NUT_STATEPATH=$work/state NUT_ALTPIDPATH=$work/state
# upsmon keeps its PID file where it was built to (/run/nut): one upsmon at a time.
if [ -s /run/nut/upsmon.pid ] && kill -0 "$(cat /run/nut/upsmon.pid)" 2>/dev/null; then
  echo "an upsmon is running already (pid $(cat /run/nut/upsmon.pid)): stop it first" >&2
  exit 2
fi
FAKE_SERIAL_DEVICE="$nut_tty" FAKE_SERIAL_CTS="$work/cts" FAKE_SERIAL_LOG="$work/nut-lines.log" \
  LD_PRELOAD="$work/serial_preload.so" /lib/nut/genericups -a fake -u root -F \
  > "$work/driver.out" 2>&1 &
driver_pid=$!
pids+=($driver_pid)
sleep 1
/lib/nut/upsd -F -u root > "$work/upsd.out" 2>&1 &
upsd_pid=$!
pids+=($upsd_pid)
sleep 1
/lib/nut/upsmon -F -u root > "$work/upsmon.out" 2>&1 &
upsmon_pid=$!
pids+=($upsmon_pid)

sleep "$settle"
for pid in "${monitor_pids[@]}" "$driver_pid" "$upsd_pid" "$upsmon_pid"; do
  kill -0 "$pid" 2>/dev/null || {
    echo "a program ended early (pid $pid):" >&2
    tail -n 5 "$work"/*.out >&2
    exit 1
  }
done
upsmon_child=$(pgrep -P "$upsmon_pid" | head -n 1 || true)
nut_pids="$driver_pid $upsd_pid $upsmon_pid $upsmon_child"

memory() {
  local rss=0 pss=0 pid
  for pid in "$@"; do
    rss=$((rss + $(awk '/^Rss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
    pss=$((pss + $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
  done
  echo "$rss $pss"
}

# The sides, each "name:pid,pid...": the peers, every monitor, every X server.
sides=("peer-stack:${nut_pids// /,}")
for i in "${!monitor_pids[@]}"; do sides+=("${monitor_names[$i]}:${monitor_pids[$i]}"); done
for i in "${!server_pids[@]}"; do sides+=("xserver-${desktop_names[$i]}:${server_pids[$i]}"); done
declare -A before
for side in "${sides[@]}"; do
  # shellcheck disable=SC2046
  before[$side]=$(sample $(tr ',' ' ' <<< "${side#*:}"))
done
sleep "$seconds"
for side in "${sides[@]}"; do
  side_pids=$(tr ',' ' ' <<< "${side#*:}")
  read -r c0 v0 <<< "${before[$side]}"
  # shellcheck disable=SC2086
  read -r c1 v1 < <(sample $side_pids)
  # shellcheck disable=SC2086
  read -r rss pss < <(memory $side_pids)
  echo "${side%%:*} $((c1 - c0)) $((v1 - v0)) $rss $pss $(wc -w <<< "$side_pids")"
done > "$work/figures"

python3 - "$seconds" "$work/figures" <<'PY'
import sys

seconds = float(sys.argv[1])
per_min = 60.0 / seconds
rows, order = {}, []
for line in open(sys.argv[2]):
    name, cpu, vol, rss, pss, procs = line.split()
    rows[name] = (float(cpu) / 1e6, float(vol) * per_min, float(rss) / 1024, float(pss) / 1024,
                  int(procs))
    order.append(name)


def ratio(a, b, width):
    return f"{a / b:{width}.2f}" if b else f"{'nan':>{width}}"


peer = rows["peer-stack"]
w0 = rows.get("window-0")
before_w0 = rows.get("before-window-0")
print(f"over {seconds:.0f} s side by side (peer stack: {peer[4]} processes; each monitor: "
      "1 process; an X server's CPU beside the peer stack's)")
print(f"{'':18}{'CPU ms':>9}{'wake/min':>10}{'RSS MB':>8}{'PSS MB':>8}{'CPU/peer':>10}"
      f"{'wake/peer':>10}{'PSS/peer':>10}" + (f"{'CPU/w0':>8}{'wake/w0':>8}" if w0 else ""))
for name in order:
    cpu, wake, rss, pss, _ = rows[name]
    line = f"{name:18}{cpu:9.2f}"
    if name.startswith("xserver"):
        line += f"{'':26}{ratio(cpu, peer[0], 10)}"
    else:
        line += f"{wake:10.1f}{rss:8.1f}{pss:8.1f}{ratio(cpu, peer[0], 10)}"
        line += f"{ratio(wake, peer[1], 10)}{ratio(pss, peer[3], 10)}"
        base = before_w0 if name.startswith("before-") else w0
        if base and "window" in name:
            line += f"{ratio(cpu, base[0], 8)}{ratio(wake, base[1], 8)}"
    print(line)
PY
for name in "${monitor_names[@]}"; do
  echo "lines driven: $name $(wc -l < "$work/$name-lines.log" 2>/dev/null || echo 0) changes"
done
echo "lines driven: genericups $(wc -l < "$work/nut-lines.log" 2>/dev/null || echo 0) changes"
