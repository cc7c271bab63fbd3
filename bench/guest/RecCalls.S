/* The EE recompiler benchmark's call-heavy loop: two calls of leaf routines per pass, each a
   JAL there and a JR back. The leaves sit inside the counted range and the loop jumps over
   them, so every instruction between rec_calls_loop and rec_calls_loop_end runs exactly once
   per iteration; the iteration count is stored to the result buffer on every pass. */
#include "GuestKit.h"

	.set noreorder
	.text
	.globl main
main:
	li	$a1, GUEST_RESULTS_ADDR
	move	$t7, $ra
	li	$s0, 0
	li	$s1, 0x12345
	li	$s2, 7
	li	$s3, 0x55
	.globl rec_calls_loop
rec_calls_loop:
	addiu	$s0, $s0, 1
	jal	rec_leaf1
	addu	$a2, $s0, $s1
	jal	rec_leaf2
	addu	$a3, $a2, $s0
	sw	$s0, 0($a1)
	b	rec_calls_next
	nop
rec_leaf1:
	addu	$v0, $a2, $s2
	jr	$ra
	xor	$s1, $v0, $s3
rec_leaf2:
	subu	$v1, $a3, $s1
	jr	$ra
	addu	$s2, $v1, $s0
rec_calls_next:
	bne	$s0, $zero, rec_calls_loop
	nop
	.globl rec_calls_loop_end
rec_calls_loop_end:
	move	$ra, $t7
	jr	$ra
	move	$v0, $zero
