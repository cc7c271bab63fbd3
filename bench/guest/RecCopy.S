/* The EE recompiler benchmark's memory copy: 64 bytes per pass, the first 16 as words
   (LW/SW), the rest as quadwords (LQ/SQ). Every instruction between rec_copy_loop and
   rec_copy_loop_end runs exactly once per iteration; the iteration count is stored to the
   result buffer on every pass. Registers by number: the n32 names differ from o32's. */
#include "GuestKit.h"

	.set noreorder
	.data
	.align 4
source:
	.space	64
destination:
	.space	64

	.text
	.globl main
main:
	la	$a0, source
	la	$a2, destination
	li	$a1, GUEST_RESULTS_ADDR
	li	$s0, 0
	.globl rec_copy_loop
rec_copy_loop:
	addiu	$s0, $s0, 1
	lw	$8, 0($a0)
	lw	$9, 4($a0)
	lw	$10, 8($a0)
	lw	$11, 12($a0)
	sw	$8, 0($a2)
	sw	$9, 4($a2)
	sw	$10, 8($a2)
	sw	$11, 12($a2)
	lq	$12, 16($a0)
	lq	$13, 32($a0)
	lq	$14, 48($a0)
	sq	$12, 16($a2)
	sq	$13, 32($a2)
	sq	$14, 48($a2)
	sw	$s0, 0($a1)
	bne	$s0, $zero, rec_copy_loop
	nop
	.globl rec_copy_loop_end
rec_copy_loop_end:
	jr	$ra
	move	$v0, $zero
