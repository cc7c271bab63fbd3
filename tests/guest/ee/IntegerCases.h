/* Integer arithmetic, logic, shifts, comparisons, multiply/divide and packed-structure
   accesses, written once in C and run both on the host and in the guest: the host's results
   are the expected values of the guest's. */
#ifndef INTEGER_CASES_H
#define INTEGER_CASES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room the results need, in words. */
#define INTEGER_CASES_MAX_WORDS 12000

/* Writes the results to out; returns how many words it wrote. */
uint32_t integerCases(uint32_t* out);

#ifdef __cplusplus
}
#endif

#endif
