/* QUENDA.COM: one 64 KB segment from offset 0x100 (after the program segment prefix) with
   code, data, the stacks and the uninitialised data; the far blocks lie beyond it. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
  __command_tail = 0x80;  /* in the program segment prefix, below the image */
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : {
    __rodata_start = .;  /* the constants: the console keeps what it learns of texts here */
    *(.rodata .rodata.*)
    __rodata_end = .;
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_bytes_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    . += 6144;
    __irq_stack_top = .;
    . += 8192;
    __stack_top = .;
    __bss_end = .;
  }
  __image_end = .;
  __image_paragraphs = (__image_end + 15) >> 4;  /* the block the program needs, its prefix included */
  ASSERT(__image_end <= 0xFFF0, "QUENDA.COM does not fit one 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
