// The call-out table and its trampolines: noexcept fastcall wrappers that keep what the
// routine throws (recGuardCallOut); the call site then jumps to the engine's exit.
#include "RecCallOuts.h"

#include "x86/microVU/MicroVu.h"
#include "x86/superVU/SuperVuCompile.h"

#include "ee/EventTest.h"
#include "ee/InterpCop0.h"
#include "ee/Intc.h"
#include "vu/VuCpuProvider.h"
#include "vu/VuMicroControl.h"

static void REC_CALL recEventTestTrampoline() noexcept
{
	recGuardCallOut([] { eeEventTest(); });
}

static void REC_CALL recInterpretTrampoline(u32 routine) noexcept
{
	recGuardCallOut([routine] { reinterpret_cast<RecInterpRoutine>(routine)(); });
}

// A failed microVU lookup or compilation may have filed blocks whose code never got finished:
// the instance starts over (no code is emitted before the caller jumps to the fault exit).
template <int Unit, typename Lookup>
static u32 recMicroVuLookup(Lookup&& lookup) noexcept
{
	MicroVuInstance& mvu = mVUinstance(Unit);
	const u8* code = nullptr;
	recGuardCallOut([&] { code = lookup(mvu); });
	if (recCallOutFault)
	{
		mVUresetInstance(mvu);
		code = mvu.faultExit;
	}
	return static_cast<u32>(reinterpret_cast<uptr>(code));
}

template <int Unit>
static u32 REC_CALL recMicroVuRunEntryTrampoline(u32 pc, u32 budget) noexcept
{
	return recMicroVuLookup<Unit>([=](MicroVuInstance& mvu) { return mVUrunEntry(mvu, pc, budget); });
}

template <int Unit>
static u32 REC_CALL recMicroVuJumpEntryTrampoline(u32 pc, u32 state) noexcept
{
	return recMicroVuLookup<Unit>([=](MicroVuInstance& mvu) {
		return mVUjumpEntry(mvu, pc, *reinterpret_cast<const MicroVuPipelineState*>(static_cast<uptr>(state)));
	});
}

template <int Unit>
static u32 REC_CALL recMicroVuRunExitTrampoline() noexcept
{
	u32 capped = 0;
	recGuardCallOut([&] { capped = mVUrunExit(mVUinstance(Unit)); });
	return capped;
}

// A lookup that threw may have left a half-built program behind: the unit's programs are
// forgotten (the running code stays in the cache, which is left at once).
static u32 REC_CALL recSuperVuGetProgramTrampoline(u32 pc, u32 vu) noexcept
{
	svuNoteCallOutStack(__builtin_frame_address(0));
	const u8* code = nullptr;
	recGuardCallOut([&] { code = svuRecGetProgram(pc, static_cast<int>(vu)); });
	if (recCallOutFault)
	{
		svuRecFreeBlocks();
		svuRecReset(static_cast<int>(vu));
		code = reinterpret_cast<const u8*>(&svuRecEndProgram);
	}
	return static_cast<u32>(reinterpret_cast<uptr>(code));
}

static void REC_CALL recSuperVuXgkickTrampoline(u32 dataMem, u32 address) noexcept
{
	svuNoteCallOutStack(__builtin_frame_address(0));
	recGuardCallOut([=] { svuXgkickSend(dataMem, address); });
}

static void REC_CALL recSuperVuIntcTrampoline(u32 line) noexcept
{
	svuNoteCallOutStack(__builtin_frame_address(0));
	recGuardCallOut([line] { eeIntcRaise(line); });
}

template <void (*Routine)()>
static void REC_CALL recVuTrampoline() noexcept
{
	recGuardCallOut([] { Routine(); });
}

template <bool (*Reset)()>
static void REC_CALL recVuResetTrampoline() noexcept
{
	recGuardCallOut([] { Reset(); });
}

static void REC_CALL recVu1StartTrampoline(u32 address) noexcept
{
	recGuardCallOut([address] { vu1StartMicro(static_cast<s32>(address)); });
}

// Stands for the member SyncRunShort of the provider in ECX.
static void REC_CALL recVuSyncRunShortTrampoline(u32 provider) noexcept
{
	recGuardCallOut([provider] { reinterpret_cast<VuCpuProvider*>(static_cast<uptr>(provider))->SyncRunShort(); });
}

static void REC_CALL recVu0CallMicroTrampoline(u32 address) noexcept
{
	recGuardCallOut([address] {
		vu0WaitForEnd();
		vu0ExecMicro(static_cast<s32>(address));
	});
}

const RecCallOutTable recCallOuts = {
	recEventTestTrampoline,
	recInterpretTrampoline,
	cop0WriteStatus,
	{recMicroVuRunEntryTrampoline<0>, recMicroVuRunEntryTrampoline<1>},
	{recMicroVuJumpEntryTrampoline<0>, recMicroVuJumpEntryTrampoline<1>},
	{recMicroVuRunExitTrampoline<0>, recMicroVuRunExitTrampoline<1>},
	recSuperVuGetProgramTrampoline,
	recSuperVuXgkickTrampoline,
	recSuperVuIntcTrampoline,
	recVuTrampoline<vu0FinishCharged>,
	recVuTrampoline<vu0FinishToMBit>,
	{recVuResetTrampoline<vu0FbrstReset>, recVuResetTrampoline<vu1FbrstReset>},
	recVu1StartTrampoline,
	recVuSyncRunShortTrampoline,
	recVu0CallMicroTrampoline,
};
