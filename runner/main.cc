// vantrel-sim: runs the monitor on the simulated PC as a scenario says.
#include <cstdio>

int main() {
  std::fputs("vantrel-sim: not supported yet\n", stderr);
  return 2;
}
