// The entry of vantrel.exe: the monitor as a Windows program, its windows Windows' own.
#include <string>

#include "monitor/monitor.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"

int main(int argc, char* argv[]) {
  std::string rest;
  for (int i = 1; i < argc; ++i) {
    if (!rest.empty())
      rest += ' ';
    rest += argv[i];
  }
  res::install(vantrel_resources());
  return WinMain(1, 0, rest.data(), SW_SHOWNORMAL);
}
