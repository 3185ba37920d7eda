// The dos.h and win.h file functions: each acts on the backend's active disk.
#include "platform/common/dos_disk.h"
#include "platform/dos.h"
#include "platform/win.h"

// Each function here forwards to the DosDisk method of the same name on the disk that
// active_disk() returns, and hands the result back unchanged. Nothing is kept between calls: the
// current drive, the searches, the open streams and the file handles all belong to that disk,
// which is asked for anew each time. A stream or handle therefore has to be used while the disk
// that gave it is still the active one.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  return active_disk().GetPrivateProfileInt(section, key, def, file);
}
int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                            int size, const char* file) {
  return active_disk().GetPrivateProfileString(section, key, def, buffer, size, file);
}
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  return active_disk().WritePrivateProfileString(section, key, value, file);
}
HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style) {
  return active_disk().OpenFile(path, of, style);
}
LONG _llseek(HFILE file, LONG offset, int origin) {
  return active_disk()._llseek(file, offset, origin);
}
HFILE _lclose(HFILE file) {
  return active_disk()._lclose(file);
}

// The result is the number of drive letters, 26, whether or not the drive changed; getdisk tells
// which drive is current afterwards.
int dos::setdisk(int drive) {
  return active_disk().setdisk(drive);
}
int dos::getdisk() {
  return active_disk().getdisk();
}
// Gives 0 on success and -1 on refusal.
int dos::chdir(const char* path) {
  return active_disk().chdir(path);
}
char* dos::getcwd(char* buffer, int size) {
  return active_disk().getcwd(buffer, size);
}
int dos::findfirst(const char* pattern, dos::ffblk* block, int attrib) {
  return active_disk().findfirst(pattern, block, attrib);
}
int dos::findnext(dos::ffblk* block) {
  return active_disk().findnext(block);
}
dos::FILE* dos::fopen(const char* path, const char* mode) {
  return active_disk().fopen(path, mode);
}
int dos::fclose(dos::FILE* stream) {
  return active_disk().fclose(stream);
}
int dos::fputs(const char* text, dos::FILE* stream) {
  return active_disk().fputs(text, stream);
}
char* dos::fgets(char* buffer, int size, dos::FILE* stream) {
  return active_disk().fgets(buffer, size, stream);
}
int dos::fread(char* buffer, int size, dos::FILE* stream) {
  return active_disk().fread(buffer, size, stream);
}
int dos::fseek(dos::FILE* stream, long offset, int origin) {
  return active_disk().fseek(stream, offset, origin);
}
