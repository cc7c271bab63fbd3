// Translators of the R5900 COP0 instructions, the SA moves, traps, SYSCALL, BREAK and the
// undefined opcodes. The frequent ones (BC0x, DI, MFC0, MTC0, the SA moves) are inline; the
// rare, stateful ones call the interpreter's routine, and those that may move the pc or
// enable an interrupt end the block so that the event test runs right after them.
#include "EeRecCompiler.h"
#include "EeRecCore.h"
#include "RecBranch.h"
#include "RecTemplates.h"
#include "RecTranslators.h"

#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"

#include "emitter/Emitter.h"
#include "ee/Hw.h"
#include "ee/Vtlb.h"
#include "ee/InterpCop0.h"
#include "ee/InterpInteger.h"
#include "Utilities/Console.h"

#include <cstring>

namespace
{
	const uptr CycleField = reinterpret_cast<uptr>(&eeRegs.cycle);
	const uptr StatusField = reinterpret_cast<uptr>(&eeRegs.cop0[Cop0Status]);
	const uptr CountField = reinterpret_cast<uptr>(&eeRegs.cop0[Cop0Count]);
	const uptr SaField = reinterpret_cast<uptr>(&eeRegs.sa);

	uptr cop0Address(int rd) { return reinterpret_cast<uptr>(&eeRegs.cop0[rd]); }
	uptr address(const u32& field) { return reinterpret_cast<uptr>(&field); }

	// ZF set exactly when COP0's condition input is true: every DMA channel selected in PCR
	// has its STAT bit set.
	void recBc0Condition()
	{
		eeFlushIdleGprs();
		xMOV_r32_m32(eax.Id, address(eeHwRegs.Word(HW_D_PCR)));
		xMOV_r32_imm32(ecx.Id, 0x3FF);
		xNOT_r32(eax.Id);
		xOR_r32_m32(eax.Id, address(eeHwRegs.Word(HW_D_STAT)));
		xAND_r32_r32(eax.Id, ecx.Id);
		xCMP_r32_r32(eax.Id, ecx.Id);
	}

	// The condition tested for "true" (BC0T) or "false" (BC0F).
	void recBc0(bool onTrue, bool likely)
	{
		recBc0Condition();
		u32* notTaken = onTrue ? xJNE_rel32(0) : xJE_rel32(0);
		if (likely)
			recBranchLikelyTail(notTaken);
		else
			recBranchTwoPaths(&notTaken, 1);
	}

	// A TLB write that changes an entry drops all recompiled code: constant-address accesses
	// have the old mapping baked in, wherever they are. The block that made the write ends
	// with a dispatch right after it, so none of the dropped code runs again.
	void recTlbWriteThenReset(void (*write)())
	{
		R5900TlbEntry before[R5900TlbEntryCount];
		std::memcpy(before, eeTlb, sizeof(before));
		const u32 generation = vtlbVirtualMapGeneration;
		write();
		if (std::memcmp(before, eeTlb, sizeof(before)) != 0)
			eeRecResetNow();
		else
			eeRecKeepVirtualMap(generation);
	}

	void recTlbWriteIndexed() { recTlbWriteThenReset(R5900Interp::TLBWI); }
	void recTlbWriteRandom() { recTlbWriteThenReset(R5900Interp::TLBWR); }

	// Traps, ERET, EI: the block ends after the routine with a dispatch through the event
	// test; a routine that moved the pc (also from a delay slot) leaves at once.
	void recCallAndEndBlock(void (*routine)())
	{
		recCallInterpreterAndTest(routine);
		recLeaveIfPcMoved();
	}

	// The value of rt goes to a 32-bit field: an immediate when known.
	void storeRtTo(uptr field) { eeGprStoreTo(eeRt(), field); }

	void recMoveToCounterPair(u32& counter, u32& lastCycle)
	{
		xMOV_r32_m32(ecx.Id, CycleField);
		storeRtTo(address(counter));
		xMOV_m32_r32(address(lastCycle), ecx.Id);
	}
}

