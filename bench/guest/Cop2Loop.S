/* The EE recompiler benchmark's COP2 loop: two vectors loaded into VU0, a multiply-accumulate
   chain (MULAx, MADDAy, MADDz), a division waited for and a scale by Q, the result stored back.
   Every instruction between cop2_loop and cop2_loop_end runs exactly once per iteration; the
   iteration count is stored to the result buffer on every pass. */
#include "GuestKit.h"

	.set noreorder
	.data
	.align 4
work:
	.word	0x3f800000, 0x40000000, 0x40400000, 0x40800000   /* 1, 2, 3, 4 */
	.word	0x3f000000, 0x3e800000, 0x40a00000, 0x3fc00000   /* 0.5, 0.25, 5, 1.5 */
	.word	0, 0, 0, 0

	.text
	.globl main
main:
	la	$a0, work
	li	$a1, GUEST_RESULTS_ADDR
	li	$s0, 0
	.globl cop2_loop
cop2_loop:
	lqc2	$vf1, 0($a0)
	lqc2	$vf2, 16($a0)
	vmulax.xyzw	$ACC, $vf1, $vf2x
	vmadday.xyzw	$ACC, $vf1, $vf2y
	vmaddz.xyzw	$vf3, $vf1, $vf2z
	vdiv	$Q, $vf2z, $vf1w
	vwaitq
	vmulq.xyzw	$vf4, $vf3, $Q
	sqc2	$vf4, 32($a0)
	addiu	$s0, $s0, 1
	sw	$s0, 0($a1)
	bne	$s0, $zero, cop2_loop
	nop
	.globl cop2_loop_end
cop2_loop_end:
	jr	$ra
	move	$v0, $zero
