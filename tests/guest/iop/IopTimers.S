/* The IOP counters as IOP code programs them, one instruction per cycle: snippets run from
   their symbols by host tests. Under noreorder no loaded register is read by the next
   instruction. */
#include "IopGuestKit.h"

	.set noreorder
	.set noat

	.data
	.align 2
	.globl timer_mode_reg
timer_mode_reg:
	.word	0
	.globl timer_mode
timer_mode:
	.word	0

	.text
/* Nothing runs from the start: the snippets are run from their symbols. */
	.globl main
main:
	jr	$ra
	move	$v0, $zero

/* Writes timer_mode to the mode register at timer_mode_reg and reads the count 2560 cycles
   later. Exit code: the count. */
	.globl timer_count
timer_count:
	lui	$t1, %hi(timer_mode_reg)
	lw	$t2, %lo(timer_mode_reg)($t1)
	lui	$t1, %hi(timer_mode)
	lw	$t0, %lo(timer_mode)($t1)
	nop
	sw	$t0, 0($t2)
	.rept 2559
	nop
	.endr
	lw	$v0, -4($t2)
	j	iop_guest_finish
	nop

/* Counter 0 from 0xfff0, interrupt on overflow, line 4 unmasked: the loop spins until the
   handler has taken the interrupt. Exit code: the loop's increments. */
	.globl timer_overflow
timer_overflow:
	li	$s6, IOP_GUEST_EXC_ADDR
	sw	$zero, IOP_GUEST_EXC_COUNT($s6)
	sw	$zero, IOP_GUEST_EXC_RESUME($s6)
	lui	$s0, 0x1f80
	li	$t0, 0x10
	sw	$t0, 0x1074($s0)
	li	$t0, 1
	sw	$t0, 0x1078($s0)
	li	$t0, 0x20
	sw	$t0, 0x1104($s0)
	li	$t1, 0x401
	mtc0	$t1, $12
	li	$t0, 0xfff0
	sw	$t0, 0x1100($s0)
	move	$t1, $zero
	.globl timer_overflow_loop
timer_overflow_loop:
	lw	$t2, IOP_GUEST_EXC_COUNT($s6)
	nop
	beq	$t2, $zero, timer_overflow_loop
	addiu	$t1, $t1, 1
	j	iop_guest_finish
	move	$v0, $t1

/* "AB", CR, LF through the IOP's text console port. */
	.globl console_line
console_line:
	lui	$s0, 0x1f80
	li	$t0, 'A'
	sb	$t0, 0x380c($s0)
	li	$t0, 'B'
	sb	$t0, 0x380c($s0)
	li	$t0, 0x0d
	sb	$t0, 0x380c($s0)
	li	$t0, 0x0a
	sb	$t0, 0x380c($s0)
	j	iop_guest_finish
	move	$v0, $zero

/* Channel 4 (SPU2 core 0): MADR, BCR, then CHCR with the start bit, first with DPCR's enable
   off, then on. */
	.globl dma_start
dma_start:
	lui	$s0, 0x1f80
	li	$t0, 0x1000
	sw	$t0, 0x10c0($s0)
	li	$t0, 0x00040010
	sw	$t0, 0x10c4($s0)
	sw	$zero, 0x10f0($s0)
	li	$t1, 0x01000201
	sw	$t1, 0x10c8($s0)
	li	$t0, 0x80000
	sw	$t0, 0x10f0($s0)
	sw	$t1, 0x10c8($s0)
	j	iop_guest_finish
	move	$v0, $zero
