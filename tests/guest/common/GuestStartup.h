/* Assembler macros that the start-up routines of the guest kits share (include under
   .set noreorder). */
#ifndef GUEST_STARTUP_H
#define GUEST_STARTUP_H

/* Clears the exception record's count and resume words, then .bss byte by byte; uses a0, a1. */
	.macro GUEST_CLEAR_STATE record, count, resume
	li	$a0, \record
	sw	$zero, \count($a0)
	sw	$zero, \resume($a0)
	la	$a0, __bss_start
	la	$a1, __bss_end
1:	beq	$a0, $a1, 2f
	nop
	sb	$zero, 0($a0)
	b	1b
	addiu	$a0, $a0, 1
2:
	.endm

/* Writes $v0 to the exit-code word, then the done word, and stays in a loop of taken branches
   (the IOP's slices end only at one); uses a0, a1. */
	.macro GUEST_FINISH exitCode, done, magic
	li	$a0, \exitCode
	sw	$v0, 0($a0)
	li	$a0, \done
	li	$a1, \magic
	sw	$a1, 0($a0)
	/* A symbol of its own, so that a host run can stop where the program ends. */
	.globl guest_done_loop
guest_done_loop:
	b	guest_done_loop
	nop
	.endm

#endif
