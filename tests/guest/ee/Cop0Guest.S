/* COP0 behaviour only the instruction set defines: TLB writes that map virtual pages onto RAM
   (data and code), the scratchpad entry, TLBP, TLBR and TLBWR, instruction TLB misses with
   their vector, EPC and BadVAddr, Count, EI/DI by mode and the performance counters. Built as
   n32 code so that sign extension into 64-bit registers shows. The host test holds the
   expected value of every slot (Cop0GuestSlots.h). */
#include "GuestKit.h"
#include "Cop0GuestSlots.h"
#include "GuestAsm.h"

	.set noreorder

/* $s6: the exception record; $s7: the result buffer (GuestAsm.h). */

/* Expects an exception before \resume; also clears the note of the vector entered. */
	.macro EXPECT_EXCEPTION resume
	sw	$zero, vector_taken
	ARM	\resume
	.endm

/* The record's four words, then the vector, into five slots. */
	.macro SAVE_EXCEPTION slot
	RECORD	\slot
	lwu	$t9, vector_taken
	PUT	$t9, \slot + 4
	.endm

/* Index, PageMask, EntryHi, EntryLo0, EntryLo1 from registers, then TLBWI. */
	.macro TLB_WRITE index, mask, hi, lo0, lo1
	mtc0	\index, $0
	mtc0	\mask, $5
	mtc0	\hi, $10
	mtc0	\lo0, $2
	mtc0	\lo1, $3
	sync.p
	tlbwi
	sync.p
	.endm

/* EntryLo of a physical page: PFN, dirty and valid. */
#define ENTRYLO(phys) ((((phys) >> 12) << 6) | 6)

	.data
	.align	4
vector_taken:
	.word	0
/* A routine for the mapped page: returns 0x1234 in v0. */
mapped_routine:
	li	$v0, 0x1234
	jr	$ra
	nop
	nop

	.text
	.globl	main
main:
	move	$s5, $ra
	li	$s6, GUEST_EXC_ADDR
	li	$s7, GUEST_RESULTS_ADDR

	/* Vector stubs that note which vector was entered before the kit's handler runs. */
	la	$a0, refill_stub
	li	$a1, 0x80000000
	jal	copy_vector
	nop
	la	$a0, general_stub
	li	$a1, 0x80000180
	jal	copy_vector
	nop

/* ---- TLBWI: entry 2, 4 KB pages, 0xc0000000 -> 0x00200000, 0xc0001000 -> 0x00300000 ---- */
	li	$t0, 2
	li	$t1, 0
	li	$t2, 0xc0000000
	li	$t3, ENTRYLO(0x00200000)
	li	$a4, ENTRYLO(0x00300000)
	TLB_WRITE $t0, $t1, $t2, $t3, $a4
	li	$t0, 0x12345678
	sw	$t0, 0x10($t2)
	li	$t0, 0x9abcdef0
	li	$t1, 0xc0001020
	sw	$t0, 0($t1)
	li	$t1, 0x80200010
	lwu	$t0, 0($t1)
	PUT	$t0, SLOT_TLB_EVEN_THROUGH_KSEG0
	li	$t1, 0x80300020
	lwu	$t0, 0($t1)
	PUT	$t0, SLOT_TLB_ODD_THROUGH_KSEG0
	li	$t0, 0x0badcafe
	li	$t1, 0x80200040
	sw	$t0, 0($t1)
	lwu	$t0, 0x40($t2)
	PUT	$t0, SLOT_TLB_KSEG0_THROUGH_MAPPED

	/* Code in the mapped page: copy the routine to physical 0x00200100 and call 0xc0000100. */
	la	$a0, mapped_routine
	li	$a1, 0x80200100
	jal	copy_vector
	nop
	li	$t0, 0xc0000100
	jalr	$t0
	move	$v0, $zero
	PUT	$v0, SLOT_TLB_MAPPED_CODE

/* ---- TLBP and TLBR ---- */
	li	$t0, 0xc0001000
	mtc0	$t0, $10
	sync.p
	tlbp
	sync.p
	mfc0	$t0, $0
	PUT	$t0, SLOT_TLBP_HIT
	li	$t0, 0xc0002000
	mtc0	$t0, $10
	sync.p
	tlbp
	sync.p
	mfc0	$t0, $0
	PUT	$t0, SLOT_TLBP_MISS

	li	$t0, 2
	mtc0	$t0, $0
	mtc0	$zero, $2
	mtc0	$zero, $3
	sync.p
	tlbr
	sync.p
	mfc0	$t0, $5
	PUT	$t0, SLOT_TLBR_PAGEMASK
	mfc0	$t0, $10
	PUT	$t0, SLOT_TLBR_ENTRYHI
	mfc0	$t0, $2
	PUT	$t0, SLOT_TLBR_ENTRYLO0
	mfc0	$t0, $3
	PUT	$t0, SLOT_TLBR_ENTRYLO1

/* ---- The scratchpad entry: S bit in EntryLo0, 16 KB at 0x70000000 ---- */
	li	$t0, 3
	li	$t1, 0x6000
	li	$t2, 0x70000000
	li	$t3, 0x80000006
	li	$a4, 6
	TLB_WRITE $t0, $t1, $t2, $t3, $a4
	li	$t0, 0xcafef00d
	sw	$t0, 0x3ffc($t2)
	lwu	$t0, 0x3ffc($t2)
	PUT	$t0, SLOT_SCRATCHPAD_READ

