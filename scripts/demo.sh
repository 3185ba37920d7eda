#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the simulator and runs the demo: an office day with the
# fax program, an upload and a power failure that ends with the supply switched off.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BENCH=OFF >/dev/null
cmake --build build/demo --target vantrel-sim -j "$(nproc)"
mkdir -p out
rm -rf out/demo-disk
./build/demo/vantrel-sim --disk out/demo-disk --svg out/demo.svg --screen scenarios/demo.scn
echo
echo "The log file:  out/demo-disk/WINDOWS/VANTREL.LOG"
echo "The timeline:  out/demo.svg"
