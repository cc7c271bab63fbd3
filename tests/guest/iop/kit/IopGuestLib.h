/* What IOP guest C uses of the kit: the memory routines (the distribution's libgcc is MIPS32r2
   code the R3000A cannot run; guests keep 64-bit division out, which would need more of it),
   the result buffer and the exception record. */
#ifndef IOP_GUEST_LIB_H
#define IOP_GUEST_LIB_H

#include "GuestMemory.h"
#include "IopGuestKit.h"

#include <stddef.h>
#include <stdint.h>

/* The result buffer as words. */
#define IOP_GUEST_RESULTS ((volatile uint32_t*)IOP_GUEST_RESULTS_ADDR)
/* The exception record the vector stub fills. */
#define IOP_GUEST_EXCEPTION ((volatile struct IopGuestExceptionRecord*)IOP_GUEST_EXC_ADDR)

#endif
