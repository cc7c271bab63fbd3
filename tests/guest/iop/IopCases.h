/* R3000A integer arithmetic, logic, shifts, comparisons, multiply/divide, sign and zero
   extension and packed-structure accesses, written once in C and run both on the host (i386
   is ILP32 like the guest) and in the guest: the host's results are the guest's expected
   values. */
#ifndef IOP_CASES_H
#define IOP_CASES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room the results need, in words. */
#define IOP_CASES_MAX_WORDS 12000

/* Writes the results to out; returns how many words it wrote. */
uint32_t iopCases(uint32_t* out);

#ifdef __cplusplus
}
#endif

#endif
