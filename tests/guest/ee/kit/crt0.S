/* Start-up routine of the guest test programs: leaves the reset state (ERL and BEV set),
   installs the exception vector stubs, clears .bss, runs main and writes the done word. */
#include "GuestKit.h"
#include "GuestStartup.h"

	.set noreorder
	.set noat
	.section .text.start, "ax"
	.globl _start
_start:
	li	$sp, GUEST_STACK_TOP
	/* Kernel mode, EXL, ERL, BEV and interrupts off: the vectors below are taken. */
	mtc0	$zero, $12
	sync.p

	/* The TLB-refill, general and interrupt vectors jump to the handler. */
	la	$a0, vector_stub
	li	$a1, 0x80000000
	jal	copy_vector
	nop
	li	$a1, 0x80000180
	jal	copy_vector
	nop
	li	$a1, 0x80000200
	jal	copy_vector
	nop

	GUEST_CLEAR_STATE GUEST_EXC_ADDR, GUEST_EXC_COUNT, GUEST_EXC_RESUME
	jal	main
	nop
	GUEST_FINISH GUEST_EXIT_CODE_ADDR, GUEST_DONE_ADDR, GUEST_DONE_MAGIC

/* Copies four words, a vector stub, from $a0 to $a1; programs install stubs of their own with
   it. Uses $t8. */
	.globl copy_vector
copy_vector:
	lw	$t8, 0($a0)
	sw	$t8, 0($a1)
	lw	$t8, 4($a0)
	sw	$t8, 4($a1)
	lw	$t8, 8($a0)
	sw	$t8, 8($a1)
	lw	$t8, 12($a0)
	jr	$ra
	sw	$t8, 12($a1)

vector_stub:
	lui	$k0, %hi(exception_handler)
	addiu	$k0, $k0, %lo(exception_handler)
	jr	$k0
	nop

/* Records Cause, EPC, BadVAddr and Status, counts the exception and returns to the resume
   address, or past the instruction at EPC. Uses only k0 and k1. */
	.globl exception_handler
exception_handler:
	li	$k0, GUEST_EXC_ADDR
	mfc0	$k1, $13
	sw	$k1, GUEST_EXC_CAUSE($k0)
	mfc0	$k1, $14
	sw	$k1, GUEST_EXC_EPC($k0)
	mfc0	$k1, $8
	sw	$k1, GUEST_EXC_BADVADDR($k0)
	mfc0	$k1, $12
	sw	$k1, GUEST_EXC_STATUS($k0)
	lw	$k1, GUEST_EXC_COUNT($k0)
	addiu	$k1, $k1, 1
	sw	$k1, GUEST_EXC_COUNT($k0)
	lw	$k1, GUEST_EXC_RESUME($k0)
	bnez	$k1, 1f
	sw	$zero, GUEST_EXC_RESUME($k0)
	mfc0	$k1, $14
	addiu	$k1, $k1, 4
1:	mtc0	$k1, $14
	sync.p
	eret
	nop
