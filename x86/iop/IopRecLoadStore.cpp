// IOP recompiler translators of loads and stores: every access calls an entry that runs the IOP
// memory routines (their common path inline; stores invalidate compiled code), except LW's fast
// path into IOP RAM; the unaligned forms run the interpreter's routines.
#include "IopRecTranslators.h"

#include "x86/RecCallOuts.h"

#include "emitter/Emitter.h"
#include "iop/IopInterp.h"
#include "iop/IopInterpOps.h"
#include "iop/IopMemoryPlain.h"

namespace
{
	// Fastcall entries of the memory routines (address in ECX, value in EDX, result in EAX). The
	// routines' common path runs inline here without a frame; only the full routine and an
	// invalidation that may find compiled code are called, guarded.
	template <typename T, T (*Routine)(u32)>
	u32 __attribute__((noinline)) loadFull(u32 address) noexcept
	{
		u32 value = 0;
		recGuardCallOut([&] { value = Routine(address); });
		return value;
	}

	template <typename T, T (*Routine)(u32)>
	u32 REC_CALL load(u32 address) noexcept
	{
		T value;
		if (psxMemTryLoad<T>(address, value))
			return value;
		return loadFull<T, Routine>(address);
	}

	template <typename T, void (*Routine)(u32, T)>
	void __attribute__((noinline)) storeFull(u32 address, u32 value) noexcept
	{
		recGuardCallOut([=] { Routine(address, static_cast<T>(value)); });
	}

	void __attribute__((noinline)) invalidateStored(u32 word) noexcept
	{
		recGuardCallOut([=] { iopActiveCpu->invalidate(word, 1); });
	}

	// This engine's code runs only while it is the active engine, so its test for compiled code
	// decides whether the active engine's invalidate is called at all.
	template <typename T, void (*Routine)(u32, T)>
	void REC_CALL store(u32 address, u32 value) noexcept
	{
		u32 word = 0;
		bool mayHoldCode = false;
		const auto note = [&](u32 stored) {
			word = stored;
			mayHoldCode = iopActiveCpu != &iopRecompilerCpu || iopRecMayHoldCode(stored);
		};
		if (!psxMemTryStore<T>(address, static_cast<T>(value), note))
			storeFull<T, Routine>(address, value);
		else if (mayHoldCode)
			invalidateStored(word);
	}

	const void* const load8 = reinterpret_cast<const void*>(&load<u8, psxMemLoad8>);
	const void* const load16 = reinterpret_cast<const void*>(&load<u16, psxMemLoad16>);
	const void* const load32 = reinterpret_cast<const void*>(&load<u32, psxMemLoad32>);
	const void* const store8 = reinterpret_cast<const void*>(&store<u8, psxMemStore8>);
	const void* const store16 = reinterpret_cast<const void*>(&store<u16, psxMemStore16>);
	const void* const store32 = reinterpret_cast<const void*>(&store<u32, psxMemStore32>);

	// ECX = rs + simm.
	void emitAddress()
	{
		const u32 rs = iopRs();
		if (iopConstIsKnown(rs))
		{
			xMOV_r32_imm32(ecx.Id, iopConstValues[rs] + iopSimm());
			iopHostForget(ecx.Id);
		}
		else
		{
			iopEmitLoadGpr(ecx.Id, rs);
			if (iopSimm())
			{
				xADD_r32_imm32(ecx.Id, iopSimm());
				iopHostForget(ecx.Id);
			}
		}
	}

	enum Extend
	{
		Extend_None,
		Extend_Byte,
		Extend_ByteUnsigned,
		Extend_Half,
		Extend_HalfUnsigned,
	};

	// A load into $0 still calls the memory routine: reads of device registers have effects.
	void emitLoad(const void* routine, Extend extend)
	{
		emitAddress();
		const u32 rt = iopRt();
		iopConstForget(rt);
		iopRecEmitCall(routine);
		if (rt == 0)
			return;
		switch (extend)
		{
			case Extend_Byte: xMOVSX_r32_r8(eax.Id, eax.Id); break;
			case Extend_ByteUnsigned: xMOVZX_r32_r8(eax.Id, eax.Id); break;
			case Extend_Half: xMOVSX_r32_r16(eax.Id, eax.Id); break;
			case Extend_HalfUnsigned: xMOVZX_r32_r16(eax.Id, eax.Id); break;
			case Extend_None: break;
		}
		iopEmitStoreGpr(rt, eax.Id);
	}

	void emitStore(const void* routine)
	{
		emitAddress();
		const u32 rt = iopRt();
		if (iopConstIsKnown(rt))
		{
			xMOV_r32_imm32(edx.Id, iopConstValues[rt]);
			iopHostForget(edx.Id);
		}
		else
			iopEmitLoadGpr(edx.Id, rt);
		iopRecEmitCall(routine);
	}

	// The interpreter's routine merges with memory and the register file: everything known is
	// stored first.
	void unaligned(RecInterpRoutine routine, bool writesRt)
	{
		xMOV_m32_imm32(iopCodeAddr(), iopRegs.code);
		iopConstFlushAll();
		iopHostForget(ecx.Id);
		xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(routine)));
		iopRecEmitCall(reinterpret_cast<const void*>(recCallOuts.interpret));
		if (writesRt)
			iopConstForget(iopRt());
	}
}

namespace IopRec
{
	void LB() { emitLoad(load8, Extend_Byte); }
	void LBU() { emitLoad(load8, Extend_ByteUnsigned); }
	void LH() { emitLoad(load16, Extend_Half); }
	void LHU() { emitLoad(load16, Extend_HalfUnsigned); }

	// Addresses with bit 28 clear are read straight from IOP RAM, folded to its 2 MB.
	void LW()
	{
		emitAddress();
		const u32 rt = iopRt();
		iopConstForget(rt);
		// Both paths end at one join with the word in ECX, the only copy kept there.
		xTEST_r32_imm32(ecx.Id, 0x10000000);
		u8* slow = xJNE_rel8(0);
		xAND_r32_imm32(ecx.Id, IOP_RAM_SIZE - 1);
		xADD_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(iopRam)));
		xMOV_r32_mb32(ecx.Id, ecx.Id, 0);
		if (rt)
			xMOV_m32_r32(iopGprAddr(rt), ecx.Id);
		u8* done = xJMP_rel8(0);
		xPatchJump8(slow);
		iopRecEmitCall(load32);
		if (rt)
		{
			xMOV_m32_r32(iopGprAddr(rt), eax.Id);
			xMOV_r32_r32(ecx.Id, eax.Id);
		}
		xPatchJump8(done);
		iopHostForgetAll();
		if (rt)
			iopHostHolds(ecx.Id, rt);
	}

	void SB() { emitStore(store8); }
	void SH() { emitStore(store16); }
	void SW() { emitStore(store32); }

	void LWL() { unaligned(R3000Interp::LWL, true); }
	void LWR() { unaligned(R3000Interp::LWR, true); }
	void SWL() { unaligned(R3000Interp::SWL, false); }
	void SWR() { unaligned(R3000Interp::SWR, false); }
}
