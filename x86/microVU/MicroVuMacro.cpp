// The COP2 macro-mode recompiler (see MicroVuMacro.h). The handlers of the VU0 instructions
// run microVU's translators on position 0 of VU0's analysis records; the frame gives them the
// flag instances macro mode needs: the status flag in EBX (instance 0, converted from and to
// the 12-bit value VI16 keeps), the MAC and clip flags straight into VI17 and VI18.
#include "MicroVuMacro.h"
#include "MicroVuCompile.h"
#include "MicroVuRegAlloc.h"

#include "x86/RecCallOuts.h"
#include "x86/RecConstants.h"
#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/EeRecCore.h"
#include "x86/ee/RecBranch.h"
#include "x86/ee/RecTranslators.h"

#include "Utilities/Console.h"
#include "Utilities/SlotTable.h"
#include "emitter/Emitter.h"
#include "vu/VuOps.h"
#include "vu/VuRegisters.h"

#include <cstring>

#define COP2_DECLARE_MVU(name, ...) void mVU_##name(MicroVuInstance& mvu, int pass);
VU_UPPER_OPS(COP2_DECLARE_MVU)
VU_UPPER_FD_OPS(COP2_DECLARE_MVU)
VU_LOWER_SPECIAL1_OPS(COP2_DECLARE_MVU)
VU_LOWER_SPECIAL2_OPS(COP2_DECLARE_MVU)
#undef COP2_DECLARE_MVU

namespace
{
	MicroVuInstance& mvu0 = mVUinstance0;

