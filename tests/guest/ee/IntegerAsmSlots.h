/* Result slots (64 bits each, from the start of the result buffer) of IntegerAsm.S, shared
   with the host test that holds the expected values. An exception case takes four slots:
   count, Cause, EPC and BadVAddr of the exceptions taken. */
#ifndef INTEGER_ASM_SLOTS_H
#define INTEGER_ASM_SLOTS_H

#define SLOT_ADDI_OVERFLOW 0
#define SLOT_ADDI_OVERFLOW_RT 4
#define SLOT_ADDIU_WRAP 5
#define SLOT_ADD_OVERFLOW_RD0 6
#define SLOT_SUB_MIN_FROM_ZERO 10
#define SLOT_SUB_MIN_FROM_MINUS_ONE 14
#define SLOT_SUB_MIN_FROM_MINUS_ONE_RD 18
#define SLOT_DSUB_MIN_FROM_MINUS_ONE 19
#define SLOT_DSUB_MIN_FROM_MINUS_ONE_RD 23
#define SLOT_DSUB_MIN_FROM_ZERO 24
#define SLOT_DADD_OVERFLOW 28
#define SLOT_DADDI_OVERFLOW 32
#define SLOT_BREAK 36
/* One slot per trap case: the number of exceptions it took (0 or 1). */
#define SLOT_TRAPS 40
#define TRAP_CASE_COUNT 13
#define SLOT_TEQ_EXCEPTION 60
#define SLOT_SYSCALL_IN_DELAY_SLOT 64
#define SLOT_SYSCALL_BRANCH_TARGET_REACHED 68
#define SLOT_BRANCH_IN_DELAY_SLOT 69
#define SLOT_LIKELY_NOT_TAKEN 70
#define SLOT_LIKELY_TAKEN 71
#define SLOT_BGEZAL_NOT_TAKEN_RA 72
#define SLOT_BGEZAL_NOT_TAKEN_TARGET_REACHED 73
#define SLOT_BLTZALL_NOT_TAKEN_RA 74
#define SLOT_BLTZALL_NOT_TAKEN_SLOT_RAN 75
#define SLOT_JAL_FROM_KSEG0_RA 76
#define SLOT_JALR_RD_EQUALS_RS 77
#define SLOT_JALR_RD_EQUALS_RS_FELL_THROUGH 78
#define SLOT_MOVZ_UPPER_BITS 79
#define SLOT_MOVN_UPPER_BITS 80
#define SLOT_DIV_MIN_BY_MINUS_ONE 81  /* LO, HI */
#define SLOT_DIV_FIVE_BY_ZERO 83
#define SLOT_DIV_MINUS_FIVE_BY_ZERO 85
#define SLOT_DIVU_SEVEN_BY_ZERO 87
#define SLOT_DIVU_NEGATIVE_BY_ZERO 89
#define SLOT_MULT_RD 91             /* rd, HI */
#define SLOT_MULTU_HI_LO 93          /* HI, LO */
#define SLOT_SLTIU_ALL_ONES 95       /* rs = all ones - 1, rs = all ones */
#define SLOT_LWR_FULL_WORD 97
#define SLOT_LWR_PARTIAL 98
#define SLOT_LQ_LOW_BITS_IGNORED 100 /* two slots, 16-byte aligned */
#define SLOT_LB_RT0_SIDE_EFFECT 102  /* poll counter before and after */
#define SLOT_TLB_MISS_IN_DELAY_SLOT 104
#define SLOT_TLB_MISS_IN_DELAY_SLOT_RT 108
#define SLOT_TLB_MISS_IN_DELAY_SLOT_TARGET_REACHED 109
#define SLOT_FETCH_UNMAPPED 110
/* Single unaligned loads at every byte offset k into a preset register, by instruction:
   LWL and LWR at k = 0-3, LDL and LDR at k = 0-7. */
#define SLOT_UNALIGNED_LOADS 120
#define SLOT_LWL (SLOT_UNALIGNED_LOADS + 0)
#define SLOT_LWR (SLOT_UNALIGNED_LOADS + 4)
#define SLOT_LDL (SLOT_UNALIGNED_LOADS + 8)
#define SLOT_LDR (SLOT_UNALIGNED_LOADS + 16)
/* Single unaligned stores into the pattern buffer: the buffer's 16 bytes (two slots) after
   each, SWL and SWR at k = 0-3, SDL and SDR at k = 0-7. */
#define SLOT_UNALIGNED_STORES 144
#define SLOT_SWL (SLOT_UNALIGNED_STORES + 0)
#define SLOT_SWR (SLOT_UNALIGNED_STORES + 8)
#define SLOT_SDL (SLOT_UNALIGNED_STORES + 16)
#define SLOT_SDR (SLOT_UNALIGNED_STORES + 32)
#define SLOT_COUNT 192
/* The register value the unaligned cases start from, and the buffer's bytes: byte n of the
   buffer is UNALIGNED_PATTERN_BYTE(n). */
#define UNALIGNED_PRESET_HI 0x01234567
#define UNALIGNED_PRESET_LO 0x89abcdef
#define UNALIGNED_PATTERN_BYTE(n) ((0x91 + 0x13 * (n)) & 0xff)

#endif
