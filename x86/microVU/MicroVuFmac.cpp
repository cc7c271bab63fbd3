// The upper-word translators: the FMAC templates (basic, multiply-add, multiply-subtract,
// accumulate), the outer product, ABS, FTOI, ITOF and CLIP, with the status and MAC update.
#include "MicroVuFmac.h"

#include "MicroVuClamp.h"
#include "MicroVuLanes.h"

#include "System/EmuConfig.h"
#include "vu/VuOps.h"
#include "vu/VuRegisters.h"

#include <algorithm>
#include <optional>

// Each upper instruction becomes a small entry function, made by the macros at the end, that calls
// a shared template with its operand form, operation and clamp choice. In the analysis pass a
// template records lane reads, stalls, writes and flag use; in the emit pass it takes registers
// from the allocator, emits the arithmetic, updates the flags and releases the registers. One-lane
// instructions are computed in lane x with scalar operations, so operands and the accumulator are
// moved there first and the accumulator is moved back before its release. UpdateFlags relies on
// that placement and overwrites eax and ecx.
#define MVU_DECLARE_OP(name, ...) void mVU_##name(MicroVuInstance& mvu, int pass);
VU_UPPER_OPS(MVU_DECLARE_OP)
VU_UPPER_FD_OPS(MVU_DECLARE_OP)
#undef MVU_DECLARE_OP

namespace
{
	// Register number -1 stands for no register; UpdateFlags tests for a negative Id to decide
	// whether it must take its own.
	const xRegXmm noXmm{-1};

	// The constants are read as packed memory operands, which must be 16-byte aligned.
	struct alignas(16) FmacConstants
	{
		u32 absMask[4];
		u32 signBits[4];
		u32 ftoiScale[3][4]; // 16.0, 4096.0, 32768.0
		u32 itofScale[3][4]; // 1/16, 1/4096, 1/32768
	};

