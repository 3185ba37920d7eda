#!/usr/bin/env bash
# The follower beside Network UPS Tools' own upsmon, both secondaries of one Debian upsd with the
# dummy-ups driver, polling every 5 s: their idle CPU time and voluntary context switches
# (wake-ups) over the same minutes, beside a monitor that follows nothing (what the follower
# adds is the difference), then the time from FSD set on the server (by a primary's
# FSD request) to the follower's first shutdown line, and upsmon's to its SHUTDOWNCMD. The
# monitor is the tests' monitor_on_fake_port (the machine's power on a recording stand-in, so
# the shutdown powers nothing off), headless, its port mapped to no device. Not part of the
# tests: it runs for a minute and more.
#
#   bash bench/follow/follow_vs_upsmon.sh [BUILD] [SECONDS]
#
# BUILD defaults to build/dev, SECONDS to 60.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/dev}
seconds=${2:-60}
monitor=$build/programs/monitor_on_fake_port
[ -x "$monitor" ] || { echo "no $monitor (build the host tests first)" >&2; exit 2; }
for p in /lib/nut/dummy-ups /lib/nut/upsd /lib/nut/upsmon; do
  [ -x "$p" ] || { echo "$p is missing: apt-get install nut-server nut-client" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vantrel-follow-XXXXXX)
