/* Result slots (32-bit words from the start of the result buffer) of IopAsm.S, shared with
   the host test that holds the expected values. An exception case takes four slots: count,
   Cause, EPC and Status of the exceptions taken; then Status after the return. */
#ifndef IOP_ASM_SLOTS_H
#define IOP_ASM_SLOTS_H

#define SLOT_ADDI_WRAP 0
#define SLOT_ADD_WRAP 1
#define SLOT_SUB_WRAP 2
#define SLOT_LUI 3
#define SLOT_WRAP_EXCEPTIONS 4
#define SLOT_R0 5
#define SLOT_SLTI_NEGATIVE 6
#define SLOT_SLTIU_SIGN_EXTENDED 7

/* hi, lo pairs. */
#define SLOT_DIV_BY_ZERO 8
#define SLOT_DIVU_BY_ZERO 10
#define SLOT_DIV_MIN_BY_MINUS_ONE 12
#define SLOT_DIVU_MIN_BY_MINUS_ONE 14
#define SLOT_DIV_TRUNCATES 16

#define SLOT_JAL_RA 20
#define SLOT_JALR_LINK 21
#define SLOT_JALR_LANDED 22
#define SLOT_BGEZAL_NOT_TAKEN_RA 23
#define SLOT_BLTZAL_NOT_TAKEN_RA 24
#define SLOT_BGEZAL_TAKEN_RA 25
#define SLOT_BLTZAL_TAKEN_RA 26
#define SLOT_NESTED_TARGET 27

#define SLOT_SYSCALL 30
#define SLOT_BREAK 35
#define SLOT_SYSCALL_IN_DELAY_SLOT 40
#define SLOT_BREAK_IN_DELAY_SLOT 45
/* 0 unless a branch continued at its target instead of the exception vector. */
#define SLOT_DELAY_SLOT_TARGET_REACHED 50
#define SLOT_RFE 51

/* LB of 0x7f, 0x80, 0xff; LBU of 0xff; LH of 0x7fff, 0x8000; LHU of 0x8000; LH, LHU of 0xffff. */
#define SLOT_EXTENSIONS 52

/* Exit code of a branch that went where it must not. */
#define IOP_ASM_BAD_BRANCH 0xbad

#endif