	xMem32 Word(const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem128 Vector(const void* address) { return xMem128::FromAddress(reinterpret_cast<uptr>(address)); }
	uptr Address(const void* address) { return reinterpret_cast<uptr>(address); }

	u32 rtField() { return (eeRegs.code >> 16) & 31; }
	u32 fsField() { return (eeRegs.code >> 11) & 31; }

	VuVector& vi(int reg) { return vu0Regs.VI[reg]; }

	// An x86 register the frame takes from the EE cache: the guest value it holds (or a jump
	// target kept across a delay slot) is stored home first.
	void claimX86(const xReg32& reg)
	{
		if (x86Slots[reg.Id].inUse)
			x86SlotFree(reg.Id);
	}

	// GPR rt is written in memory: no cached copy of it may be stored over the new value.
	void gprWrittenInMemory(u32 rt)
	{
		eeConstKnown &= ~(1u << rt);
		for (X86SlotRecord& slot : x86Slots)
			if (slot.inUse && slot.type == X86Type_Gpr && slot.guestReg == rt)
				slot.inUse = 0;
	}

	// GPR rt is read from memory: a dirty x86 copy of it is stored home first.
	void gprReadFromMemory(u32 rt)
	{
		x86SlotDelete(X86Type_Gpr, static_cast<int>(rt), 1);
	}

	// EBX = the internal status word of the 12-bit VI16, without branches: each sticky bit
	// takes one lane (ZS bit 3, SS bit 4), which the flag update only ORs into and the
	// conversion back reads as any lane; Z and S (bits 11, 12) are replaced by the update.
	void emitStatusIntoEbx()
	{
		xForm_MOV.EmitRegMem(eax, Word(&vi(VU_REG_STATUS)));
		xForm_MOV.EmitRegReg(ebx, eax);
		xForm_SHL.EmitRegImm(ebx, 14);
		xForm_AND.EmitRegImm(ebx, 0x03CF0000);
		xForm_MOV.EmitRegReg(ecx, eax);
		xForm_SHR.EmitRegImm(ecx, 3);
		xForm_AND.EmitRegImm(ecx, 0x18);
		xForm_OR.EmitRegReg(ebx, ecx);
		xForm_SHL.EmitRegImm(eax, 11);
		xForm_AND.EmitRegImm(eax, 0x1800);
		xForm_OR.EmitRegReg(ebx, eax);
	}

	void emitCallOut(const void* routine)
	{
		recEmitGuardedCall(routine, RecCall_MayUseFloat, eeRecExitCode);
	}

	// ---------------------------------------------------------------------------------
	// The handlers of microVU's translators

	template <void (*translate)(MicroVuInstance&, int), u32 options>
	void codePass()
	{
		cop2MacroBegin(options);
		translate(mvu0, MicroVuPassEmit);
		cop2MacroEnd(options);
	}

	// The analysis pass flags an instruction without effect (a destination of VI0 or VF0).
	template <void (*translate)(MicroVuInstance&, int)>
	void analysedPasses()
	{
		cop2MacroBegin(Cop2Integer);
		translate(mvu0, MicroVuPassAnalyse);
		if (!mVUpair(mvu0).skipLower)
			translate(mvu0, MicroVuPassEmit);
		cop2MacroEnd(0);
	}

	// DIV, SQRT and RSQRT commit Q and the division flags at once, as the interpreter does:
	// the previous I and D become sticky (IS, DS) and give way to the new ones.
	template <void (*translate)(MicroVuInstance&, int)>
	void division()
	{
		cop2MacroBegin(Cop2WritesQ);
		translate(mvu0, MicroVuPassEmit);
		cop2MacroEnd(Cop2WritesQ);
		xForm_MOV.EmitRegMem(ecx, Word(&mvu0.statusDivSticky));
		mVUemitStatusToVu(edx, ecx);
		xForm_AND.EmitRegImm(edx, 0x30);
		xForm_MOV.EmitRegMem(eax, Word(&vi(VU_REG_STATUS)));
		xForm_MOV.EmitRegReg(ecx, eax);
		xForm_AND.EmitRegImm(ecx, 0x30);
		xForm_SHL.EmitRegImm(ecx, 6);
		xForm_AND.EmitRegImm(eax, 0xFCF);
		xForm_OR.EmitRegReg(eax, ecx);
		xForm_OR.EmitRegReg(eax, edx);
		xForm_MOV.EmitMemReg(Word(&vi(VU_REG_STATUS)), eax);
	}

	void nothing() {}

	// ---------------------------------------------------------------------------------
	// Transfers

	// With the interlock bit the EE waits for VU0: the reads until its program ends, the
	// writes until its next M-bit pair.
	void interlock(bool read)
	{
		if (!(eeRegs.code & 1))
			return;
		recFlushBeforeCall(RecFlush_BlockEnd | RecFlush_StorePc);
		emitCallOut(reinterpret_cast<const void*>(read ? recCallOuts.vu0FinishCharged : recCallOuts.vu0FinishToMBit));
	}

	void QMFC2()
	{
		interlock(true);
		const u32 rt = rtField();
		if (!rt)
			return;
		recFlushBeforeCall(RecFlush_BlockEnd);
		gprWrittenInMemory(rt);
		xForm_MOVAPS.EmitXmmMem(xmm0, Vector(&vu0Regs.VF[fsField()]));
		xForm_MOVAPS.EmitMemXmm(Vector(&eeRegs.gpr[rt]), xmm0);
	}

	void QMTC2()
	{
		interlock(false);
		const u32 fs = fsField();
		if (!fs)
			return;
		recFlushBeforeCall(RecFlush_BlockEnd);
		gprReadFromMemory(rtField());
		xForm_MOVAPS.EmitXmmMem(xmm0, Vector(&eeRegs.gpr[rtField()]));
		xForm_MOVAPS.EmitMemXmm(Vector(&vu0Regs.VF[fs]), xmm0);
	}

	// VI16 holds the 12-bit status, so every id moves its word unchanged; the VI registers
	// are zero-extended, the control registers sign-extended.
	void CFC2()
	{
		interlock(true);
		const u32 rt = rtField(), id = fsField();
		if (!rt)
			return;
		recFlushBeforeCall(RecFlush_BlockEnd);
		gprWrittenInMemory(rt);
		xForm_MOV.EmitRegMem(eax, Word(&vi(static_cast<int>(id))));
		xForm_MOV.EmitMemReg(Word(&eeRegs.gpr[rt].UL[0]), eax);
		if (id < 16)
			xForm_MOV.EmitMemImm(Word(&eeRegs.gpr[rt].UL[1]), 0);
		else
		{
			xCDQ();
			xForm_MOV.EmitMemReg(Word(&eeRegs.gpr[rt].UL[1]), edx);
		}
	}

	// FBRST's reset bit: TEST EAX, a short JZ over the reset's call, EAX reloaded.
	void cop2EmitResetCall(u32 bit, const void* routine, u32 rt)
	{
		xForm_TEST.EmitRegImm(eax, static_cast<s32>(bit));
		const xPendingJump skip(4, xCond_E);
		emitCallOut(routine);
		xForm_MOV.EmitRegMem(eax, Word(&eeRegs.gpr[rt].UL[0]));
		skip.SetTarget(4);
	}

	void CTC2()
	{
		interlock(false);
		const u32 rt = rtField(), id = fsField();
		if (!id)
			return;
		recFlushBeforeCall(RecFlush_BlockEnd);
		gprReadFromMemory(rt);
		switch (id)
		{
		case VU_REG_MAC:
		case VU_REG_TPC:
		case VU_REG_VPU_STAT:
			break;
		case VU_REG_STATUS:
			eeGprStoreTo(static_cast<int>(rt), Address(&vi(VU_REG_STATUS)));
			break;
		case VU_REG_R:
			eeGprStoreTo(static_cast<int>(rt), Address(&vi(VU_REG_R)));
			xForm_OR.EmitMemImm(Word(&vi(VU_REG_R)), 0x3F800000);
			break;
		case VU_REG_FBRST:
			if (!rt)
			{
				xForm_MOV.EmitMemImm(Word(&vi(VU_REG_FBRST)), 0);
				break;
			}
			// Stored before the resets, which clear their unit's bits of it, as the
			// interpreter has it.
			xForm_MOV.EmitRegMem(eax, Word(&eeRegs.gpr[rt].UL[0]));
			xForm_AND.EmitRegImm(eax, 0x0C0C);
			xForm_MOV.EmitMemReg(Word(&vi(VU_REG_FBRST)), eax);
			xForm_MOV.EmitRegMem(eax, Word(&eeRegs.gpr[rt].UL[0]));
			cop2EmitResetCall(0x2, reinterpret_cast<const void*>(recCallOuts.vuResetUnit[0]), rt);
			cop2EmitResetCall(0x200, reinterpret_cast<const void*>(recCallOuts.vuResetUnit[1]), rt);
			break;
		case VU_REG_CMSAR1:
			if (rt)
				xForm_MOV.EmitRegMem(ecx, Word(&eeRegs.gpr[rt].UL[0]));
			else
				xForm_XOR.EmitRegReg(ecx, ecx);
			emitCallOut(reinterpret_cast<const void*>(recCallOuts.vu1StartMicro));
			break;
		default:
			// A running VU0 program sees the new value within a short slice.
			eeGprStoreTo(static_cast<int>(rt), Address(&vi(static_cast<int>(id))));
			if (!vu0ActiveCpu)
				break;
			xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(vu0ActiveCpu)));
			emitCallOut(reinterpret_cast<const void*>(recCallOuts.vuSyncRunShort));
			break;
		}
	}

	// ---------------------------------------------------------------------------------
	// Branches on VU1's running bit

	void bc2(bool onRunning, bool likely)
	{
		eeFlushIdleGprs();
		xForm_TEST.EmitMemImm(Word(&vi(VU_REG_VPU_STAT)), 0x100);
		u32* notTaken = xEmitJccRel32(onRunning ? xCond_E : xCond_NE, 0);
		if (likely)
			recBranchLikelyTail(notTaken);
		else
			recBranchTwoPaths(&notTaken, 1);
	}

	void BC2F() { bc2(false, false); }
	void BC2T() { bc2(true, false); }
	void BC2FL() { bc2(false, true); }
	void BC2TL() { bc2(true, true); }

	// ---------------------------------------------------------------------------------
	// Micro-program calls

	// VCALLMS starts at its immediate, VCALLMSR at CMSAR0 (both in pairs of 8 bytes).
	void callMicro(bool fromCmsar0)
	{
		recFlushBeforeCall(RecFlush_Interpreter);
		for (int reg = 0; reg < 8; reg++)
			if (x86Slots[reg].inUse)
				x86SlotFree(reg);
		if (fromCmsar0)
		{
			xForm_MOVZX.EmitRegMem16(ecx, xMem16::FromAddress(Address(&vi(VU_REG_CMSAR0))));
			xForm_SHL.EmitRegImm(ecx, 3);
		}
		else
			xMOV_r32_imm32(ecx.Id, ((eeRegs.code >> 6) & 0x7FFF) * 8);
		emitCallOut(reinterpret_cast<const void*>(recCallOuts.vu0CallMicro));
	}

	void VCALLMS() { callMicro(false); }
	void VCALLMSR() { callMicro(true); }

	// ---------------------------------------------------------------------------------
	// Dispatch

	void dispatchBC2() { Cop2Rec::cop2BC2Table[rtField()](); }
	void dispatchSpecial1() { Cop2Rec::cop2Special1Table[eeRegs.code & 0x3F](); }
	void dispatchSpecial2() { Cop2Rec::cop2Special2Table[((eeRegs.code >> 6) & 0x1F) * 4 + (eeRegs.code & 3)](); }

	typedef SlotTableEntry<Cop2RecHandler> Slot;

	// The lower rows whose translation starts with the analysis pass (they may write VI0 or
	// VF0), by their COP2 slot: SPECIAL1's integer operations, and in SPECIAL2 LQI, LQD, MTIR,
	// MFIR, ILWR, RNEXT and RGET.
	constexpr bool analysedSpecial1(u32) { return true; }
	constexpr bool analysedSpecial2(u32 slot)
	{
		return slot == 52 || slot == 54 || slot == 60 || slot == 61 || slot == 62 || slot == 64 || slot == 65;
	}
	template <u32 options>
	struct UpperWith
	{
		template <void (*translate)(MicroVuInstance&, int)>
		static void Of()
		{
			codePass<translate, options>();
		}
	};
	struct UpperNothing
	{
		template <void (*translate)(MicroVuInstance&, int)>
		static void Of()
		{
		}
	};

	template <void (*translate)(MicroVuInstance&, int), bool analysed>
	constexpr Cop2RecHandler lowerHandler()
	{
		if constexpr (analysed)
			return analysedPasses<translate>;
		else
			return codePass<translate, 0>;
	}
}

