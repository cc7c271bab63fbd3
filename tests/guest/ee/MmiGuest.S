/* Runs every multimedia instruction of MmiGuestCases.h on one input block: rs, rt, HI, LO and
   rd are loaded from $a0, the instruction runs, rd, HI and LO go to $a1 onwards. */
#include "GuestKit.h"
#include "MmiGuestCases.h"

	.set noreorder

	.macro MMI_LOAD
	lq	$8, 0($4)
	lq	$9, 16($4)
	lq	$10, 32($4)
	pmthi	$10
	lq	$10, 48($4)
	pmtlo	$10
	lq	$10, 64($4)
	.endm

	.macro MMI_STORE rd
	sq	\rd, 0($5)
	pmfhi	$11
	sq	$11, 16($5)
	pmflo	$11
	sq	$11, 32($5)
	addiu	$5, $5, 48
	.endm

	.macro MMI_RUN insn:vararg
	MMI_LOAD
	\insn
	MMI_STORE $10
	.endm

	.macro MMI_RUN_ZERO insn:vararg
	MMI_LOAD
	\insn
	MMI_STORE $0
	.endm

#define MMI_COMMA ,
#define RST(name, m) MMI_RUN m $10, $8, $9 ;
#define RT(name, m) MMI_RUN m $10, $9 ;
#define SH(name, m, sa) MMI_RUN m $10, $9, sa ;
/* Hand cases each have their own input block, 80 bytes apart. */
#define CASE(insn) MMI_RUN insn ; addiu $4, $4, 80 ;
#define ZERO(insn) MMI_RUN_ZERO insn ; addiu $4, $4, 80 ;

	.text
	.globl	mmiRunSse
mmiRunSse:
	MMI_SSE_CASES(RST, RT, SH)
	jr	$ra
	nop

	.globl	mmiRunHand
mmiRunHand:
	mtsab	$0, MMI_GUEST_QFSRV_SA
	MMI_HAND_CASES(CASE, ZERO)
	jr	$ra
	nop
