/* R3000A behaviour that only the instruction set (and the engine's deliberate choices) define:
   wrapping arithmetic, writes to r0, sign and zero extension of loads, division by zero and INT_MIN / -1, links, branches in
   delay slots, SYSCALL and BREAK in and out of delay slots and RFE. main fills the slots of
   IopAsmSlots.h; the snippets after it are run one by one by host tests. Under noreorder no
   loaded or moved register is read by the next instruction (the chip's load delay). */
#include "IopGuestKit.h"
#include "IopAsmSlots.h"
#include "IopImports.h"

	.set noreorder
	.set noat

/* $s6: the exception record; $s7: the result buffer. */
	.macro PUT reg, slot
	sw	\reg, ((\slot) * 4)($s7)
	.endm

/* Clears the record and makes the handler resume at \resume (0: its own choice). */
	.macro ARM resume
	sw	$zero, IOP_GUEST_EXC_COUNT($s6)
	sw	$zero, IOP_GUEST_EXC_CAUSE($s6)
	sw	$zero, IOP_GUEST_EXC_EPC($s6)
	la	$t9, \resume
	sw	$t9, IOP_GUEST_EXC_RESUME($s6)
	.endm

/* Count, Cause, EPC and Status at entry into four slots from \slot, Status now into the fifth. */
	.macro RECORD slot
	lw	$t9, IOP_GUEST_EXC_COUNT($s6)
	nop
	PUT	$t9, \slot
	lw	$t9, IOP_GUEST_EXC_CAUSE($s6)
	nop
	PUT	$t9, \slot + 1
	lw	$t9, IOP_GUEST_EXC_EPC($s6)
	nop
	PUT	$t9, \slot + 2
	lw	$t9, IOP_GUEST_EXC_STATUS($s6)
	nop
	PUT	$t9, \slot + 3
	mfc0	$t9, $12
	nop
	PUT	$t9, \slot + 4
	.endm

/* Status with the KU/IE stack set to \stack, interrupts masked. */
	.macro STACK stack
	li	$t8, \stack
	mtc0	$t8, $12
	nop
	.endm

	.data
	.align 2
extension_data:
	.byte	0x7f, 0x80, 0xff, 0x01
	.half	0x7fff, 0x8000, 0xffff, 0

	.text
	.globl main
main:
	move	$s5, $ra
	li	$s6, IOP_GUEST_EXC_ADDR
	li	$s7, IOP_GUEST_RESULTS_ADDR

	/* Overflowing sums wrap without an exception; writes to r0 vanish. */
	sw	$zero, IOP_GUEST_EXC_COUNT($s6)
	li	$t0, 0x7fffffff
	addi	$t1, $t0, 1
	add	$t2, $t0, $t0
	lui	$t3, 0x8000
	li	$t5, 1
	sub	$t4, $t3, $t5
	lui	$t6, 0x8001
	PUT	$t1, SLOT_ADDI_WRAP
	PUT	$t2, SLOT_ADD_WRAP
	PUT	$t4, SLOT_SUB_WRAP
	PUT	$t6, SLOT_LUI
	lw	$t7, IOP_GUEST_EXC_COUNT($s6)
	nop
	PUT	$t7, SLOT_WRAP_EXCEPTIONS
	addiu	$zero, $zero, 5
	lui	$zero, 1
	addu	$zero, $t0, $t0
	sll	$zero, $t0, 1
	mfhi	$zero
	PUT	$zero, SLOT_R0
	li	$t0, -6
	slti	$t1, $t0, -5
	PUT	$t1, SLOT_SLTI_NEGATIVE
	li	$t0, 0xfffffff0
	sltiu	$t1, $t0, -5
	PUT	$t1, SLOT_SLTIU_SIGN_EXTENDED

	/* Byte and halfword loads: LB and LH sign-extend, LBU and LHU zero-extend. */
	la	$a0, extension_data
	lb	$t0, 0($a0)
	lb	$t1, 1($a0)
	lb	$t2, 2($a0)
	lbu	$t3, 2($a0)
	lh	$t4, 4($a0)
	lh	$t5, 6($a0)
	lhu	$t6, 6($a0)
	lh	$t7, 8($a0)
	lhu	$t8, 8($a0)
	PUT	$t0, SLOT_EXTENSIONS
	PUT	$t1, SLOT_EXTENSIONS + 1
	PUT	$t2, SLOT_EXTENSIONS + 2
	PUT	$t3, SLOT_EXTENSIONS + 3
	PUT	$t4, SLOT_EXTENSIONS + 4
	PUT	$t5, SLOT_EXTENSIONS + 5
	PUT	$t6, SLOT_EXTENSIONS + 6
	PUT	$t7, SLOT_EXTENSIONS + 7
	PUT	$t8, SLOT_EXTENSIONS + 8

	/* Division: a zero divisor leaves hi and lo; INT_MIN / -1 gives the chip's result. */
	li	$t0, 0x1111
	mthi	$t0
	li	$t1, 0x2222
	mtlo	$t1
	li	$t2, 5
	div	$zero, $t2, $zero
	mfhi	$t3
	mflo	$t4
	PUT	$t3, SLOT_DIV_BY_ZERO
	PUT	$t4, SLOT_DIV_BY_ZERO + 1
	divu	$zero, $t2, $zero
	mfhi	$t3
	mflo	$t4
	PUT	$t3, SLOT_DIVU_BY_ZERO
	PUT	$t4, SLOT_DIVU_BY_ZERO + 1
	lui	$t0, 0x8000
	li	$t1, -1
	div	$zero, $t0, $t1
	mfhi	$t3
	mflo	$t4
	PUT	$t3, SLOT_DIV_MIN_BY_MINUS_ONE
	PUT	$t4, SLOT_DIV_MIN_BY_MINUS_ONE + 1
	divu	$zero, $t0, $t1
	mfhi	$t3
	mflo	$t4
	PUT	$t3, SLOT_DIVU_MIN_BY_MINUS_ONE
	PUT	$t4, SLOT_DIVU_MIN_BY_MINUS_ONE + 1
	li	$t0, -7
	li	$t1, 2
	div	$zero, $t0, $t1
	mfhi	$t3
	mflo	$t4
	PUT	$t3, SLOT_DIV_TRUNCATES
	PUT	$t4, SLOT_DIV_TRUNCATES + 1

	/* JAL links past its delay slot. */
	.globl jal_site
