/* A tiny-model .COM file: one segment, loaded by DOS at offset 0x100 after the PSP. The link
   gives an ELF file; its loaded bytes, copied out flat, are the .COM file. */
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { *(.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    . += 2048;
    __stack_top = .;
    __bss_end = .;
  }
  __image_end = .;
  .init_array : { *(.init_array*) *(.ctors*) }
  ASSERT(SIZEOF(.init_array) == 0, "a static constructor would never run")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
  ASSERT(__image_end <= 0xF000, "the program does not fit in its segment")
}
