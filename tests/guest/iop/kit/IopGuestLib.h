/* The few helpers IOP guest C needs without a C library: the memory routines the compiler may
   call, the result buffer and the exception record. */
#ifndef IOP_GUEST_LIB_H
#define IOP_GUEST_LIB_H

#include "IopGuestKit.h"

#include <stddef.h>
#include <stdint.h>

void* memcpy(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);

/* The result buffer as words. */
#define IOP_GUEST_RESULTS ((volatile uint32_t*)IOP_GUEST_RESULTS_ADDR)
/* The exception record the vector stub fills. */
#define IOP_GUEST_EXCEPTION ((volatile struct IopGuestExceptionRecord*)IOP_GUEST_EXC_ADDR)

#endif
