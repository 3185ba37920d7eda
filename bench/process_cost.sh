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
