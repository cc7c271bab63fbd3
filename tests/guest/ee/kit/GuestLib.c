/* Guest-side helpers (see GuestLib.h). The distribution's libgcc is MIPS32 code that is not
   safe on the R5900, so what the compiler calls out to is written here. */
#include "GuestLib.h"

#if _MIPS_SIM == _ABIN32
/* The R5900 has no 64-bit multiply: n32 code calls this for long long products. */
long long __muldi3(long long a, long long b)
{
	unsigned long long x = (unsigned long long)a;
	unsigned long long y = (unsigned long long)b;
	unsigned long long product = 0;
	while (y)
	{
		if (y & 1)
			product += x;
		x <<= 1;
		y >>= 1;
	}
	return (long long)product;
}
#endif

uint32_t guestRandom(uint32_t* state)
{
	uint32_t x = *state;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	return *state = x;
}

void guestPrint(const char* text)
{
	volatile uint8_t* port = (volatile uint8_t*)GUEST_DEBUG_PORT;
	while (*text)
		*port = (uint8_t)*text++;
}
