/* The memory routines the compiler may call in guest C without a C library; every guest test
   kit links them (GuestMemory.c). */
#ifndef GUEST_MEMORY_H
#define GUEST_MEMORY_H

#include <stddef.h>

void* memcpy(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);

#endif
