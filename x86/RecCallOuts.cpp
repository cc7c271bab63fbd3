// The call-out table and its trampolines: noexcept fastcall wrappers that keep what the
// routine throws (recGuardCallOut); the call site then jumps to the engine's exit.
#include "RecCallOuts.h"

#include "ee/EventTest.h"
#include "ee/InterpCop0.h"

static void REC_CALL recEventTestTrampoline() noexcept
{
	recGuardCallOut([] { eeEventTest(); });
}

static void REC_CALL recInterpretTrampoline(u32 routine) noexcept
{
	recGuardCallOut([routine] { reinterpret_cast<RecInterpRoutine>(routine)(); });
}

const RecCallOutTable recCallOuts = {
	recEventTestTrampoline,
	recInterpretTrampoline,
	cop0WriteStatus,
};
