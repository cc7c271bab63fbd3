/* The EE kit's shared integer cases without their 64-bit part, which the R3000A has no
   registers for: built for the IOP guest and for the host that gives the expected values. */
#define INTEGER_CASES_32BIT_ONLY
#include "../ee/IntegerCases.c"
