#!/usr/bin/env bash
# The Windows installer under Wine: bash scripts/win32-installer-test.sh [build folder, default
# build/win32/i686, the users' build of scripts/win32-test.sh; a folder named x86_64 that is
# not configured yet is made with the 64-bit toolchain]. In a Wine prefix of its own: a silent
# install (/S), the programs, the user's VANTREL.INI, the Start menu and Startup entries and the
# uninstall entry checked; vantrel.exe started from the installed place in the user's folder, as
# its shortcuts start it, and neither an install nor an uninstall while it runs; a silent
# install over it without the start with Windows (/NOSTARTUP); a silent uninstall that removes
# all that and leaves the user's settings and log; then a silent install into another folder
# holding a file of the user's.
#
# The same care as scripts/win32-test.sh: as root a mount namespace in which every serial tty is
# /dev/null, the prefix's dosdevices/comN links taken away before any program of ours runs, an
# Xvfb of this script's own; the only COM port is COM7, a pseudo-terminal of this script made to
# look like a serial port by bench/idle/serial_preload.cc (when the preload cannot be built,
# vantrel.exe is started without a port and shows its "Fatal Error" box).
# Wine's menu builder is off, so that no shortcut reaches the desktop menus of this machine, and
# HOME is a folder of the test. Every process started here is ended here by its process id, the
# prefix's Wine processes by wineserver -k.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win32/i686}

if ! command -v makensis >/dev/null; then
  echo "installer-test: skipped: no makensis (scripts/setup-debian.sh installs the nsis package)"
  exit 0
