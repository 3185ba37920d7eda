// Until the host's serial driver is in the tree: no port can be opened.
#include "platform/dos.h"
#include "platform/win.h"

int OpenComm(const char*, UINT, UINT) {
  return IE_BADID;
}
int BuildCommDCB(const char*, DCB*) {
  return -1;
}
int SetCommState(const DCB*) {
  return -1;
}
LONG EscapeCommFunction(int, int) {
  return -1;
}
UINT* SetCommEventMask(int, UINT) {
  return nullptr;
}
UINT GetCommEventMask(int, int) {
  return 0;
}
int GetCommError(int, COMSTAT*) {
  return 0;
}
int CloseComm(int) {
  return -1;
}
void dos::outportb(uint16_t, uint8_t) {}
uint8_t dos::inportb(uint16_t) {
  return 0xFF;
}
