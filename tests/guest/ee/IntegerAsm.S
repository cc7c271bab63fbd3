/* Integer behaviour that only the instruction set defines: overflow and trap exceptions,
   SYSCALL and BREAK, branches in delay slots, likely branches, linking, division by zero,
   the R5900's three-operand multiply, unaligned and quadword loads, TLB misses in a delay
   slot and fetches from unmapped space. Built as n32 code for 64-bit registers. The host
   test holds the expected value of every slot (IntegerAsmSlots.h). The snippets after main
   are run one by one by host tests. */
#include "GuestKit.h"
#include "GuestAsm.h"
#include "IntegerAsmSlots.h"

	.set noreorder

/* $s6: the exception record; $s7: the result buffer (GuestAsm.h). */

	.macro SNIPPET name, insn:vararg
	.globl \name
\name:
	\insn
	.endm

	.macro TRAPCASE index, insn:vararg
	sw	$zero, GUEST_EXC_COUNT($s6)
	la	$t9, .Ltrap\@
	sw	$t9, GUEST_EXC_RESUME($s6)
	\insn
.Ltrap\@:
	sw	$zero, GUEST_EXC_RESUME($s6)
	lwu	$t9, GUEST_EXC_COUNT($s6)
	sd	$t9, ((SLOT_TRAPS + \index) * 8)($s7)
	.endm

	.macro UNALIGNED_LOAD insn, k, slot
	move	$s0, $s4
	\insn	$s0, \k($a1)
	PUT	$s0, \slot
	.endm

	.macro UNALIGNED_STORE insn, k, slot
	ld	$t8, 0($a2)
	sd	$t8, 0($a1)
	ld	$t8, 8($a2)
	sd	$t8, 8($a1)
	\insn	$s4, \k($a1)
	ld	$t8, 0($a1)
	PUT	$t8, \slot
	ld	$t8, 8($a1)
	PUT	$t8, \slot + 1
	.endm

	.data
	.align 4
unaligned_pattern:
	.irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
	.byte	UNALIGNED_PATTERN_BYTE(\n)
	.endr
unaligned_buffer:
	.space	16
load_buffer:
	.word 0x89abcdef, 0x01234567, 0x76543210, 0xfedcba98

	.text
	.globl main
main:
	move	$s5, $ra
	li	$s6, GUEST_EXC_ADDR
	li	$s7, GUEST_RESULTS_ADDR
	li	$v1, 0

/* Overflow: the destination keeps its value and EPC names the instruction. */
	ARM	1f
	lui	$s0, 0x7fff
	ori	$s0, $s0, 0xffff
	li	$s1, 0x1234
	.globl addi_overflow
addi_overflow:
	addi	$s1, $s0, 1
1:	RECORD	SLOT_ADDI_OVERFLOW
	PUT	$s1, SLOT_ADDI_OVERFLOW_RT
	addiu	$s2, $s0, 1
	PUT	$s2, SLOT_ADDIU_WRAP

	ARM	1f
	.globl add_overflow_rd0
add_overflow_rd0:
	add	$zero, $s0, $s0
1:	RECORD	SLOT_ADD_OVERFLOW_RD0

	lui	$s1, 0x8000
	ARM	1f
	.globl sub_min_from_zero
sub_min_from_zero:
	sub	$s2, $zero, $s1
1:	RECORD	SLOT_SUB_MIN_FROM_ZERO

	li	$s0, -1
	li	$s2, 0
	ARM	1f
	sub	$s2, $s0, $s1
1:	RECORD	SLOT_SUB_MIN_FROM_MINUS_ONE
	PUT	$s2, SLOT_SUB_MIN_FROM_MINUS_ONE_RD

	li	$s1, 1
	dsll32	$s1, $s1, 31
	li	$s2, 0
	ARM	1f
	dsub	$s2, $s0, $s1
1:	RECORD	SLOT_DSUB_MIN_FROM_MINUS_ONE
	PUT	$s2, SLOT_DSUB_MIN_FROM_MINUS_ONE_RD

	ARM	1f
	.globl dsub_min_from_zero
dsub_min_from_zero:
	dsub	$s2, $zero, $s1
1:	RECORD	SLOT_DSUB_MIN_FROM_ZERO

	daddiu	$s0, $s1, -1
	li	$s2, 1
	ARM	1f
	.globl dadd_overflow
dadd_overflow:
	dadd	$s3, $s0, $s2
