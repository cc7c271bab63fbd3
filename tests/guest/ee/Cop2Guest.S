/* VU0 as coprocessor 2 from guest code: control transfers, LQC2/SQC2 with an unaligned offset,
   a macro DIV by zero, MAX/MINI of signed zeros and the BC2 branches while VU1 is idle. Result
   slots are 64 bits from GUEST_RESULTS_ADDR; the host test holds the expected values. */
#include "GuestKit.h"
#include "GuestAsm.h"

	.set noreorder

	.data
	.align	4
operands:
	.word	0x80000000, 0, 0, 0      /* -0 */
	.word	0x00000000, 0, 0, 0      /* +0 */
	.word	0x3f800000, 0, 0, 0      /* 1.0 */

	.text
	.globl	main
main:
	li	$s7, GUEST_RESULTS_ADDR

	/* slot 0: CFC2 sign-extends the 32-bit slot CTC2 wrote. */
	li	$t0, 0x80001234
	ctc2	$t0, $vi1
	cfc2.i	$t1, $vi1
	PUT	$t1, 0

	/* slots 2-3: LQC2 and SQC2 at offsets 8 and 24 move the aligned quadwords. */
	la	$a0, operands
	lqc2	$vf1, 40($a0)            /* the 1.0 row */
	sqc2	$vf1, 24($s7)            /* slots 2 and 3 */

	/* slots 4-5: 1.0 / 0 publishes Q and the D bit at once. */
	vdiv	$Q, $vf1x, $vf0x
	cfc2	$t1, $vi22
	PUT	$t1, 4
	cfc2	$t1, $vi16
	PUT	$t1, 5

	/* slots 6-7: MAX and MINI of -0 and +0. */
	lqc2	$vf4, 0($a0)
	lqc2	$vf5, 16($a0)
	vmax.x	$vf6, $vf4, $vf5
	vmini.x	$vf7, $vf4, $vf5
	qmfc2	$t1, $vf6
	PUT	$t1, 6
	qmfc2	$t1, $vf7
	PUT	$t1, 7

	/* slot 8: BC2F taken with VU1 idle runs its slot; slot 9: BC2TL not taken skips it. */
	li	$t1, 0
	bc2f	1f
	addiu	$t1, $t1, 1
	addiu	$t1, $t1, 16
1:	PUT	$t1, 8
	li	$t1, 0
	bc2tl	2f
	addiu	$t1, $t1, 1
2:	PUT	$t1, 9

	jr	$ra
	move	$v0, $zero
