// WIN.COM for the DOSBox tests: writes RAN.TXT into the current directory (its own path, how
// many words its command tail had and the value of TORVITEST in its environment) and ends with
// exit code 7.
#include "platform/dos16/dos16.h"

namespace {

void put(int handle, const char* text) {
  dos16::write_handle(static_cast<uint16_t>(handle), text, dos16::text_length(text));
}

}  // namespace

int program_main(int argc, char* argv[]) {
  int file = dos16::create_file("RAN.TXT");
  if (file < 0)
    return 1;
  put(file, "path=");
  put(file, argv[0]);
  put(file, "\r\n");
  char words[] = "words=0\r\n";
  words[6] = static_cast<char>('0' + (argc - 1 > 9 ? 9 : argc - 1));
  put(file, words);
  char mark[64];
  put(file, "mark=");
  put(file, dos16::environment_value("TORVITEST", mark, sizeof mark) ? mark : "(none)");
  put(file, "\r\n");
  dos16::close_handle(static_cast<uint16_t>(file));
  return 7;
}
