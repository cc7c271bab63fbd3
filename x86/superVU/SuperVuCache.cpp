// superVU's code cache, program cache and providers (see SuperVu.h): lookup, retirement and
// revival of programs, and the run routine with its entry and exit stubs. EE core thread only.
#include "SuperVu.h"
#include "SuperVuAnalysis.h"

#include "System/EmuConfig.h"
#include "System/Profiler.h"
#include "System/SysMemory.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/FastMem.h"
#include "Utilities/Translation.h"
#include "ee/R5900.h"
#include "x86/RecPlatform.h"

#include <algorithm>
#include <cstring>

VuRegisters* superVuCurrentRegs = &vu0Regs;

u8* svuCodeCache = nullptr;
u8* svuCodeWritePos = nullptr;
u8* svuCodeCacheEnd = nullptr;
u32 svuCodeCacheReserve = SVU_CACHE_RESERVE;
u8* svuScratch = nullptr;
u8* svuScratchPos = nullptr;
u8* svuScratchEnd = nullptr;
static std::vector<u8*> svuOldScratch;
// The units whose tables SuperVUAlloc made: the cache and scratch live while one of them does.
static bool svuUnitAllocated[2];
SuperVUProgram** svuEntryProgram[2] = {};
SuperVuBlockHeader* svuBlockHeaders[2] = {};
std::deque<SuperVUProgram*>* svuRetiredPrograms[2] = {};
std::list<SuperVUProgram*> svuCurrentPrograms[2];
s32 svuCurVuIndex = 0;
SuperVUProgram* svuCurProgram = nullptr;
u32 svuVu0RunCycles = 0;
u32 svuVu1RunCycles = 0;

extern "C" {
u32 svuTotalCycles = 0;
s32 svuQPending = 0;
s32 svuPPending = 0;
u8* svuReturnAddress = nullptr;
u32 svuSavedEsi = 0, svuSavedEdi = 0, svuSavedEbx = 0, svuSavedEbp = 0, svuSavedEsp = 0;
// The MXCSR words of the run, copied from the settings before entry.
u32 svuEntryMxcsr = 0, svuExitMxcsr = 0;
// Enters generated code at entry (cdecl, called from svuRecExecuteProgram only).
void svuRecEnterProgram(const u8* entry);
}

// The entry stub takes its own return address off the stack, so the exit can restore ESP to
// the caller's value and jump back there; EBP is kept too, the code generator may use it.
asm(R"(
	.text
	.p2align 4
	.globl svuRecEnterProgram
	.type svuRecEnterProgram, @function
svuRecEnterProgram:
	popl %ecx
	movl %ecx, svuReturnAddress
	movl (%esp), %eax
	movl %esi, svuSavedEsi
	movl %edi, svuSavedEdi
	movl %ebx, svuSavedEbx
	movl %ebp, svuSavedEbp
	movl %esp, svuSavedEsp
	andl $-16, %esp
	ldmxcsr svuEntryMxcsr
	movl $-1, svuQPending
	movl $-1, svuPPending
	jmp *%eax
	.size svuRecEnterProgram, .-svuRecEnterProgram

	.p2align 4
	.globl svuRecEndProgram
	.type svuRecEndProgram, @function
svuRecEndProgram:
	ldmxcsr svuExitMxcsr
	movl svuSavedEsi, %esi
	movl svuSavedEdi, %edi
	movl svuSavedEbx, %ebx
	movl svuSavedEbp, %ebp
	movl svuSavedEsp, %esp
	jmp *svuReturnAddress
	.size svuRecEndProgram, .-svuRecEndProgram
)");

SuperVUProgram::~SuperVUProgram()
{
	for (SuperVUProgramRange& range : ranges)
		delete[] range.copy;
}

// ---------------------------------------------------------------------------------------
// Allocation and release

static const uptr svuCachePreferred = 0x0F1E0000;
static const uptr svuCacheSecondChoice = 0x0C2B0000;
// Generated code addresses the cache with short absolute forms.
static const uptr svuCacheBound = 0x10000000;
static const char* const svuProfilerName = "sVU Rec";

