/* The EE recompiler benchmark's MMI loop: two quadwords loaded, blended by a compare mask,
   packed, interleaved and saturated, and one stored back. Every instruction between mmi_loop
   and mmi_loop_end runs exactly once per iteration; the iteration count is stored to the
   result buffer on every pass. */
#include "GuestKit.h"

	.set noreorder
	.data
	.align 4
work:
	.word	0x00010002, 0x7FFF8000, 0x12345678, 0xFFFF0001
	.word	0x80000000, 0x00007FFF, 0x0000FFFF, 0x01020304

	.text
	.globl main
main:
	la	$a0, work
	li	$a1, GUEST_RESULTS_ADDR
	li	$s0, 0
	.globl mmi_loop
mmi_loop:
	lq	$t0, 0($a0)
	lq	$t1, 16($a0)
	paddw	$t2, $t0, $t1
	psubh	$t3, $t0, $t1
	pcgtw	$t4, $t2, $t3
	pand	$t5, $t2, $t4
	pnor	$t6, $t4, $zero
	pand	$t6, $t3, $t6
	por	$t2, $t5, $t6
	pextlw	$t3, $t2, $t0
	pextuw	$t4, $t2, $t1
	ppacb	$t5, $t3, $t4
	pmaxh	$t6, $t5, $t2
	paddsw	$t7, $t6, $t3
	pcpyld	$t2, $t7, $t6
	pinteh	$t3, $t2, $t5
	psubuw	$t4, $t3, $t7
	pxor	$t1, $t4, $t1
	sq	$t1, 16($a0)
	addiu	$s0, $s0, 1
	sw	$s0, 0($a1)
	bne	$s0, $zero, mmi_loop
	nop
	.globl mmi_loop_end
mmi_loop_end:
	jr	$ra
	move	$v0, $zero
