// The run-time library additions of win32_crt.h that need the Windows API itself.
#include "platform/win32/win32_crt.h"

#include <windows.h>

int win32_crt::replace_rename(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  errno = EACCES;
  return -1;
}
