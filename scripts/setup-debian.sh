#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need (only those missing);
# with the argument demo, only those of the demo.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy libgtest-dev libgmock-dev libbenchmark-dev libfltk1.3-dev
          xvfb x11-utils xdotool openbox imagemagick xfonts-base fonts-dejavu-core
          dosbox)
packages+=(nut-client)  # upsc and upsmon: the real clients of the UPS server's tests
# The desktop tests: Xlib and other programs' windows.
packages+=(libx11-dev x11-apps xterm)
# The Windows programs: the cross compiler and Wine for their tests (scripts/win32-test.sh).
packages+=(g++-mingw-w64-x86-64-posix wine wine64)
# "demo": only what scripts/demo.sh needs to build and run the simulator.
if [ "${1:-}" = "demo" ]; then
  packages=(cmake ninja-build g++)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