	const FmacConstants fmacConsts = {
		{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
		{0x80000000, 0x80000000, 0x80000000, 0x80000000},
		{{0x41800000, 0x41800000, 0x41800000, 0x41800000},
			{0x45800000, 0x45800000, 0x45800000, 0x45800000},
			{0x47000000, 0x47000000, 0x47000000, 0x47000000}},
		{{0x3D800000, 0x3D800000, 0x3D800000, 0x3D800000},
			{0x39800000, 0x39800000, 0x39800000, 0x39800000},
			{0x38000000, 0x38000000, 0x38000000, 0x38000000}},
	};

	xMem128 Constant(const u32 (&lanes)[4])
	{
		return xMem128::FromAddress(reinterpret_cast<uptr>(lanes));
	}

	xMem32 Word(const void* address)
	{
		return xMem32::FromAddress(reinterpret_cast<uptr>(address));
	}

	// The fields of the current upper word.
	struct Upper
	{
		// In mask, x is 8, y is 4, z is 2 and w is 1. bc is a lane index, 0 for x to 3 for w, and
		// has meaning for the broadcast form alone.
		u32 fd, fs, ft, mask, bc;
		explicit Upper(MicroVuInstance& mvu)
		{
			const u32 c = mVUrec(mvu).code;
			fd = (c >> 6) & 31;
			fs = (c >> 11) & 31;
			ft = (c >> 16) & 31;
			mask = (c >> 21) & 15;
			bc = c & 3;
		}
		// An empty mask is not single, and lane() would answer 3 for it, so lane() should be used
		// after this test has passed.
		bool single() const { return mask == 8 || mask == 4 || mask == 2 || mask == 1; }
		// Lane index of a single-lane mask: 0 x ... 3 w.
		int lane() const { return mask == 8 ? 0 : mask == 4 ? 1 : mask == 2 ? 2 : 3; }
	};

	MicroVuXmmAllocator& Regs(MicroVuInstance& mvu)
	{
		return *mvu.allocator;
	}

	struct Unit
	{
		MicroVuClampUnit unit;
		explicit Unit(MicroVuInstance& mvu)
			: unit{*mvu.allocator, mvu.clampSpill}
		{
		}
	};

	// A register tied to no VU register. The caller has to release it with clearNeeded.
	xRegXmm Temporary(MicroVuInstance& mvu)
	{
		return Regs(mvu).Acquire(-1, -1, 0, false);
	}

	// Swaps lane x with the single lane of mask; the same swap again undoes it.
	void LaneSwap(const xRegXmm& reg, const Upper& u)
	{
		if (!u.single() || u.mask == 8)
			return;
		// Each value exchanges two lanes and leaves the other two: 0x27 swaps x and w, 0xC6 swaps
		// x and z, 0xE1 swaps x and y.
		const u8 imm = u.mask == 1 ? 0x27 : u.mask == 2 ? 0xC6 : 0xE1;
		xForm_PSHUFD.EmitXmmXmmImm(reg, reg, imm);
	}

	// ---------------------------------------------------------------------------------
	// Analysis

	void ReadLanes(MicroVuInstance& mvu, MicroVuVfUse& use, u32 reg, u32 mask)
	{
		// Register 0 causes no stall and leaves the use record as it was.
		if (!reg)
			return;
		MicroVuPairInfo& pair = mVUpair(mvu);
		const MicroVuPipelineState& s = mVUrec(mvu).curState;
		u8* lanes[4] = {&use.x, &use.y, &use.z, &use.w};
		use.reg = static_cast<u8>(reg);
		for (int lane = 0; lane < 4; lane++)
		{
			if (!(mask & (8 >> lane)))
				continue;
			// The pair has to wait for its slowest operand, so the largest remaining stall among
			// the lanes read is kept.
			pair.cycles = std::max(pair.cycles, s.vfStall[reg][lane]);
			*lanes[lane] = 1;
		}
	}

	void WriteLanes(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		// A write to register 0 is not recorded, so later readers do not wait for it.
		if (!reg)
			return;
		MicroVuPairInfo& pair = mVUpair(mvu);
		MicroVuOpTemp& t = mVUrec(mvu).opTemp;
		u8* lanes[4] = {&pair.upperWrite.x, &pair.upperWrite.y, &pair.upperWrite.z, &pair.upperWrite.w};
		pair.upperWrite.reg = static_cast<u8>(reg);
		t.vfReg0 = static_cast<u8>(reg);
		for (int lane = 0; lane < 4; lane++)
		{
			if (!(mask & (8 >> lane)))
				continue;
			// Lanes outside the mask keep their entries, so a later read of an unwritten lane does
			// not wait for this result.
			t.vfStall0[lane] = 4;
			*lanes[lane] = 4;
		}
	}

	// Pass 0 of the FMAC templates; form 1 register, 2 broadcast, 3 I, 4 Q.
	void AnalyseFmac(MicroVuInstance& mvu, int form, bool toAcc, bool setsFlags)
	{
		const Upper u(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		ReadLanes(mvu, pair.upperRead[0], u.fs, u.mask);
		if (form == 1)
			ReadLanes(mvu, pair.upperRead[1], u.ft, u.mask);
		else if (form == 2)
			ReadLanes(mvu, pair.upperRead[1], u.ft, 8 >> u.bc);
		if (!toAcc)
			WriteLanes(mvu, u.fd, u.mask);
		pair.status.doFlag = setsFlags ? 1 : 0;
	}

	// ---------------------------------------------------------------------------------
	// Status and MAC update

	void StoreFlag(MicroVuInstance& mvu, u32* instances, int vi, u8 instance, const xReg32& value)
	{
		// Instances 0 to 3 live in the array; a higher number sends the value straight to the VI
		// register.
		const void* home = instance < 4 ? static_cast<const void*>(&instances[instance])
										: static_cast<const void*>(&mVUregs(mvu).VI[vi]);
		xForm_MOV.EmitMemReg(Word(home), value);
	}

	// Flags from result; scratch1 and scratch2 are writable spares or none.
	void UpdateFlags(MicroVuInstance& mvu, const xRegXmm& result, xRegXmm scratch1, xRegXmm scratch2)
	{
		// Reverses the four bits of a mask. MOVMSKPS puts lane x in bit 0 while the instruction's
		// mask has it in bit 3, so mask 8 becomes 1.
		static const u8 reversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
		const MicroVuPairInfo& pair = mVUpair(mvu);
		const Upper u(mvu);
		const bool status = pair.status.doFlag, mac = pair.mac.doFlag;
		if (!status && !mac)
			return;
		MicroVuXmmAllocator& regs = Regs(mvu);
		// A scratch register passed in is overwritten, so callers offer those whose value they no
		// longer need. Registers taken here are released here; those passed in stay with the
		// caller.
		const bool take1 = scratch1.Id < 0;
		if (take1)
			scratch1 = Temporary(mvu);
		bool take2 = false;
		xRegXmm source = result;
		if (mac && !u.single())
		{
			take2 = scratch2.Id < 0;
			if (take2)
				scratch2 = Temporary(mvu);
			// 0x1B reverses the lanes so that x lands in bit 3, the order used for the MAC word.
			// Status alone does without the shuffle and reverses the mask instead.
			xForm_PSHUFD.EmitXmmXmmImm(scratch2, result, 0x1B);
			source = scratch2;
		}
		const xReg32 statusReg = mVUstatusReg(pair.status.writeInst);
		if (status)
		{
			// The new instance starts from the previous one, so the bits that are not cleared
			// carry over.
			xForm_MOV.EmitRegReg(statusReg, mVUstatusReg(pair.status.prevInst));
			// This clears bits 8 to 17, which describe a single result. The low byte is left alone
			// and can only gain bits.
			if (pair.status.keep)
				xForm_AND.EmitRegImm(statusReg, static_cast<s32>(0xFFFC00FF));
		}
		xMOVMSKPS_r32_xmm_form(eax, source);
		xForm_XORPS.EmitXmmXmm(scratch1, scratch1);
		// -0.0 compares equal to zero, so such a lane sets both its sign bit and its zero bit.
		xForm_CMPEQ.EmitPsXmmXmm(scratch1, source);
		xMOVMSKPS_r32_xmm_form(ecx, scratch1);
		// A one-lane result sits in lane x, so bit 0 is kept and shifted by p to its real place.
		// For lane y, p is 3 - 1 = 2: the sign goes to bit 6 and, when the MAC word is wanted, the
		// zero flag to bit 2. With mask 12, a negative x and a zero y give 0x80 | 0x04 = 0x84.
		const int m = u.single() ? 1 : mac ? u.mask : reversed[u.mask];
		const int p = u.single() ? 3 - u.lane() : 0;
		xForm_AND.EmitRegImm(eax, m);
		xForm_SHL.EmitRegImm(eax, static_cast<u8>(4 + p));
		xForm_AND.EmitRegImm(ecx, m);
		if (mac && u.single() && p)
			xForm_SHL.EmitRegImm(ecx, static_cast<u8>(p));
		xForm_OR.EmitRegReg(eax, ecx);
		// The MAC word must be stored before the status step below shifts eax.
		if (mac)
			StoreFlag(mvu, mvu.macFlagInstances, VU_REG_MAC, pair.mac.writeInst, eax);
		if (status)
		{
			xForm_OR.EmitRegReg(statusReg, eax);
			if (pair.status.keep)
			{
				// The same eight flags go in twice: ORed into the low byte, where they accumulate,
				// and into bits 8 to 15, which were cleared above and so show this result alone.
				xForm_SHL.EmitRegImm(eax, 8);
				xForm_OR.EmitRegReg(statusReg, eax);
			}
		}
		if (take1)
			regs.clearNeeded(scratch1);
		if (take2)
			regs.clearNeeded(scratch2);
	}

	// ---------------------------------------------------------------------------------
	// Operands

	struct SecondOperand
	{
		// tempFt is the same register as ft when its content may be destroyed after the operation,
		// and noXmm when ft is shared. UpdateFlags gets it as a possible scratch register.
		xRegXmm ft, tempFt;
	};

	SecondOperand SetUpFt(MicroVuInstance& mvu, int form)
	{
		const Upper u(mvu);
		MicroVuXmmAllocator& regs = Regs(mvu);
		const bool extra = emuConfig.cpu.recompiler.Get(Rec_vuExtraOverflow);
		if (form == 1)
		{
			// A single lane other than x has to be brought down to x for the scalar operation,
			// which takes a private copy.
			if (u.single() && u.mask != 8)
			{
				const xRegXmm r = regs.Acquire(static_cast<int>(u.ft), 0, static_cast<int>(u.mask), true);
				return {r, r};
			}
			if (extra)
			{
				const xRegXmm r = regs.Acquire(static_cast<int>(u.ft), 0, 15, true);
				return {r, r};
			}
			// This is the register the allocator holds for ft itself, so it is not offered as
			// scratch: flag code writing to it would spoil the VU register's value.
			return {regs.Acquire(static_cast<int>(u.ft), -1, 0, true), noXmm};
		}
		if (form == 2)
		{
			const xRegXmm r = regs.Acquire(static_cast<int>(u.ft), -1, 0, true);
			// The chosen lane is copied into all four lanes, which serves scalar and packed
			// operations alike. The source is no longer needed after that and is released at once.
			const xRegXmm s = Temporary(mvu);
			mVUbroadcastLane(s, r, static_cast<int>(u.bc));
			regs.clearNeeded(r);
			return {s, s};
		}
		if (form == 3)
		{
			const xRegXmm r = regs.Acquire(MicroVuXmmAllocator::RegI, 0, static_cast<int>(u.mask), true);
			return {r, r};
		}
		const u32 qRead = mVUpair(mvu).qRead;
		// Scalar operations read lane x, where Q instance 0 already is, so xmm7 can be used
		// directly. Instance 1 or a packed operation needs the broadcast, and the extra overflow
		// mode takes a copy as well.
		if (!extra && u.single() && qRead == 0)
			return {xmm7, noXmm};
		const xRegXmm s = Temporary(mvu);
		mVUbroadcastLane(s, xmm7, static_cast<int>(qRead));
		return {s, s};
	}

	void ReleaseFt(MicroVuInstance& mvu, const SecondOperand& ft)
	{
		// xmm7 holds the Q instances and was not acquired in SetUpFt, so it must not be released.
		if (ft.ft.Id != xmm7.Id)
			Regs(mvu).clearNeeded(ft.ft);
	}

	int ClampsFor(int clamp, const Upper& u)
	{
		int set = clamp & (MicroVuClampFt | MicroVuClampFs | MicroVuClampAcc);
		// MicroVuClampAllLanes is a condition, not an operand: with mask 15 it adds ft and fs,
		// with mask 14 it adds nothing.
		if ((clamp & MicroVuClampAllLanes) && u.mask == 15)
			set |= MicroVuClampFt | MicroVuClampFs;
		return set;
	}

	void Clamp(MicroVuInstance& mvu, const xRegXmm& reg, const Upper& u)
	{
		Unit unit(mvu);
		mVUclampSignAware(reg, noXmm, unit.unit, static_cast<int>(u.mask), false);
	}

	// The result replaces to. For a one-lane mask the scalar table is used, so both operands must
	// already have their value in lane x.
	void Operate(MicroVuInstance& mvu, int op, const Upper& u, const xRegXmm& to, const xRegXmm& from)
	{
		Unit unit(mvu);
		(u.single() ? mVUfmacOpsScalar : mVUfmacOpsVector)[op](unit.unit, to, from, noXmm, noXmm);
	}

	// SUB and SUBA of a register from itself: +0.0 in every written lane, whatever it held.
	void SameRegisterSub(MicroVuInstance& mvu, bool toAcc)
	{
		const Upper u(mvu);
		const xRegXmm r = Regs(mvu).Acquire(-1, toAcc ? MicroVuXmmAllocator::RegAcc : static_cast<int>(u.fd),
			static_cast<int>(u.mask), false);
		// A real subtraction would turn infinity or NaN into NaN; clearing the register avoids
		// that and makes reading the source unnecessary.
		xForm_PXOR.EmitXmmXmm(r, r);
		UpdateFlags(mvu, r, noXmm, noXmm);
		Regs(mvu).clearNeeded(r);
	}
}

// ---------------------------------------------------------------------------------
// Templates

void mVUfmacBasic(MicroVuInstance& mvu, int pass, int form, int op, bool toAcc, int clamp)
{
	// Maximum and minimum leave the status and MAC flags alone.
	const bool flags = op != MicroVuFmac_Max && op != MicroVuFmac_Min;
	if (pass == MicroVuPassAnalyse)
		AnalyseFmac(mvu, form, toAcc, flags);
	else if (pass == MicroVuPassLookAhead && flags)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	// This has to come before SetUpFt, since the early return would leave its register unreleased.
	// Other forms do not qualify, because their second operand is not the whole of ft.
	if (form == 1 && op == MicroVuFmac_Sub && u.fs == u.ft)
	{
		SameRegisterSub(mvu, toAcc);
		return;
	}
	const SecondOperand ft = SetUpFt(mvu, form);
	xRegXmm fs, acc;
	if (!toAcc)
		fs = regs.Acquire(static_cast<int>(u.fs), static_cast<int>(u.fd), static_cast<int>(u.mask), true);
	else
	{
		fs = regs.Acquire(static_cast<int>(u.fs), 0, static_cast<int>(u.mask), true);
		// A full mask replaces all of ACC, so nothing is loaded; with a partial mask the old value
		// is needed for the lanes that stay.
		acc = regs.Acquire(u.mask == 15 ? -1 : MicroVuXmmAllocator::RegAcc, MicroVuXmmAllocator::RegAcc, 15, false);
		LaneSwap(acc, u);
	}
	const int clamps = ClampsFor(clamp, u);
	if (clamps & MicroVuClampFt)
		Clamp(mvu, ft.ft, u);
	if (clamps & MicroVuClampFs)
		Clamp(mvu, fs, u);
	Operate(mvu, op, u, fs, ft.ft);
	if (toAcc)
	{
		// While swapped, acc has the target lane in x, so MOVSS replaces that lane and keeps the
		// other three.
		if (u.single())
			xMOVSS_xmm_xmm_form(acc, fs);
		else
			mVUmergeLanes(static_cast<int>(u.mask), false, acc, fs);
		// The result has been copied into acc, which frees fs for use as scratch.
		if (flags)
			UpdateFlags(mvu, acc, fs, ft.tempFt);
		// The swap is undone after the flags are taken, because UpdateFlags expects a single
		// result in lane x, and before the release, so that ACC is left in its normal lane order.
		LaneSwap(acc, u);
		regs.clearNeeded(acc);
	}
	else if (flags)
		UpdateFlags(mvu, fs, ft.tempFt, noXmm);
	regs.clearNeeded(fs);
	ReleaseFt(mvu, ft);
}

void mVUfmacMultiplyAdd(MicroVuInstance& mvu, int pass, int form, int clamp)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseFmac(mvu, form, false, true);
	else if (pass == MicroVuPassLookAhead)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	const SecondOperand ft = SetUpFt(mvu, form);
	// ACC is an input here and has no write target. The product and the sum are both formed in fs,
	// which is bound to fd.
	const xRegXmm acc = regs.Acquire(MicroVuXmmAllocator::RegAcc, -1, 0, true);
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), static_cast<int>(u.fd), static_cast<int>(u.mask), true);
	LaneSwap(acc, u);
	if (clamp & MicroVuClampFt)
		Clamp(mvu, ft.ft, u);
	if (clamp & MicroVuClampFs)
		Clamp(mvu, fs, u);
	if (clamp & MicroVuClampAcc)
		Clamp(mvu, acc, u);
	Operate(mvu, MicroVuFmac_Mul, u, fs, ft.ft);
	Operate(mvu, MicroVuFmac_Add, u, fs, acc);
	// The swap was made in the register that holds ACC, so later users would see exchanged lanes
	// without this.
	LaneSwap(acc, u);
	// acc is not offered as scratch, since it still holds the accumulator.
	UpdateFlags(mvu, fs, ft.tempFt, noXmm);
	regs.clearNeeded(fs);
	ReleaseFt(mvu, ft);
	regs.clearNeeded(acc);
}

