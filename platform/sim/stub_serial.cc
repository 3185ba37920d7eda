// Placeholders for the simulated serial driver and UART ports, until each is built.
#include "platform/dos.h"
#include "platform/win.h"

int OpenComm(const char*, UINT, UINT) { return IE_BADID; }
int BuildCommDCB(const char*, DCB*) { return 0; }
int SetCommState(const DCB*) { return 0; }
LONG EscapeCommFunction(int, int) { return 0; }
UINT* SetCommEventMask(int, UINT) { return nullptr; }
UINT GetCommEventMask(int, int) { return 0; }
int GetCommError(int, COMSTAT*) { return 0; }
int CloseComm(int) { return 0; }
void dos::outportb(uint16_t, uint8_t) {}
uint8_t dos::inportb(uint16_t) { return 0; }
