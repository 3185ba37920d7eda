# Shell functions of the benchmarks that measure programs side by side (sourced, not run).

# CPU time in ns and voluntary context switches (wake-ups) of every thread of the processes.
sample() {
  local cpu=0 vol=0 pid task
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      [ -r "$task/schedstat" ] || continue
      cpu=$((cpu + $(cut -d' ' -f1 "$task/schedstat")))
      vol=$((vol + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
    done
  done
  echo "$cpu $vol"
}

# Ends what a benchmark started: upsmon's own child first ($upsmon_pid's; it outlives its
# parent otherwise), then every process in the array pids, each by its id; then removes $work.
end_started() {
  [ -n "${upsmon_pid:-}" ] && for child in $(pgrep -P "$upsmon_pid" || true); do
    kill -TERM "$child" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
