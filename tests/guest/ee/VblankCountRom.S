# A reset routine for a test BIOS: from the reset vector it counts the starts of the vertical
# blank (INTC line 2, acknowledged by writing its bit back) into a word of RAM, for ever.
# Interrupts stay off as the reset leaves them: the routine only polls the INTC status.
	.set noreorder
	.set noat
	.text
	.globl _start
_start:
	lui	$t0, 0xb000
	ori	$t0, $t0, 0xf000	# INTC_STAT through the uncached segment
	lui	$t1, 0xa010		# the count: physical 0x00100000, uncached
	sw	$zero, 0($t1)
	li	$t2, 4			# INTC line 2: VBLANK start
wait:
	lw	$t3, 0($t0)
	and	$t3, $t3, $t2
	beq	$t3, $zero, wait
	nop
	sw	$t2, 0($t0)		# acknowledge
	lw	$t4, 0($t1)
	addiu	$t4, $t4, 1
	sw	$t4, 0($t1)
	b	wait
	nop
