// Translators of the R5900 loads and stores: every access goes through the virtual TLB
// after all cached guest state is written back (a handler may raise a guest exception or
// read guest registers). The address is folded when the base register is a known constant.
// The unaligned forms call the interpreter's routines. An access that raised a guest
// exception leaves the block before its destination is written.
#include "EeRecCompiler.h"
#include "RecVtlb.h"
#include "RecTemplates.h"
#include "RecTranslators.h"

#include "x86/RecAllocator.h"

#include "emitter/Emitter.h"
#include "ee/InterpLoadStore.h"
#include "ee/Vtlb.h"
#include "vu/VuRegisters.h"

namespace
{
	// Where a load to GPR 0 or VF0 puts its dropped result.
	alignas(16) R5900Quad recDiscardedLoad;

	bool constAddressIsHandler(u32 address)
	{
		return static_cast<s32>(address + vtlbVirtualMap[address >> VTLB_PAGE_BITS]) < 0;
	}

	void flushForAccess() { recFlushBeforeCall(RecFlush_MemoryAccess); }
	// A checked access stores the pc on its handler path only.
	void flushForCheckedAccess() { recFlushBeforeCall(RecFlush_MemoryAccess & ~RecFlush_StorePc); }

	// ECX = low word of rs + the offset.
	void runtimeAddress(int rs)
	{
		eeGprLoadToReg(rs, ecx.Id);
		if (eeSimm())
			xADD_r32_imm32(ecx.Id, eeSimm());
	}

	u32 constAddress(int rs) { return eeConstLo(rs) + eeSimm(); }

	// Quadword accesses ignore the address's low four bits.
	u32 accessAlignMask(int sizeIndex) { return sizeIndex == VtlbSize128 ? 0xFFFFFFF0u : 0xFFFFFFFFu; }

	// ECX = the address, aligned as the access size asks.
	void runtimeAlignedAddress(int rs, int sizeIndex)
	{
		runtimeAddress(rs);
		if (accessAlignMask(sizeIndex) != 0xFFFFFFFFu)
			xAND_r32_imm32(ecx.Id, accessAlignMask(sizeIndex));
	}

	void releaseRt(int rt)
	{
		if (rt)
			eeGprReleaseForWrite(rt);
	}

	uptr gprAddress(int r) { return reinterpret_cast<uptr>(&eeRegs.gpr[r]); }

	void recLoad(int sizeIndex, bool isSigned)
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeIsConst(rs))
		{
			const u32 address = constAddress(rs);
			flushForAccess();
			releaseRt(rt);
			vtlbEmitConstRead(address, sizeIndex, isSigned);
			if (constAddressIsHandler(address))
				recLeaveIfPcMoved();
			eeRecForwardClear();
		}
		else
		{
			flushForCheckedAccess();
			runtimeAddress(rs);
			releaseRt(rt);
			recEmitCheckedRead(sizeIndex, isSigned);
		}
		// The access is made for rt = 0 too (handlers may have side effects); its result is
		// dropped. The upper 64 bits of rt stay as they are.
		if (!rt)
			return;
		if (isSigned)
			xCDQ();
		else
			xXOR_r32_r32(edx.Id, edx.Id);
		xMOV_m32_r32(eeGprLo(rt), eax.Id);
		xMOV_m32_r32(eeGprHi(rt), edx.Id);
		eeHostCopyNote(eax.Id, rt, 0);
		eeHostCopyNote(edx.Id, rt, 1);
		// Bytes and halfwords extend either way into a word whose sign is clear.
		if (isSigned || sizeIndex != VtlbSize32)
			eeGprNoteSignExtended(rt);
	}

	// LD and LQ read straight into rt's register-file entry.
	void recLoadWide(int sizeIndex)
	{
		const int rs = eeRs(), rt = eeRt();
		const uptr destination = rt ? gprAddress(rt) : reinterpret_cast<uptr>(&recDiscardedLoad);
		if (eeIsConst(rs))
		{
			flushForAccess();
			const u32 address = constAddress(rs) & accessAlignMask(sizeIndex);
			releaseRt(rt);
			xMOV_r32_imm32(edx.Id, static_cast<u32>(destination));
			if (sizeIndex == VtlbSize128)
				eeRecForwardPrepareLoad(-1);
			vtlbEmitConstReadWide(address, sizeIndex);
			if (constAddressIsHandler(address))
				recLeaveIfPcMoved();
			eeRecForwardClear();
			return;
		}
		flushForCheckedAccess();
		runtimeAlignedAddress(rs, sizeIndex);
		releaseRt(rt);
		xMOV_r32_imm32(edx.Id, static_cast<u32>(destination));
		// A quadword stays in an XMM register as rt's clean copy: the flush left every XMM
		// slot free, and the handler path reloads the register from rt's home.
		const int target = sizeIndex == VtlbSize128 && rt && xmmSlotHasFree() ? xmmSlotAllocGpr(rt, SlotMode_Write) : -1;
		vtlbReadTargetXmm = target;
		if (sizeIndex == VtlbSize128)
			eeRecForwardPrepareLoad(target);
		recEmitCheckedRead(sizeIndex, false);
		if (target >= 0)
		{
			recResumeReloadsXmm(target, destination);
			xmmSlots[target].mode = SlotMode_Read;
		}
	}

	// GPR r's 64 bits current in eeRegs.
	void writeBack(int r)
	{
		if (r == 0)
			return;
		if (eeIsConst(r))
			eeConstFlushOne(r);
		else
			eeSourceToMemory(r);
	}

	void recStore(int sizeIndex)
	{
		const int rs = eeRs(), rt = eeRt();
		const bool wide = sizeIndex >= VtlbSize64;
		// A quadword that an XMM register holds is stored from it: the flush below writes it
		// back but leaves the register as it is, and nothing before the store uses XMM.
		int source = -1;
		bool inMmx = false;
		for (const MmxSlotRecord& slot : mmxSlots)
			inMmx |= slot.inUse && slot.guestReg == rt;
		if (sizeIndex == VtlbSize128 && rt && !eeIsConst(rt) && !eeIsConst(rs) && !inMmx)
			for (int s = 0; s < 8; s++)
				if (xmmSlots[s].inUse && xmmSlots[s].type == XmmType_Gpr && xmmSlots[s].guestReg == rt
					&& (xmmSlots[s].mode & (SlotMode_Read | SlotMode_Write)))
					source = s;
		// The write-back below uses EAX and the XMM/MMX registers only.
		if (!wide)
			eeGprLoadToReg(rt, edx.Id);
		else
			writeBack(rt);
		const bool known = eeIsConst(rs);
		const u32 address = known ? constAddress(rs) & accessAlignMask(sizeIndex) : 0;
		if (known)
			flushForAccess();
		else
			flushForCheckedAccess();
		if (wide)
			xMOV_r32_imm32(edx.Id, static_cast<u32>(gprAddress(rt)));
		if (known)
		{
			vtlbEmitConstWrite(address, sizeIndex);
			if (constAddressIsHandler(address))
				recLeaveIfPcMoved();
			eeRecForwardClear();
			return;
		}
		runtimeAlignedAddress(rs, sizeIndex);
		vtlbWriteSourceXmm = source;
		recEmitCheckedWrite(sizeIndex);
		if (sizeIndex == VtlbSize128)
			eeRecForwardAfterStore(source);
		else
			eeRecForwardStoreCheck(1 << sizeIndex);
	}

	// The interpreter reads the word, rs and rt from eeRegs, all stored by the flush, and
	// writes rt or memory itself.
	void recUnaligned(void (*routine)(), bool writesRt)
	{
		recFlushBeforeCall(RecFlush_Interpreter);
		if (writesRt && eeRt())
			eeConstKnown &= ~(1u << eeRt());
		recCallInterpreter(routine);
		recLeaveIfPcMoved();
	}

	uptr fprAddress(int n) { return reinterpret_cast<uptr>(&eeFpuRegs.fpr[n]); }

	// VU0's VF[ft] for COP2's quadword moves.
	uptr vfAddress(int n) { return reinterpret_cast<uptr>(&vu0Regs.VF[n]); }

	void quadAddress(int rs)
	{
		runtimeAddress(rs);
		xAND_r32_imm32(ecx.Id, 0xFFFFFFF0u);
	}
}

