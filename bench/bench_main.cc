// The entry of the one benchmark binary that every bench/*.cc file joins.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
