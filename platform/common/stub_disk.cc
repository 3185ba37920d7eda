// Placeholders for the DOS disk, text streams, files and profile services, until each is built.
#include "platform/dos.h"
#include "platform/win.h"

// Fixed answers that touch no disk and keep no state: the profile integer is the caller's default,
// and opening, searching, reading and seeking report failure.
UINT GetPrivateProfileInt(const char*, const char*, int def, const char*) { return static_cast<UINT>(def); }
// The buffer is not written, not even a terminator, and the default text is not copied, so a
// caller must go by the returned length of 0.
int GetPrivateProfileString(const char*, const char*, const char*, char*, int, const char*) { return 0; }
BOOL WritePrivateProfileString(const char*, const char*, const char*, const char*) { return 0; }
HFILE OpenFile(const char*, OFSTRUCT*, UINT) { return HFILE_ERROR; }
LONG _llseek(HFILE, LONG, int) { return -1; }
HFILE _lclose(HFILE) { return HFILE_ERROR; }
int dos::setdisk(int) { return 0; }
int dos::getdisk() { return 0; }
int dos::chdir(const char*) { return -1; }
char* dos::getcwd(char*, int) { return nullptr; }
int dos::findfirst(const char*, dos::ffblk*, int) { return -1; }
int dos::findnext(dos::ffblk*) { return -1; }
dos::FILE* dos::fopen(const char*, const char*) { return nullptr; }
int dos::fclose(dos::FILE*) { return -1; }
int dos::fputs(const char*, dos::FILE*) { return -1; }
char* dos::fgets(char*, int, dos::FILE*) { return nullptr; }
int dos::fseek(dos::FILE*, long, int) { return -1; }
