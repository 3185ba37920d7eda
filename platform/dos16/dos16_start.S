# The start-up routine of a .COM program and the call of DOS's EXEC, which may lose every
# register but CS:IP.
        .code16gcc
        .section .start, "ax"
        .globl _start
_start:
        cld
        # DOS loads only the file: the zero-initialised data must be cleared here.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # The stack moves into the program's own image, so that the memory above it can be
        # given back to DOS before a child program is started.
        cli
        movl    $__stack_top, %esp
        sti
        calll   dos16_entry
        movb    $0x4c, %ah
        int     $0x21

        .text
# int dos16_exec(const char* path, void* parameter_block): 0 when the child ran, -1 when DOS
# could not start it.
        .globl  dos16_exec
dos16_exec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx
        movl    24(%esp), %ebx
        movw    %sp, %cs:saved_sp
        movw    $0x4b00, %ax
        int     $0x21
        # mov does not change the carry that DOS returned.
        movw    %cs, %bp
        cli
        movw    %bp, %ss
        movzwl  %cs:saved_sp, %esp
        sti
        movw    %bp, %ds
        movw    %bp, %es
        sbbl    %eax, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .data
saved_sp:
        .word   0

        .section .note.GNU-stack, "", @progbits