chmod 0755 "$work"
pids=()
# shellcheck source=bench/process_cost.sh
. "$here/../process_cost.sh"
trap end_started EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
conf=$work/nut
mkdir -p "$conf/state"
chmod 0700 "$conf" "$conf/state"
printf '[fake]\n  driver = dummy-ups\n  port = fake.dev\n  desc = "bench"\n' > "$conf/ups.conf"
printf 'ups.status: OL\nbattery.charge: 100\n' > "$conf/fake.dev"
printf 'LISTEN 127.0.0.1 %s\n' "$port" > "$conf/upsd.conf"
printf '[admin]\n  password = adm1n\n  actions = SET FSD\n  upsmon primary\n[sec]\n  password = s3c\n  upsmon secondary\n' > "$conf/upsd.users"
echo "MODE=netserver" > "$conf/nut.conf"
cat > "$conf/upsmon.conf" <<CONF
MONITOR fake@127.0.0.1:$port 1 sec s3c secondary
MINSUPPLIES 1
SHUTDOWNCMD "/bin/sh -c 'date +%s.%N > $work/upsmon-shutdown'"
POLLFREQ 5
POLLFREQALERT 5
DEADTIME 15
FINALDELAY 0
POWERDOWNFLAG $work/killpower
RUN_AS_USER root
CONF
chmod 0600 "$conf"/*.conf "$conf"/*.users "$conf/fake.dev"
export NUT_CONFPATH=$conf NUT_STATEPATH=$conf/state NUT_ALTPIDPATH=$conf/state
/lib/nut/dummy-ups -a fake -u root -F > "$work/driver.out" 2>&1 &
pids+=($!)
sleep 1.5
/lib/nut/upsd -F -u root > "$work/upsd.out" 2>&1 &
pids+=($!)
sleep 1.5
/lib/nut/upsmon -p -F -u root > "$work/upsmon.out" 2>&1 &
upsmon_pid=$!
pids+=($upsmon_pid)

mkdir -p "$work/vantrel/windows" "$work/vantrel/work"
cat > "$work/vantrel/windows/VANTREL.INI" <<INI
[vantrel]
Comport=1
WindowsIO=1
Directory=$work/vantrel/work
MessageFunction=0
UPSFunction=1
UPSShutdowntime=5
[upsmon]
Monitor=fake@127.0.0.1:$port
User=sec
Password=s3c
PollSeconds=5
DeadSeconds=15
INI
chmod 0600 "$work/vantrel/windows/VANTREL.INI"
env -u DISPLAY VANTREL_WINDIR="$work/vantrel/windows" VANTREL_COM1=none \
  VANTREL_TEST_EVENTS="$work/vantrel/events" VANTREL_TEST_ROOT="$work/vantrel" \
  "$monitor" --headless > "$work/vantrel.out" 2>&1 &
vantrel_pid=$!
pids+=($vantrel_pid)

# The same monitor following nothing, for what the follower itself costs.
mkdir -p "$work/alone/windows" "$work/alone/work"
sed '/^\[upsmon\]/,$d; s|vantrel/work|alone/work|' "$work/vantrel/windows/VANTREL.INI" \
  > "$work/alone/windows/VANTREL.INI"
env -u DISPLAY VANTREL_WINDIR="$work/alone/windows" VANTREL_COM1=none \
  VANTREL_TEST_ROOT="$work/alone" "$monitor" --headless > "$work/alone.out" 2>&1 &
alone_pid=$!
pids+=($alone_pid)

sleep 10
for pid in "${pids[@]}"; do
  kill -0 "$pid" 2>/dev/null || { echo "a program ended early:" >&2; tail -n 5 "$work"/*.out >&2; exit 1; }
done

upsmon_pids="$upsmon_pid $(pgrep -P "$upsmon_pid" || true)"
read -r v_cpu0 v_vol0 < <(sample "$vantrel_pid")
read -r a_cpu0 a_vol0 < <(sample "$alone_pid")
read -r u_cpu0 u_vol0 < <(sample $upsmon_pids)
sleep "$seconds"
read -r v_cpu1 v_vol1 < <(sample "$vantrel_pid")
read -r a_cpu1 a_vol1 < <(sample "$alone_pid")
read -r u_cpu1 u_vol1 < <(sample $upsmon_pids)

# FSD as a primary sets it, then the first line each follower gives.
python3 - "$port" "$work" <<'PY'
import socket, sys, time, os
port, work = int(sys.argv[1]), sys.argv[2]
log = os.path.join(work, "vantrel/work/VANTREL.LOG")
s = socket.create_connection(("127.0.0.1", port))
f = s.makefile("rw")
def ask(line):
    f.write(line + "\n"); f.flush(); return f.readline().strip()
for line in ("USERNAME admin", "PASSWORD adm1n", "LOGIN fake", "PRIMARY fake"):
    ask(line)
before = open(log).read() if os.path.exists(log) else ""
t0 = time.time()
print("FSD:", ask("FSD fake"))
v = u = None
while time.time() - t0 < 30 and (v is None or u is None):
    text = open(log).read()
    if v is None and "Forced shutdown requested by the UPS server" in text[len(before):]:
        v = time.time() - t0
    p = os.path.join(work, "upsmon-shutdown")
    if u is None and os.path.exists(p) and os.path.getsize(p) > 0:
        u = float(open(p).read()) - t0
    time.sleep(0.005)
print(f"FSD on the server to the follower's first shutdown line: {v:.3f} s" if v is not None else "follower: no line")
print(f"FSD on the server to upsmon's SHUTDOWNCMD:               {u:.3f} s" if u is not None else "upsmon: no shutdown")
PY

python3 - "$seconds" "$((v_cpu1 - v_cpu0))" "$((v_vol1 - v_vol0))" "$((a_cpu1 - a_cpu0))" \
  "$((a_vol1 - a_vol0))" "$((u_cpu1 - u_cpu0))" "$((u_vol1 - u_vol0))" <<'PY'
import sys
s, vc, vv, ac, av, uc, uv = (float(x) for x in sys.argv[1:])
per_min = 60.0 / s
fc, fv = vc - ac, vv - av
print(f"idle over {s:.0f} s side by side, both polling every 5 s")
print(f"{'':30}{'CPU (ms)':>10}{'wake-ups/min':>14}")
print(f"{'vantrel following':30}{vc/1e6:10.2f}{vv*per_min:14.1f}")
print(f"{'vantrel following nothing':30}{ac/1e6:10.2f}{av*per_min:14.1f}")
print(f"{'the follower itself':30}{fc/1e6:10.2f}{fv*per_min:14.1f}")
print(f"{'upsmon':30}{uc/1e6:10.2f}{uv*per_min:14.1f}")
print(f"the follower / upsmon: CPU {fc/uc if uc else float('nan'):.2f}, "
      f"wake-ups {fv/uv if uv else float('nan'):.2f}")
PY
