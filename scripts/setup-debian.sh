#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need (only those missing);
# with the argument demo, only those of the demo.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy libgtest-dev libgmock-dev libbenchmark-dev libfltk1.3-dev
          xvfb x11-utils xdotool openbox imagemagick xfonts-base fonts-dejavu-core
          dosbox)
packages+=(nut-client nut-server python3-nut)  # upsc, upsmon, upsd with dummy-ups: the UPS tests' peers
packages+=(libssl-dev libnss3-tools)  # TLS for the UPS protocol; certutil for the NUT clients' NSS database
# The desktop tests: Xlib and other programs' windows.
packages+=(libx11-dev x11-apps xterm)
# The Windows programs: the cross compiler and Wine for their tests (scripts/win32-test.sh).
packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386 nsis)
# The Debian package and its checks; systemd's folders (pkg-config), systemd-sysusers at its
# install and systemd-analyze for the unit.
packages+=(dpkg-dev fakeroot lintian pkg-config systemd)
packages+=(nodejs)  # runs the polkit rule (JavaScript) in its test
# "demo": only what scripts/demo.sh needs to build and run the simulator.
if [ "${1:-}" = "demo" ]; then
  packages=(cmake ninja-build g++)
fi
# wine32 is an i386 package: the architecture is added once.
need_i386=0
for p in "${packages[@]}"; do [[ $p == *:i386 ]] && need_i386=1; done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  if [ $need_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
  fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
