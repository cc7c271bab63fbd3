/* Result slots (64 bits each, from the start of the result buffer) of Cop0Guest.S, shared with
   the host test that holds the expected values. An exception case takes five slots: count,
   Cause, EPC, BadVAddr and the vector it entered (1 refill at 0x80000000, 2 general at
   0x80000180). */
#ifndef COP0_GUEST_SLOTS_H
#define COP0_GUEST_SLOTS_H

/* Entry 2 maps the page pair at 0xc0000000 onto RAM at 0x00200000 and 0x00300000. */
#define SLOT_TLB_EVEN_THROUGH_KSEG0 0
#define SLOT_TLB_ODD_THROUGH_KSEG0 1
#define SLOT_TLB_KSEG0_THROUGH_MAPPED 2
#define SLOT_TLB_MAPPED_CODE 3
#define SLOT_TLBP_HIT 4
#define SLOT_TLBP_MISS 5
#define SLOT_TLBR_PAGEMASK 6
#define SLOT_TLBR_ENTRYHI 7
#define SLOT_TLBR_ENTRYLO0 8
#define SLOT_TLBR_ENTRYLO1 9
/* Entry 3 is the scratchpad at 0x70000000. */
#define SLOT_SCRATCHPAD_READ 10
/* Fetching from 0xc0000000 after entry 2 was rewritten without valid halves. */
#define SLOT_FETCH_MISS 11
/* A fetch miss while Status.EXL is set: EPC stays, the general vector is taken. */
#define SLOT_FETCH_MISS_EXL 16
#define SLOT_COUNT_READS 21
#define COUNT_READS 8
#define SLOT_EI_USER 29
#define SLOT_EI_USER_EDI 30
#define SLOT_EI_KERNEL 31
#define SLOT_DI_KERNEL 32
#define SLOT_MFPS 33
#define SLOT_PCR0_COUNTED 34
#define SLOT_PCR1_COUNTED 35
#define SLOT_PCR0_STOPPED_BEFORE 36
#define SLOT_PCR0_STOPPED_AFTER 37
#define SLOT_PCR0_WRITTEN 38
/* TLBWR with Wired 46 and Random 47, three writes, then TLBP for each of the three pages. */
#define SLOT_TLBWR_PROBES 39
#define SLOT_COUNT 42

#define COP0_GUEST_PCCR_COUNTING ((1 << 1) | (1 << 5) | (1 << 14) | (12 << 15))
#define COP0_GUEST_PCCR_EVENT8 ((1 << 1) | (8 << 5))

#endif
