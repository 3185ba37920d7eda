#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with dpkg -i, checks its files, modes and
# user, runs the installed vantrel, purges it and checks that nothing is left but what a purge
# keeps (the system user). Needs root; it never enables or starts the service. A vantrel package
# that is already installed is left alone (the test then fails without touching it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package test: skipped (needs root to install the package)"
  exit 0
fi
# One test at a time on this machine: the package and its user are the machine's own.
exec 9>/tmp/vantrel-package-test.lock
flock 9

deb=$(bash scripts/package-deb.sh "${1:-build/deb}" | tail -1)
failures=0
fail() { echo "package test: FAILED: $*" >&2; failures=$((failures + 1)); }
expect_mode() {  # path mode owner:group
  local got
  got=$(stat -c '%a %U:%G' "$1" 2>/dev/null || echo missing)
  [ "$got" = "$2 $3" ] || fail "$1 is $got, not $2 $3"
}

if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'ok installed'; then
  echo "package test: FAILED: a vantrel package is installed already; it is not touched" >&2
  exit 1
fi
user_before=$(getent passwd vantrel || true)

# dpkg's lock may be held for a while by an apt-get of the machine's set-up: wait for it.
dpkg_retry() {
  local tries=0
  until dpkg "$@" >/tmp/vantrel-package-test.dpkg 2>&1; do
    if grep -q 'lock' /tmp/vantrel-package-test.dpkg && [ $tries -lt 60 ]; then
      tries=$((tries + 1)); sleep 10; continue
    fi
    cat /tmp/vantrel-package-test.dpkg >&2
    return 1
  done
}
purge() { dpkg_retry --purge vantrel || fail "dpkg --purge"; }

dpkg_retry -i "$deb" || { fail "dpkg -i $deb"; purge; exit 1; }
trap 'purge' EXIT

files=(/usr/bin/vantrel /usr/bin/torvi /usr/bin/vantrel-sim /usr/sbin/vantrel-ups-shutdown
       /usr/lib/vantrel/vantrel-x11.so /usr/lib/vantrel/vantrel-tls.so
       /lib/systemd/system/vantrel.service /lib/systemd/system-shutdown/vantrel-torvi
       /usr/share/polkit-1/rules.d/50-vantrel.rules /usr/lib/sysusers.d/vantrel.conf
       /usr/share/man/man8/vantrel.8.gz /usr/share/man/man8/torvi.8.gz
       /usr/share/man/man8/vantrel-ups-shutdown.8.gz
       /usr/share/man/man1/vantrel-sim.1.gz /usr/share/doc/vantrel/running-for-real.md
       /usr/share/doc/vantrel/copyright /usr/share/icons/hicolor/32x32/apps/vantrel.xpm
       /usr/share/applications/vantrel.desktop)
for f in "${files[@]}"; do
  [ -e "$f" ] || fail "$f is not installed"
done
for f in /usr/bin/vantrel /usr/bin/torvi /lib/systemd/system-shutdown/vantrel-torvi; do
  expect_mode "$f" 755 root:root
done
expect_mode /lib/systemd/system/vantrel.service 644 root:root
expect_mode /usr/lib/vantrel/vantrel-x11.so 644 root:root
expect_mode /usr/lib/vantrel/vantrel-tls.so 644 root:root
expect_mode /usr/share/polkit-1/rules.d/50-vantrel.rules 644 root:root

# The user: a system user in dialout, with its state folder and the settings in it.
IFS=: read -r _ _ uid _ _ home shell <<<"$(getent passwd vantrel)" || fail "no user vantrel"
[ "${uid:-1000}" -lt 1000 ] || fail "vantrel is not a system user (uid ${uid:-none})"
[ "${home:-}" = /var/lib/vantrel ] || fail "vantrel's home is ${home:-none}"
[ "${shell:-}" = /usr/sbin/nologin ] || fail "vantrel's shell is ${shell:-none}"
id -nG vantrel | tr ' ' '\n' | grep -qx dialout || fail "vantrel is not in dialout"
expect_mode /var/lib/vantrel 750 vantrel:vantrel
expect_mode /var/lib/vantrel/VANTREL.INI 600 vantrel:vantrel
grep -q '^UPSProgram=/usr/sbin/vantrel-ups-shutdown' /var/lib/vantrel/VANTREL.INI ||
  fail "the settings do not name the installed shutdown program"

# Installed, not enabled, not running.
if ls /etc/systemd/system/*.wants/vantrel.service >/dev/null 2>&1; then
  fail "the service is enabled"
fi
if find /proc -maxdepth 1 -name '[0-9]*' -user vantrel 2>/dev/null | grep -q .; then
  fail "a process of vantrel runs"
fi
grep -qx 'ExecStart=/usr/bin/vantrel --headless' /lib/systemd/system/vantrel.service ||
  fail "the unit does not start /usr/bin/vantrel"

# The toolkit and the X libraries come with the window's module alone, OpenSSL with TLS's.
if objdump -p /usr/bin/vantrel | grep -q 'NEEDED.*\(fltk\|X11\|ssl\|crypto\)'; then
  fail "/usr/bin/vantrel needs the X or TLS libraries itself"
fi
objdump -p /usr/lib/vantrel/vantrel-x11.so | grep -q 'NEEDED.*fltk' ||
  fail "vantrel-x11.so does not name the toolkit"
objdump -p /usr/lib/vantrel/vantrel-tls.so | grep -q 'NEEDED.*libssl' ||
  fail "vantrel-tls.so does not name libssl"
version=$(runuser -u vantrel -- /usr/bin/vantrel --version) || fail "vantrel --version as vantrel"
[ "$version" = "Vantrel V1.1 (Linux host)" ] || fail "vantrel --version says: $version"
/usr/bin/vantrel --help | grep -q '/usr/share/doc/vantrel/examples/VANTREL.INI' ||
  fail "vantrel --help does not name the installed guides"
zcat /usr/share/man/man8/vantrel.8.gz | grep -q '/usr/share/doc/vantrel/running' ||
  fail "vantrel(8) does not name the installed guides"

trap - EXIT
purge
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'installed'; then
  fail "the package is still known after the purge"
fi
for f in "${files[@]}" /usr/lib/vantrel /var/lib/vantrel /usr/share/vantrel /usr/share/doc/vantrel /run/vantrel; do
  [ ! -e "$f" ] || fail "$f is left after the purge"
done
# What a purge keeps: the system user. One that this test made goes again.
getent passwd vantrel >/dev/null || fail "the purge removed the user vantrel"
if [ -z "$user_before" ]; then
  userdel vantrel
  getent group vantrel >/dev/null && groupdel vantrel
fi
if [ $failures -ne 0 ]; then
  echo "package test: $failures failures" >&2
  exit 1
fi
echo "package test: $(basename "$deb") installed, checked and purged"