1:	RECORD	SLOT_DADD_OVERFLOW

	ARM	1f
	.globl daddi_overflow
daddi_overflow:
	daddi	$s3, $s0, 1
1:	RECORD	SLOT_DADDI_OVERFLOW

	ARM	1f
	.globl break_site
break_site:
	break
1:	RECORD	SLOT_BREAK

/* Traps compare all 64 bits; immediates are sign-extended. */
	li	$s0, -1
	li	$s1, 1
	li	$s2, 1
	dsll32	$s2, $s2, 0
	TRAPCASE 0, tge $s0, $s1
	TRAPCASE 1, tgeu $s0, $s1
	TRAPCASE 2, tlt $s0, $s1
	TRAPCASE 3, tltu $s0, $s1
	TRAPCASE 4, teq $s0, $s0
	TRAPCASE 5, tne $s0, $s0
	TRAPCASE 6, tgei $s0, -1
	TRAPCASE 7, tgeiu $s1, -1
	TRAPCASE 8, tltiu $s1, -1
	TRAPCASE 9, tlti $s1, 0
	TRAPCASE 10, teqi $s0, -1
	TRAPCASE 11, tnei $s1, 1
	TRAPCASE 12, teq $s2, $zero

	ARM	1f
	.globl teq_site
teq_site:
	teq	$s1, $s1
1:	RECORD	SLOT_TEQ_EXCEPTION

/* SYSCALL in a delay slot: EPC at the branch, BD set, the branch is dropped. */
	li	$s0, 0
	li	$v1, 0
	ARM	2f
	.globl syscall_branch
syscall_branch:
	beq	$zero, $zero, 1f
	syscall
	nop
1:	li	$s0, 1
2:	RECORD	SLOT_SYSCALL_IN_DELAY_SLOT
	PUT	$s0, SLOT_SYSCALL_BRANCH_TARGET_REACHED

/* A branch in a delay slot: the inner branch's slot runs, then its target; the outer
   target is dropped. */
	li	$s0, 0
	b	1f
	b	2f
	ori	$s0, $s0, 1
	ori	$s0, $s0, 2
1:	ori	$s0, $s0, 4
2:	ori	$s0, $s0, 8
	PUT	$s0, SLOT_BRANCH_IN_DELAY_SLOT

/* Likely branches: the slot runs only when taken. */
	li	$s0, 0
	bnel	$zero, $zero, 1f
	ori	$s0, $s0, 1
	ori	$s0, $s0, 2
1:	PUT	$s0, SLOT_LIKELY_NOT_TAKEN
	li	$s0, 0
	beql	$zero, $zero, 1f
	ori	$s0, $s0, 1
	ori	$s0, $s0, 2
1:	ori	$s0, $s0, 4
	PUT	$s0, SLOT_LIKELY_TAKEN

/* The and-link forms link whether or not they branch. */
	li	$s0, -1
	li	$s1, 0
	li	$ra, 0
	.globl bgezal_not_taken
bgezal_not_taken:
	bgezal	$s0, 1f
	nop
	b	2f
	nop
1:	li	$s1, 1
2:	PUT	$ra, SLOT_BGEZAL_NOT_TAKEN_RA
	PUT	$s1, SLOT_BGEZAL_NOT_TAKEN_TARGET_REACHED

	li	$s0, 0
	li	$s1, 0
	li	$ra, 0
	.globl bltzall_not_taken
bltzall_not_taken:
	bltzall	$s0, 1f
	ori	$s1, $s1, 1
1:	PUT	$ra, SLOT_BLTZALL_NOT_TAKEN_RA
	PUT	$s1, SLOT_BLTZALL_NOT_TAKEN_SLOT_RAN

/* A link from kseg0 is sign-extended to 64 bits. */
	la	$s0, 1f
	lui	$s1, 0x8000
	or	$s0, $s0, $s1
	jr	$s0
	nop
1:	jal	link_probe
	nop
	.globl jal_kseg0_return
jal_kseg0_return:
	PUT	$ra, SLOT_JAL_FROM_KSEG0_RA
	la	$s0, 2f
	jr	$s0
	nop
link_probe:
	jr	$ra
	nop
2:

/* JALR with rd = rs jumps to the old value of the register. */
	la	$s1, 1f
	li	$s2, 0
	.globl jalr_site
jalr_site:
	.word	0x02208809	/* jalr $s1, $s1 (the assembler refuses rd = rs) */
	nop
	li	$s2, 1