void SuperVUAlloc(int vu)
{
	if (!svuCodeCache)
	{
		void* block = SysMmapWithRetry(SVU_CODE_CACHE_SIZE, svuCachePreferred, svuCacheBound, "SuperVUAlloc");
		if (!block)
			block = SysMmapWithRetry(SVU_CODE_CACHE_SIZE, svuCacheSecondChoice, svuCacheBound, "SuperVUAlloc");
		if (!block)
		{
			Exception::VirtualMemoryMapConflict error;
			error.diagnosticMsg = L"SuperVU failed to allocate virtual memory below 256MB.";
			error.userMsg = TranslateKeyed(".Error:superVU:VirtualMemoryAlloc",
				"Out of Memory (sorta): The SuperVU recompiler was unable to reserve the specific memory ranges "
				"required, and will not be available for use.  This is not a critical error, since the sVU rec "
				"is obsolete, and you should use microVU instead anyway. :)");
			throw error;
		}
		svuCodeCache = svuCodeWritePos = static_cast<u8*>(block);
		svuCodeCacheEnd = svuCodeCache + SVU_CODE_CACHE_SIZE;
		ProfilerRegisterSource(svuProfilerName, svuCodeCache, SVU_CODE_CACHE_SIZE);
	}
	if (!svuScratch)
	{
		svuScratch = svuScratchPos = new u8[SVU_SCRATCH_SIZE]();
		svuScratchEnd = svuScratch + SVU_SCRATCH_SIZE;
	}

	// Zeroed: a Run before the first Reset reads them.
	const u32 slots = svuSlotCount(vu);
	if (!svuEntryProgram[vu])
		svuEntryProgram[vu] = new SuperVUProgram*[slots]();
	if (!svuBlockHeaders[vu])
		svuBlockHeaders[vu] = new SuperVuBlockHeader[slots]();
	if (!svuRetiredPrograms[vu])
		svuRetiredPrograms[vu] = new std::deque<SuperVUProgram*>[slots];
	svuUnitAllocated[vu] = true;
}

static void svuDestroyPrograms(int vu)
{
	if (svuRetiredPrograms[vu])
	{
		for (u32 slot = 0; slot < svuSlotCount(vu); slot++)
		{
			for (SuperVUProgram* program : svuRetiredPrograms[vu][slot])
				delete program;
			svuRetiredPrograms[vu][slot].clear();
		}
	}
	for (SuperVUProgram* program : svuCurrentPrograms[vu])
		delete program;
	svuCurrentPrograms[vu].clear();
}

static void svuReleaseShared()
{
	if (svuCodeCache)
	{
		ProfilerTerminateSource(svuProfilerName);
		SysMunmap(svuCodeCache, SVU_CODE_CACHE_SIZE);
	}
	svuCodeCache = svuCodeWritePos = svuCodeCacheEnd = nullptr;
	delete[] svuScratch;
	for (u8* old : svuOldScratch)
		delete[] old;
	svuOldScratch.clear();
	svuScratch = svuScratchPos = svuScratchEnd = nullptr;
}

void svuRecRelease(int vu)
{
	if (vu < 0)
	{
		svuRecRelease(0);
		svuRecRelease(1);
		svuReleaseShared();
		return;
	}
	delete[] svuEntryProgram[vu];
	svuEntryProgram[vu] = nullptr;
	delete[] svuBlockHeaders[vu];
	svuBlockHeaders[vu] = nullptr;
	svuDestroyPrograms(vu);
	delete[] svuRetiredPrograms[vu];
	svuRetiredPrograms[vu] = nullptr;
	// The providers release their own unit only: the last one frees what they share, the
	// scratch areas a large program outgrew among it.
	const bool held = svuUnitAllocated[1 - vu];
	svuUnitAllocated[vu] = false;
	if (!held)
		svuReleaseShared();
}

void svuRecReserveCells(u32 cells)
{
	const size_t bytes = size_t(cells) * 4;
	if (bytes <= size_t(svuScratchEnd - svuScratch))
		return;
	svuOldScratch.push_back(svuScratch);
	svuScratch = svuScratchPos = new u8[bytes]();
	svuScratchEnd = svuScratch + bytes;
}

static void svuRewindCache()
{
	std::memset(svuScratch, 0, 0x1000);
	svuCodeWritePos = svuCodeCache;
}

void svuRecReset(int vu)
{
	if (!svuCodeCache)
		return;
	if (vu < 0)
	{
		svuRewindCache();
		return;
	}
	if (svuEntryProgram[vu])
		std::memset(svuEntryProgram[vu], 0, svuSlotCount(vu) * sizeof(SuperVUProgram*));
	if (svuBlockHeaders[vu])
		std::memset(svuBlockHeaders[vu], 0, svuSlotCount(vu) * sizeof(SuperVuBlockHeader));
	svuDestroyPrograms(vu);
}

void svuRecEmptyCache()
{
	svuRecReset(0);
	svuRecReset(1);
	svuRewindCache();
}

