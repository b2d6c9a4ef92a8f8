/* Sections of the package stub, which must fit the 43,008 bytes a package
   gives it: every section is rounded up to the file alignment (512 bytes),
   so the stub keeps as few as it can. The code section also holds the
   read-only data and the import tables (the loader makes the import
   address table writable while it fills it in, as it does for programs
   that keep it among read-only data); the import and import-address
   directories are found through the symbols the linker looks for. Then
   come the uninitialised data, the resources (.rsrc, from which the linker
   fills the resource directory) and the relocations. Initialised writable
   data would cost a section of its own: the stub has none. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text) *(SORT(.text$*)) *(.text.*)
    *(.rdata) *(SORT(.rdata$*))
    . = ALIGN(4);
    /* The import directory runs from ".idata$2" to ".idata$4", the import
       address table from ".idata$5" to ".idata$6" (relative addresses). */
    ".idata$2" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes mark the end of the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$4))
    ".idata$5" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$5))
    ".idata$6" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .data BLOCK(__section_alignment__) : { *(.data) *(.data2) *(SORT(.data$*)) }
  .bss BLOCK(__section_alignment__) : { *(.bss) *(COMMON) }
  .rsrc BLOCK(__section_alignment__) : { KEEP (*(.rsrc)) KEEP (*(SORT(.rsrc$*))) }
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
  /DISCARD/ :
  {
    *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
    *(.eh_frame*) *(.pdata*) *(.ctors) *(.dtors) *(.comment)
  }
}