1:	PUT	$s1, SLOT_JALR_RD_EQUALS_RS
	PUT	$s2, SLOT_JALR_RD_EQUALS_RS_FELL_THROUGH

/* MOVZ/MOVN test all 64 bits of rt. */
	li	$s0, 1
	dsll32	$s0, $s0, 0
	li	$s1, 0x1111
	li	$s2, 0x2222
	li	$s3, 0x3333
	movz	$s2, $s1, $s0
	movn	$s3, $s1, $s0
	PUT	$s2, SLOT_MOVZ_UPPER_BITS
	PUT	$s3, SLOT_MOVN_UPPER_BITS

/* Division special cases (no exception). */
	lui	$s0, 0x8000
	li	$s1, -1
	div	$zero, $s0, $s1
	mflo	$t8
	mfhi	$t9
	PUT	$t8, SLOT_DIV_MIN_BY_MINUS_ONE
	PUT	$t9, SLOT_DIV_MIN_BY_MINUS_ONE + 1
	li	$s0, 5
	div	$zero, $s0, $zero
	mflo	$t8
	mfhi	$t9
	PUT	$t8, SLOT_DIV_FIVE_BY_ZERO
	PUT	$t9, SLOT_DIV_FIVE_BY_ZERO + 1
	li	$s0, -5
	div	$zero, $s0, $zero
	mflo	$t8
	mfhi	$t9
	PUT	$t8, SLOT_DIV_MINUS_FIVE_BY_ZERO
	PUT	$t9, SLOT_DIV_MINUS_FIVE_BY_ZERO + 1
	li	$s0, 7
	divu	$zero, $s0, $zero
	mflo	$t8
	mfhi	$t9
	PUT	$t8, SLOT_DIVU_SEVEN_BY_ZERO
	PUT	$t9, SLOT_DIVU_SEVEN_BY_ZERO + 1
	lui	$s0, 0x8000
	divu	$zero, $s0, $zero
	mflo	$t8
	mfhi	$t9
	PUT	$t8, SLOT_DIVU_NEGATIVE_BY_ZERO
	PUT	$t9, SLOT_DIVU_NEGATIVE_BY_ZERO + 1

/* The R5900's MULT writes LO to rd as well. */
	lui	$s0, 0x7fff
	ori	$s0, $s0, 0xffff
	mult	$s2, $s0, $s0
	mfhi	$t9
	PUT	$s2, SLOT_MULT_RD
	PUT	$t9, SLOT_MULT_RD + 1
	li	$s0, -1
	multu	$zero, $s0, $s0
	mfhi	$t8
	mflo	$t9
	PUT	$t8, SLOT_MULTU_HI_LO
	PUT	$t9, SLOT_MULTU_HI_LO + 1

/* SLTIU compares with the sign-extended immediate. */
	li	$s0, -2
	sltiu	$s1, $s0, -1
	li	$s0, -1
	sltiu	$s2, $s0, -1
	PUT	$s1, SLOT_SLTIU_ALL_ONES
	PUT	$s2, SLOT_SLTIU_ALL_ONES + 1

/* LWR of a whole word sign-extends; a partial one keeps bits 32-63. */
	la	$a0, load_buffer
	lui	$s0, 0x1234
	ori	$s0, $s0, 0x5678
	dsll32	$s0, $s0, 0
	lui	$t8, 0x1234
	ori	$t8, $t8, 0x5678
	dsll32	$t8, $t8, 0
	dsrl32	$t8, $t8, 0
	or	$s0, $s0, $t8
	move	$s1, $s0
	lwr	$s0, 0($a0)
	lwr	$s1, 1($a0)
	PUT	$s0, SLOT_LWR_FULL_WORD
	PUT	$s1, SLOT_LWR_PARTIAL

/* LQ ignores the low four address bits. */
	lq	$s0, 8($a0)
	sq	$s0, (SLOT_LQ_LOW_BITS_IGNORED * 8)($s7)

/* A load into register 0 still reaches its handler: the poll counter at 0x1a000006 moves. */
	lui	$s0, 0xba00
	lhu	$s1, 6($s0)
	lh	$zero, 6($s0)
	lhu	$s2, 6($s0)
	PUT	$s1, SLOT_LB_RT0_SIDE_EFFECT
	PUT	$s2, SLOT_LB_RT0_SIDE_EFFECT + 1

