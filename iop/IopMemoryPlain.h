// The common path of the IOP memory routines, inline: an access inside one mapped page of RAM,
// scratch or ROM. The routines (IopMemory.cpp) start with it, and the IOP recompiler's call-out
// entries run it in their own frame before they fall back to the full routine.
#pragma once

#include "IopMemory.h"
#include "R3000.h"

#include <cstring>

static const u32 IOP_PAGE_BITS = 16;
static const u32 IOP_PAGE_MASK = 0xffff;
static const u32 IOP_PAGE_SIF = 0x1d00;
static const u32 IOP_PAGE_HW = 0x1f80;

// The hardware page is in the tables too (its plain registers), but its devices come first; the
// SIF page is mapped for reads only to mark it; the CDVD page is in no table. Accesses that
// would wrap inside their page need the full routine.
template <typename T>
inline bool iopPlainAccess(const u8* host, u32 phys)
{
	const u32 page = phys >> IOP_PAGE_BITS;
	return host && page != IOP_PAGE_HW && page != IOP_PAGE_SIF && (phys & IOP_PAGE_MASK) <= IOP_PAGE_MASK + 1 - sizeof(T);
}

// False: the address needs the full routine, value is untouched.
template <typename T>
inline bool psxMemTryLoad(u32 addr, T& value)
{
	const u32 phys = addr & 0x1fffffff;
	const u8* host = iopMemReadLut[phys >> IOP_PAGE_BITS];
	if (!iopPlainAccess<T>(host, phys))
		return false;
	std::memcpy(&value, host + (phys & IOP_PAGE_MASK), sizeof(T));
	return true;
}

// A store into RAM also invalidates the compiled code there: invalidate (word address) does
// what the active engine's invalidate (address, 1) does. With the cache isolated, RAM stores
// only touch the cache, which the full routine handles.
template <typename T, typename Invalidate>
inline bool psxMemTryStore(u32 addr, T value, Invalidate invalidate)
{
	const u32 phys = addr & 0x1fffffff;
	u8* host = iopMemWriteLut[phys >> IOP_PAGE_BITS];
	if (!iopPlainAccess<T>(host, phys) || (iopRegs.cop0[IopCop0Status] & IOP_STATUS_ISC))
		return false;
	std::memcpy(host + (phys & IOP_PAGE_MASK), &value, sizeof(T));
	invalidate(phys & ~3u);
	return true;
}