jal_site:
	jal	1f
	nop
	b	bad_branch
	nop
1:	PUT	$ra, SLOT_JAL_RA

	/* JALR r5, r5: the link is written first, so the jump lands after the delay slot. */
	la	$a1, bad_branch
	.globl jalr_site
jalr_site:
	.word	0x00a02809	/* jalr $a1, $a1 */
	nop
	PUT	$a1, SLOT_JALR_LINK
	li	$t0, 1
	PUT	$t0, SLOT_JALR_LANDED

	/* BGEZAL and BLTZAL link only when taken. */
	li	$ra, 0x1234
	li	$t0, -1
	bgezal	$t0, bad_branch
	nop
	PUT	$ra, SLOT_BGEZAL_NOT_TAKEN_RA
	li	$t0, 1
	bltzal	$t0, bad_branch
	nop
	PUT	$ra, SLOT_BLTZAL_NOT_TAKEN_RA
	.globl bgezal_site
bgezal_site:
	bgezal	$t0, 2f
	nop
	b	bad_branch
	nop
2:	PUT	$ra, SLOT_BGEZAL_TAKEN_RA
	li	$t0, -1
	.globl bltzal_site
bltzal_site:
	bltzal	$t0, 3f
	nop
	b	bad_branch
	nop
3:	PUT	$ra, SLOT_BLTZAL_TAKEN_RA

	/* A taken branch in a taken branch's delay slot: the inner target wins. */
	b	4f
	b	5f
	nop
4:	li	$t0, 1
	PUT	$t0, SLOT_NESTED_TARGET
	b	6f
	nop
5:	li	$t0, 2
	PUT	$t0, SLOT_NESTED_TARGET
6:

	/* SYSCALL and BREAK: EPC at the instruction, or at the branch with BD set in a delay slot.
	   The KU/IE stack 0b000101 is pushed on entry and popped by the handler's RFE. */
	STACK	0x05
	ARM	0
	.globl syscall_site
syscall_site:
	syscall
	RECORD	SLOT_SYSCALL
	STACK	0x05
	ARM	0
	.globl break_site
break_site:
	break
	RECORD	SLOT_BREAK
	STACK	0x05
	ARM	7f
	.globl syscall_bd_site
syscall_bd_site:
	b	delay_slot_target_reached
	syscall
7:	RECORD	SLOT_SYSCALL_IN_DELAY_SLOT
	STACK	0x05
	ARM	8f
	la	$t0, delay_slot_target_reached
	.globl break_bd_site
break_bd_site:
	jr	$t0
	break
8:	RECORD	SLOT_BREAK_IN_DELAY_SLOT

	/* RFE alone: KUo/IEo stay, the previous pair becomes the current one. */
	STACK	0x2d
	rfe
	mfc0	$t0, $12
	nop
	PUT	$t0, SLOT_RFE
	STACK	0

	move	$ra, $s5
	jr	$ra
	move	$v0, $zero

delay_slot_target_reached:
	li	$t0, 1
	PUT	$t0, SLOT_DELAY_SLOT_TARGET_REACHED
	j	iop_guest_finish
	li	$v0, IOP_ASM_BAD_BRANCH

