#!/usr/bin/env bash
# Idle cost of the real vantrel beside Network UPS Tools' genericups driver, upsd and upsmon
# (Debian's nut-server and nut-client), measured side by side over the same minutes, each on a
# pseudo-terminal that a preload library makes look like a serial port (bench/idle/
# serial_preload.cc). Prints CPU time, voluntary context switches (wake-ups) and memory of each
# side and their ratios. Not part of the tests or CI: it runs for two minutes and more.
#
#   bash bench/idle/idle_vs_nut.sh [VANTREL] [SECONDS]
#
# VANTREL defaults to build/dev/programs/vantrel, then to `vantrel` on PATH; SECONDS to
# 120. The monitor runs headless with the light and the power watch on and an inbox and an
# upload folder set; both sides see CTS dropped (mains present) for the whole run.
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

work=$(mktemp -d /tmp/vantrel-idle-XXXXXX)
pids=()
cleanup() {
  # upsmon's own child first: it outlives its parent otherwise.
  [ -n "${upsmon_pid:-}" ] && for child in $(pgrep -P "$upsmon_pid" || true); do
    kill -TERM "$child" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

c++ -std=c++20 -O2 -shared -fPIC -o "$work/serial_preload.so" "$here/serial_preload.cc" -ldl

# Two pseudo-terminals, one for each side, held open by a small keeper that prints their names.
python3 -u -c '
import os, pty, sys, time
masters = []
for _ in range(2):
    m, s = pty.openpty()
    masters.append(m)
    print(os.ttyname(s))
    os.close(s)
sys.stdout.flush()
while True:
    time.sleep(3600)
' > "$work/ptys" &
pids+=($!)
for _ in $(seq 50); do [ "$(wc -l < "$work/ptys")" -ge 2 ] && break; sleep 0.1; done
vantrel_tty=$(sed -n 1p "$work/ptys")
nut_tty=$(sed -n 2p "$work/ptys")
echo 0 > "$work/cts"

# ---- vantrel ----------------------------------------------------------------------------------
mkdir -p "$work/vantrel/fax" "$work/vantrel/up"
echo x > "$work/vantrel/fax/inbox.dat"
cat > "$work/vantrel/VANTREL.INI" <<INI
[vantrel]
Comport=1
WindowsIO=1
Directory=$work/vantrel
MessageFunction=1
UPSFunction=1
UPSShutdowntime=5
UPSProgram=/bin/true
Inbox=$work/vantrel/fax/inbox.dat
InboxMin=1000
Uploaddir=$work/vantrel/up/
INI
env -u DISPLAY VANTREL_WINDIR="$work/vantrel" VANTREL_COM1="$vantrel_tty" \
  FAKE_SERIAL_DEVICE="$vantrel_tty" FAKE_SERIAL_CTS="$work/cts" \
  FAKE_SERIAL_LOG="$work/vantrel-lines.log" LD_PRELOAD="$work/serial_preload.so" \
  "$vantrel" --headless > "$work/vantrel.out" 2>&1 &
vantrel_pid=$!
pids+=($vantrel_pid)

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
for pid in "$vantrel_pid" "$driver_pid" "$upsd_pid" "$upsmon_pid"; do
  kill -0 "$pid" 2>/dev/null || {
    echo "a program ended early (pid $pid):" >&2
    tail -n 5 "$work"/*.out >&2
    exit 1
  }
done
upsmon_child=$(pgrep -P "$upsmon_pid" | head -n 1 || true)
nut_pids="$driver_pid $upsd_pid $upsmon_pid $upsmon_child"

# shellcheck source=bench/process_cost.sh
. "$here/../process_cost.sh"
memory() {
  local rss=0 pss=0 pid
  for pid in "$@"; do
    rss=$((rss + $(awk '/^Rss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
    pss=$((pss + $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
  done
  echo "$rss $pss"
}

read -r v_cpu0 v_vol0 < <(sample "$vantrel_pid")
read -r n_cpu0 n_vol0 < <(sample $nut_pids)
sleep "$seconds"
read -r v_cpu1 v_vol1 < <(sample "$vantrel_pid")
read -r n_cpu1 n_vol1 < <(sample $nut_pids)
read -r v_rss v_pss < <(memory "$vantrel_pid")
read -r n_rss n_pss < <(memory $nut_pids)

python3 - "$seconds" "$((v_cpu1 - v_cpu0))" "$((v_vol1 - v_vol0))" "$((n_cpu1 - n_cpu0))" \
  "$((n_vol1 - n_vol0))" "$v_rss" "$v_pss" "$n_rss" "$n_pss" "$(echo $nut_pids | wc -w)" <<'PY'
import sys
s, vc, vv, nc, nv, vr, vp, nr, npss, nprocs = (float(x) for x in sys.argv[1:])
per_min = 60.0 / s
print(f"over {s:.0f} s side by side (vantrel: 1 process; peer stack: {nprocs:.0f} processes)")
print(f"{'':24}{'vantrel':>12}{'peer stack':>12}{'ratio':>8}")
print(f"{'CPU time (ms)':24}{vc/1e6:12.1f}{nc/1e6:12.1f}{vc/nc if nc else float('nan'):8.2f}")
print(f"{'wake-ups per minute':24}{vv*per_min:12.1f}{nv*per_min:12.1f}{vv/nv if nv else float('nan'):8.2f}")
print(f"{'RSS (MB)':24}{vr/1024:12.1f}{nr/1024:12.1f}{vr/nr if nr else float('nan'):8.2f}")
print(f"{'PSS (MB)':24}{vp/1024:12.1f}{npss/1024:12.1f}{vp/npss if npss else float('nan'):8.2f}")
PY
echo "lines driven: vantrel $(wc -l < "$work/vantrel-lines.log" 2>/dev/null || echo 0)," \
  "genericups $(wc -l < "$work/nut-lines.log" 2>/dev/null || echo 0) changes"