void mVUfmacMultiplySubtract(MicroVuInstance& mvu, int pass, int form)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseFmac(mvu, form, false, true);
	else if (pass == MicroVuPassLookAhead)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	const SecondOperand ft = SetUpFt(mvu, form);
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), 0, static_cast<int>(u.mask), true);
	// Subtraction has a fixed order, so ACC is loaded into the register that becomes fd and the
	// product is taken from it: with ACC 10, fs 2 and ft 3, fd becomes 10 - 6 = 4. ACC itself is
	// not the write target.
	const xRegXmm fd = regs.Acquire(MicroVuXmmAllocator::RegAcc, static_cast<int>(u.fd), static_cast<int>(u.mask), true);
	Operate(mvu, MicroVuFmac_Mul, u, fs, ft.ft);
	Operate(mvu, MicroVuFmac_Sub, u, fd, fs);
	UpdateFlags(mvu, fd, fs, ft.tempFt);
	regs.clearNeeded(fd);
	ReleaseFt(mvu, ft);
	regs.clearNeeded(fs);
}

void mVUfmacAccumulate(MicroVuInstance& mvu, int pass, int form, int op, int clamp)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseFmac(mvu, form, true, true);
	else if (pass == MicroVuPassLookAhead)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	const SecondOperand ft = SetUpFt(mvu, form);
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), 0, static_cast<int>(u.mask), true);
	// ACC is both an input and the destination, so its old value is loaded for any mask.
	const xRegXmm acc = regs.Acquire(MicroVuXmmAllocator::RegAcc, MicroVuXmmAllocator::RegAcc, 15, false);
	LaneSwap(acc, u);
	if (clamp & MicroVuClampFt)
		Clamp(mvu, ft.ft, u);
	if (clamp & MicroVuClampFs)
		Clamp(mvu, fs, u);
	Operate(mvu, MicroVuFmac_Mul, u, fs, ft.ft);
	if (u.single())
	{
		// The scalar operation changes lane x alone, so the three unwritten lanes survive without
		// a merge.
		Operate(mvu, op, u, acc, fs);
		UpdateFlags(mvu, acc, fs, ft.tempFt);
		LaneSwap(acc, u);
	}
	else if (u.mask == 15)
	{
		Operate(mvu, op, u, acc, fs);
		UpdateFlags(mvu, acc, fs, ft.tempFt);
	}
	else
	{
		// A packed operation would change unwritten lanes too. The sum or difference is formed in
		// a copy, and the masked lanes are merged back; for mask 12 these are x and y. UpdateFlags
		// applies the mask again, so the old lanes left in acc set no flags.
		const xRegXmm c = Temporary(mvu);
		xForm_MOVAPS.EmitXmmXmm(c, acc);
		Operate(mvu, op, u, c, fs);
		mVUmergeLanes(static_cast<int>(u.mask), false, acc, c);
		UpdateFlags(mvu, acc, fs, ft.tempFt);
		regs.clearNeeded(c);
	}
	regs.clearNeeded(acc);
	regs.clearNeeded(fs);
	ReleaseFt(mvu, ft);
}

