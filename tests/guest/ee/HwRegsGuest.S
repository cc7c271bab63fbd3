/* The EE's interrupt controller, DMA controller, SBUS and memory-controller registers as a
   program sees them: each store width (sb, sh, sw, sd, sq) on the registers whose rules
   differ by width, every read-back into the next 64-bit result slot. The host test holds the
   expected value of every slot, worked from the hardware's rules by hand. Built as n32 code
   for sd and sq. */
#include "GuestKit.h"
#include "GuestAsm.h"

	.set noreorder

#define INTC_STAT 0xb000f000
#define INTC_MASK 0xb000f010
#define D_CTRL 0xb000e000
#define D_STAT 0xb000e010
#define D_ENABLER 0xb000f520
#define D_ENABLEW 0xb000f590
#define SIF2_CHCR 0xb000c800
#define SBUS_F220 0xb000f220
#define SBUS_F230 0xb000f230
#define SBUS_F240 0xb000f240
#define SBUS_F260 0xb000f260
#define MCH_RICM 0xb000f430
#define MCH_DRD 0xb000f440

/* A store of \value with \op (sb, sh, sw or sd) to \addr. */
	.macro STORE op, addr, value
	dli	$t0, \value
	li	$t1, \addr
	\op	$t0, 0($t1)
	.endm

/* A quadword store whose lowest doubleword is \value; the upper one is all ones. */
	.macro STORE_QUAD addr, value
	dli	$t0, \value
	dli	$t2, -1
	pcpyld	$t0, $t2, $t0
	li	$t1, \addr
	sq	$t0, 0($t1)
	.endm

/* A zero-extending load (lbu, lhu or lwu) of \addr into result slot \slot. */
	.macro READ op, addr, slot
	li	$t1, \addr
	\op	$t0, 0($t1)
	PUT	$t0, \slot
	.endm

	.text
	.globl	main
main:
	move	$s5, $ra
	li	$s7, GUEST_RESULTS_ADDR

	/* INTC_MASK: words toggle, halfwords and bytes are stored as they are. */
	STORE	sw, INTC_MASK, 0x400
	STORE	sw, INTC_MASK, 0x400
	READ	lwu, INTC_MASK, 0
	STORE	sw, INTC_MASK, 0xffff0401
	READ	lwu, INTC_MASK, 1
	STORE	sh, INTC_MASK, 0x400
	READ	lwu, INTC_MASK, 2
	STORE	sb, INTC_MASK + 1, 0x80
	READ	lwu, INTC_MASK, 3
	STORE	sd, INTC_MASK, 0x0000ffff00008001
	READ	lwu, INTC_MASK, 4
	STORE_QUAD INTC_MASK, 0x0000000300000003
	READ	lwu, INTC_MASK, 5

	/* INTC_STAT: a halfword sets it as it is, words clear the bits written. */
	STORE	sh, INTC_STAT, 0xffff
	READ	lwu, INTC_STAT, 6
	STORE	sw, INTC_STAT, 0x00f0
	READ	lwu, INTC_STAT, 7
	STORE	sd, INTC_STAT, 0xffffffff00000f0f
	READ	lwu, INTC_STAT, 8
	STORE_QUAD INTC_STAT, 0x1000
	READ	lwu, INTC_STAT, 9
	STORE	sb, INTC_STAT + 1, 0x12
	READ	lwu, INTC_STAT, 10

	/* SIF2 ends at once with its D_STAT bit; D_STAT clears status and toggles masks. */
	STORE	sw, D_CTRL, 1
	STORE	sw, SIF2_CHCR, 0x100
	READ	lwu, SIF2_CHCR, 11
	READ	lwu, D_STAT, 12
	STORE	sw, D_STAT, 0x00800000
	READ	lwu, D_STAT, 13
	STORE	sh, D_STAT, 0x0080
	READ	lwu, D_STAT, 14
	STORE	sb, D_STAT + 2, 0x80
	READ	lwu, D_STAT, 15
	STORE	sd, D_STAT, 0x0000000000800080
	READ	lwu, D_STAT, 16

	/* A start while DMAE is clear waits for a word write that sets it. */
	STORE	sw, D_CTRL, 0
	STORE	sw, SIF2_CHCR, 0x100
	READ	lwu, SIF2_CHCR, 17
	STORE	sh, D_CTRL, 1
	READ	lwu, SIF2_CHCR, 18
	STORE	sh, D_CTRL, 0
	STORE	sw, D_CTRL, 1
	READ	lwu, SIF2_CHCR, 19
	READ	lwu, D_STAT, 20

	/* D_ENABLEW bit 16 suspends the DMAC; clearing it through the upper halfword resumes. */
	STORE	sw, D_ENABLEW, 0x11201
	READ	lwu, D_ENABLER, 21
	STORE	sw, SIF2_CHCR, 0x100
	READ	lwu, SIF2_CHCR, 22
	STORE	sh, D_ENABLEW + 2, 0
	READ	lwu, SIF2_CHCR, 23
	READ	lwu, D_ENABLER, 24
	STORE	sd, D_CTRL, 0x0000000500000001
	READ	lwu, D_CTRL + 4, 25

	/* SBUS: F220 sets bits, F230 clears them, bytes are stored; F240's reads. */
	STORE	sw, SBUS_F220, 0x11
	STORE	sh, SBUS_F220, 0x100
	READ	lwu, SBUS_F220, 26
	STORE	sb, SBUS_F230, 0xff
	STORE	sw, SBUS_F230, 0x0f
	READ	lwu, SBUS_F230, 27
	READ	lwu, SBUS_F240, 28
	STORE	sb, SBUS_F240 + 1, 0x40
	READ	lhu, SBUS_F240, 29
	READ	lhu, SBUS_F240, 30
	STORE	sw, SBUS_F260, 0x1234
	READ	lwu, SBUS_F260, 31

	/* The two RDRAM devices answer INIT once each. */
	STORE	sw, MCH_RICM, 0x00210040
	STORE	sw, MCH_RICM, 0x00210000
	READ	lwu, MCH_DRD, 32
	READ	lwu, MCH_DRD, 33
	READ	lwu, MCH_DRD, 34
	READ	lwu, MCH_DRD, 35
	STORE	sw, MCH_RICM, 0x00230000
	READ	lwu, MCH_DRD, 36
	STORE	sw, MCH_RICM, 0x0040001b
	READ	lwu, MCH_DRD, 37
	READ	lwu, MCH_RICM, 38

	move	$ra, $s5
	jr	$ra
	move	$v0, $zero