// The handler of an upper row's kind (see VuOps.h): the FMAC forms compute flags, those with Q
// read it; NOP emits nothing at all.
#define COP2_FORM_READS_Vector 0
#define COP2_FORM_READS_I 0
#define COP2_FORM_READS_X 0
#define COP2_FORM_READS_Y 0
#define COP2_FORM_READS_Z 0
#define COP2_FORM_READS_W 0
#define COP2_FORM_READS_Q Cop2ReadsQ
#define COP2_UPPER_FMAC(op, form, dst) UpperWith<Cop2Flags | COP2_FORM_READS_##form>
#define COP2_UPPER_MAXMINI(max, form) UpperWith<0>
#define COP2_UPPER_ITOF(shift) UpperWith<0>
#define COP2_UPPER_FTOI(shift) UpperWith<0>
#define COP2_UPPER_OPMSUB UpperWith<Cop2Flags>
#define COP2_UPPER_OPMULA UpperWith<Cop2Flags>
#define COP2_UPPER_ABS UpperWith<0>
#define COP2_UPPER_CLIP UpperWith<Cop2Clip>
#define COP2_UPPER_NOP UpperNothing
#define COP2_UPPER_SLOT(name, slot, usage, mode, kind) Slot{slot, COP2_UPPER_##kind::Of<mVU_##name>},
#define COP2_LOWER_LOWER(name, analysed) lowerHandler<mVU_##name, analysed>()
#define COP2_LOWER_FDIV(name, analysed) division<mVU_##name>
#define COP2_LOWER_WAIT(name, analysed) nothing
#define COP2_LOWER1_SLOT(name, slot, usage, mode, kind) \
	VU_IF_##mode(Slot{slot, COP2_LOWER_##kind(name, analysedSpecial1(slot))},)
