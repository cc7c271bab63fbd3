/* Guest memory routines (see GuestMemory.h), written here because the distribution's libgcc
   and C library are code for other MIPS processors. */
#include "GuestMemory.h"

void* memcpy(void* dest, const void* src, size_t n)
{
	unsigned char* d = dest;
	const unsigned char* s = src;
	while (n--)
		*d++ = *s++;
	return dest;
}

void* memset(void* dest, int c, size_t n)
{
	unsigned char* d = dest;
	while (n--)
		*d++ = (unsigned char)c;
	return dest;
}

int memcmp(const void* a, const void* b, size_t n)
{
	const unsigned char* x = a;
	const unsigned char* y = b;
	for (; n; n--, x++, y++)
	{
		if (*x != *y)
			return *x < *y ? -1 : 1;
	}
	return 0;
}
