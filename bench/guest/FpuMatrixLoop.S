/* The recompiler benchmark's FPU loop: C = A x B for two 4x4 single matrices, B's elements
   loaded into f16-f31 and each row of A into f0-f3 with LWC1, every element formed by
   MULA.S, two MADDA.S and MADD.S, biased by ADD.S and stored with SWC1; B is scaled by MUL.S
   into a scratch matrix. Every instruction between fpu_loop and fpu_loop_end runs once per
   iteration; the iteration count is stored to the result buffer on every pass. */
#include "GuestKit.h"

	.set noreorder
	.data
	.align 4
matA:
	.float 1.0, 2.0, 3.0, 4.0, 0.5, 0.25, 1.5, 2.5, -1.0, 3.0, 0.75, 2.0, 1.25, -0.5, 4.0, 1.0
matB:
	.float 0.5, 1.0, -2.0, 3.0, 1.5, 0.25, 2.0, -1.0, 2.0, 1.0, 0.5, 0.125, -0.75, 3.0, 1.0, 2.0
matC:
	.space 64
matD:
	.space 64
bias:
	.float 0.5

	.text
	.globl main
main:
	la	$a0, matA
	la	$a1, matB
	la	$a2, matC
	la	$a3, matD
	la	$t0, bias
	li	$t1, GUEST_RESULTS_ADDR
	li	$s0, 0
	.globl fpu_loop
fpu_loop:
	addiu	$s0, $s0, 1
	lwc1	$f15, 0($t0)
	lwc1	$f16, 0($a1)
	lwc1	$f17, 4($a1)
	lwc1	$f18, 8($a1)
	lwc1	$f19, 12($a1)
	lwc1	$f20, 16($a1)
	lwc1	$f21, 20($a1)
	lwc1	$f22, 24($a1)
	lwc1	$f23, 28($a1)
	lwc1	$f24, 32($a1)
	lwc1	$f25, 36($a1)
	lwc1	$f26, 40($a1)
	lwc1	$f27, 44($a1)
	lwc1	$f28, 48($a1)
	lwc1	$f29, 52($a1)
	lwc1	$f30, 56($a1)
	lwc1	$f31, 60($a1)
	lwc1	$f0, 0($a0)
	lwc1	$f1, 4($a0)
	lwc1	$f2, 8($a0)
	lwc1	$f3, 12($a0)
	mula.s	$f0, $f16
	madda.s	$f1, $f20
	madda.s	$f2, $f24
	madd.s	$f4, $f3, $f28
	add.s	$f4, $f4, $f15
	swc1	$f4, 0($a2)
	mula.s	$f0, $f17
	madda.s	$f1, $f21
	madda.s	$f2, $f25
	madd.s	$f4, $f3, $f29
	add.s	$f4, $f4, $f15
	swc1	$f4, 4($a2)
	mula.s	$f0, $f18
	madda.s	$f1, $f22
	madda.s	$f2, $f26
	madd.s	$f4, $f3, $f30
	add.s	$f4, $f4, $f15
	swc1	$f4, 8($a2)
	mula.s	$f0, $f19
	madda.s	$f1, $f23
	madda.s	$f2, $f27
	madd.s	$f4, $f3, $f31
	add.s	$f4, $f4, $f15
	swc1	$f4, 12($a2)
	lwc1	$f0, 16($a0)
	lwc1	$f1, 20($a0)
	lwc1	$f2, 24($a0)
	lwc1	$f3, 28($a0)
	mula.s	$f0, $f16
	madda.s	$f1, $f20
	madda.s	$f2, $f24
	madd.s	$f4, $f3, $f28
	add.s	$f4, $f4, $f15
	swc1	$f4, 16($a2)
	mula.s	$f0, $f17
	madda.s	$f1, $f21
	madda.s	$f2, $f25
	madd.s	$f4, $f3, $f29
	add.s	$f4, $f4, $f15
	swc1	$f4, 20($a2)
	mula.s	$f0, $f18
	madda.s	$f1, $f22
	madda.s	$f2, $f26
	madd.s	$f4, $f3, $f30
	add.s	$f4, $f4, $f15
	swc1	$f4, 24($a2)
	mula.s	$f0, $f19
	madda.s	$f1, $f23
	madda.s	$f2, $f27
	madd.s	$f4, $f3, $f31
	add.s	$f4, $f4, $f15
	swc1	$f4, 28($a2)
	lwc1	$f0, 32($a0)
	lwc1	$f1, 36($a0)
	lwc1	$f2, 40($a0)
	lwc1	$f3, 44($a0)
	mula.s	$f0, $f16
	madda.s	$f1, $f20
	madda.s	$f2, $f24
	madd.s	$f4, $f3, $f28
	add.s	$f4, $f4, $f15
	swc1	$f4, 32($a2)
	mula.s	$f0, $f17
	madda.s	$f1, $f21
	madda.s	$f2, $f25
	madd.s	$f4, $f3, $f29
	add.s	$f4, $f4, $f15
	swc1	$f4, 36($a2)
	mula.s	$f0, $f18
	madda.s	$f1, $f22
	madda.s	$f2, $f26
	madd.s	$f4, $f3, $f30
	add.s	$f4, $f4, $f15
	swc1	$f4, 40($a2)
	mula.s	$f0, $f19
	madda.s	$f1, $f23
	madda.s	$f2, $f27
	madd.s	$f4, $f3, $f31
	add.s	$f4, $f4, $f15
	swc1	$f4, 44($a2)
	lwc1	$f0, 48($a0)
	lwc1	$f1, 52($a0)
	lwc1	$f2, 56($a0)
	lwc1	$f3, 60($a0)
	mula.s	$f0, $f16
	madda.s	$f1, $f20
	madda.s	$f2, $f24
	madd.s	$f4, $f3, $f28
	add.s	$f4, $f4, $f15
	swc1	$f4, 48($a2)
	mula.s	$f0, $f17
	madda.s	$f1, $f21
	madda.s	$f2, $f25
	madd.s	$f4, $f3, $f29
	add.s	$f4, $f4, $f15
	swc1	$f4, 52($a2)
	mula.s	$f0, $f18
	madda.s	$f1, $f22
	madda.s	$f2, $f26
	madd.s	$f4, $f3, $f30
	add.s	$f4, $f4, $f15
	swc1	$f4, 56($a2)
	mula.s	$f0, $f19
	madda.s	$f1, $f23
	madda.s	$f2, $f27
	madd.s	$f4, $f3, $f31
	add.s	$f4, $f4, $f15
	swc1	$f4, 60($a2)
	mul.s	$f5, $f16, $f15
	swc1	$f5, 0($a3)
	mul.s	$f5, $f17, $f15
	swc1	$f5, 4($a3)
	mul.s	$f5, $f18, $f15
	swc1	$f5, 8($a3)
	mul.s	$f5, $f19, $f15
	swc1	$f5, 12($a3)
	sw	$s0, 0($t1)
	b	fpu_loop
	nop
	.globl fpu_loop_end
fpu_loop_end:
	jr	$ra
	move	$v0, $zero