// FTOI's and ITOF's analysis, and for the pass that emits the register that converts fs into ft
// in place; none when nothing is emitted (ft 0 included).
static std::optional<xRegXmm> ConversionOperand(MicroVuInstance& mvu, int pass)
{
	const Upper u(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		ReadLanes(mvu, mVUpair(mvu).upperRead[0], u.fs, u.mask);
		WriteLanes(mvu, u.ft, u.mask);
	}
	if (pass != MicroVuPassEmit || !u.ft)
		return std::nullopt;
	// The last argument is false when a register is converted onto itself in all four lanes, where
	// no part of the old value has to survive.
	return Regs(mvu).Acquire(static_cast<int>(u.fs), static_cast<int>(u.ft), static_cast<int>(u.mask),
		!(u.fs == u.ft && u.mask == 15));
}

void mVUftoi(MicroVuInstance& mvu, int pass, int scale)
{
	const std::optional<xRegXmm> operand = ConversionOperand(mvu, pass);
	if (!operand)
		return;
	MicroVuXmmAllocator& regs = Regs(mvu);
	const xRegXmm r = *operand;
	const xRegXmm t1 = Temporary(mvu);
	const xRegXmm t2 = Temporary(mvu);
	// The input is saved before scaling and conversion, because its sign is needed to tell the two
	// kinds of overflow apart.
	xForm_MOVAPS.EmitXmmXmm(t1, r);
	// A negative scale means no fraction bits. With scale 0, 1.5 becomes 24.0 and then the integer
	// 24.
	if (scale >= 0)
		xForm_MULPS.EmitXmmMem(r, Constant(fmacConsts.ftoiScale[scale]));
	xCVTTPS2DQ_xmm_xmm_form(r, r);
	// The host's out-of-range answer 0x80000000 becomes 0x7FFFFFFF for a positive input.
	xForm_PXOR.EmitXmmMem(t1, Constant(fmacConsts.signBits));
	// With the sign inverted, the shift gives -1 for a positive input and 0 for a negative one.
	// Keeping it just where the conversion gave 0x80000000 and adding it turns 3e9 into
	// 0x7FFFFFFF, while -3e9 stays 0x80000000.
	xForm_PSRAD.EmitXmmImm(t1, 31);
	xForm_MOVAPS.EmitXmmXmm(t2, r);
	xForm_PCMPEQD.EmitXmmMem(t2, Constant(fmacConsts.signBits));
	xForm_ANDPS.EmitXmmXmm(t1, t2);
	xForm_PADDD.EmitXmmXmm(r, t1);
	regs.clearNeeded(r);
	regs.clearNeeded(t1);
	regs.clearNeeded(t2);
}

