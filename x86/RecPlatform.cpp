// Code caches, fixed routine pages, call-out trampolines and the call sequence of generated
// code. The recompilers' reserve routines, run routines and translators call these.
#include "RecPlatform.h"
#include "RecAllocator.h"

#include "emitter/Emitter.h"
#include "ee/R5900Exceptions.h"
#include "System/SysMemory.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HostPageProtect.h"

#include <exception>
#include <memory>

// Generated code treats host addresses as signed 32-bit values.
static constexpr uptr CodeCacheBound = 0x80000000u;
// A plain mmap of this 32-bit process lands near the top of the address space, so "anywhere"
// means these low addresses in turn, after the preferred one. Under AddressSanitizer the
// shadow covers 0x20000000-0x3fffffff, so the caches of every recompiler must fit above it.
static const uptr codeCacheHints[] = {0x30000000, 0x50000000, 0x70000000, 0x60000000, 0x68000000, 0x78000000,
	0x10000000, 0x08000000};

u8* recAllocCodeCache(u32 size, uptr preferred, const char* name)
{
	void* block = preferred ? SysMmapWithRetry(size, preferred, CodeCacheBound, name) : nullptr;
	for (uptr hint : codeCacheHints)
	{
		if (block)
			break;
		block = SysMmapWithRetry(size, hint, CodeCacheBound, name);
	}
	if (!block)
		throw Exception::OutOfMemory(wxString::FromUTF8(name));
	return static_cast<u8*>(block);
}

void recFreeCodeCache(u8* cache, u32 size)
{
	if (cache)
		SysMunmap(cache, size);
}

void recRequireSimdFeatures(const wchar_t* diagnosticFormat, const wchar_t* userFormat)
{
	static const struct
	{
		u32 bit;
		const wchar_t* name;
	} required[] = {{HostCpu_MMX, L"MMX"}, {HostCpu_SSE, L"SSE"}, {HostCpu_SSE2, L"SSE2"}};
	for (const auto& feature : required)
	{
		if (hostCpu.FeatureBits & feature.bit)
			continue;
		Exception::HardwareDeficiency error;
		error.diagnosticMsg.Printf(diagnosticFormat, feature.name);
		error.userMsg.Printf(userFormat, feature.name);
		throw error;
	}
}

void recOpenCodePage(void* page, size_t size)
{
	HostPageProtect(page, size, PageAccess_ReadWrite());
}

void recSealCodePage(void* page, size_t size)
{
	HostPageProtect(page, size, PageAccess_ExecReadOnly());
}

// ---------------------------------------------------------------------------------------
// Call-outs

u32 recCallOutFault = 0;

namespace
{
	// What a trampoline caught, until the run routine throws it again. Only one engine runs
	// at a time (the IOP's slices run inside the EE's event test and rethrow before it
	// returns), so one record serves every recompiler.
	struct KeptCallOutError
	{
		bool exitRequested = false;
		std::unique_ptr<Exception::BaseException> error;
		std::exception_ptr other;
	};
	KeptCallOutError keptError;
}

void recKeepCallOutError() noexcept
{
	recCallOutFault = 1;
	try
	{
		throw;
	}
	catch (const Exception::ExitCpuExecute&)
	{
		keptError.exitRequested = true;
	}
	catch (const Exception::BaseException& ex)
	{
		// The clone allocates; should that fail, the allocation error is kept instead.
		try
		{
			keptError.error.reset(ex.Clone());
		}
		catch (...)
		{
			keptError.other = std::current_exception();
		}
	}
	catch (...)
	{
		keptError.other = std::current_exception();
	}
}

void recRethrowCallOutError()
{
	if (!recCallOutFault)
		return;
	KeptCallOutError kept = std::move(keptError);
	recClearCallOutError();
	// A real error outranks the exit request that may have come with it.
	if (kept.error)
		kept.error->Rethrow();
	if (kept.other)
		std::rethrow_exception(kept.other);
	if (kept.exitRequested)
		throw Exception::ExitCpuExecute();
}

void recClearCallOutError()
{
	keptError = KeptCallOutError();
	recCallOutFault = 0;
}

// ---------------------------------------------------------------------------------------
// Emitting calls

void recEmitCall(const void* target, RecCallKind kind)
{
	if (kind != RecCall_IntegerOnly && mmxStateDirty)
	{
		if (hostCpu.ExtFeatureBits & (1u << 3))
			xFEMMS();
		else
			xEMMS();
		mmxStateDirty = 0;
	}
#ifndef NDEBUG
	// TEST ESP, 15; JZ over; UD2: a misaligned call traps at once instead of faulting later
	// inside some callee's aligned SSE spill.
	xForm_TEST.EmitRegImm(esp, 15);
	xJE_rel8(2);
	xEmit8(0x0F);
	xEmit8(0x0B);
#endif
	xCALL_rel32(reinterpret_cast<uptr>(target));
}

void recEmitGuardedCall(const void* target, RecCallKind kind, const void* exitTarget)
{
	recEmitCall(target, kind);
	xCMP_m32_imm32(reinterpret_cast<uptr>(&recCallOutFault), 0);
	xEmitJccTo(xCond_NE, exitTarget);
}

void recEmitFrameEnter()
{
	xPUSH_reg(ebp);
	xMOV_r32_r32(ebp.Id, esp.Id);
	xPUSH_reg(ebx);
	xPUSH_reg(esi);
	xPUSH_reg(edi);
	xAND_r32_imm32(esp.Id, 0xFFFFFFF0u);
}

void recEmitFrameLeave()
{
	xLEA_r32_mb32(esp.Id, ebp.Id, -12);
	xPOP_reg(edi);
	xPOP_reg(esi);
	xPOP_reg(ebx);
	xPOP_reg(ebp);
	xRET();
}