fi
if [ "${VANTREL_INSTALLER_NAMESPACE:-}" != 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    toolchain=i686
    [ "$(basename "$build")" = x86_64 ] && toolchain=x86_64
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target vantrel_installer
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m env VANTREL_INSTALLER_NAMESPACE=1 bash "$0" "$build"
  fi
  echo "installer-test: no mount namespace (not root): relying on the prefix's removed COM links"
else
  # shellcheck source=scripts/hide-serial-devices.sh
  . scripts/hide-serial-devices.sh
  hide_serial_devices
fi

installer=$(find "$build" -maxdepth 1 -name 'vantrel-*-setup.exe' | head -n1)
[ -n "$installer" ] || { echo "installer-test: no installer in $build" >&2; exit 1; }
installer=$(realpath "$installer")
name=$(basename "$installer")                   # vantrel-1.1-i686-setup.exe
version=${name#vantrel-}; version=${version%%-*} # 1.1
arch=${name%-setup.exe}; arch=${arch##*-}       # i686 or x86_64

work=$(mktemp -d /tmp/vantrel-setup-XXXXXX)
mkdir -p "$work/home"
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid="" pty_pid="" monitor_pid=""
end_pid() {  # ends one process of ours and waits for it
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  end_pid "$monitor_pid"
  wineserver -k 2>/dev/null || true
  end_pid "$pty_pid"
  end_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check "what" command...: reports, and counts a failure
  local what=$1
  shift
  if "$@"; then
    echo "installer-test: ok: $what"
  else
    echo "installer-test: FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
# The folder as the host sees it, for a Windows path.
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
registry_value() {  # registry_value key value: the data, empty when missing
  local view=/reg:64
  [ "$arch" = i686 ] && view=/reg:32
  wine reg query "$1" /v "$2" $view 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# A shortcut's texts: its target and start-in folder are among them.
link_texts() { { strings -a "$1"; strings -a -el "$1"; } 2>/dev/null || true; }
has_text() { grep -qiF -- "$2" <<<"$1"; }
digest() { md5sum 2>/dev/null <"$1" || echo missing; }
wait_until() {  # wait_until seconds command...
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 5>&-
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$WINEPREFIX"
wineserver -p 2>"$work/wineserver.log"
wine wineboot -i >"$work/boot.log" 2>&1
find "$WINEPREFIX/dosdevices" -maxdepth 1 -iname 'com[0-9]*' -exec rm -f {} +

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
eventlog_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Vantrel'
appdata=$(wine cmd /c echo %APPDATA% | tr -d '\r')
user_win="$appdata\\Vantrel"
user=$(unix_path "$user_win")
menu=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")
# Wine names the Startup folder "StartUp"; Windows, in any case, matches names without case.
startup=$(find "$menu" -maxdepth 1 -iname startup | head -n1)
[ -n "$startup" ] || startup=$menu/Startup
if [ "$arch" = x86_64 ]; then
  install_win='C:\Program Files\Vantrel'
else
  install_win='C:\Program Files (x86)\Vantrel'
fi

# ---- A silent install with every part --------------------------------------------------------
check "the silent install ends with status 0" wine "$installer" /S
install=$(unix_path "$install_win")
check "the uninstall entry names the programs' folder in Program Files" \
  test "$(registry_value "$uninstall_key" InstallLocation)" = "$install_win"
check "the uninstall entry has the version that vantrel.exe carries" \
  test "$(registry_value "$uninstall_key" DisplayVersion)" = "$version.0.0"
check "the uninstall entry's silent command" \
  test "$(registry_value "$uninstall_key" QuietUninstallString)" = \
  "\"$install_win\\uninstall.exe\" /S"
check "the event source Vantrel has the installed vantrel.exe as its message file" \
  test "$(registry_value "$eventlog_key" EventMessageFile)" = "$install_win\\vantrel.exe"
check "the event source takes errors, warnings and information" \
  test "$(registry_value "$eventlog_key" TypesSupported)" = 0x7
for file in vantrel.exe torvi.exe ups-shutdown.cmd VANTREL-example.INI uninstall.exe; do
  check "$file is in the programs' folder" test -f "$install/$file"
done
check "the programs are the build's" cmp -s "$install/vantrel.exe" "$build/bin/vantrel.exe"
ini=$(tr -d '\r' <"$user/VANTREL.INI" 2>/dev/null || true)
check "the user's VANTREL.INI names the user's folder as the working directory" \
  grep -qxF "Directory=$user_win" <<<"$ini"
check "the user's VANTREL.INI names the installed shutdown program" \
  grep -qxF "UPSProgram=$install_win\\ups-shutdown.cmd" <<<"$ini"
check "the user's VANTREL.INI keeps the example's other keys" \
  grep -qxF "Comport=1" <<<"$ini"
for link in "$menu/Vantrel/Vantrel.lnk" "$startup/Vantrel.lnk"; do
  texts=$(link_texts "$link")
  check "${link#"$menu/"} starts the installed vantrel.exe" \
    has_text "$texts" "$install_win\\vantrel.exe"
  check "${link#"$menu/"} starts it in the user's folder" has_text "$texts" "$user_win"
done
check "the Start menu has the uninstaller" test -f "$menu/Vantrel/Uninstall Vantrel.lnk"

# ---- vantrel.exe from the installed place, in the user's folder ------------------------------
status_of() { "$@" >/dev/null 2>&1 && echo 0 || echo $?; }
# While the monitor runs, neither an install over it nor an uninstall begins (status 2, aborted):
# the uninstaller run in place (_?=) so that its status is its own, not its copy's.
refused_while_running() {
  local before
  before=$(digest "$install/vantrel.exe")
  check "an install over the running monitor is refused" \
    test "$(status_of wine "$installer" /S)" = 2
  # NSIS takes _?= only unquoted at the end, so the folder in its short form, without spaces.
  local short
  short=$(winepath -s "$install_win" | tr -d '\r')
  check "an uninstall while the monitor runs is refused" \
    test "$(status_of wine "$install/uninstall.exe" /S "_?=$short")" = 2
  check "the running monitor's files stay" test "$(digest "$install/vantrel.exe")" = "$before"
  check "the uninstall entry stays" test -n "$(registry_value "$uninstall_key" DisplayName)"
}
# The preload for both kinds of Wine's processes, built as the port tests build it (their
# build_preload); the loader chooses by its $LIB.
preload=$(python3 -B -c 'import sys; sys.path.insert(0, "tests/win32")
import comm_port_test; print(comm_port_test.build_preload(sys.argv[1]))' "$work/preload" \
  2>"$work/preload.log") || preload=""
if [ -n "$preload" ]; then
  python3 -c 'import os, pty, sys, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
time.sleep(600)' >"$work/pty" &
  pty_pid=$!
  wait_until 10 test -s "$work/pty"
  pts=$(head -n1 "$work/pty")
  ln -s "$pts" "$WINEPREFIX/dosdevices/com7"
  echo 0 >"$work/cts"
  (cd "$user" && exec env VANTREL_COM1='\\.\COM7' LD_PRELOAD="$preload" FAKE_SERIAL_DEVICE="$pts" \
    FAKE_SERIAL_CTS="$work/cts" FAKE_SERIAL_LOG="$work/lines.log" \
    wine "$install_win\\vantrel.exe" >"$work/monitor.log" 2>&1) &
  monitor_pid=$!
  started() {
    grep -qF "*** System booted or Vantrel.exe restarted at " "$user/VANTREL.LOG" 2>/dev/null
  }
  check "vantrel.exe starts on the port and logs its start into the user's folder" \
    wait_until 60 started
  check "vantrel.exe runs on" kill -0 "$monitor_pid"
  refused_while_running
  end_pid "$monitor_pid"
  monitor_pid=""
  rm -f "$WINEPREFIX/dosdevices/com7"
  end_pid "$pty_pid"
  pty_pid=""
else
  echo "installer-test: no serial preload (see below): vantrel.exe starts without its port"
  cat "$work/preload.log"
  (cd "$user" && exec wine "$install_win\\vantrel.exe" >"$work/monitor.log" 2>&1) &
  monitor_pid=$!
  sleep 5
  check "vantrel.exe from the installed place runs (its Fatal Error box open)" \
    kill -0 "$monitor_pid"
  refused_while_running
  end_pid "$monitor_pid"
  monitor_pid=""
  echo "Mon Jan 04 09:00:00 2027 the user's own log" >>"$user/VANTREL.LOG"
fi

# ---- Installed again, without the start with Windows -----------------------------------------
echo "; the user's own line" >>"$user/VANTREL.INI"
check "the silent install again with /NOSTARTUP ends with status 0" wine "$installer" /S /NOSTARTUP
check "the Startup entry of the first install goes" test ! -e "$startup/Vantrel.lnk"
check "the Start menu entry stays" test -f "$menu/Vantrel/Vantrel.lnk"
check "the user's VANTREL.INI is not replaced" \
  test "$(tail -n1 "$user/VANTREL.INI" | tr -d '\r')" = "; the user's own line"

# ---- A silent uninstall ----------------------------------------------------------------------
kept_ini=$(digest "$user/VANTREL.INI")
kept_log=$(digest "$user/VANTREL.LOG")
# The uninstaller runs a copy of itself from the temporary folder and ends at once: wait for
# what the copy does.
check "the silent uninstall starts" wine "$install/uninstall.exe" /S
gone() { [ ! -e "$install" ] && [ -z "$(registry_value "$uninstall_key" DisplayName)" ]; }
check "the programs' folder and the uninstall entry go" wait_until 60 gone
check "the event source goes" test -z "$(registry_value "$eventlog_key" EventMessageFile)"
check "the Start menu entries go" test ! -e "$menu/Vantrel"
check "the Startup entry goes" test ! -e "$startup/Vantrel.lnk"
check "the user's VANTREL.INI stays as it was" test "$(digest "$user/VANTREL.INI")" = "$kept_ini"
check "the user's VANTREL.LOG stays as it was" test "$(digest "$user/VANTREL.LOG")" = "$kept_log"

# ---- Into a folder with a file of the user's --------------------------------------------------
other_win='C:\Monitor'
other=$(unix_path "$other_win")
mkdir -p "$other"
echo "the user's own notes" >"$other/NOTES.TXT"
check "the silent install with /D= ends with status 0" wine "$installer" /S "/D=$other_win"
check "the programs are in the chosen folder" test -f "$other/vantrel.exe"
check "the Startup entry is made" test -f "$startup/Vantrel.lnk"
check "the second uninstall starts" wine "$other/uninstall.exe" /S
programs_gone() { [ ! -e "$other/vantrel.exe" ] && [ ! -e "$other/uninstall.exe" ]; }
check "the installed files go" wait_until 60 programs_gone
check "the user's file and its folder stay" test -f "$other/NOTES.TXT"

if find "$WINEPREFIX/dosdevices" -maxdepth 1 -iname 'com[0-9]*' | grep -q .; then
  echo "installer-test: a COM link came back during the run" >&2
  failures=$((failures + 1))
fi
echo "installer-test: $failures failed ($name)"
[ "$failures" = 0 ]
