// The EE FPU translators' template, shared pieces and the clamped single-precision path:
// SSE on singles, operands and results kept finite by clamps whose strength comes from the
// fpuOverflow and fpuExtraOverflow settings. Only the divides and roots set flags (I, D and
// their sticky copies); O, U and the ACC flag belong to the full-precision path
// (RecFpuFull.cpp). The moves, MOV.S, CVT.S, CVT.W, C.F.S and the branches serve both.
#include "x86/ee/RecFpu.h"

#include "x86/ee/RecBranch.h"

#include "x86/RecAllocator.h"
#include "x86/ee/EeRecCompiler.h"

#include "emitter/Emitter.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"

#include <vector>

// The reference gives the emitted LDMXCSR instructions a fixed address and lets overrideRounding
// read the same control word during translation.
u32& eeFpuMxcsr = fpuActiveMxcsr;

using namespace RecFpu;

// Lane 0 holds the single. The upper lanes are all ones so that an ANDPS with this mask, or with
// absMask, leaves lanes 1 to 3 as they are. The 16-byte alignment is required by the packed memory
// operands.
const u32 RecFpu::signMask[4] alignas(16) = {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
const u32 RecFpu::absMask[4] alignas(16) = {0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
const u32 RecFpu::maxPositive[4] alignas(16) = {0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu};
const u32 RecFpu::maxNegative[4] alignas(16) = {0xFF7FFFFFu, 0xFF7FFFFFu, 0xFF7FFFFFu, 0xFF7FFFFFu};

// Where borrowed XMM registers wait while their temporary use lasts (nested at most four deep).
alignas(16) u32 fpuClampSpill[4][4];
// The rounding-override words of the clamped path, rewritten at translation time.
u32 fpuRoundNearestWord = 0;
u32 fpuRoundDownWord = 0;

namespace
{
	// The generators use these three host registers freely, and a call may overwrite them. Code
	// that uses them calls freeScratch first, so that no cached guest value is lost.
	const int A = eax.Id, C = ecx.Id, D = edx.Id;

	// Registers the running generator works on; a borrowed temporary is never one of them.
	u32 fpuBusy = 0;
	// Index of the next free row of fpuClampSpill. It counts while code is generated, not while it
	// runs, so each takeTemp that spills needs its releaseTemp in the same generator.
	int fpuSpillDepth = 0;

	// Settings are read while translating, so their effect is fixed in the emitted block.
	bool recOption(int bit) { return emuConfig.cpu.recompiler.Get(bit); }
	bool overflowClamp() { return recOption(Rec_fpuOverflow); }
	// The stronger clamp counts only together with the basic one; fpuExtraOverflow alone gives
	// false here.
	bool extraClamp() { return recOption(Rec_fpuExtraOverflow) && recOption(Rec_fpuOverflow); }
	bool fullMode() { return recOption(Rec_fpuFullMode); }

	// A register of -1 (operand not cached) gives an empty mask, so callers can combine masks
	// without testing each operand.
	u32 regBit(int reg) { return reg >= 0 ? 1u << reg : 0; }
}

u32 __attribute__((fastcall)) fpuMulHackHook(u32 fs, u32 ft)
{
	return fs == 0x3E800000u && ft == 0x40490FDBu ? 0x3F490FDAu : 0;
}

// ---------------------------------------------------------------------------------------
// Shared pieces

RecFpu::Operands RecFpu::decode(u32 info, bool writesAcc)
{
	// The fields mirror those packed by eeFpuTemplate: fs in bits 8 to 11, ft in 12 to 15, fd in
	// 16 to 19, ACC in 20 to 23. An fs, ft or ACC without its flag becomes -1, which tells the
	// generator to use the memory home.
	Operands o;
	o.s = (info & EeInfo_HasS) ? static_cast<int>((info >> 8) & 15) : -1;
	o.t = (info & EeInfo_HasT) ? static_cast<int>((info >> 12) & 15) : -1;
	o.acc = (info & EeInfo_HasLoAcc) ? static_cast<int>((info >> 20) & 15) : -1;
	// For the ACC forms the template leaves bits 16 to 19 empty, so the result register is taken
	// from the ACC field.
	o.d = writesAcc ? o.acc : static_cast<int>((info >> 16) & 15);
	o.sDirty = (info & EeInfo_SDirty) != 0;
	return o;
}

// Prefers a register from the allocator and falls back to borrowing a busy one, whose contents
// wait in fpuClampSpill. The avoid mask is consulted only in the fallback; on the allocator's path
// the needed marks protect the operands.
RecFpu::Temp RecFpu::takeTemp(u32 avoid)
{
	Temp temp;
	bool canAllocate = false;
	for (const XmmSlotRecord& slot : xmmSlots)
		canAllocate |= !slot.inUse || !slot.needed;
	if (canAllocate)
		temp.reg = xmmSlotAllocTemp(-1, 1);
	if (temp.reg < 0)
	{
		// An instruction works on at most seven registers at once (four operands, three
		// temporaries), so one is always left.
		for (int r = 0; r < 8 && temp.reg < 0; r++)
			if (!((avoid | fpuBusy) & (1u << r)))
				temp.reg = r;
		// Each borrowed register gets its own row, and the row number is kept in the Temp for
		// releaseTemp.
		temp.spill = fpuSpillDepth++;
		xMOVAPS_m128_xmm(reinterpret_cast<uptr>(fpuClampSpill[temp.spill]), temp.reg);
	}
	// Marked busy in both cases, so that a nested takeTemp cannot borrow the same register.
	fpuBusy |= 1u << temp.reg;
	return temp;
}

// Undoes takeTemp: a borrowed register gets its old contents back, an allocated one returns to the
// allocator. Spilled temporaries must be released in reverse order, because the depth counter
// hands out rows as a stack and would otherwise reuse one still occupied.
void RecFpu::releaseTemp(Temp& temp)
{
	// Lets callers release a Temp that was never taken, as when firstIntoD finds ft already in a
	// usable register.
	if (temp.reg < 0)
		return;
	fpuBusy &= ~(1u << temp.reg);
	if (temp.spill >= 0)
	{
		xMOVAPS_xmm_m128(temp.reg, reinterpret_cast<uptr>(fpuClampSpill[temp.spill]));
		fpuSpillDepth--;
	}
	else
		xmmSlotFree(temp.reg);
	temp.reg = -1;
}

// Must run before a generator writes eax, ecx or edx. It evicts whatever the integer allocator
// keeps there.
void RecFpu::freeScratch()
{
	for (int reg : {A, C, D})
		if (x86Slots[reg].inUse)
			x86SlotFree(reg);
}

void RecFpu::loadOperand(int dest, int reg, int n)
{
	if (reg >= 0)
		xMOVSS_xmm_xmm(dest, reg);
	else
		xMOVSS_xmm_m32(dest, fprHome(n));
}

// Emits a load of a control word with the wanted rounding and returns true when restoreMxcsr has
// to follow. If the active mode already matches, nothing is emitted and false is returned, which
// saves two slow control register loads.
bool RecFpu::overrideRounding(u32 wanted, u32& nearestWord, u32& downWord)
{
	if (((eeFpuMxcsr & MxcsrRoundMask) >> MxcsrRoundShift) == wanted)
		return false;
	u32& word = wanted == MxcsrRound_NegativeInfinity ? downWord : nearestWord;
	// The word is computed now but read when the block runs, so it has to live in static storage.
	// Everything except the rounding field is copied from the active control word.
	word = (eeFpuMxcsr & ~MxcsrRoundMask) | (wanted << MxcsrRoundShift);
	xLDMXCSR_mem(xMem32::FromAddress(reinterpret_cast<uptr>(&word)));
	return true;
}

void RecFpu::restoreMxcsr()
{
	xLDMXCSR_mem(xMem32::FromAddress(reinterpret_cast<uptr>(&eeFpuMxcsr)));
}

// Before an add or subtract, clears the low mantissa bits of the operand with the smaller exponent
// that lie too far below the larger one. With d = exponent(a) - exponent(b), the emitted code
// picks one of five paths at run time, and op is emitted once in each. The paths are joined by
// byte jumps, so op must stay short. A null op only trims the operands in place.
void RecFpu::alignExponents(int a, int b, void (*op)(int, int))
{
	freeScratch();
	Temp m = takeTemp(regBit(a) | regBit(b));
	auto finish = [&](int x, int y) {
		if (op)
			op(x, y);
	};
	xMOVD_r32_xmm(C, a);
	xMOVD_r32_xmm(A, b);
	// After the shift the sign sits just above the exponent; the AND with 0xFF removes it. ecx
	// then holds exponent(a) and eax exponent(b).
	xSHR_r32_imm8(C, 23);
	xAND_r32_imm32(C, 0xFF);
	xSHR_r32_imm8(A, 23);
	xAND_r32_imm32(A, 0xFF);
	xSUB_r32_r32(C, A);
	std::vector<u8*> done;
	xCMP_r32_imm32(C, 25);
	u8* bigPositive = xJGE_rel8(0);
	xCMP_r32_imm32(C, 0);
	u8* positive = xJG_rel8(0);
	u8* equal = xJE_rel8(0);
	xCMP_r32_imm32(C, static_cast<u32>(-25));
	u8* bigNegative = xJLE_rel8(0);
	// -24..-1: A loses its -d - 1 lowest mantissa bits.
	xNEG_r32(C);
	// For d = -3, ecx becomes 3 and then 2, the mask is 0xFFFFFFFC, and a loses its two lowest
	// bits. For d = -1 the shift is 0 and a keeps all its bits.
	xDEC_r32(C);
	xMOV_r32_imm32(A, 0xFFFFFFFFu);
	xSHL_r32_cl(A);
	xMOVD_xmm_r32(m.reg, A);
	xANDPS_xmm_xmm(a, m.reg);
	finish(a, b);
	done.push_back(xJMP_rel8(0));
	// d >= 25: B is reduced to a zero of its sign.
	xPatchJump8(bigPositive);
	// The reduction is done on a copy, so with an op given b keeps its value; only the null-op
	// form writes the result back to b.
	xMOVAPS_xmm_xmm(m.reg, b);
	xANDPS_xmm_m128(m.reg, constant(signMask));
	if (op)
		op(a, m.reg);
	else
		xMOVSS_xmm_xmm(b, m.reg);
	done.push_back(xJMP_rel8(0));
	// 1..24: B loses its d - 1 lowest mantissa bits.
	xPatchJump8(positive);
	// For d = 3 the shift count is 2 and the mask 0xFFFFFFFC clears two bits of b's copy; for d =
	// 1 nothing is cleared.
	xDEC_r32(C);
	xMOV_r32_imm32(A, 0xFFFFFFFFu);
	xSHL_r32_cl(A);
	xMOVD_xmm_r32(m.reg, A);
	xANDPS_xmm_xmm(m.reg, b);
	if (op)
		op(a, m.reg);
	else
		xMOVSS_xmm_xmm(b, m.reg);
	done.push_back(xJMP_rel8(0));
	xPatchJump8(equal);
	finish(a, b);
	done.push_back(xJMP_rel8(0));
	// d <= -25: A is reduced to a zero of its sign.
	xPatchJump8(bigNegative);
	xANDPS_xmm_m128(a, constant(signMask));
	finish(a, b);
	// Four paths jump here; the last one, d <= -25, falls through.
	for (u8* site : done)
		xPatchJump8(site);
	releaseTemp(m);
}

// Emits the hook call and, for a nonzero result, puts it into dest. Returns the jump that the
// caller must patch behind its own multiply. When the hook gives 0, execution lands directly after
// this code, where the multiply has to follow.
u32* RecFpu::emitMulHook(int dest, int fsReg, int ftReg)
{
	freeScratch();
	// Both factors are copied to the fastcall argument registers before dest is written, so dest
	// may be either factor's register.
	xMOVD_r32_xmm(C, fsReg);
	xMOVD_r32_xmm(D, ftReg);
	recEmitCall(reinterpret_cast<const void*>(&fpuMulHackHook), RecCall_IntegerOnly);
	xTEST_r32_r32(A, A);
	u8* multiply = xJE_rel8(0);
	xMOVD_xmm_r32(dest, A);
	// The full path's widening and narrowing are longer than a byte jump reaches.
	u32* skip = xJMP_rel32(0);
	xPatchJump8(multiply);
	return skip;
}

// Expects the host flags of a compare to be current. The jump has to come first because the AND
// and OR on fcr31 overwrite those flags.
void RecFpu::setConditionFrom(xCondCode holds)
{
	u32* set = xEmitJccRel32(holds, 0);
	xAND_m32_imm32(fcr31Home(), ~static_cast<u32>(ConditionBit));
	u8* done = xJMP_rel8(0);
	xPatchJump32(set);
	xOR_m32_imm32(fcr31Home(), ConditionBit);
	xPatchJump8(done);
}

// For a divisor already found to be 0: a zero dividend sets the invalid flags, any other the
// divide flags. It must run while the dividend register still holds the original value.
// zeroScratch is overwritten.
void RecFpu::emitZeroDivisorFlags(int dividend, int zeroScratch)
{
	xXORPS_xmm_xmm(zeroScratch, zeroScratch);
	// CMPEQSS leaves all ones in lane 0 when equal, and -0 counts as 0. MOVMSKPS does not touch
	// the host flags, so the AND that isolates bit 0 also sets ZF for the jump.
	xCMPEQSS_xmm_xmm(zeroScratch, dividend);
	xMOVMSKPS_r32_xmm(A, zeroScratch);
	xAND_r32_imm32(A, 1);
	u8* nonZero = xJE_rel8(0);
	xOR_m32_imm32(fcr31Home(), FlagsInvalid);
	u8* done = xJMP_rel8(0);
	xPatchJump8(nonZero);
	xOR_m32_imm32(fcr31Home(), FlagsDivide);
	xPatchJump8(done);
}

// ---------------------------------------------------------------------------------------
// The template

namespace
{
	bool lastUse(int n) { return (eeCurInstInfo->fpuUsage[n] & 0x08) != 0; }
	// A source may give up its register either because this is its last use or because its value
	// is not live at all.
	bool deadOrLastUse(int n) { return lastUse(n) || !(eeCurInstInfo->fpuUsage[n] & 0x01); }

	// Re-labels a source's register for another guest value; a live source is written back
	// first.
	void takeOver(int slot, int type, int reg, int mode, bool live)
	{
		if (live)
			xmmSlotFree(slot);
		XmmSlotRecord& record = xmmSlots[slot];
		record.inUse = 1;
		// The old contents stay in the register; only the record changes. The generator can
		// therefore still read the source through the same number before writing its result.
		record.type = static_cast<u8>(type);
		record.guestReg = static_cast<u8>(reg);
		record.mode = static_cast<u8>(mode);
		record.needed = 1;
		record.vu1 = 0;
		xXmmTypes[slot] = 1;
	}

	// Tries to reuse a source's register for the destination, which saves a move. It refuses when
	// the source is not cached or is still needed later, and the caller then has to assign source
	// anew.
	bool tryTakeOver(int& source, int n, int type, int reg, int mode, u32& info, u32 dirtyBit)
	{
		if (source < 0 || !deadOrLastUse(n))
			return false;
		const int slot = source;
		takeOver(slot, type, reg, mode, (eeCurInstInfo->fpuUsage[n] & 0x01) != 0);
		// The record now describes the destination, so the source's dirty flag must not reach the
		// generator.
		info &= ~dirtyBit;
		// An MMX copy of the destination register would be stale after this instruction, so it is
		// discarded.
		if (type == XmmType_Fpr)
			mmxSlotDelete(MmxReg_Fpr + reg, 2);
		source = slot;
		return true;
	}
}

// Chooses registers for the operands, packs them into info, runs the generator and stores the
// result if it was computed in a borrowed register. Operands are marked as needed first, so that
// allocating one does not evict another. With copiesSources set, fs and ft are used from a
// register only if already cached, and are not loaded for this instruction.
void eeFpuTemplate(EeCodeGenerator generator, u32 use, bool copiesSources)
{
	const int fs = fsField(), ft = ftField(), fd = fdField();
	const bool readS = use & EeUse_ReadS, readT = use & EeUse_ReadT, readD = use & EeUse_ReadD;
	const bool writeD = use & EeUse_WriteD, readAcc = use & EeUse_ReadAcc, writeAcc = use & EeUse_WriteAcc;

	if (readS)
		xmmSlotMarkNeededFpr(fs);
	if (readT)
		xmmSlotMarkNeededFpr(ft);
	if (writeD || readD)
		xmmSlotMarkNeededFpr(fd);
	if (readAcc || writeAcc)
		xmmSlotMarkNeededFpuAcc();

	int t = -1, s = -1, d = -1, acc = -1;
	// An ft at its last use is not worth loading into the cache; it is read from memory unless a
	// register already holds it.
	if (readT)
		t = copiesSources || lastUse(ft) ? xmmSlotFind(ft, XmmType_Fpr, SlotMode_Read) : xmmSlotAllocFpr(-1, ft, SlotMode_Read);
	// When ft has no register, fs is given one even at its last use, so that normally at least one
	// operand is in a register. The generators' "case 4" branches handle the rest.
	if (readS)
		s = !copiesSources && ((readT && t < 0) || !lastUse(fs)) ? xmmSlotAllocFpr(-1, fs, SlotMode_Read)
															   : xmmSlotFind(fs, XmmType_Fpr, SlotMode_Read);
	u32 info = EeInfo_InXmm;
	if (s >= 0 && (xmmSlots[s].mode & SlotMode_Write))
		info |= EeInfo_SDirty;
	if (t >= 0 && (xmmSlots[t].mode & SlotMode_Write))
		info |= EeInfo_TDirty;
	if (readD)
		d = xmmSlotAllocFpr(-1, fd, SlotMode_Read);
	if (readAcc)
		acc = writeAcc || !lastUse(ft) ? xmmSlotAllocFpuAcc(SlotMode_Read) : xmmSlotFind(0, XmmType_FpuAcc, SlotMode_Read);

	// A destination the cache cannot give a register computes in a borrowed one and is
	// stored afterwards.
	Temp spare;
	uptr spareHome = 0;
	if (writeAcc)
	{
		const int mode = SlotMode_Write | (readAcc ? SlotMode_Read : 0);
		acc = xmmSlotFind(0, XmmType_FpuAcc, mode);
		// The assignment inside the argument makes acc first t, then s, and tryTakeOver works on
		// it by reference. If both attempts fail, the allocation below replaces the leftover
		// value.
		if (acc < 0 && !tryTakeOver(acc = t, ft, XmmType_FpuAcc, 0, mode, info, EeInfo_TDirty)
			&& !tryTakeOver(acc = s, fs, XmmType_FpuAcc, 0, mode, info, EeInfo_SDirty))
			acc = xmmSlotAllocFpuAcc(mode);
		if (acc >= 0)
			xmmSlots[acc].mode |= SlotMode_Write;
		else
		{
			spare = takeTemp(regBit(s) | regBit(t));
			acc = spare.reg;
			spareHome = accHome();
		}
	}
	else if (writeD)
	{
		const int mode = SlotMode_Write | (readD ? SlotMode_Read : 0);
		d = readD ? xmmSlotAllocFpr(-1, fd, mode) : xmmSlotFind(fd, XmmType_Fpr, mode);
		// Same scheme as for ACC: ft's register is tried first, then fs's, then ACC's if it was
		// read, and only then a fresh one.
		if (d < 0 && !tryTakeOver(d = t, ft, XmmType_Fpr, fd, mode, info, EeInfo_TDirty)
			&& !tryTakeOver(d = s, fs, XmmType_Fpr, fd, mode, info, EeInfo_SDirty)
			&& !(readAcc && tryTakeOver(d = acc, 32, XmmType_Fpr, fd, mode, info, 0)))
			d = xmmSlotAllocFpr(-1, fd, mode);
		if (d < 0)
		{
			spare = takeTemp(regBit(s) | regBit(t) | regBit(acc));
			d = spare.reg;
			spareHome = fprHome(fd);
		}
		info |= static_cast<u32>(d) << 16;
	}
	// A register taken over for the destination still holds its source until the generator
	// writes it, so the fields keep naming it.
	if ((readAcc || writeAcc) && acc >= 0)
		info |= EeInfo_HasLoAcc | (static_cast<u32>(acc) << 20);
	if (s >= 0)
		info |= EeInfo_HasS | (static_cast<u32>(s) << 8);
	if (t >= 0)
		info |= EeInfo_HasT | (static_cast<u32>(t) << 12);

	const u32 busyBefore = fpuBusy;
	// Set after all registers are chosen and restored afterwards, so temporaries taken inside the
	// generator cannot collide with its operands or its result.
	fpuBusy = regBit(s) | regBit(t) | regBit(d) | regBit(acc);
	generator(info);
	fpuBusy = busyBefore;
	if (spare.reg >= 0)
	{
		// A borrowed result register has no cache record, so the value must be stored to its home
		// before the old contents return.
		xMOVSS_m32_xmm(spareHome, spare.reg);
		releaseTemp(spare);
	}
	xmmSlotsClearNeeded();
}

// ---------------------------------------------------------------------------------------
// Clamps

namespace
{
	// MINSS and MAXSS return their second operand when either is a NaN. With the minimum first, a
	// NaN of either sign becomes the largest positive value, and infinities become the largest
	// value of their sign.
	void plainClamp(int x)
	{
		xMINSS_xmm_m32(x, constant(maxPositive));
		xMAXSS_xmm_m32(x, constant(maxNegative));
	}

	// Enough where the value cannot be negative, as after the sign has been cleared.
	void positiveClamp(int x) { xMINSS_xmm_m32(x, constant(maxPositive)); }
	// Changes negative infinity and NaN to the largest negative value but lets positive infinity
	// through.
	void negativeClamp(int x) { xMAXSS_xmm_m32(x, constant(maxNegative)); }

	// Infinities become the largest value of their sign, a NaN the largest with the NaN's sign.
	void fpuFloat2(int x)
	{
		Temp k;
		bool canAllocate = false;
		for (const XmmSlotRecord& slot : xmmSlots)
			canAllocate |= !slot.inUse || !slot.needed;
		if (canAllocate)
			k = takeTemp(regBit(x));
		else
		{
			ConsoleError(MainConsole, "fpuFloat2() allocation error");
			// Any register other than x will do here, since its contents are restored at the end
			// of this function and nothing else runs in between.
			k.reg = x == 0 ? 1 : 0;
			k.spill = fpuSpillDepth++;
			xMOVAPS_m128_xmm(reinterpret_cast<uptr>(fpuClampSpill[k.spill]), k.reg);
		}
		xMOVAPS_xmm_xmm(k.reg, x);
		xANDPS_xmm_m128(k.reg, constant(signMask));
		xMINSS_xmm_m32(x, constant(maxPositive));
		xMAXSS_xmm_m32(x, constant(maxNegative));
		// Puts back the sign that the minimum loses for a NaN: 0xFFC00000 is first turned into
		// 0x7F7FFFFF and the OR makes it 0xFF7FFFFF. For other inputs the sign is already right
		// and the OR changes nothing.
		xORPS_xmm_xmm(x, k.reg);
		// The register borrowed directly above was not entered in fpuBusy. releaseTemp would clear
		// its bit there, although the running generator may be using that register.
		if (k.spill >= 0 && !canAllocate)
		{
			xMOVAPS_xmm_m128(k.reg, reinterpret_cast<uptr>(fpuClampSpill[k.spill]));
			fpuSpillDepth--;
		}
		else
			releaseTemp(k);
	}

	void operandClamps(bool on, int a, int b)
	{
		if (!on)
			return;
		fpuFloat2(a);
		fpuFloat2(b);
	}

	void addAligned(int a, int b) { xADDSS_xmm_xmm(a, b); }
	void subAligned(int a, int b) { xSUBSS_xmm_xmm(a, b); }

	// D = D * S; reversed: D holds ft and S fs (the hook always sees fs, ft).
	void multiply(int d, int s, bool reversed)
	{
		u32* skip = nullptr;
		// With the game fix on, the hook's nonzero result is already in d and the emitted jump
		// passes over the multiply.
		if (emuConfig.gamefixes.Get(Gamefix_FpuMul))
			skip = reversed ? emitMulHook(d, s, d) : emitMulHook(d, d, s);
		xMULSS_xmm_xmm(d, s);
		if (skip)
			xPatchJump32(skip);
	}

	enum CommutativeOp
	{
		OpAdd = 0,
		OpMul = 1,
		OpMax = 2,
		OpMin = 3,
	};

	// fpuCommutativeOps (reversed false) and fpuCommutativeOpsRev (true).
	void commutative(int op, int d, int s, bool reversed)
	{
		switch (op)
		{
			case OpAdd: alignExponents(d, s, addAligned); break;
			case OpMul: multiply(d, s, reversed); break;
			case OpMax: xMAXSS_xmm_xmm(d, s); break;
			default: xMINSS_xmm_xmm(d, s); break;
		}
	}

	// ADD, MUL, MAX and MIN: the operand order is free, so the branches pick the form with the
	// fewest moves. The reversed flag records whether D starts with ft, which matters only to the
	// multiply hook.
	void recCommutativeOp(u32 info, int op, bool writesAcc)
	{
		const Operands o = decode(info, writesAcc);
		const int fs = fsField(), ft = ftField();
		// MAX and MIN clamp their operands under fpuOverflow alone, as their result is not clamped
		// afterwards. ADD and MUL need fpuExtraOverflow as well.
		const bool clamps = overflowClamp() && (recOption(Rec_fpuExtraOverflow) || op >= OpMax);
		if (o.s >= 0 && o.t < 0)
		{
			if (o.d == o.s)
			{
				Temp t = takeTemp();
				xMOVSS_xmm_m32(t.reg, fprHome(ft));
				operandClamps(clamps, o.d, t.reg);
				commutative(op, o.d, t.reg, false);
				releaseTemp(t);
			}
			else
			{
				xMOVSS_xmm_m32(o.d, fprHome(ft));
				operandClamps(clamps, o.d, o.s);
				commutative(op, o.d, o.s, true);
			}
		}
		else if (o.t >= 0 && o.s < 0)
		{
			if (o.d == o.t)
			{
				Temp t = takeTemp();
				xMOVSS_xmm_m32(t.reg, fprHome(fs));
				operandClamps(clamps, o.d, t.reg);
				commutative(op, o.d, t.reg, true);
				releaseTemp(t);
			}
			else
			{
				xMOVSS_xmm_m32(o.d, fprHome(fs));
				operandClamps(clamps, o.d, o.t);
				commutative(op, o.d, o.t, false);
			}
		}
		else if (o.s >= 0)
		{
			// If D is ft's register, moving fs into it would destroy ft, so ft stays in place as
			// the first operand.
			if (o.d == o.t)
			{
				operandClamps(clamps, o.d, o.s);
				commutative(op, o.d, o.s, true);
			}
			else
			{
				xMOVSS_xmm_xmm(o.d, o.s);
				operandClamps(clamps, o.d, o.t);
				commutative(op, o.d, o.t, false);
			}
		}
		else
		{
			ConsoleWriteLineColored(MainConsole, 4, "FPU: recCommutativeOp case 4");
			Temp t = takeTemp();
			xMOVSS_xmm_m32(o.d, fprHome(fs));
			xMOVSS_xmm_m32(t.reg, fprHome(ft));
			operandClamps(clamps, o.d, t.reg);
			commutative(op, o.d, t.reg, false);
			releaseTemp(t);
		}
		if ((op == OpAdd || op == OpMul) && overflowClamp())
			plainClamp(o.d);
	}

	// Puts the first operand (fs) into D and returns the register of the second (ft), a
	// temporary when D would overwrite it or when it is only in memory.
	int firstIntoD(const Operands& o, Temp& t, const char* neitherMessage)
	{
		const int fs = fsField(), ft = ftField();
		if (o.s >= 0 && o.t < 0)
		{
			xMOVSS_xmm_xmm(o.d, o.s);
			// The temporary is taken only after D has received fs, and D is already marked busy,
			// so the two cannot coincide.
			t = takeTemp();
			xMOVSS_xmm_m32(t.reg, fprHome(ft));
			return t.reg;
		}
		if (o.t >= 0 && o.d != o.t)
		{
			loadOperand(o.d, o.s, fs);
			return o.t;
		}
		if (o.t >= 0)
		{
			t = takeTemp();
			// D is ft's register here, so ft is saved before fs overwrites it.
			xMOVSS_xmm_xmm(t.reg, o.t);
			loadOperand(o.d, o.s, fs);
			return t.reg;
		}
		if (neitherMessage)
			ConsoleWarning(MainConsole, neitherMessage);
		t = takeTemp();
		xMOVSS_xmm_m32(t.reg, fprHome(ft));
		xMOVSS_xmm_m32(o.d, fprHome(fs));
		return t.reg;
	}

	void fpuEmitSub(u32 info, bool writesAcc)
	{
		const Operands o = decode(info, writesAcc);
		Temp t;
		const int subtrahend = firstIntoD(o, t, "FPU: SUB case 4");
		operandClamps(extraClamp(), o.d, subtrahend);
		// The order is fixed for a subtraction: D holds fs and receives the difference, and the
		// second register is ft or its copy.
		alignExponents(o.d, subtrahend, subAligned);
		if (overflowClamp())
			plainClamp(o.d);
		releaseTemp(t);
	}

	// Computes d = d / v with a separate path for v = 0, where the flags are set and the result is
	// the largest value with the quotient's sign. The invalid and divide flags are cleared first.
	void fpuEmitDivGuarded(int d, int v)
	{
		freeScratch();
		Temp z = takeTemp(regBit(d) | regBit(v));
		xAND_m32_imm32(fcr31Home(), ClearInvalidDivide);
		xXORPS_xmm_xmm(z.reg, z.reg);
		xCMPEQSS_xmm_xmm(z.reg, v);
		xMOVMSKPS_r32_xmm(A, z.reg);
		xAND_r32_imm32(A, 1);
		u32* nonZero = xEmitJccRel32(xCond_E, 0);
		emitZeroDivisorFlags(d, z.reg);
		// The sign is the XOR of both signs. For -1 / 0: 0xBF800000 XOR 0 gives 0xBF800000, the
		// mask leaves 0x80000000, and the OR produces 0xFF7FFFFF. emitZeroDivisorFlags must come
		// before this, since d is lost here.
		xXORPS_xmm_xmm(d, v);
		xANDPS_xmm_m128(d, constant(signMask));
		xORPS_xmm_m128(d, constant(maxPositive));
		u32* done = xJMP_rel32(0);
		xPatchJump32(nonZero);
		if (recOption(Rec_fpuExtraOverflow))
			operandClamps(overflowClamp(), d, v);
		xDIVSS_xmm_xmm(d, v);
		if (overflowClamp())
			plainClamp(d);
		xPatchJump32(done);
		releaseTemp(z);
	}

	u32 divRounding()
	{
		return emuConfig.gamefixes.Get(Gamefix_FpuNegDiv) ? MxcsrRound_NegativeInfinity : MxcsrRound_Nearest;
	}

	void clampedDiv(u32 info)
	{
		// The override is emitted before the operands are loaded and undone after both paths of
		// the division have joined, so the restore is reached whether or not the divisor was 0.
		const bool restore = overrideRounding(divRounding(), fpuRoundNearestWord, fpuRoundDownWord);
		const Operands o = decode(info, false);
		Temp t;
		const int divisor = firstIntoD(o, t, nullptr);
		fpuEmitDivGuarded(o.d, divisor);
		releaseTemp(t);
		if (restore)
			restoreMxcsr();
	}

	void clampedSqrt(u32 info)
	{
		const bool restore = overrideRounding(MxcsrRound_Nearest, fpuRoundNearestWord, fpuRoundDownWord);
		const Operands o = decode(info, false);
		freeScratch();
		loadOperand(o.d, o.t, ftField());
		xAND_m32_imm32(fcr31Home(), ClearInvalidDivide);
		// The test looks at the sign bit, so -0 also sets the invalid flags. The root is then
		// taken of the absolute value.
		xMOVMSKPS_r32_xmm(A, o.d);
		xAND_r32_imm32(A, 1);
		u8* positive = xJE_rel8(0);
		xOR_m32_imm32(fcr31Home(), FlagsInvalid);
		xANDPS_xmm_m128(o.d, constant(absMask));
		xPatchJump8(positive);
		if (overflowClamp())
			positiveClamp(o.d);
		xSQRTSS_xmm_xmm(o.d, o.d);
		if (extraClamp())
			plainClamp(o.d);
		if (restore)
			restoreMxcsr();
	}

	// Computes d = d / sqrt(t) and overwrites t on the way, so callers must pass a copy of ft.
	void fpuEmitRsqrtGuarded(int d, int t)
	{
		freeScratch();
		Temp z = takeTemp(regBit(d) | regBit(t));
		xAND_m32_imm32(fcr31Home(), ClearInvalidDivide);
		xMOVMSKPS_r32_xmm(A, t);
		xAND_r32_imm32(A, 1);
		u8* positive = xJE_rel8(0);
		xOR_m32_imm32(fcr31Home(), FlagsInvalid);
		xANDPS_xmm_m128(t, constant(absMask));
		xPatchJump8(positive);
		xXORPS_xmm_xmm(z.reg, z.reg);
		xCMPEQSS_xmm_xmm(z.reg, t);
		xMOVMSKPS_r32_xmm(A, z.reg);
		xAND_r32_imm32(A, 1);
		u32* nonZero = xEmitJccRel32(xCond_E, 0);
		emitZeroDivisorFlags(d, z.reg);
		// Only d's sign counts: t has already lost its sign, and the zero path ends with the
		// largest value of d's sign.
		xANDPS_xmm_m128(d, constant(signMask));
		xORPS_xmm_m128(d, constant(maxPositive));
		u32* done = xJMP_rel32(0);
		xPatchJump32(nonZero);
		if (recOption(Rec_fpuExtraOverflow))
		{
			positiveClamp(t);
			if (overflowClamp())
				fpuFloat2(d);
		}
		xSQRTSS_xmm_xmm(t, t);
		xDIVSS_xmm_xmm(d, t);
		if (overflowClamp())
			plainClamp(d);
		xPatchJump32(done);
		releaseTemp(z);
	}

	void clampedRsqrt(u32 info)
	{
		const Operands o = decode(info, false);
		// ft's copy first: D may be ft's register.
		Temp t = takeTemp(regBit(o.d));
		loadOperand(t.reg, o.t, ftField());
		loadOperand(o.d, o.s, fsField());
		fpuEmitRsqrtGuarded(o.d, t.reg);
		releaseTemp(t);
	}

	// MADD.S and relatives: the product and the ACC copy are formed in temporaries, so D may
	// be any of the operands' registers.
	void clampedMultiplyAdd(u32 info, bool subtract, bool writesAcc)
	{
		const Operands o = decode(info, writesAcc);
		Temp p = takeTemp(regBit(o.d));
		Temp q = takeTemp(regBit(o.d));
		loadOperand(p.reg, o.s, fsField());
		loadOperand(q.reg, o.t, ftField());
		operandClamps(extraClamp(), p.reg, q.reg);
		xMULSS_xmm_xmm(p.reg, q.reg);
		// The product no longer needs ft's copy, so the second temporary is reused for ACC.
		if (o.acc >= 0)
			xMOVSS_xmm_xmm(q.reg, o.acc);
		else
			xMOVSS_xmm_m32(q.reg, accHome());
		if (extraClamp())
		{
			plainClamp(p.reg);
			plainClamp(q.reg);
		}
		if (subtract)
		{
			// ACC minus the product: the difference forms in the ACC copy, because the first
			// operand of alignExponents receives the result.
			alignExponents(q.reg, p.reg, subAligned);
			xMOVSS_xmm_xmm(o.d, q.reg);
		}
		else
		{
			alignExponents(p.reg, q.reg, addAligned);
			xMOVSS_xmm_xmm(o.d, p.reg);
		}
		if (overflowClamp())
			plainClamp(o.d);
		releaseTemp(q);
		releaseTemp(p);
	}

	void clampedAbsNeg(u32 info, bool negate)
	{
		const Operands o = decode(info, false);
		loadOperand(o.d, o.s, fsField());
		if (negate)
		{
			xXORPS_xmm_m128(o.d, constant(signMask));
			if (overflowClamp())
				plainClamp(o.d);
		}
		else
		{
			xANDPS_xmm_m128(o.d, constant(absMask));
			if (overflowClamp())
				positiveClamp(o.d);
		}
	}

	void clampedCompare(u32 info, xCondCode holds, xCondCode integer, const char* defaultMessage)
	{
		const Operands o = decode(info, false);
		// The game fix swaps in the weaker clamp. Either one removes NaNs, for which UCOMISS would
		// otherwise set ZF and CF together and make all three conditions hold.
		auto clamp = emuConfig.gamefixes.Get(Gamefix_FpuCompare) ? negativeClamp : fpuFloat2;
		if (o.s >= 0 && o.t >= 0)
		{
			clamp(o.s);
			clamp(o.t);
			xUCOMISS_xmm_xmm(o.s, o.t);
		}
		else if (o.s >= 0 || o.t >= 0)
		{
			const int held = o.s >= 0 ? o.s : o.t;
			Temp t = takeTemp(regBit(held));
			xMOVSS_xmm_m32(t.reg, fprHome(o.s >= 0 ? ftField() : fsField()));
			clamp(held);
			clamp(t.reg);
			if (o.s >= 0)
				xUCOMISS_xmm_xmm(o.s, t.reg);
			else
				xUCOMISS_xmm_xmm(t.reg, o.t);
			releaseTemp(t);
		}
		else
		{
			ConsoleWriteLineColored(MainConsole, 4, defaultMessage);
			freeScratch();
			xMOV_r32_m32(A, fprHome(fsField()));
			xCMP_r32_m32(A, fprHome(ftField()));
			// This path compares the raw words as integers, so it needs the signed condition
			// instead of the carry-based one that UCOMISS calls for.
			holds = integer;
		}
		setConditionFrom(holds);
	}

	void cvtS(u32 info)
	{
		const Operands o = decode(info, false);
		// The register is read when it is newer than memory or is also the destination. Otherwise
		// the memory copy is current and is converted directly.
		if (o.s >= 0 && (o.d == o.s || o.sDirty))
			xCVTDQ2PS_xmm_xmm(o.d, o.s);
		else
			xCVTSI2SS_xmm_m32(o.d, fprHome(fsField()));
	}

	void movS(u32 info)
	{
		const Operands o = decode(info, false);
		loadOperand(o.d, o.s, fsField());
	}

	const u32 UseDst = EeUse_ReadS | EeUse_ReadT | EeUse_WriteD;
	const u32 UseAcc = EeUse_ReadS | EeUse_ReadT | EeUse_WriteAcc;
	const u32 UseMaddD = UseDst | EeUse_ReadAcc;
	const u32 UseMaddAcc = UseAcc | EeUse_ReadAcc;
	const u32 UseOne = EeUse_ReadS | EeUse_WriteD;
	const u32 UseCompare = EeUse_ReadS | EeUse_ReadT;

	// One entry: the clamped or the full-precision generator by the setting at translation time.
	void fpuEntry(EeCodeGenerator clamped, EeCodeGenerator full, u32 use)
	{
		// The mode also becomes copiesSources, so under the full-precision generators fs and ft
		// are not loaded into the cache by the template.
		eeFpuTemplate(fullMode() ? full : clamped, use, fullMode());
	}
}

namespace R5900Rec
{
	void ADD_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpAdd, false); }, [](u32 i) { RecFpuFull::addSub(i, false, false); }, UseDst);
	}
	void ADDA_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpAdd, true); }, [](u32 i) { RecFpuFull::addSub(i, false, true); }, UseAcc);
	}
	void SUB_S()
	{
		fpuEntry([](u32 i) { fpuEmitSub(i, false); }, [](u32 i) { RecFpuFull::addSub(i, true, false); }, UseDst);
	}
	void SUBA_S()
	{
		fpuEntry([](u32 i) { fpuEmitSub(i, true); }, [](u32 i) { RecFpuFull::addSub(i, true, true); }, UseAcc);
	}
	void MUL_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpMul, false); }, [](u32 i) { RecFpuFull::mul(i, false); }, UseDst);
	}
	void MULA_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpMul, true); }, [](u32 i) { RecFpuFull::mul(i, true); }, UseAcc);
	}
	void MAX_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpMax, false); }, [](u32 i) { RecFpuFull::minMax(i, false); }, UseDst);
	}
	void MIN_S()
	{
		fpuEntry([](u32 i) { recCommutativeOp(i, OpMin, false); }, [](u32 i) { RecFpuFull::minMax(i, true); }, UseDst);
	}
	void DIV_S() { fpuEntry(clampedDiv, RecFpuFull::div, UseDst); }
	// The operand is ft; fs is neither loaded nor marked.
	void SQRT_S() { fpuEntry(clampedSqrt, RecFpuFull::sqrt, EeUse_ReadT | EeUse_WriteD); }
	void RSQRT_S() { fpuEntry(clampedRsqrt, RecFpuFull::rsqrt, UseDst); }
	void MADD_S()
	{
		fpuEntry([](u32 i) { clampedMultiplyAdd(i, false, false); }, [](u32 i) { RecFpuFull::maddMsub(i, false, false); },
			UseMaddD);
	}
	void MADDA_S()
	{
		fpuEntry([](u32 i) { clampedMultiplyAdd(i, false, true); }, [](u32 i) { RecFpuFull::maddMsub(i, false, true); },
			UseMaddAcc);
	}
	void MSUB_S()
	{
		fpuEntry([](u32 i) { clampedMultiplyAdd(i, true, false); }, [](u32 i) { RecFpuFull::maddMsub(i, true, false); },
			UseMaddD);
	}
	void MSUBA_S()
	{
		fpuEntry([](u32 i) { clampedMultiplyAdd(i, true, true); }, [](u32 i) { RecFpuFull::maddMsub(i, true, true); },
			UseMaddAcc);
	}
	void ABS_S()
	{
		fpuEntry([](u32 i) { clampedAbsNeg(i, false); }, [](u32 i) { RecFpuFull::absNeg(i, false); }, UseOne);
	}
	void NEG_S()
	{
		fpuEntry([](u32 i) { clampedAbsNeg(i, true); }, [](u32 i) { RecFpuFull::absNeg(i, true); }, UseOne);
	}
	void MOV_S() { eeFpuTemplate(movS, UseOne); }
	void CVT_S() { eeFpuTemplate(cvtS, UseOne); }
	void C_EQ()
	{
		fpuEntry([](u32 i) { clampedCompare(i, xCond_E, xCond_E, "recC_EQ_xmm: Default"); },
			[](u32 i) { RecFpuFull::compare(i, xCond_E); }, UseCompare);
	}
	void C_LT()
	{
		fpuEntry([](u32 i) { clampedCompare(i, xCond_B, xCond_L, "recC_LT_xmm: Default"); },
			[](u32 i) { RecFpuFull::compare(i, xCond_B); }, UseCompare);
	}
	void C_LE()
	{
		fpuEntry([](u32 i) { clampedCompare(i, xCond_BE, xCond_LE, "recC_LE_xmm: Default"); },
			[](u32 i) { RecFpuFull::compare(i, xCond_BE); }, UseCompare);
	}
	void C_F() { xAND_m32_imm32(fcr31Home(), ~static_cast<u32>(ConditionBit)); }

	// Works without the template, because the result is an integer formed in eax and stored
	// straight to fd's home. edx collects the sign of fs for the saturation at the end.
	void CVT_W()
	{
		const int fs = fsField(), fd = fdField();
		freeScratch();
		const int s = xmmSlotFind(fs, XmmType_Fpr, SlotMode_Read);
		if (s >= 0 && !fullMode() && extraClamp())
		{
			// The clamp works on a copy: fs is not written by the conversion, and a clamped
			// dirty copy would reach the register file.
			const u32 busyBefore = fpuBusy;
			fpuBusy = regBit(s);
			Temp copy = takeTemp(regBit(s));
			xMOVAPS_xmm_xmm(copy.reg, s);
			fpuFloat2(copy.reg);
			xCVTTSS2SI_r32_xmm(A, copy.reg);
			xMOVMSKPS_r32_xmm(D, copy.reg);
			xAND_r32_imm32(D, 1);
			releaseTemp(copy);
			fpuBusy = busyBefore;
		}
		else if (s >= 0)
		{
			xCVTTSS2SI_r32_xmm(A, s);
			xMOVMSKPS_r32_xmm(D, s);
			xAND_r32_imm32(D, 1);
		}
		else
		{
			xCVTTSS2SI_r32_m32(A, fprHome(fs));
			xMOV_r32_m32(D, fprHome(fs));
			xSHR_r32_imm8(D, 31);
		}
		// Any cached fd is dropped without a write-back, which would later overwrite the new
		// result in memory. This has to follow the reads of fs, since both fields may name the
		// same register.
		const int old = xmmSlotFind(fd, XmmType_Fpr, 0);
		if (old >= 0)
			xmmSlots[old].inUse = 0;
		// The host's 0x80000000 (out of range or NaN) saturates by the sign.
		xADD_r32_imm32(D, 0x7FFFFFFFu);
		// The ADD left 0x7FFFFFFF in edx for a positive input and 0x80000000 for a negative one.
		// An input of 3e9 converts to 0x80000000 and is replaced by 0x7FFFFFFF. The compare must
		// come after the ADD, which changes the flags.
		xCMP_r32_imm32(A, 0x80000000u);
		xCMOVE_r32_r32(A, D);
		xMOV_m32_r32(fprHome(fd), A);
	}

	void MFC1()
	{
		const int rt = eeRt(), fs = fsField();
		if (rt == 0)
			return;
		freeScratch();
		const int s = xmmSlotFind(fs, XmmType_Fpr, SlotMode_Read);
		eeGprReleaseForWrite(rt);
		if (s >= 0)
			xMOVD_r32_xmm(A, s);
		else
			xMOV_r32_m32(A, fprHome(fs));
		// Sign-extends the word into edx for the upper half of rt's low 64 bits; this is why edx
		// had to be freed above.
		xCDQ();
		xMOV_m32_r32(eeGprLo(rt), A);
		xMOV_m32_r32(eeGprHi(rt), D);
	}

	void CFC1()
	{
		const int rt = eeRt(), fs = fsField();
		// Only control registers 0 and 31 are readable here; for any other number rt keeps its
		// value.
		if (rt == 0 || (fs != 0 && fs != 31))
			return;
		freeScratch();
		eeGprReleaseForWrite(rt);
		xMOV_r32_m32(A, reinterpret_cast<uptr>(&eeFpuRegs.fcr[fs]));
		if (fs == 31)
		{
			// Only C, I, D, O, U and the sticky flags read back; bits 24 and 0 read as 1.
			xAND_r32_imm32(A, 0x0083C078u);
			xOR_r32_imm32(A, 0x01000001u);
		}
		xCDQ();
		xMOV_m32_r32(eeGprLo(rt), A);
		xMOV_m32_r32(eeGprHi(rt), D);
	}

	void MTC1()
	{
		const int rt = eeRt(), fs = fsField();
		freeScratch();
		if (eeIsConst(rt))
		{
			// The cached fpr[fs] is dropped unwritten, as the constant goes directly to memory and
			// a later write-back would undo it.
			const int old = xmmSlotFind(fs, XmmType_Fpr, 0);
			if (old >= 0)
				xmmSlots[old].inUse = 0;
			xMOV_m32_imm32(fprHome(fs), eeConstLo(rt));
			return;
		}
		const int x = xmmSlotFind(rt, XmmType_Gpr, SlotMode_Read);
		if (x >= 0 && (eeCurInstInfo->usage[rt] & 0x08))
		{
			// rt's last use: its register becomes fpr[fs] as it stands (lane 0 is the low word).
			eeFlushGpr(rt);
			const int old = xmmSlotFind(fs, XmmType_Fpr, 0);
			if (old >= 0)
				xmmSlots[old].inUse = 0;
			XmmSlotRecord& record = xmmSlots[x];
			record.type = XmmType_Fpr;
			record.guestReg = static_cast<u8>(fs);
			// Memory does not hold the new value yet, so the record is marked dirty and will be
			// written back.
			record.mode = SlotMode_Read | SlotMode_Write;
			xXmmTypes[x] = 1;
			return;
		}
		const int m = x < 0 ? mmxSlotFind(rt, SlotMode_Read) : -1;
		// A register is allocated only when the usage bit asks for it. Otherwise an existing one
		// is still looked up, because a cached fpr[fs] must receive the value instead of memory.
		const int f = (eeCurInstInfo->fpuUsage[fs] & 0x20) ? xmmSlotAllocFpr(-1, fs, SlotMode_Write)
		                                                   : xmmSlotFind(fs, XmmType_Fpr, SlotMode_Write);
		if (x >= 0)
		{
			if (f >= 0)
				xMOVSS_xmm_xmm(f, x);
			else
				xMOVSS_m32_xmm(fprHome(fs), x);
		}
		else if (m >= 0)
		{
			if (f >= 0)
				xMOVQ2DQ_xmm_mm(f, m);
			else
				xMOVD_m32_mm(fprHome(fs), m);
			mmxStateDirty = 1;
		}
		else if (f >= 0)
			xMOVSS_xmm_m32(f, eeGprLo(rt));
		else
		{
			xMOV_r32_m32(A, eeGprLo(rt));
			xMOV_m32_r32(fprHome(fs), A);
		}
	}

	void CTC1()
	{
		const int rt = eeRt(), fs = fsField();
		// Writes to any control register but 31 have no effect. The word is stored unmasked; CFC1
		// applies the masks when it is read back.
		if (fs != 31)
			return;
		freeScratch();
		if (eeIsConst(rt))
		{
			xMOV_m32_imm32(fcr31Home(), eeConstLo(rt));
			return;
		}
		const int x = xmmSlotFind(rt, XmmType_Gpr, SlotMode_Read);
		const int m = x < 0 ? mmxSlotFind(rt, SlotMode_Read) : -1;
		if (x >= 0)
			xMOVD_m32_xmm_typed(fcr31Home(), x);
		else if (m >= 0)
		{
			xMOVD_m32_mm(fcr31Home(), m);
			mmxStateDirty = 1;
		}
		else
		{
			xMOV_r32_m32(A, eeGprLo(rt));
			xMOV_m32_r32(fcr31Home(), A);
		}
	}
}

// ---------------------------------------------------------------------------------------
// Branches on the condition bit

namespace
{
	// takenWhenSet: BC1T/BC1TL. The jump emitted leads to the not-taken path.
	void conditionBranch(bool takenWhenSet, bool likely)
	{
		// Done before the test so that the flush is shared by both outcomes. Code emitted after
		// the conditional jump belongs to the taken path alone.
		eeFlushIdleGprs();
		freeScratch();
		xMOV_r32_m32(A, fcr31Home());
		xTEST_r32_imm32(A, ConditionBit);
		// JE follows a clear condition bit, so it leaves for the not-taken path of BC1T; BC1F uses
		// the opposite jump.
		u32* notTaken = takenWhenSet ? xJE_rel32(0) : xJNE_rel32(0);
		if (likely)
			recBranchLikelyTail(notTaken);
		else
			recBranchTwoPaths(&notTaken, 1);
	}
}

namespace R5900Rec
{
	void BC1F() { conditionBranch(false, false); }
	void BC1T() { conditionBranch(true, false); }
	void BC1FL() { conditionBranch(false, true); }
	void BC1TL() { conditionBranch(true, true); }
}
