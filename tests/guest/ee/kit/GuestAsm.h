/* Assembler macros of the guest test programs around the kit's exception record: $s6 holds
   GUEST_EXC_ADDR and $s7 GUEST_RESULTS_ADDR, results are 64-bit slots. Include after
   GuestKit.h; uses $t9. */
#ifndef GUEST_ASM_H
#define GUEST_ASM_H

/* Clears the record and makes the handler resume at \resume. */
	.macro ARM resume
	sw	$zero, GUEST_EXC_COUNT($s6)
	sw	$zero, GUEST_EXC_CAUSE($s6)
	sw	$zero, GUEST_EXC_EPC($s6)
	sw	$zero, GUEST_EXC_BADVADDR($s6)
	la	$t9, \resume
	sw	$t9, GUEST_EXC_RESUME($s6)
	.endm

/* Count, Cause, EPC and BadVAddr of the record into four slots from \slot. */
	.macro RECORD slot
	sw	$zero, GUEST_EXC_RESUME($s6)
	lwu	$t9, GUEST_EXC_COUNT($s6)
	sd	$t9, ((\slot) * 8)($s7)
	lwu	$t9, GUEST_EXC_CAUSE($s6)
	sd	$t9, ((\slot) * 8 + 8)($s7)
	lwu	$t9, GUEST_EXC_EPC($s6)
	sd	$t9, ((\slot) * 8 + 16)($s7)
	lwu	$t9, GUEST_EXC_BADVADDR($s6)
	sd	$t9, ((\slot) * 8 + 24)($s7)
	.endm

	.macro PUT reg, slot
	sd	\reg, ((\slot) * 8)($s7)
	.endm

#endif