void mVUitof(MicroVuInstance& mvu, int pass, int scale)
{
	const std::optional<xRegXmm> operand = ConversionOperand(mvu, pass);
	if (!operand)
		return;
	MicroVuXmmAllocator& regs = Regs(mvu);
	const xRegXmm r = *operand;
	xCVTDQ2PS_xmm_xmm_form(r, r);
	// Scaling after the conversion multiplies by a power of two, which adds no rounding: 24
	// becomes 24.0 and, with scale 0, 1.5.
	if (scale >= 0)
		xForm_MULPS.EmitXmmMem(r, Constant(fmacConsts.itofScale[scale]));
	regs.clearNeeded(r);
}

namespace
{
	void AnalyseFsToFt(MicroVuInstance& mvu)
	{
		const Upper u(mvu);
		ReadLanes(mvu, mVUpair(mvu).upperRead[0], u.fs, u.mask);
		WriteLanes(mvu, u.ft, u.mask);
	}

	void AnalyseOuterProduct(MicroVuInstance& mvu, bool writesFd)
	{
		const Upper u(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		ReadLanes(mvu, pair.upperRead[0], u.fs, u.mask);
		ReadLanes(mvu, pair.upperRead[1], u.ft, u.mask);
		if (writesFd)
			WriteLanes(mvu, u.fd, u.mask);
		pair.status.doFlag = 1;
	}
}

void mVU_OPMULA(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseOuterProduct(mvu, false);
	else if (pass == MicroVuPassLookAhead)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	if (!u.single())
	{
		const xRegXmm ft = regs.Acquire(static_cast<int>(u.ft), 0, static_cast<int>(u.mask), true);
		const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), MicroVuXmmAllocator::RegAcc, static_cast<int>(u.mask), true);
		// The shuffles give fs the order y, z, x and ft the order z, x, y, so the products are
		// fs.y*ft.z, fs.z*ft.x and fs.x*ft.y. For (1,2,3) and (4,5,6), ACC becomes (12, 12, 5).
		xForm_PSHUFD.EmitXmmXmmImm(fs, fs, 0xC9);
		xForm_PSHUFD.EmitXmmXmmImm(ft, ft, 0xD2);
		Operate(mvu, MicroVuFmac_Mul, u, fs, ft);
		regs.clearNeeded(ft);
		UpdateFlags(mvu, fs, noXmm, noXmm);
		regs.clearNeeded(fs);
		return;
	}
	// One lane: whole operands, the term brought to lane x of the written register.
	const xRegXmm ft = regs.Acquire(static_cast<int>(u.ft), 0, 15, true);
	// The factors come from lanes other than the written one, so both registers are loaded whole
	// and multiplied as vectors even for one lane.
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), 0, 15, true);
	xForm_PSHUFD.EmitXmmXmmImm(fs, fs, 0xC9);
	xForm_PSHUFD.EmitXmmXmmImm(ft, ft, 0xD2);
	Unit unit(mvu);
	mVUfmacOpsVector[MicroVuFmac_Mul](unit.unit, fs, ft, noXmm, noXmm);
	regs.clearNeeded(ft);
	LaneSwap(fs, u);
	const xRegXmm a = regs.Acquire(-1, MicroVuXmmAllocator::RegAcc, static_cast<int>(u.mask), false);
	// LaneSwap has put the wanted product in lane x, where the one-lane ACC operand and
	// UpdateFlags expect it.
	xMOVSS_xmm_xmm_form(a, fs);
	regs.clearNeeded(fs);
	UpdateFlags(mvu, a, noXmm, noXmm);
	regs.clearNeeded(a);
}

