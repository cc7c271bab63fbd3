/* The EE interpreter benchmark's guest loop: integer ALU work, loads and stores, one branch
   not taken and the loop branch. Every instruction between interp_loop and interp_loop_end
   runs exactly once per iteration, so the host counts instructions as iterations times the
   body's length; the iteration count is stored to the result buffer on every pass. */
/* Built for the IOP too (IopInterpLoop.S): MIPS I only, and no loaded register is read by the
   next instruction. */
#ifdef IOP_GUEST_KIT_H
#define GUEST_RESULTS_ADDR IOP_GUEST_RESULTS_ADDR
#else
#include "GuestKit.h"
#endif

	.set noreorder
	.data
	.align 4
work:
	.space	64

	.text
	.globl main
main:
	la	$a0, work
	li	$a1, GUEST_RESULTS_ADDR
	li	$s0, 0
	li	$s1, 0x12345
	li	$s2, 7
	.globl interp_loop
interp_loop:
	addiu	$s0, $s0, 1
	addu	$s3, $s1, $s2
	subu	$s4, $s3, $s0
	xor	$s5, $s4, $s1
	sll	$s6, $s5, 3
	srl	$s7, $s6, 2
	or	$s1, $s7, $s2
	and	$s2, $s1, $s3
	slt	$t8, $s2, $s1
	addu	$s2, $s2, $t8
	sw	$s1, 0($a0)
	sw	$s2, 4($a0)
	lw	$t9, 0($a0)
	lw	$t8, 4($a0)
	sh	$t9, 8($a0)
	lhu	$s3, 8($a0)
	sb	$t8, 12($a0)
	lbu	$s4, 12($a0)
	addu	$s1, $s1, $s3
	beq	$s0, $zero, interp_never
	addiu	$s2, $s4, 3
	ori	$s1, $s1, 1
	sltu	$s5, $s1, $s2
	addu	$s2, $s2, $s5
	sw	$s0, 0($a1)
	bne	$s2, $zero, interp_loop
	andi	$s2, $s2, 0xfff
	.globl interp_loop_end
interp_loop_end:
interp_never:
	jr	$ra
	move	$v0, $zero
