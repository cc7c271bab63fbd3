// The rules of generated code, executed: call-outs that throw come back to the C++ caller
// intact and the process lives on, every CALL finds ESP 16-byte aligned, and a callee that
// returns a float after MMX use gets a clean x87 stack.
#include "GeneratedCode.h"
#include "MachineMemory.h"

#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"

#include "EventTestProbe.h"
#include "ee/R5900Exceptions.h"
#include "ee/Vtlb.h"
#include "System/CoreThread.h"
#include "Utilities/Exceptions.h"

#include <cmath>
#include <stdexcept>
#include <xmmintrin.h>

namespace
{
	u32 reachedAfterCall = 0;

	void REC_CALL throwExit() noexcept
	{
		recGuardCallOut([] { throw Exception::ExitCpuExecute(); });
	}
	void REC_CALL throwParseError() noexcept
	{
		recGuardCallOut([] { throw Exception::ParseError().SetMessages("bad patch line 7"); });
	}
	void REC_CALL throwStd() noexcept
	{
		recGuardCallOut([] { throw std::runtime_error("vector too long"); });
	}
	void REC_CALL returnQuietly() noexcept
	{
		recGuardCallOut([] {});
	}

	// Emits: a guarded call to target; after it, a store that the exit must skip.
	u8* EmitGuardedCaller(GeneratedCode& code, const void* target)
	{
		xAlignEmitCursor(16);
		u8* exit = xGetEmitCursor();
		recEmitFrameLeave();
		return code.Routine([&] {
			xMOV_m32_imm32(reinterpret_cast<uptr>(&reachedAfterCall), 0);
			recEmitGuardedCall(target, RecCall_IntegerOnly, exit);
			xMOV_m32_imm32(reinterpret_cast<uptr>(&reachedAfterCall), 1);
		});
	}

	class RecPlatformTest : public ::testing::Test
	{
	protected:
		GeneratedCode code;
		void SetUp() override
		{
			recClearCallOutError();
			recSlotsResetAll();
			// The event test's vsync step may run: its exit check must see a machine that
			// may run.
			coreThread.SetMachineStateForTests(true, ThreadMode_NoThread);
		}
		void TearDown() override { recClearCallOutError(); }
	};
}

TEST_F(RecPlatformTest, CodeCachesLieBelowTheSignedLimit)
{
	EXPECT_LT(reinterpret_cast<uptr>(code.Start()) + 64 * 1024, 0x80000000u);
}

TEST_F(RecPlatformTest, RecompilerCachesLandBesideTheMachinesMemory)
{
	// The machine's memory takes 0x20000000 first, so the EE cache goes elsewhere.
	MachineMemory::Reset();
	const uptr reserve = reinterpret_cast<uptr>(systemRamReserve);
	const struct
	{
		u32 size;
		uptr preferred;
		const char* name;
	} caches[] = {
		{0x1001000, 0x20000000, "R5900-32 recompiled code cache"},
		{0x800000, 0x28000000, "R3000A recompiled code cache"},
	};
	u8* blocks[2];
	for (int i = 0; i < 2; i++)
	{
		blocks[i] = recAllocCodeCache(caches[i].size, caches[i].preferred, caches[i].name);
		const uptr start = reinterpret_cast<uptr>(blocks[i]);
		EXPECT_LE(start + caches[i].size, 0x80000000u) << caches[i].name;
		EXPECT_TRUE(start + caches[i].size <= reserve || start >= reserve + SYSTEM_RAM_RESERVE_SIZE) << caches[i].name;
		blocks[i][caches[i].size - 1] = 0xCC; // committed and writable to the end
	}
	for (int i = 0; i < 2; i++)
		recFreeCodeCache(blocks[i], caches[i].size);
}

TEST_F(RecPlatformTest, ThrowingCallOutsReachTheCppCallerIntact)
{
	GeneratedCode::Run(EmitGuardedCaller(code, reinterpret_cast<const void*>(throwExit)));
	EXPECT_EQ(0u, reachedAfterCall);
	EXPECT_THROW(recRethrowCallOutError(), Exception::ExitCpuExecute);

	GeneratedCode::Run(EmitGuardedCaller(code, reinterpret_cast<const void*>(throwParseError)));
	EXPECT_EQ(0u, reachedAfterCall);
	try
	{
		recRethrowCallOutError();
		ADD_FAILURE() << "nothing was rethrown";
	}
	catch (const Exception::ParseError& ex)
	{
		EXPECT_EQ("bad patch line 7", ex.diagnosticMsg.ToStdString());
	}

	GeneratedCode::Run(EmitGuardedCaller(code, reinterpret_cast<const void*>(throwStd)));
	EXPECT_EQ(0u, reachedAfterCall);
	try
	{
		recRethrowCallOutError();
		ADD_FAILURE() << "nothing was rethrown";
	}
	catch (const std::runtime_error& ex)
	{
		EXPECT_STREQ("vector too long", ex.what());
	}

	// Nothing kept: the code goes on after the call, and nothing is thrown.
	GeneratedCode::Run(EmitGuardedCaller(code, reinterpret_cast<const void*>(returnQuietly)));
	EXPECT_EQ(1u, reachedAfterCall);
	EXPECT_EQ(0u, recCallOutFault);
	EXPECT_NO_THROW(recRethrowCallOutError());
}