void mVU_OPMSUB(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseOuterProduct(mvu, true);
	else if (pass == MicroVuPassLookAhead)
		mVUrec(mvu).curState.needExactMatch |= 8;
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	MicroVuXmmAllocator& regs = Regs(mvu);
	Unit unit(mvu);
	const xRegXmm ft = regs.Acquire(static_cast<int>(u.ft), 0, 15, true);
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), 0, 15, true);
	// The shuffles are those of OPMULA, so swapping the operands completes a cross product. After
	// ACC = (12, 12, 5), fs (4,5,6) and ft (1,2,3) give products (15, 6, 8) and the result (-3, 6,
	// -3).
	xForm_PSHUFD.EmitXmmXmmImm(fs, fs, 0xC9);
	xForm_PSHUFD.EmitXmmXmmImm(ft, ft, 0xD2);
	mVUfmacOpsVector[MicroVuFmac_Mul](unit.unit, fs, ft, noXmm, noXmm);
	// One lane: the term to lane x, where the single-lane ACC operand is.
	LaneSwap(fs, u);
	const xRegXmm a = regs.Acquire(MicroVuXmmAllocator::RegAcc, static_cast<int>(u.fd), static_cast<int>(u.mask), true);
	(u.single() ? mVUfmacOpsScalar : mVUfmacOpsVector)[MicroVuFmac_Sub](unit.unit, a, fs, noXmm, noXmm);
	// Both are released before the flag update, which may have to take temporaries of its own.
	regs.clearNeeded(fs);
	regs.clearNeeded(ft);
	UpdateFlags(mvu, a, noXmm, noXmm);
	regs.clearNeeded(a);
}