#define COP2_LOWER2_SLOT(name, slot, usage, mode, kind) \
	VU_IF_##mode(Slot{slot, COP2_LOWER_##kind(name, analysedSpecial2(slot))},)
#define COP2_OWN_SLOT(name, slot) Slot{slot, name},

namespace Cop2Rec
{
	const std::array<Cop2RecHandler, 32> cop2MainTable = BuildSlotTable<32>(cop2BadOpcode,
		{VU_COP2_OPS(COP2_OWN_SLOT) Slot{8, dispatchBC2}}, {SlotTableRange<Cop2RecHandler>{16, 31, dispatchSpecial1}});

	const std::array<Cop2RecHandler, 32> cop2BC2Table = BuildSlotTable<32>(cop2BadOpcode, {VU_COP2_BC2_OPS(COP2_OWN_SLOT)});

	const std::array<Cop2RecHandler, 64> cop2Special1Table = BuildSlotTable<64>(cop2BadOpcode,
		{VU_UPPER_OPS(COP2_UPPER_SLOT) VU_LOWER_SPECIAL1_OPS(COP2_LOWER1_SLOT) VU_COP2_SPECIAL1_OPS(COP2_OWN_SLOT)},
		{SlotTableRange<Cop2RecHandler>{60, 63, dispatchSpecial2}});