namespace R5900Rec
{
	void LB() { recLoad(VtlbSize8, true); }
	void LBU() { recLoad(VtlbSize8, false); }
	void LH() { recLoad(VtlbSize16, true); }
	void LHU() { recLoad(VtlbSize16, false); }
	void LW() { recLoad(VtlbSize32, true); }
	void LWU() { recLoad(VtlbSize32, false); }
	void LD() { recLoadWide(VtlbSize64); }
	void LQ() { recLoadWide(VtlbSize128); }
	void SB() { recStore(VtlbSize8); }
	void SH() { recStore(VtlbSize16); }
	void SW() { recStore(VtlbSize32); }
	void SD() { recStore(VtlbSize64); }
	void SQ() { recStore(VtlbSize128); }

	void LWL() { recUnaligned(R5900Interp::LWL, true); }
	void LWR() { recUnaligned(R5900Interp::LWR, true); }
	void LDL() { recUnaligned(R5900Interp::LDL, true); }
	void LDR() { recUnaligned(R5900Interp::LDR, true); }
	void SWL() { recUnaligned(R5900Interp::SWL, false); }
	void SWR() { recUnaligned(R5900Interp::SWR, false); }
	void SDL() { recUnaligned(R5900Interp::SDL, false); }
	void SDR() { recUnaligned(R5900Interp::SDR, false); }

	void LWC1()
	{
		flushForCheckedAccess();
		runtimeAddress(eeRs());
		recEmitCheckedRead(VtlbSize32, false);
		xMOV_m32_r32(fprAddress(eeRt()), eax.Id);
	}

	void SWC1()
	{
		flushForCheckedAccess();
		runtimeAddress(eeRs());
		xMOV_r32_m32(edx.Id, fprAddress(eeRt()));
		recEmitCheckedWrite(VtlbSize32);
	}

	void LQC2()
	{
		const int ft = eeRt();
		flushForCheckedAccess();
		xmmSlotDeleteVF(ft, 2);
		quadAddress(eeRs());
		// VF0 is constant: its load is dropped.
		xMOV_r32_imm32(edx.Id, static_cast<u32>(ft ? vfAddress(ft) : reinterpret_cast<uptr>(&recDiscardedLoad)));
		recEmitCheckedRead(VtlbSize128, false);
	}

	void SQC2()
	{
		const int ft = eeRt();
		flushForCheckedAccess();
		xmmSlotDeleteVF(ft, 0);
		quadAddress(eeRs());
		xMOV_r32_imm32(edx.Id, static_cast<u32>(vfAddress(ft)));
		recEmitCheckedWrite(VtlbSize128);
	}
}
