#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for SECONDS (default 60), all at
# once on at most FUZZ_CORES cores (default: half the machine, at most 6). Prints per target the
# runs, the coverage and the findings; exits 1 when any target found something. Corpora grow in
# build/fuzz/corpus/TARGET; findings are kept in build/fuzz/findings/ (FUZZ_BUILD names another
# build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cores=${FUZZ_CORES:-$(( $(nproc) / 2 > 6 ? 6 : ($(nproc) / 2 > 0 ? $(nproc) / 2 : 1) ))}
dir=${FUZZ_BUILD:-build/fuzz}

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_FUZZ=ON -DVANTREL_HOST=OFF -DVANTREL_BENCH=OFF -DVANTREL_TESTS=OFF -DVANTREL_DOS=OFF >/dev/null
cmake --build "$dir" -j "$cores" --target fuzz_targets >/dev/null

# Seeds: the project's own scenarios, settings and test inputs, and fuzz/seeds/.
seeds_of() {
  case $1 in
    scenario_parse|scenario_run) echo fuzz/seeds/scenario scenarios scenarios/examples ;;
    profile) echo fuzz/seeds/profile ;;
    settings_run) echo fuzz/seeds/settings_run examples/VANTREL.INI ;;
    *) echo "fuzz/seeds/$1" ;;
  esac
}
dict_of() {
  case $1 in
    scenario_parse|scenario_run) echo "-dict=fuzz/scenario.dict" ;;
    profile|settings_run) echo "-dict=fuzz/profile.dict" ;;
    upsd_protocol) echo "-dict=fuzz/upsd.dict" ;;
  esac
}

targets=()
for binary in "$dir"/fuzz/fuzz_*; do
  [ -x "$binary" ] && [ -f "$binary" ] && targets+=("$(basename "$binary" | sed 's/^fuzz_//')")
done
mkdir -p "$dir/findings" "$dir/logs"

run_target() {
  local t=$1 seeds=() corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  for s in $(seeds_of "$t"); do [ -e "$s" ] && seeds+=("$s"); done
  # A seed that is a file is copied into the corpus: libFuzzer takes folders only.
  local folders=()
  for s in "${seeds[@]}"; do
    if [ -d "$s" ]; then folders+=("$s"); else cp "$s" "$corpus/"; fi
  done
  "$dir/fuzz/fuzz_$t" $(dict_of "$t") -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$t-" "$corpus" "${folders[@]}" \
    >"$dir/logs/$t.log" 2>&1
}

# At most `cores` targets at a time; every one gets its full time.
touch "$dir/logs/started"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  run_target "$t" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

found=0
printf '%-16s %12s %8s %8s  %s\n' target runs cov ft findings
for t in "${targets[@]}"; do
  log="$dir/logs/$t.log"
  # A target that stopped at once has no coverage lines: each look-up may find nothing.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | sed 's/ft: //' || true)
  findings=$(find "$dir/findings" -name "$t-*" -newer "$dir/logs/started" 2>/dev/null | wc -l)
  if [ "$findings" -gt 0 ] || ! grep -q '^Done [0-9]* runs' "$log"; then
    found=1
    status="$findings FOUND (see $log)"
  else
    status=none
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$status"
done
exit $found
