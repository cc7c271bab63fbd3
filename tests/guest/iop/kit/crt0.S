/* Start-up routine of the IOP guest test programs: leaves the boot vectors (Status.BEV),
   installs the exception vector stub at 0x80000080, clears .bss, runs main and writes the
   done word. The R3000A has load delay slots and the interpreter does not: no loaded or moved
   register is read by the next instruction. */
#include "GuestStartup.h"
#include "IopGuestKit.h"

	.set noreorder
	.set noat
	.section .text.start, "ax"
	.globl _start
_start:
	li	$sp, IOP_GUEST_STACK_TOP
	/* Kernel mode, interrupts off, BEV clear: exceptions enter at 0x80000080. */
	mfc0	$t0, $12
	li	$t1, ~((1 << 22) | 0x3f)
	and	$t0, $t0, $t1
	mtc0	$t0, $12

	la	$a0, vector_stub
	li	$a1, 0x80000080
	lw	$t0, 0($a0)
	lw	$t1, 4($a0)
	sw	$t0, 0($a1)
	lw	$t0, 8($a0)
	sw	$t1, 4($a1)
	lw	$t1, 12($a0)
	sw	$t0, 8($a1)
	sw	$t1, 12($a1)

	GUEST_CLEAR_STATE IOP_GUEST_EXC_ADDR, IOP_GUEST_EXC_COUNT, IOP_GUEST_EXC_RESUME
	jal	main
	nop

/* Writes $v0 as the exit code, then the done word; a slice ends only at a taken branch, so
   the program ends in one. */
	.globl iop_guest_finish
iop_guest_finish:
	GUEST_FINISH IOP_GUEST_EXIT_CODE_ADDR, IOP_GUEST_DONE_ADDR, IOP_GUEST_DONE_MAGIC

vector_stub:
	lui	$k0, %hi(iop_guest_exception)
	addiu	$k0, $k0, %lo(iop_guest_exception)
	jr	$k0
	nop

/* Records Cause, EPC and Status, counts the exception and returns to the resume address, or
   to EPC for an interrupt (masking every line, so that it is not taken again), or past the
   instruction at EPC. RFE in the delay slot of the return pops the KU/IE stack. Uses only k0
   and k1. */
	.globl iop_guest_exception
iop_guest_exception:
	li	$k0, IOP_GUEST_EXC_ADDR
	mfc0	$k1, $13
	nop
	sw	$k1, IOP_GUEST_EXC_CAUSE($k0)
	mfc0	$k1, $14
	nop
	sw	$k1, IOP_GUEST_EXC_EPC($k0)
	mfc0	$k1, $12
	nop
	sw	$k1, IOP_GUEST_EXC_STATUS($k0)
	lw	$k1, IOP_GUEST_EXC_COUNT($k0)
	nop
	addiu	$k1, $k1, 1
	sw	$k1, IOP_GUEST_EXC_COUNT($k0)
	lw	$k1, IOP_GUEST_EXC_RESUME($k0)
	nop
	bnez	$k1, 2f
	sw	$zero, IOP_GUEST_EXC_RESUME($k0)
	mfc0	$k1, $13
	nop
	andi	$k1, $k1, 0x7c
	bnez	$k1, 1f
	lui	$k0, 0x1f80
	/* An interrupt: mask the lines and resume where it was taken. */
	sw	$zero, 0x1074($k0)
	mfc0	$k1, $14
	b	2f
	nop
1:	mfc0	$k1, $14
	nop
	addiu	$k1, $k1, 4
2:	jr	$k1
	rfe