void mVU_ABS(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		AnalyseFsToFt(mvu);
	if (pass != MicroVuPassEmit)
		return;
	const Upper u(mvu);
	if (!u.ft)
		return;
	MicroVuXmmAllocator& regs = Regs(mvu);
	const xRegXmm r = regs.Acquire(static_cast<int>(u.fs), static_cast<int>(u.ft), static_cast<int>(u.mask),
		!(u.fs == u.ft && u.mask == 15));
	// Clearing the sign bit works on the raw bits, so the value is not rounded or clamped, and no
	// flags are changed.
	xForm_ANDPS.EmitXmmMem(r, Constant(fmacConsts.absMask));
	regs.clearNeeded(r);
}

void mVU_CLIP(MicroVuInstance& mvu, int pass)
{
	const Upper u(mvu);
	MicroVuPairInfo& pair = mVUpair(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		pair.clip.doFlag = 1;
		ReadLanes(mvu, pair.upperRead[0], u.fs, u.mask);
		// Of ft, lane w alone is the limit that the lanes of fs are compared with.
		ReadLanes(mvu, pair.upperRead[1], u.ft, 1);
	}
	if (pass != MicroVuPassEmit)
		return;
	MicroVuXmmAllocator& regs = Regs(mvu);
	const xRegXmm fs = regs.Acquire(static_cast<int>(u.fs), 0, 15, true);
	const xRegXmm ft = regs.Acquire(static_cast<int>(u.ft), 0, 1, true);
	const xRegXmm t1 = Temporary(mvu);
	// The one-lane load leaves w in lane x; the shuffle spreads it so that each lane of fs meets
	// the same limit.
	xForm_PSHUFD.EmitXmmXmmImm(ft, ft, 0);
	const u8 prev = pair.clip.prevInst;
	xForm_MOV.EmitRegMem(eax, Word(prev < 4 ? static_cast<const void*>(&mvu.clipFlagInstances[prev])
											  : static_cast<const void*>(&mVUregs(mvu).VI[VU_REG_CLIP])));
	// Each judgement takes six bits, so the older ones move up to make room.
	xForm_SHL.EmitRegImm(eax, 6);
	xForm_ANDPS.EmitXmmMem(ft, Constant(fmacConsts.absMask));
	xForm_MOVAPS.EmitXmmXmm(t1, ft);
	// Setting the sign of |w| gives -|w|. The first compare is then true where fs < -|w|, the
	// second where fs > |w|. A NaN in fs makes the first true and the second false.
	xForm_POR.EmitXmmMem(t1, Constant(fmacConsts.signBits));
	xForm_CMPNLE.EmitPsXmmXmm(t1, fs);
	xForm_CMPLT.EmitPsXmmXmm(ft, fs);
	// UNPCKLPS overwrites ft, so the copy has to be made first for the upper half.
	xForm_MOVAPS.EmitXmmXmm(fs, ft);
	// Interleaving sets the bit order: +x, -x, +y, -y in bits 0 to 3, then +z, -z in bits 4 and 5,
	// with the w pair masked off. For fs (2, -3, 0.5) and w = 1 the new bits are 1 | 8 = 0x09;
	// after an earlier 0x09 the word is 0x240 | 0x09 = 0x249.
	xForm_UNPCKLPS.EmitXmmXmm(ft, t1);
	xForm_UNPCKHPS.EmitXmmXmm(fs, t1);
	xMOVMSKPS_r32_xmm_form(ecx, fs);
	xForm_AND.EmitRegImm(ecx, 3);
	xForm_SHL.EmitRegImm(ecx, 4);
	xForm_OR.EmitRegReg(eax, ecx);
	xMOVMSKPS_r32_xmm_form(ecx, ft);
	xForm_AND.EmitRegImm(ecx, 15);
	xForm_OR.EmitRegReg(eax, ecx);
	// 24 bits hold the last four judgements; the oldest drops out.
	xForm_AND.EmitRegImm(eax, 0xFFFFFF);
	StoreFlag(mvu, mvu.clipFlagInstances, VU_REG_CLIP, pair.clip.writeInst, eax);
	regs.clearNeeded(fs);
	regs.clearNeeded(ft);
	regs.clearNeeded(t1);
}

// ---------------------------------------------------------------------------------
// Table entries

#define MVU_ENTRY(name, call) \
	void mVU_##name(MicroVuInstance& mvu, int pass) { call; }
