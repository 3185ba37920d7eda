#!/usr/bin/env bash
# The UPS server's cost per polling client, side by side with Network UPS Tools' upsd (Debian's
# nut-server, over its dummy-ups driver) in the same run: each server alone, then with one and
# with three upsmon secondaries polling every 2 s. What the clients add, per client, is the
# cost per client; the ratio is ours over upsd's. Not part of the tests or CI.
#
#   bash bench/upsd/upsd_vs_nut.sh [MONITOR] [SECONDS]
#
# MONITOR defaults to build/dev/programs/monitor_on_fake_port (the real monitor and host backend
# on a fake serial port; measure an optimized build, e.g. cmake -DCMAKE_BUILD_TYPE=Release);
# SECONDS (each phase) to 40. upsd's side is upsd and its driver; a server that wakes on a timer
# of its own while alone spends some of those wake-ups on the clients once they come, so the
# totals while serving are printed beside the cost per client, and so are the wake-ups per request
# and the idle wake-ups the requests took the place of (docs/ups-network.md says what they show).
# Run as root: each upsmon gets a /run/nut of its own in a private mount namespace, so that
# several run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
monitor=${1:-$root/build/dev/programs/monitor_on_fake_port}
seconds=${2:-40}
clients=3
monitor=$(readlink -f "$monitor" || echo "$monitor")
[ -x "$monitor" ] || { echo "no monitor program (build the host tests, or give its path)" >&2; exit 2; }
for p in /lib/nut/dummy-ups /lib/nut/upsd /lib/nut/upsmon; do
  [ -x "$p" ] || { echo "$p is missing: apt-get install nut-server nut-client" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root (the upsmon instances need a /run/nut each)" >&2; exit 2; }

work=$(mktemp -d /tmp/vantrel-upsd-bench-XXXXXX)
chmod 0755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# ---- ours: the monitor serving its UPS ---------------------------------------------------------
mkdir -p "$work/vantrel/windows" "$work/vantrel/work"
our_port=$(free_port)
printf '[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=%s\r\nMessageFunction=1\r\nUPSFunction=1\r\nUPSShutdowntime=5\r\n[upsd]\r\nServe=1\r\nPort=%s\r\nName=bench\r\nUsers=VANTREL.USR\r\n' \
  "$work/vantrel/work" "$our_port" > "$work/vantrel/windows/VANTREL.INI"
printf '[users]\nmon=benchpass\n' > "$work/vantrel/windows/VANTREL.USR"
chmod 0600 "$work/vantrel/windows/VANTREL.USR"
(cd "$work/vantrel/work" && exec env -u DISPLAY VANTREL_WINDIR="$work/vantrel/windows" \
  "$monitor" --headless > "$work/vantrel.out" 2>&1) &
our_pid=$!
pids+=("$our_pid")

# ---- theirs: dummy-ups and upsd ----------------------------------------------------------------
nut=$work/nut
mkdir -p "$nut/state"
chmod 0700 "$nut" "$nut/state"
their_port=$(free_port)
echo "MODE=netserver" > "$nut/nut.conf"
printf '[bench]\n  driver = dummy-ups\n  port = ups.dev\n  desc = "bench"\n' > "$nut/ups.conf"
printf 'ups.status: OL\ndevice.type: ups\n' > "$nut/ups.dev"
printf 'LISTEN 127.0.0.1 %s\n' "$their_port" > "$nut/upsd.conf"
printf '[mon]\n  password = benchpass\n  upsmon secondary\n' > "$nut/upsd.users"
chmod 0600 "$nut"/*
export NUT_CONFPATH=$nut NUT_STATEPATH=$nut/state NUT_ALTPIDPATH=$nut/state
/lib/nut/dummy-ups -a bench -u root -F > "$work/driver.out" 2>&1 &
driver_pid=$!
pids+=("$driver_pid")
for _ in $(seq 50); do [ -S "$nut/state/dummy-ups-bench" ] && break; sleep 0.1; done
/lib/nut/upsd -u root -F > "$work/upsd.out" 2>&1 &
upsd_pid=$!
pids+=("$upsd_pid")
unset NUT_CONFPATH NUT_STATEPATH NUT_ALTPIDPATH
sleep 3

# shellcheck source=bench/process_cost.sh
. "$here/../process_cost.sh"
measure() {  # prints: our cpu, our wake-ups, their cpu, their wake-ups over $seconds
  local a b c d e f g h
  read -r a b < <(sample "$our_pid")
  read -r c d < <(sample "$upsd_pid" "$driver_pid")
  sleep "$seconds"
  read -r e f < <(sample "$our_pid")
  read -r g h < <(sample "$upsd_pid" "$driver_pid")
  echo "$((e - a)) $((f - b)) $((g - c)) $((h - d))"
}

read -r o_cpu0 o_vol0 t_cpu0 t_vol0 < <(measure)

# ---- the clients: three upsmon secondaries on each side ----------------------------------------
secondary() {  # name ups port
  local dir=$work/upsmon-$1
  mkdir -p "$dir"
  cat > "$dir/upsmon.conf" <<CONF
RUN_AS_USER root
MONITOR $2@127.0.0.1:$3 1 mon benchpass secondary
MINSUPPLIES 1
SHUTDOWNCMD "/bin/true"
POLLFREQ 2
POLLFREQALERT 2
POWERDOWNFLAG $dir/killpower
CONF
  chmod 0600 "$dir/upsmon.conf"
  NUT_CONFPATH=$dir NUT_STATEPATH=$dir NUT_ALTPIDPATH=$dir unshare --mount --propagation private \
    /bin/sh -c "mount -t tmpfs bench /run/nut && exec /lib/nut/upsmon -p -F" \
    > "$dir/out" 2>&1 &
  pids+=($!)
}
check_running() {
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || { echo "a program ended early:" >&2; tail -n 3 "$work"/*.out "$work"/upsmon-*/out >&2; exit 1; }
  done
}
secondary ours-1 bench "$our_port"
secondary theirs-1 bench "$their_port"
sleep 5
check_running
read -r o_cpu1 o_vol1 t_cpu1 t_vol1 < <(measure)
for n in $(seq 2 "$clients"); do
  secondary "ours-$n" bench "$our_port"
  secondary "theirs-$n" bench "$their_port"