/* ---- Instruction TLB misses: entry 2 rewritten without valid halves ---- */
	li	$t0, 2
	li	$t1, 0
	li	$t2, 0xc0000000
	li	$t3, 4
	li	$a4, 4
	TLB_WRITE $t0, $t1, $t2, $t3, $a4
	EXPECT_EXCEPTION 1f
	li	$t0, 0xc0000100
	jr	$t0
	nop
1:	SAVE_EXCEPTION SLOT_FETCH_MISS

	/* With EXL already set EPC keeps its value and the general vector is taken. */
	li	$t0, 0x80001234
	mtc0	$t0, $14
	li	$t0, 2
	mtc0	$t0, $12
	sync.p
	EXPECT_EXCEPTION 1f
	li	$t0, 0xc0000200
	jr	$t0
	nop
1:	SAVE_EXCEPTION SLOT_FETCH_MISS_EXL

/* ---- Count: read between branches, strictly increasing ---- */
	li	$t1, COUNT_READS
	move	$t2, $s7
1:	mfc0	$t0, $9
	sd	$t0, (SLOT_COUNT_READS * 8)($t2)
	addiu	$t1, $t1, -1
	bnez	$t1, 1b
	addiu	$t2, $t2, 8

/* ---- EI and DI by mode ---- */
	li	$t0, 0x10		/* user mode, EDI clear: EI is ignored */
	mtc0	$t0, $12
	sync.p
	ei
	sync.p
	mfc0	$t0, $12
	PUT	$t0, SLOT_EI_USER
	li	$t0, 0x20010		/* user mode with EDI */
	mtc0	$t0, $12
	sync.p
	ei
	sync.p
	mfc0	$t0, $12
	PUT	$t0, SLOT_EI_USER_EDI
	mtc0	$zero, $12		/* kernel mode */
	sync.p
	ei
	sync.p
	mfc0	$t0, $12
	PUT	$t0, SLOT_EI_KERNEL
	di
	sync.p
	mfc0	$t0, $12
	PUT	$t0, SLOT_DI_KERNEL

/* ---- Performance counters ---- */
	li	$t0, COP0_GUEST_PCCR_COUNTING
	mtps	$t0, 0
	mtpc	$zero, 0
	mtpc	$zero, 1
	sync.p
	li	$t1, 100
1:	addiu	$t1, $t1, -1
	bnez	$t1, 1b
	nop
	mfps	$t0, 0
	PUT	$t0, SLOT_MFPS
	mfpc	$t0, 0
	PUT	$t0, SLOT_PCR0_COUNTED
	mfpc	$t0, 1
	PUT	$t0, SLOT_PCR1_COUNTED
	li	$t0, COP0_GUEST_PCCR_EVENT8	/* unsupported event: counter 0 stands still */
	mtps	$t0, 0
	sync.p
	mfpc	$t0, 0
	PUT	$t0, SLOT_PCR0_STOPPED_BEFORE
	li	$t1, 100
1:	addiu	$t1, $t1, -1
	bnez	$t1, 1b
	nop
	mfpc	$t0, 0
	PUT	$t0, SLOT_PCR0_STOPPED_AFTER
	li	$t0, 0x87654321		/* MTPC then MFPC with no counting mode: the value itself */
	mtps	$zero, 0
	mtpc	$t0, 0
	sync.p
	mfpc	$t0, 0
	PUT	$t0, SLOT_PCR0_WRITTEN

/* ---- TLBWR: Random steps down over the unwired entries 46 and 47 ---- */
	li	$t0, 46
	mtc0	$t0, $6
	li	$t0, 47
	mtc0	$t0, $1
	mtc0	$zero, $5
	li	$t0, ENTRYLO(0x00200000)
	mtc0	$t0, $2
	mtc0	$zero, $3
	li	$t2, 0xc0400000
	li	$t3, 3
1:	mtc0	$t2, $10
	sync.p
	tlbwr
	sync.p
	addiu	$t3, $t3, -1
	lui	$t0, 0x0001
	bnez	$t3, 1b
	addu	$t2, $t2, $t0
	li	$t2, 0xc0400000
	li	$t3, 3
	move	$t1, $s7
1:	mtc0	$t2, $10
	sync.p
	tlbp
	sync.p
	mfc0	$t0, $0
	sd	$t0, (SLOT_TLBWR_PROBES * 8)($t1)
	addiu	$t1, $t1, 8
	lui	$t0, 0x0001
	addiu	$t3, $t3, -1
	bnez	$t3, 1b
	addu	$t2, $t2, $t0

	move	$ra, $s5
	jr	$ra
	move	$v0, $zero

refill_stub:
	lui	$k0, %hi(refill_entered)
	addiu	$k0, $k0, %lo(refill_entered)
	jr	$k0
	nop

general_stub:
	lui	$k0, %hi(general_entered)
	addiu	$k0, $k0, %lo(general_entered)
	jr	$k0
	nop

refill_entered:
	li	$k1, 1
	b	1f
	nop
general_entered:
	li	$k1, 2
1:	lui	$k0, %hi(vector_taken)
	sw	$k1, %lo(vector_taken)($k0)
	j	exception_handler
	nop
