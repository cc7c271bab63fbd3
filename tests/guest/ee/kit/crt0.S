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

	/* The TLB-refill and general vectors jump to the exception handler, the interrupt vector to
	   the interrupt handler. */
	la	$a0, vector_stub
	li	$a1, 0x80000000
	jal	copy_vector
	nop
	li	$a1, 0x80000180
	jal	copy_vector
	nop
	la	$a0, interrupt_stub
	li	$a1, 0x80000200
	jal	copy_vector
	nop

	li	$a0, GUEST_IRQ_ADDR
	sw	$zero, GUEST_IRQ_COUNT($a0)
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

interrupt_stub:
	lui	$k0, %hi(interrupt_handler)
	addiu	$k0, $k0, %lo(interrupt_handler)
	jr	$k0
	nop

/* Logs the interrupt, acknowledges it (the INTC and DMAC status bits it found are written back,
   which clears them; a COP0 timer interrupt masks its input) and returns to EPC. */
	.globl interrupt_handler
interrupt_handler:
	li	$k0, GUEST_IRQ_ADDR
	sw	$t8, GUEST_IRQ_SAVE_T8($k0)
	sw	$t9, GUEST_IRQ_SAVE_T9($k0)
	lw	$t8, GUEST_IRQ_COUNT($k0)
	andi	$t9, $t8, GUEST_IRQ_ENTRIES - 1
	sll	$t9, $t9, 5
	addu	$t9, $t9, $k0
	addiu	$t8, $t8, 1
	sw	$t8, GUEST_IRQ_COUNT($k0)
	mfc0	$k1, $13
	sw	$k1, GUEST_IRQ_LOG + 0($t9)
	mfc0	$k1, $14
	sw	$k1, GUEST_IRQ_LOG + 4($t9)
	mfc0	$k1, $9
	sw	$k1, GUEST_IRQ_LOG + 16($t9)
	mfc0	$k1, $12
	sw	$k1, GUEST_IRQ_LOG + 20($t9)
	lui	$t8, 0xb001
	lw	$k1, -0x1000($t8)
	sw	$k1, GUEST_IRQ_LOG + 8($t9)
	sw	$k1, -0x1000($t8)
	lw	$k1, -0x1ff0($t8)
	sw	$k1, GUEST_IRQ_LOG + 12($t9)
	andi	$k1, $k1, 0xffff
	sw	$k1, -0x1ff0($t8)
	mfc0	$k1, $13
	andi	$k1, $k1, 0x8000
	beqz	$k1, 1f
	nop
	mfc0	$k1, $12
	li	$t8, ~0x8000
	and	$k1, $k1, $t8
	mtc0	$k1, $12
	sync.p
1:	lw	$t8, GUEST_IRQ_SAVE_T8($k0)
	lw	$t9, GUEST_IRQ_SAVE_T9($k0)
	sync.p
	eret
	nop
