// The rules every recompiler's generated code lives by: where code caches and fixed routine
// pages sit, how generated code calls into C++ (fastcall, 16-byte aligned stack, EMMS first)
// and the trampolines that stop C++ exceptions at the edge of generated code.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

// Every routine that generated code calls with arguments: ECX and EDX carry them, so the
// call needs no pushes and the stack stays aligned.
#define REC_CALL __attribute__((fastcall))

// Code caches are read-write-execute and lie below 0x80000000 (generated code compares and
// adds host addresses as signed 32-bit values). preferred is tried first, then anywhere
// below the bound; failure throws Exception::OutOfMemory naming the cache.
u8* recAllocCodeCache(u32 size, uptr preferred, const char* name);
void recFreeCodeCache(u8* cache, u32 size);

// The recompilers need MMX, SSE and SSE2. For the first one the host lacks, throws
// Exception::HardwareDeficiency with both texts formatted with its name (one %s each).
void recRequireSimdFeatures(const wchar_t* diagnosticFormat, const wchar_t* userFormat);

// Fixed routine pages (dispatchers, stubs) are static buffers of the program image, aligned
// to a page: writable while they are filled, execute-read afterwards.
#define REC_CODE_PAGE_SIZE 4096
#define REC_CODE_PAGE alignas(REC_CODE_PAGE_SIZE)
void recOpenCodePage(void* page, size_t size);
void recSealCodePage(void* page, size_t size);

// ---------------------------------------------------------------------------------------
// Call-outs

// Nonzero when a trampoline caught an error; the code after a guarded call tests it and
// leaves for the engine's exit, whose C++ caller then calls recRethrowCallOutError.
extern u32 recCallOutFault;

// Inside a catch block: keeps the error being handled for recRethrowCallOutError
// (ExitCpuExecute as a flag, a BaseException as its clone, anything else as an
// exception_ptr) and sets recCallOutFault.
void recKeepCallOutError() noexcept;

// The body of every trampoline: runs the call-out and keeps whatever it throws, since an
// exception that unwinds through generated code ends the process.
template <typename Body>
inline void recGuardCallOut(Body&& body) noexcept
{
	try
	{
		body();
	}
	catch (...)
	{
		recKeepCallOutError();
	}
}

// In the run routine's C++ frame after generated code has returned: throws the kept error
// again (its own type) and clears it; nothing when none is kept.
void recRethrowCallOutError();
// Forgets a kept error (engine reset).
void recClearCallOutError();

// ---------------------------------------------------------------------------------------
// Emitting calls

enum RecCallKind
{
	// The callee touches no x87 or float state (i386 GCC returns floats in ST(0) even with
	// SSE maths, which fails while MMX registers are in use), so no EMMS is needed.
	RecCall_IntegerOnly = 0,
	RecCall_MayUseFloat = 1,
};

// A CALL from generated code: EMMS (FEMMS on 3DNow! hosts) first when MMX state is dirty
// and the callee may use floats; in debug builds a trap when ESP is not 16-byte aligned.
// Arguments are already in ECX and EDX.
void recEmitCall(const void* target, RecCallKind kind);
// recEmitCall, then a jump to exitTarget when the callee's trampoline kept an error.
void recEmitGuardedCall(const void* target, RecCallKind kind, const void* exitTarget);

// An entry frame for generated code called from C++ (cdecl): saves EBP, EBX, ESI, EDI and
// aligns ESP down to 16 bytes, so that every CALL made inside finds ESP & 15 = 0.
void recEmitFrameEnter();
// Undoes recEmitFrameEnter and returns to the C++ caller.
void recEmitFrameLeave();