namespace R5900Rec
{
	void BC0F() { recBc0(false, false); }
	void BC0T() { recBc0(true, false); }
	void BC0FL() { recBc0(false, true); }
	void BC0TL() { recBc0(true, true); }

	void TLBR() { recCallInterpreter(R5900Interp::TLBR); }
	void TLBP() { recCallInterpreter(R5900Interp::TLBP); }
	void TLBWI() { recCallAndEndBlock(recTlbWriteIndexed); }
	void TLBWR() { recCallAndEndBlock(recTlbWriteRandom); }
	void ERET() { recCallAndEndBlock(R5900Interp::ERET); }
	void EI() { recCallAndEndBlock(R5900Interp::EI); }

	// EIE is cleared when EDI, EXL or ERL is set or KSU is 0 (kernel mode).
	void DI()
	{
		xMOV_r32_m32(eax.Id, StatusField);
		xTEST_r32_imm32(eax.Id, 0x20006);
		u8* allowed = xJNE_rel8(0);
		xTEST_r32_imm32(eax.Id, 0x18);
		u8* userMode = xJNE_rel8(0);
		xPatchJump8(allowed);
		xAND_r32_imm32(eax.Id, 0xFFFEFFFFu);
		xMOV_m32_r32(StatusField, eax.Id);
		xPatchJump8(userMode);
	}

