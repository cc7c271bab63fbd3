/* Import tables as an IOP module links them, for the guests' assembly: the header word, two
   words, the module name in 8 bytes, the stubs (J to the code behind the import, the export
   index in the delay slot) and two zero words at the end. */
#ifndef IOP_IMPORTS_H
#define IOP_IMPORTS_H

#ifdef __ASSEMBLER__
.macro IOP_IMPORT_TABLE name
	.align	2
	.word	0x41e00000
	.word	0
	.word	0x00000101
.Lmodule_name\@:
	.ascii	"\name"
	.space	8 - (. - .Lmodule_name\@)
.endm

.macro IOP_IMPORT_STUB symbol, index, target
	.globl \symbol
\symbol:
	j	\target
	addiu	$zero, $zero, \index
.endm

.macro IOP_IMPORT_END
	.word	0, 0
.endm
#endif

#endif
