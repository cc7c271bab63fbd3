/* Hand-built import tables of ioman and sysmem. The "BIOS code" behind the stubs answers -99,
   so a call that the high-level BIOS leaves to it shows. */
#include "IopImports.h"

	.set noreorder
	.set noat
	.text
	IOP_IMPORT_TABLE ioman
	IOP_IMPORT_STUB ioOpen, 4, bios_code
	IOP_IMPORT_STUB ioClose, 5, bios_code
	IOP_IMPORT_STUB ioLseek, 6, bios_code
	IOP_IMPORT_STUB ioRead, 7, bios_code
	IOP_IMPORT_STUB ioWrite, 8, bios_code
	IOP_IMPORT_END

	IOP_IMPORT_TABLE sysmem
	IOP_IMPORT_STUB Kprintf, 14, bios_code
	IOP_IMPORT_END

bios_code:
	jr	$ra
	li	$v0, -99
