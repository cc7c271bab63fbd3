/* The few helpers guest C needs without a C library: memory routines the compiler may call,
   the result buffer and the debug port. */
#ifndef GUEST_LIB_H
#define GUEST_LIB_H

#include "GuestKit.h"
#include "GuestMemory.h"

#include <stddef.h>
#include <stdint.h>


/* The result buffer as words. */
#define GUEST_RESULTS ((volatile uint32_t*)GUEST_RESULTS_ADDR)
/* The exception record the vector stubs fill. */
#define GUEST_EXCEPTION ((volatile struct GuestExceptionRecord*)GUEST_EXC_ADDR)

/* The next number of a xorshift sequence for pseudo-random test data; *state is the seed, not 0. */
uint32_t guestRandom(uint32_t* state);

/* Writes the text to the EE debug port. */
void guestPrint(const char* text);

#endif