	const std::array<Cop2RecHandler, 128> cop2Special2Table = BuildSlotTable<128>(cop2BadOpcode,
		{VU_UPPER_FD_OPS(COP2_UPPER_SLOT) VU_LOWER_SPECIAL2_OPS(COP2_LOWER2_SLOT)});
}

#undef COP2_FORM_READS_Vector
#undef COP2_FORM_READS_I
#undef COP2_FORM_READS_X
#undef COP2_FORM_READS_Y
#undef COP2_FORM_READS_Z
#undef COP2_FORM_READS_W
#undef COP2_FORM_READS_Q
#undef COP2_UPPER_FMAC
#undef COP2_UPPER_MAXMINI
#undef COP2_UPPER_ITOF
#undef COP2_UPPER_FTOI
#undef COP2_UPPER_OPMSUB
#undef COP2_UPPER_OPMULA
#undef COP2_UPPER_ABS
#undef COP2_UPPER_CLIP
#undef COP2_UPPER_NOP
#undef COP2_UPPER_SLOT
#undef COP2_LOWER_LOWER
#undef COP2_LOWER_FDIV
#undef COP2_LOWER_WAIT
#undef COP2_LOWER1_SLOT
#undef COP2_LOWER2_SLOT
#undef COP2_OWN_SLOT

void cop2RecompileEntry()
{
	Cop2Rec::cop2MainTable[(eeRegs.code >> 21) & 0x1F]();
}

void cop2MacroBegin(u32 options)
{
	MicroVuCompileRecord& rec = mVUrec(mvu0);
	mvu0.cop2Mode = 1;
	rec.curPC = 0;
	rec.code = eeRegs.code;
	MicroVuPairInfo& pair = mVUpair(mvu0);
	std::memset(&pair, 0, sizeof(pair));
	recFlushBeforeCall(RecFlush_BlockEnd);
	mvu0.allocator->Reset();
	if (options & Cop2ReadsQ)
		xMOVSS_xmm_mem(xmm7, Word(&vi(VU_REG_Q)));
	if (options & Cop2Clip)
	{
		pair.clip.writeInst = 0xFF;
		pair.clip.prevInst = 0xFF;
	}
	if (options & Cop2Flags)
	{
		pair.status.doFlag = 1;
		pair.status.keep = 1;
		pair.mac.doFlag = 1;
		pair.mac.writeInst = 0xFF;
		claimX86(ebx);
		emitStatusIntoEbx();
	}
}

void cop2MacroEnd(u32 options)
{
	if (options & Cop2WritesQ)
		xMOVSS_mem_xmm(Word(&vi(VU_REG_Q)), xmm7);
	if (options & Cop2Flags)
	{
		mVUemitStatusToVu(eax, ebx);
		xForm_MOV.EmitMemReg(Word(&vi(VU_REG_STATUS)), eax);
	}
	mvu0.allocator->FlushAll();
	mvu0.cop2Mode = 0;
}

void cop2BadOpcode()
{
	ConsoleError(MainConsole, "Cop2 bad opcode: %x", eeRegs.code);
}

namespace R5900Rec
{
	void COP2() { cop2RecompileEntry(); }
}
