// Byte-wide port I/O of the real-mode DOS build: the x86 in and out instructions.
#include "platform/dos.h"

void dos::outportb(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t dos::inportb(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}