done
sleep 5
check_running
read -r o_cpu3 o_vol3 t_cpu3 t_vol3 < <(measure)

python3 - "$seconds" "$clients" "$o_cpu0" "$o_vol0" "$t_cpu0" "$t_vol0" "$o_cpu1" "$o_vol1" \
  "$t_cpu1" "$t_vol1" "$o_cpu3" "$o_vol3" "$t_cpu3" "$t_vol3" <<'PY'
import sys
s, n, *m = (float(x) for x in sys.argv[1:])
(oc0, ov0, tc0, tv0), (oc1, ov1, tc1, tv1), (oc3, ov3, tc3, tv3) = m[0:4], m[4:8], m[8:12]
per_min = 60.0 / s
def row(name, ours, theirs, unit=1.0, fmt="10.2f"):
    ours, theirs = ours * unit, theirs * unit
    ratio = ours / theirs if theirs else float("nan")
    print(f"{name:34}{ours:{fmt}}{theirs:{fmt}}{ratio:8.2f}x")
print(f"upsmon secondaries polling every 2 s on each side, {s:.0f} s per phase")
print(f"{'':34}{'vantrel':>10}{'upsd':>10}{'ratio':>9}")
ms = per_min / 1e6
row("per client, 0 to 3: CPU ms/min", (oc3 - oc0) / n, (tc3 - tc0) / n, ms)
row("per client, 0 to 3: wake-ups/min", (ov3 - ov0) / n, (tv3 - tv0) / n, per_min)
# The first client already stands in for a server's own periodic wake-ups; beyond it, each
# client costs what its requests cost.
row("per client, 1 to 3: CPU ms/min", (oc3 - oc1) / (n - 1), (tc3 - tc1) / (n - 1), ms)
row("per client, 1 to 3: wake-ups/min", (ov3 - ov1) / (n - 1), (tv3 - tv1) / (n - 1), per_min)
# Every request wakes a server once at least, unless it comes while the server is awake anyway:
# upsd's own wait ends 2 s after it last woke, so a client that polls every 2 s takes the place
# of that wake-up. The idle wake-ups the clients took the place of are what is left over when
# the requests are added to the idle count.
requests = 60.0 / 2 * n
print(f"{'requests/min with ' + str(int(n)) + ' clients':34}{requests:10.1f}{requests:10.1f}")
row("per request, 0 to 3: wake-ups", (ov3 - ov0) * per_min / requests, (tv3 - tv0) * per_min / requests)
row("per request, 0 to 3: CPU us", (oc3 - oc0) * per_min / requests / 1e3, (tc3 - tc0) * per_min / requests / 1e3)
row("idle wake-ups/min the requests took", ov0 * per_min + requests - ov3 * per_min,
    tv0 * per_min + requests - tv3 * per_min, 1.0, "10.1f")
