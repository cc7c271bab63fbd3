/* The IOP guest test kit's fixed places in IOP RAM (physical addresses; kuseg maps them
   one to one), shared by the start-up routine, the guest programs and the host fixture that
   reads the results (C, C++ and assembly). RAM is 2 MB: the exception vector at 0x80, the
   mailbox and results below 1 MB, code and data from 1 MB, the stack below 0x1f0000. */
#ifndef IOP_GUEST_KIT_H
#define IOP_GUEST_KIT_H

/* Written last by iop_guest_finish: when main returns, or when a case run from a symbol jumps
   there. */
#define IOP_GUEST_DONE_ADDR 0x000f0000
#define IOP_GUEST_DONE_MAGIC 0x600dd00e
/* main's return value ($v0 at iop_guest_finish). */
#define IOP_GUEST_EXIT_CODE_ADDR 0x000f0004

/* The last exception the vector stub took, and how many it took. */
#define IOP_GUEST_EXC_ADDR 0x000f0010
#define IOP_GUEST_EXC_COUNT 0
#define IOP_GUEST_EXC_CAUSE 4
#define IOP_GUEST_EXC_EPC 8
#define IOP_GUEST_EXC_STATUS 12
/* Where the handler resumes, cleared once used; 0 resumes after the instruction at EPC, or at
   EPC itself for an interrupt (whose I_MASK the handler clears). */
#define IOP_GUEST_EXC_RESUME 16

/* The result buffer the programs fill, in words. */
#define IOP_GUEST_RESULTS_ADDR 0x000f1000
#define IOP_GUEST_RESULTS_SIZE 0xf000

#define IOP_GUEST_STACK_TOP 0x001f0000

/* The interrupt registers of the IOP's hardware page. */
#define IOP_GUEST_I_STAT 0x1f801070
#define IOP_GUEST_I_MASK 0x1f801074
#define IOP_GUEST_I_CTRL 0x1f801078

#ifndef __ASSEMBLER__
#include <stdint.h>

struct IopGuestExceptionRecord
{
	uint32_t count;
	uint32_t cause;
	uint32_t epc;
	uint32_t status;
	uint32_t resume;
};
#endif

#endif
