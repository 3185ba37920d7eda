// A stand-in for WIN.COM in the tests of torvi.exe: leaves WIN.RAN with its command line in the
// current directory and ends with status 7.
#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* mark = std::fopen("WIN.RAN", "w");
  if (!mark)
    return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(mark, "%s ", argv[i]);
  std::fclose(mark);
  return 7;
}