/* A TLB miss raised by a load in a delay slot: EPC at the branch, BD set, the branch is
   dropped and the load's destination keeps its value. */
	li	$s0, 0x5555
	li	$s1, 0
	lui	$s2, 0xb800
	ARM	2f
	.globl tlb_miss_branch
tlb_miss_branch:
	beq	$zero, $zero, 1f
	lw	$s0, 0($s2)
	nop
1:	li	$s1, 1
2:	RECORD	SLOT_TLB_MISS_IN_DELAY_SLOT
	PUT	$s0, SLOT_TLB_MISS_IN_DELAY_SLOT_RT
	PUT	$s1, SLOT_TLB_MISS_IN_DELAY_SLOT_TARGET_REACHED

/* Running into unmapped space is an instruction TLB miss at that address. */
	ARM	1f
	lui	$s0, 0x2000
	jr	$s0
	nop
1:	RECORD	SLOT_FETCH_UNMAPPED

/* Unaligned loads and stores one at a time, so that neither half of a pair hides the
   other's merge. */
	lui	$s4, %hi(UNALIGNED_PRESET_HI)
	addiu	$s4, $s4, %lo(UNALIGNED_PRESET_HI)
	dsll32	$s4, $s4, 0
	lui	$t8, %hi(UNALIGNED_PRESET_LO)
	addiu	$t8, $t8, %lo(UNALIGNED_PRESET_LO)
	dsll32	$t8, $t8, 0
	dsrl32	$t8, $t8, 0
	or	$s4, $s4, $t8
	la	$a1, unaligned_pattern
	.irp k, 0, 1, 2, 3
	UNALIGNED_LOAD lwl, \k, SLOT_LWL + \k
	UNALIGNED_LOAD lwr, \k, SLOT_LWR + \k
	.endr
	.irp k, 0, 1, 2, 3, 4, 5, 6, 7
	UNALIGNED_LOAD ldl, \k, SLOT_LDL + \k
	UNALIGNED_LOAD ldr, \k, SLOT_LDR + \k
	.endr
	la	$a1, unaligned_buffer
	la	$a2, unaligned_pattern
	.irp k, 0, 1, 2, 3
	UNALIGNED_STORE swl, \k, SLOT_SWL + 2 * \k
	UNALIGNED_STORE swr, \k, SLOT_SWR + 2 * \k
	.endr
	.irp k, 0, 1, 2, 3, 4, 5, 6, 7
	UNALIGNED_STORE sdl, \k, SLOT_SDL + 2 * \k
	UNALIGNED_STORE sdr, \k, SLOT_SDR + 2 * \k
	.endr

	move	$ra, $s5
	jr	$ra
	move	$v0, $zero

/* Snippets for host tests, entered with pc set to their label. */
	.globl cycles_eight_alu
cycles_eight_alu:
	addu	$s0, $s0, $s1
	subu	$s0, $s0, $s1
	and	$s0, $s0, $s1
	or	$s0, $s0, $s1
	xor	$s0, $s0, $s1
	sll	$s0, $s0, 1
	slt	$s0, $s0, $s1
	lui	$s0, 1
	beq	$zero, $zero, 1f
	nop
1:	nop

	.globl misaligned_snippets
misaligned_snippets:
	SNIPPET misaligned_lh, lh $s1, 1($a0)
	SNIPPET misaligned_lhu, lhu $s1, 3($a0)
	SNIPPET misaligned_lw, lw $s1, 2($a0)
	SNIPPET misaligned_lwu, lwu $s1, 1($a0)
	SNIPPET misaligned_ld, ld $s1, 4($a0)
	SNIPPET misaligned_sh, sh $s1, 1($a0)
	SNIPPET misaligned_sw, sw $s1, 2($a0)
	SNIPPET misaligned_sd, sd $s1, 12($a0)
	SNIPPET aligned_lw, lw $s1, 4($a0)

/* Branches that are not taken, entered with $s0 = 1, $s1 = 2, $s2 = -1. */
	.globl untaken_branches
untaken_branches:
	beq	$s0, $s1, 1f
	nop
	bne	$s0, $s0, 1f
	nop
	blez	$s0, 1f
	nop
	bgtz	$zero, 1f
	nop
	bltz	$s0, 1f
	nop
	bgez	$s2, 1f
	nop
	beql	$s0, $s1, 1f
	nop
	bltzl	$s0, 1f
	nop
1:	nop

	.globl break_snippet
break_snippet:
	break
	.globl syscall_snippet
syscall_snippet:
	syscall