	void MFC0()
	{
		const int rt = eeRt(), rd = eeRd();
		if (rd == Cop0Count)
		{
			// Count advances by the cycles since its last update, and by at least 1.
			xMOV_r32_m32(ecx.Id, CycleField);
			xMOV_r32_r32(eax.Id, ecx.Id);
			xSUB_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeCountLastCycle));
			u8* moved = xJNE_rel8(0);
			xINC_r32(eax.Id);
			xPatchJump8(moved);
			xADD_m32_r32(CountField, eax.Id);
			xMOV_m32_r32(reinterpret_cast<uptr>(&eeCountLastCycle), ecx.Id);
			if (rt == 0)
				return;
			eeGprReleaseForWrite(rt);
			xMOV_r32_m32(eax.Id, CountField);
		}
		else
		{
			if (rt == 0 || rd == Cop0Debug)
				return;
			if (rd == Cop0Perf)
			{
				const u32 function = eeRegs.code & 0x3F;
				if (function == 1 || function == 3)
				{
					// The counters are brought up to date first; the interpreter does both.
					recCallInterpreter(R5900Interp::MFC0);
					eeConstKnown &= ~(1u << rt);
					return;
				}
				if (function != 0)
					return;
			}
			eeGprReleaseForWrite(rt);
			if (rd == Cop0Perf)
				xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRegs.pccr));
			else
				xMOV_r32_m32(eax.Id, cop0Address(rd));
			if (rd == Cop0Status)
				xAND_r32_imm32(eax.Id, STATUS_READ_MASK);
		}
		eeGprStoreEaxSignExtended(rt, false);
	}

	void MTC0()
	{
		const int rd = eeRd();
		switch (rd)
		{
		case Cop0Count:
			xMOV_r32_m32(ecx.Id, CycleField);
			storeRtTo(CountField);
			xMOV_m32_r32(reinterpret_cast<uptr>(&eeCountLastCycle), ecx.Id);
			return;
		case Cop0Status:
			// The routine stores Status and pulls the next event close, so that a newly
			// enabled interrupt is seen soon.
			recFlushBeforeCall(RecFlush_Interpreter);
			eeGprLoadToReg(eeRt(), ecx.Id);
			recEmitCall(reinterpret_cast<const void*>(recCallOuts.cop0WriteStatus), RecCall_IntegerOnly);
			return;
		case Cop0Debug:
			return;
		case Cop0Perf:
			switch (eeRegs.code & 0x3F)
			{
			case 0:
				// Counters up to date under the old control word, the store, the mode check.
				recCallInterpreter(R5900Interp::MTC0);
				return;
			case 1: recMoveToCounterPair(eeRegs.pcr0, eePerfLastCycle[0]); return;
			case 3: recMoveToCounterPair(eeRegs.pcr1, eePerfLastCycle[1]); return;
			default: return;
			}
		default:
			storeRtTo(cop0Address(rd));
			return;
		}
	}

	// rd's low 64 bits become SA zero-extended; its upper 64 bits are kept.
	void MFSA()
	{
		const int rd = eeRd();
		if (rd == 0)
			return;
		eeGprReleaseForWrite(rd);
		xMOV_r32_m32(eax.Id, SaField);
		xMOV_m32_r32(eeGprLo(rd), eax.Id);
		xMOV_m32_imm32(eeGprHi(rd), 0);
	}

	void MTSA()
	{
		const int rs = eeRs();
		if (eeIsConst(rs))
		{
			xMOV_m32_imm32(SaField, eeConstLo(rs) & 0xF);
			return;
		}
		eeGprStoreTo(rs, SaField);
		xAND_m32_imm32(SaField, 15);
	}

	void MTSAB()
	{
		const int rs = eeRs();
		const u32 imm = eeImm();
		if (eeIsConst(rs))
		{
			xMOV_m32_imm32(SaField, (eeConstLo(rs) ^ imm) & 0xF);
			return;
		}
		eeGprLoadToReg(rs, eax.Id);
		xAND_r32_imm32(eax.Id, 15);
		xXOR_r32_imm32(eax.Id, imm & 15);
		xMOV_m32_r32(SaField, eax.Id);
	}

	void MTSAH()
	{
		const int rs = eeRs();
		const u32 imm = eeImm();
		if (eeIsConst(rs))
		{
			xMOV_m32_imm32(SaField, ((eeConstLo(rs) ^ imm) & 7) * 2);
			return;
		}
		eeGprLoadToReg(rs, eax.Id);
		xAND_r32_imm32(eax.Id, 7);
		xXOR_r32_imm32(eax.Id, imm & 7);
		xSHL_r32_imm8(eax.Id, 1);
		xMOV_m32_r32(SaField, eax.Id);
	}

	void TGE() { recCallAndEndBlock(R5900Interp::TGE); }
	void TGEU() { recCallAndEndBlock(R5900Interp::TGEU); }
	void TLT() { recCallAndEndBlock(R5900Interp::TLT); }
	void TLTU() { recCallAndEndBlock(R5900Interp::TLTU); }
	void TEQ() { recCallAndEndBlock(R5900Interp::TEQ); }
	void TNE() { recCallAndEndBlock(R5900Interp::TNE); }
	void TGEI() { recCallAndEndBlock(R5900Interp::TGEI); }
	void TGEIU() { recCallAndEndBlock(R5900Interp::TGEIU); }
	void TLTI() { recCallAndEndBlock(R5900Interp::TLTI); }
	void TLTIU() { recCallAndEndBlock(R5900Interp::TLTIU); }
	void TEQI() { recCallAndEndBlock(R5900Interp::TEQI); }
	void TNEI() { recCallAndEndBlock(R5900Interp::TNEI); }

	// The exception always moves the pc: the block is left with the cycles counted so far.
	void SYSCALL()
	{
		recCallInterpreter(R5900Interp::SYSCALL);
		recLeaveIfPcMoved();
	}

	void BREAK()
	{
		recCallInterpreter(R5900Interp::BREAK);
		recLeaveIfPcMoved();
	}

	// Reported at translation time; nothing is emitted and translation goes on.
	void Unknown() { ConsoleError(MainConsole, "EE: Unrecognized op %x", eeRegs.code); }
	void MMI_Unknown() { ConsoleError(MainConsole, "EE: Unrecognized MMI op %x", eeRegs.code); }
	void COP0_Unknown() { ConsoleError(MainConsole, "EE: Unrecognized COP0 op %x", eeRegs.code); }
	void COP1_Unknown() { ConsoleError(MainConsole, "EE: Unrecognized FPU/COP1 op %x", eeRegs.code); }
}