#define MVU_BASIC(name, form, op, acc, clamp) MVU_ENTRY(name, mVUfmacBasic(mvu, pass, form, op, acc, clamp))
// The four entries have the same body. The lane is not a parameter: SetUpFt takes it from the low
// two bits of the instruction word.
#define MVU_BASIC_BC(name, op, acc, clamp) \
	MVU_BASIC(name##x, MicroVuForm_Bc, op, acc, clamp) MVU_BASIC(name##y, MicroVuForm_Bc, op, acc, clamp) \
	MVU_BASIC(name##z, MicroVuForm_Bc, op, acc, clamp) MVU_BASIC(name##w, MicroVuForm_Bc, op, acc, clamp)
#define MVU_BASIC_ALL(name, op, acc, clamp) \
	MVU_BASIC(name, MicroVuForm_Reg, op, acc, clamp) MVU_BASIC(name##i, MicroVuForm_I, op, acc, clamp) \
	MVU_BASIC(name##q, MicroVuForm_Q, op, acc, clamp) MVU_BASIC_BC(name, op, acc, clamp)

// The fourth argument sends the result to ACC instead of fd, and the last one selects the operands
// clamped beforehand. MUL, for example, clamps fs for any mask, and ft as well when all four lanes
// are written.
MVU_BASIC(ADD, MicroVuForm_Reg, MicroVuFmac_Add, false, 0)
MVU_BASIC(ADDq, MicroVuForm_Q, MicroVuFmac_Add, false, 0)
MVU_BASIC(ADDi, MicroVuForm_I, MicroVuFmac_AddExact, false, 0)
MVU_BASIC_BC(ADD, MicroVuFmac_Add, false, 0)
MVU_BASIC_ALL(ADDA, MicroVuFmac_Add, true, 0)
MVU_BASIC_ALL(SUB, MicroVuFmac_Sub, false, MicroVuClampAllLanes)
MVU_BASIC_ALL(SUBA, MicroVuFmac_Sub, true, 0)
MVU_BASIC_ALL(MUL, MicroVuFmac_Mul, false, MicroVuClampFs | MicroVuClampAllLanes)
MVU_BASIC(MULA, MicroVuForm_Reg, MicroVuFmac_Mul, true, 0)
MVU_BASIC(MULAi, MicroVuForm_I, MicroVuFmac_Mul, true, 0)
MVU_BASIC(MULAq, MicroVuForm_Q, MicroVuFmac_Mul, true, 0)
MVU_BASIC_BC(MULA, MicroVuFmac_Mul, true, MicroVuClampFs)
MVU_BASIC(MAX, MicroVuForm_Reg, MicroVuFmac_Max, false, 0)
MVU_BASIC(MAXi, MicroVuForm_I, MicroVuFmac_Max, false, 0)
MVU_BASIC_BC(MAX, MicroVuFmac_Max, false, 0)
MVU_BASIC(MINI, MicroVuForm_Reg, MicroVuFmac_Min, false, 0)
MVU_BASIC(MINIi, MicroVuForm_I, MicroVuFmac_Min, false, 0)
MVU_BASIC_BC(MINI, MicroVuFmac_Min, false, 0)

#define MVU_MADD(name, form, clamp) MVU_ENTRY(name, mVUfmacMultiplyAdd(mvu, pass, form, clamp))
MVU_MADD(MADD, MicroVuForm_Reg, 0)
MVU_MADD(MADDi, MicroVuForm_I, 0)
MVU_MADD(MADDq, MicroVuForm_Q, 0)
MVU_MADD(MADDx, MicroVuForm_Bc, MicroVuClampFs)
MVU_MADD(MADDy, MicroVuForm_Bc, MicroVuClampFs)
MVU_MADD(MADDz, MicroVuForm_Bc, MicroVuClampFs)
// The macro mode clamps all three operands of MADDw.
MVU_MADD(MADDw, MicroVuForm_Bc, mvu.cop2Mode ? MicroVuClampFt | MicroVuClampFs | MicroVuClampAcc : MicroVuClampFs)

#define MVU_MSUB(name, form) MVU_ENTRY(name, mVUfmacMultiplySubtract(mvu, pass, form))
MVU_MSUB(MSUB, MicroVuForm_Reg)
MVU_MSUB(MSUBi, MicroVuForm_I)
MVU_MSUB(MSUBq, MicroVuForm_Q)
MVU_MSUB(MSUBx, MicroVuForm_Bc)
MVU_MSUB(MSUBy, MicroVuForm_Bc)
MVU_MSUB(MSUBz, MicroVuForm_Bc)
MVU_MSUB(MSUBw, MicroVuForm_Bc)

#define MVU_ACCUMULATE(name, form, op, clamp) MVU_ENTRY(name, mVUfmacAccumulate(mvu, pass, form, op, clamp))
#define MVU_ACCUMULATE_ALL(name, op, bcClamp) \
	MVU_ACCUMULATE(name, MicroVuForm_Reg, op, 0) MVU_ACCUMULATE(name##i, MicroVuForm_I, op, 0) \
	MVU_ACCUMULATE(name##q, MicroVuForm_Q, op, 0) MVU_ACCUMULATE(name##x, MicroVuForm_Bc, op, bcClamp) \
	MVU_ACCUMULATE(name##y, MicroVuForm_Bc, op, bcClamp) MVU_ACCUMULATE(name##z, MicroVuForm_Bc, op, bcClamp) \
	MVU_ACCUMULATE(name##w, MicroVuForm_Bc, op, bcClamp)
MVU_ACCUMULATE_ALL(MADDA, MicroVuFmac_Add, MicroVuClampFs)
MVU_ACCUMULATE_ALL(MSUBA, MicroVuFmac_Sub, 0)

MVU_ENTRY(FTOI0, mVUftoi(mvu, pass, -1))
MVU_ENTRY(FTOI4, mVUftoi(mvu, pass, 0))
MVU_ENTRY(FTOI12, mVUftoi(mvu, pass, 1))
MVU_ENTRY(FTOI15, mVUftoi(mvu, pass, 2))
MVU_ENTRY(ITOF0, mVUitof(mvu, pass, -1))
MVU_ENTRY(ITOF4, mVUitof(mvu, pass, 0))
MVU_ENTRY(ITOF12, mVUitof(mvu, pass, 1))
MVU_ENTRY(ITOF15, mVUitof(mvu, pass, 2))
