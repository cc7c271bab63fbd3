// The per-unit XMM allocator of the vector-unit recompiler: maps VF0-VF31, ACC and I onto
// xmm0-xmm6 while a block is translated, loading and storing only the lanes it must.
#pragma once

#include "emitter/Emitter.h"

struct VuRegisters;

class MicroVuXmmAllocator
{
public:
	// Register numbers besides VF0-VF31; -1 is none (a temporary).
	static const int RegAcc = 32;
	static const int RegI = 33;
	// xmm7 holds Q and P for the whole run and is never handed out.
	static const int SlotCount = 7;

	struct XmmSlot
	{
		s32 reg;       // register held, -1 free or temporary
		s32 dirtyMask; // lanes that differ from memory: 0 clean, 15 the whole register
		s32 stamp;     // clock of the last use; smaller is older
		u8 isNeeded;   // used by the instruction being translated: not to be evicted
	};

	XmmSlot slots[SlotCount];
	s32 clock;
	s32 vuIndex; // whose VuRegisters hold the homes

	explicit MicroVuXmmAllocator(int vuIndex);

	void Reset();
	// The register with loadReg's value (or a temporary when loadReg < 0), reserved for the
	// current instruction. writeReg >= 0: the caller writes the lanes of mask into writeReg
	// through it; cloneWrite keeps a cached copy of loadReg apart from the written one.
	xRegXmm Acquire(int loadReg, int writeReg, int mask, bool cloneWrite);
	// The instruction is done with xmm: merges or stores a partial write.
	void clearNeeded(const xRegXmm& xmm);
	// Stores the slot's dirty lanes and drops the register's other copies.
	void writeBackReg(const xRegXmm& xmm);
	// Before a call out, a branch or a block end.
	void FlushAll();
	// When I is about to change: its copies are dropped unstored.
	void DropIReg();
	int FindFreeSlot() const;
	int FindOldest(int start) const;

private:
	VuRegisters& Regs() const;
	xMem128 Home(int reg) const;
	void Empty(int slot);
	// FindFreeSlot, or with all seven needed the stalest needed slot after an error line:
	// code is never emitted with register -1.
	int TakeSlot();
};
