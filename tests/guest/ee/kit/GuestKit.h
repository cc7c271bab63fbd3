/* The guest test kit's fixed places in guest memory, shared by the start-up routine, the
   guest programs and the host fixture that reads the results (C, C++ and assembly). */
#ifndef GUEST_KIT_H
#define GUEST_KIT_H

/* Written last by the start-up routine when main has returned. */
#define GUEST_DONE_ADDR 0x000f0000
#define GUEST_DONE_MAGIC 0x600dd00e
/* main's return value. */
#define GUEST_EXIT_CODE_ADDR 0x000f0004

/* The last exception the vector stubs took, and how many they took. */
#define GUEST_EXC_ADDR 0x000f0010
#define GUEST_EXC_COUNT 0
#define GUEST_EXC_CAUSE 4
#define GUEST_EXC_EPC 8
#define GUEST_EXC_BADVADDR 12
#define GUEST_EXC_STATUS 16
/* Where the handler resumes, cleared once used; 0 resumes after the instruction at EPC. */
#define GUEST_EXC_RESUME 20

/* The interrupt log of the handler at 0x200: a count, two saved registers, then up to
   GUEST_IRQ_ENTRIES entries (the count wraps round them) of Cause, EPC, INTC_STAT, D_STAT,
   Count and Status as the handler found them. */
#define GUEST_IRQ_ADDR 0x000f0100
#define GUEST_IRQ_COUNT 0
#define GUEST_IRQ_SAVE_T8 4
#define GUEST_IRQ_SAVE_T9 8
#define GUEST_IRQ_LOG 32
#define GUEST_IRQ_ENTRY_SIZE 32
#define GUEST_IRQ_ENTRIES 64

/* The result buffer the programs fill. */
#define GUEST_RESULTS_ADDR 0x000f1000
#define GUEST_RESULTS_SIZE 0xf000

/* The EE debug port: bytes written here are the program's text output. */
#define GUEST_DEBUG_PORT 0x1000f180

#define GUEST_STACK_TOP 0x01f00000

#ifndef __ASSEMBLER__
#include <stdint.h>

struct GuestExceptionRecord
{
	uint32_t count;
	uint32_t cause;
	uint32_t epc;
	uint32_t badVAddr;
	uint32_t status;
	uint32_t resume;
};

struct GuestIrqEntry
{
	uint32_t cause;
	uint32_t epc;
	uint32_t intcStat;
	uint32_t dStat;
	uint32_t count;
	uint32_t status;
	uint32_t unused[2];
};
#endif

#endif