bool svuRecMakeRoom()
{
	if (static_cast<u32>(svuCodeCacheEnd - svuCodeWritePos) > svuCodeCacheReserve)
		return true;
	svuRecEmptyCache();
	return svuTotalCycles == 0;
}

// ---------------------------------------------------------------------------------------
// Program cache

void svuRecClear(u32 address, u32 sizeInWords, int vu)
{
	if (!svuEntryProgram[vu])
		return;
	const u32 end = address + ((sizeInWords * 4 + 7) & ~7u);
	for (auto it = svuCurrentPrograms[vu].begin(); it != svuCurrentPrograms[vu].end();)
	{
		SuperVUProgram* program = *it;
		const bool touched = std::any_of(program->ranges.begin(), program->ranges.end(),
			[&](const SuperVUProgramRange& r) { return address < u32(r.start) + r.size && r.start < end; });
		if (!touched)
		{
			++it;
			continue;
		}
		const u32 slot = static_cast<u32>(program->startPc) / 8;
		svuEntryProgram[vu][slot] = nullptr;
		std::deque<SuperVUProgram*>& retired = svuRetiredPrograms[vu][slot];
		retired.push_back(program);
		if (retired.size() > SVU_MAX_RETIRED)
		{
			delete retired.front();
			retired.pop_front();
		}
		it = svuCurrentPrograms[vu].erase(it);
	}
}

bool svuRecProgramMatches(const SuperVUProgram& program, const u8* microMem)
{
	for (const SuperVUProgramRange& range : program.ranges)
		if (FastMemCompare(range.copy, microMem + range.start, range.size) != 0)
			return false;
	return true;
}

u8* svuRecGetProgram(u32 pc, int vu)
{
	const u32 slot = pc / 8;
	if (SuperVUProgram* remembered = svuEntryProgram[vu][slot])
		return remembered->code;

	std::deque<SuperVUProgram*>& retired = svuRetiredPrograms[vu][slot];
	const u8* microMem = svuVuRegs(vu).microMem;
	for (auto it = retired.begin(); it != retired.end(); ++it)
	{
		SuperVUProgram* program = *it;
		if (!svuRecProgramMatches(*program, microMem))
			continue;
		svuEntryProgram[vu][slot] = program;
		svuCurrentPrograms[vu].push_back(program);
		retired.erase(it);
		return program->code;
	}

	SuperVUProgram* built = svuRecBuildProgram(pc, vu);
	svuEntryProgram[vu][slot] = built;
	if (built)
		return built->code;
	// The cache was emptied under a running program: end the run, resume at pc next time.
	(vu ? vu1Regs : vu0Regs).VI[VU_REG_TPC].UL[0] = pc;
	return reinterpret_cast<u8*>(&svuRecEndProgram);
}

// ---------------------------------------------------------------------------------------
// Running

void svuRecExecuteProgram(u32 pc, int vu)
{
	svuTotalCycles = 0;
	const u8* entry = svuRecGetProgram(pc, vu);
	svuEntryMxcsr = emuConfig.cpu.vuMxcsr;
	svuExitMxcsr = emuConfig.cpu.fpuMxcsr;
	svuRecEnterProgram(entry);
	svuRecCleanupProgram(pc, vu);
	svuTotalCycles = 0;
	// A call-out of the program that failed ended the run through its exit.
	recRethrowCallOutError();
}

void svuRecCleanupProgram(u32, int vu)
{
	VuRegisters& regs = vu ? vu1Regs : vu0Regs;
	regs.cycle += svuTotalCycles;
	eeRegs.cycle += emuConfig.speedhacks.VUCycleSteal * std::min<u32>(svuTotalCycles, 3000);
	superVuCurrentRegs = &regs;
	if (svuQPending > 0)
		regs.VI[22] = regs.pendingQ;
	if (svuPPending > 0)
		vu1Regs.VI[23] = vu1Regs.pendingP;
}

// TPC is masked to a whole pair: CTC2 can leave any 16 bits in it.
void SuperVU0Provider::Run(u32 cycles)
{
	if (!(vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 0x001))
		return;
	svuVu0RunCycles = cycles;
	svuRecExecuteProgram(vu0Regs.VI[VU_REG_TPC].UL[0] & (VU0_MEMORY_SIZE - 8), 0);
}

// One run per call, bounded by the budget: the waits for VU1 give up on an endless program.
void SuperVU1Provider::Run(u32 cycles)
{
	if (!(vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 0x100))
		return;
	svuVu1RunCycles = cycles;
	svuRecExecuteProgram(vu1Regs.VI[VU_REG_TPC].UL[0] & (VU1_MEMORY_SIZE - 8), 1);
}