for k, (oc, ov, tc, tv) in ((0, (oc0, ov0, tc0, tv0)), (1, (oc1, ov1, tc1, tv1)),
                            (int(n), (oc3, ov3, tc3, tv3))):
    row(f"{k} client(s): CPU ms/min", oc, tc, ms)
    row(f"{k} client(s): wake-ups/min", ov, tv, per_min, "10.1f")
PY

# ---- one request at a time: each server in turn, requests 20 ms apart --------------------------
# Apart enough that each finds its memory out of the caches, as between polls; the two taken in
# turn, so that the machine's load falls on both alike. upsd alone is counted here (its driver
# has no part in a request); the upsmon secondaries still poll on both sides.
python3 - "$our_port" "$our_pid" "$their_port" "$upsd_pid" <<'PY'
import os, socket, sys, time
our_port, our_pid, their_port, their_pid = (int(x) for x in sys.argv[1:])
turns, per_turn, gap = 5, 200, 0.02
def sample(pid):
    cpu = vol = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        cpu += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if line.startswith("voluntary_ctxt_switches"):
                vol += int(line.split()[1])
    return cpu, vol
def logged_in(port):
    s = socket.create_connection(("127.0.0.1", port))
    replies = s.makefile("rb")
    for line in (b"USERNAME mon\n", b"PASSWORD benchpass\n", b"LOGIN bench\n"):
        s.sendall(line)
        replies.readline()
    return s, replies
def turn(conn, pid, request):
    s, replies = conn
    cpu0, vol0 = sample(pid)
    for _ in range(per_turn):
        s.sendall(request)
        replies.readline()
        time.sleep(gap)
    cpu1, vol1 = sample(pid)
    return (cpu1 - cpu0) / per_turn / 1e3, (vol1 - vol0) / per_turn
ours, theirs = logged_in(our_port), logged_in(their_port)
print(f"one request at a time, {gap * 1e3:.0f} ms apart, {turns} turns of {per_turn} on each side")
print(f"{'':34}{'vantrel':>10}{'upsd':>10}{'ratio':>9}")
for name, request in (("VER", b"VER\n"), ("GET VAR", b"GET VAR bench ups.status\n")):
    rows = []
    for _ in range(turns):
        rows.append((turn(ours, our_pid, request), turn(theirs, their_pid, request)))
    cpu_o = sum(r[0][0] for r in rows) / turns
    cpu_t = sum(r[1][0] for r in rows) / turns
    vol_o = sum(r[0][1] for r in rows) / turns
    vol_t = sum(r[1][1] for r in rows) / turns
    ratios = sorted(r[0][0] / r[1][0] for r in rows if r[1][0])
    print(f"{name + ': CPU us per request':34}{cpu_o:10.1f}{cpu_t:10.1f}{cpu_o / cpu_t:8.2f}x"
          f"   turns {ratios[0]:.2f}x to {ratios[-1]:.2f}x")
    print(f"{name + ': wake-ups per request':34}{vol_o:10.2f}{vol_t:10.2f}{vol_o / vol_t:8.2f}x")
PY