TEST_F(RecPlatformTest, CallOutTableTrampolinesReachTheirRoutines)
{
	const EventTestProbe probe;
	GeneratedCode::Run(EmitGuardedCaller(code, reinterpret_cast<const void*>(recCallOuts.eventTest)));
	EXPECT_TRUE(probe.Ran());
	EXPECT_EQ(1u, reachedAfterCall);

	// The interpreter trampoline takes the routine in ECX.
	static const RecInterpRoutine throwing = [] { throw std::logic_error("reserved instruction"); };
	u8* exit = xAlignEmitCursor16Get();
	recEmitFrameLeave();
	const u8* entry = code.Routine([&] {
		xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(throwing)));
		recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.interpret), RecCall_MayUseFloat, exit);
	});
	GeneratedCode::Run(entry);
	EXPECT_THROW(recRethrowCallOutError(), std::logic_error);
}

// EAX = (the caller's ESP at the CALL) & 15: at entry [esp] is the return address.
extern "C" u32 REC_CALL recTestCallerStackAlignment();
asm(".text\n"
	".globl recTestCallerStackAlignment\n"
	"recTestCallerStackAlignment:\n"
	"  lea 4(%esp), %eax\n"
	"  and $15, %eax\n"
	"  ret\n");

namespace
{
	u32 measuredAlignment[4];
	float alignedLocalResult;

	// Aligned SSE data on the stack: movaps faults when the frame is misaligned.
	__attribute__((noinline)) void REC_CALL useAlignedLocal(u32 seed)
	{
		alignas(16) float local[4];
		_mm_store_ps(local, _mm_set1_ps(static_cast<float>(seed)));
		alignedLocalResult = local[0] + local[3];
	}
}

TEST_F(RecPlatformTest, EveryCallFindsTheStackAligned)
{
	// The entry frame aligns whatever ESP it is entered with.
	const u8* inner[4];
	for (int misalign = 0; misalign < 4; misalign++)
		inner[misalign] = code.Routine([&] {
			recEmitCall(reinterpret_cast<const void*>(recTestCallerStackAlignment), RecCall_IntegerOnly);
			xMOV_m32_r32(reinterpret_cast<uptr>(&measuredAlignment[misalign]), eax.Id);
			xMOV_r32_imm32(ecx.Id, 21);
			recEmitCall(reinterpret_cast<const void*>(useAlignedLocal), RecCall_IntegerOnly);
		});
	for (int misalign = 0; misalign < 4; misalign++)
	{
		measuredAlignment[misalign] = 0xFF;
		alignedLocalResult = 0;
		u8* outer = xAlignEmitCursor16Get();
		xSUB_r32_imm32(esp.Id, 4 * misalign);
		xCALL_rel32(reinterpret_cast<uptr>(inner[misalign]));
		xADD_r32_imm32(esp.Id, 4 * misalign);
		xRET();
		GeneratedCode::Run(outer);
		EXPECT_EQ(0u, measuredAlignment[misalign]) << "entered with ESP off by " << 4 * misalign;
		EXPECT_EQ(42.0f, alignedLocalResult);
	}
}

namespace
{
	float floatResult;
	volatile float floatOperand = 1.25f;

	__attribute__((noinline)) float REC_CALL returnFloat()
	{
		return floatOperand * 2;
	}
}

TEST_F(RecPlatformTest, FloatReturningCalleeAfterMmxUseReturnsItsValue)
{
	struct Case
	{
		RecCallKind kind;
		bool expectRight;
	};
	// The integer-only row shows why the EMMS is there: the x87 stack is full of MMX data.
	const Case cases[] = {{RecCall_MayUseFloat, true}, {RecCall_IntegerOnly, false}};
	for (const Case& c : cases)
	{
		recSlotsResetAll();
		const u8* entry = code.Routine([&] {
			const int mm = mmxSlotAlloc(5, SlotMode_Read);
			ASSERT_GE(mm, 0);
			EXPECT_EQ(1, mmxStateDirty);
			recEmitCall(reinterpret_cast<const void*>(returnFloat), c.kind);
			xFSTP_m32(reinterpret_cast<uptr>(&floatResult));
			xEMMS();
		});
		floatResult = 0;
		GeneratedCode::Run(entry);
		if (c.expectRight)
			EXPECT_EQ(2.5f, floatResult);
		else
			EXPECT_TRUE(std::isnan(floatResult));
	}
}

namespace
{
	REC_CODE_PAGE u8 staticRoutinePage[REC_CODE_PAGE_SIZE];
	u32 staticRoutineRan = 0;
}

TEST_F(RecPlatformTest, StaticCodePageRunsOnceSealed)
{
	recOpenCodePage(staticRoutinePage, sizeof(staticRoutinePage));
	xSetEmitCursor(staticRoutinePage);
	recEmitFrameEnter();
	xMOV_m32_imm32(reinterpret_cast<uptr>(&staticRoutineRan), 0x600D);
	recEmitFrameLeave();
	recSealCodePage(staticRoutinePage, sizeof(staticRoutinePage));
	GeneratedCode::Run(staticRoutinePage);
	EXPECT_EQ(0x600Du, staticRoutineRan);
	recOpenCodePage(staticRoutinePage, sizeof(staticRoutinePage));
}

#ifndef NDEBUG
TEST_F(RecPlatformTest, MisalignedCallTrapsInDebugBuilds)
{
	const u8* entry = code.Routine([] {
		xSUB_r32_imm32(esp.Id, 4);
		recEmitCall(reinterpret_cast<const void*>(recTestCallerStackAlignment), RecCall_IntegerOnly);
		xADD_r32_imm32(esp.Id, 4);
	});
	EXPECT_DEATH(GeneratedCode::Run(entry), "");
}
#endif
