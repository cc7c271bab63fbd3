/* Layout of the IOP guest test programs in IOP RAM: code and data from 1 MB, above the
   exception vector and the kit's mailbox (IopGuestKit.h); the symbol table stays for the host
   fixture. */
ENTRY(_start)

SECTIONS
{
	. = 0x00100000;
	.text : { *(.text.start) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) *(.sdata .sdata.*) }
	.bss : {
		__bss_start = .;
		*(.sbss .sbss.*) *(.bss .bss.*) *(COMMON)
		. = ALIGN(4);
		__bss_end = .;
	}
	/DISCARD/ : { *(.comment) *(.pdr) *(.gnu.attributes) *(.MIPS.abiflags) *(.reginfo) }
}