bad_branch:
	j	iop_guest_finish
	li	$v0, IOP_ASM_BAD_BRANCH

/* Snippets run by host tests with runBlock; each ends in a loop of taken branches. */

/* Not-taken branches of every kind, then one taken branch: one event test. */
	.globl not_taken_branches
not_taken_branches:
	li	$t0, 1
	li	$t1, 2
	li	$t2, -1
	beq	$t0, $t1, bad_branch
	nop
	bne	$t0, $t0, bad_branch
	nop
	blez	$t0, bad_branch
	nop
	bgtz	$t2, bad_branch
	nop
	bltz	$t0, bad_branch
	nop
	bgez	$t2, bad_branch
	nop
	bltzal	$t0, bad_branch
	nop
	bgezal	$t2, bad_branch
	nop
	b	1f
	nop
1:	b	1b
	nop
	.globl not_taken_branches_end
not_taken_branches_end:

/* A taken branch in a taken branch's delay slot: two event tests, pc at the inner target. */
	.globl nested_branches
nested_branches:
	b	1f
	b	nested_inner_target
	nop
1:	b	bad_branch
	nop
	.globl nested_inner_target
nested_inner_target:
	b	nested_inner_target
	nop

/* The hand-counted slice loop: one instruction, then four per pass with one taken branch. */
	.globl slice_loop
slice_loop:
	move	$t0, $zero
1:	addiu	$t0, $t0, 1
	addiu	$t1, $t1, 1
	b	1b
	nop

/* Words of the coprocessors the IOP does not have, and undefined slots: each warns. */
	.globl unimplemented_ops
unimplemented_ops:
	.word	0x44084000	/* mfc1 $t0, $f8 */
	.word	0x4c000000	/* COP3 */
	.word	0x48080000	/* mfc2 $t0, $0 */
	.word	0x4a000001	/* a GTE command */
	.word	0xc4080000	/* lwc1 $f8, 0($zero) */
	.word	0xc8080000	/* lwc2 $8, 0($zero) */
	.word	0xe8080000	/* swc2 $8, 0($zero) */
	.word	0x00000001	/* SPECIAL function 1 */
	.word	0x04020000	/* REGIMM rt 2 */
	.word	0x41000000	/* COP0 rs 8 */
	.word	0xfc000000	/* opcode 63 */
	.globl unimplemented_ops_end
unimplemented_ops_end:
1:	b	1b
	nop

/* Loads into r0 from the DEV9 page: each still reaches the plug-in. */
	.globl loads_into_r0
loads_into_r0:
	lui	$a0, 0x1000
	lb	$zero, 0($a0)
	lh	$zero, 2($a0)
	lw	$zero, 4($a0)
	lbu	$zero, 9($a0)
	lhu	$zero, 10($a0)
	lwl	$zero, 13($a0)
	lwr	$zero, 17($a0)
1:	b	1b
	nop

/* An interrupt the host has raised is taken at the first event test, after the taken branch
   and its delay slot: EPC names the branch's target. Exit code: the increments of $t1. */
	.globl irq_wait
irq_wait:
	li	$s6, IOP_GUEST_EXC_ADDR
	ARM	0
	move	$t1, $zero
	li	$t0, 0x401
	mtc0	$t0, $12
	addiu	$t1, $t1, 1
	.globl irq_branch
irq_branch:
	b	irq_resume
	addiu	$t1, $t1, 1
	.globl irq_resume
irq_resume:
	addiu	$t1, $t1, 1
	j	iop_guest_finish
	move	$v0, $t1

/* Calls through IOP modules' import stubs: J with the export index in its delay slot; the
   BIOS code behind the stubs answers 0x55. import_call's stub has no import table before it;
   the others are ioman's read (index 7) and write (index 8) in the table that follows. Each
   call passes a0 = 1 (the console's descriptor) and a2 = 0x77. */
	.globl import_call
import_call:
	la	$t0, import_stub
	b	import_through
	nop
	.globl import_call_read
import_call_read:
	la	$t0, import_stub_read
	b	import_through
	nop
	.globl import_call_write
import_call_write:
	la	$t0, import_stub_write
import_through:
	li	$a0, 1
	move	$a1, $zero
	jalr	$t0
	li	$a2, 0x77
	j	iop_guest_finish
	nop
	.globl import_stub
import_stub:
	j	import_bios_code
	addiu	$zero, $zero, 7
import_bios_code:
	jr	$ra
	li	$v0, 0x55

	IOP_IMPORT_TABLE ioman
	IOP_IMPORT_STUB import_stub_read, 7, import_bios_code
	IOP_IMPORT_STUB import_stub_write, 8, import_bios_code
	IOP_IMPORT_END
