// The machine's host memory and the execution-engine set (see SysCpuProviders.h).
#include "SysCpuProviders.h"

#include "EmuConfig.h"
#include "SaveState.h"

#include "Utilities/Console.h"
#include "Utilities/Translation.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "emitter/HostCpu.h"
#include "iop/IopMemory.h"
#include "iop/cdvd/CdvdDrive.h"
#include "vif/Vif.h"
#include "vif/VifUnpack.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"
#include "x86/iop/IopRecCore.h"
#include "x86/microVU/MicroVu.h"
#include "x86/superVU/SuperVu.h"
#include "x86/ee/EeRecCore.h"
#include "x86/vif/VifDynarec.h"

#include <cstring>
#include <new>

SysCpuProviderPack* sysCpuProviders = nullptr;

static const char* const vmMemoryUserText = ".Error:EmuCore::MemoryForVM";
static const char* const vmMemoryEnglish =
	"Orvex is unable to allocate memory needed for the PS2 virtual machine. Close out some memory hogging "
	"background tasks and try again.";

// Cleanup runs on failure paths and in destructors: an error is logged, never passed on.
template <typename Body>
static void RunIgnoringErrors(const char* where, Body body) noexcept
{
	// The enclosing function is noexcept, so an exception that matches neither handler below ends
	// the program instead of reaching the caller.
	try
	{
		body();
	}
	catch (const Exception::BaseException& ex)
	{
		ConsoleError(MainConsole, "Unhandled BaseException in %s (ignored!):", where);
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
	catch (const std::exception& ex)
	{
		ConsoleError(MainConsole, "Unhandled std::exception in %s (ignored!):", where);
		ConsoleError(MainConsole, "%s", ex.what());
	}
}

// ---------------------------------------------------------------------------------------
// SysAllocVM

static u8** iopPageTableBlock = nullptr;

// Sets up the blocks in the order EE, IOP, page tables, VU. A block that already exists is left
// alone, and the carved flags record which ones this object made, so that CleanupMess gives back
// only those.
SysAllocVM::SysAllocVM()
{
	ConsoleWriteLine(MainConsole, "Allocating memory for the PS2 virtual machine...");
	try
	{
		vtlbAllocateSystemRam();
		// Sampled before memAlloc, because afterwards eeMemory no longer tells whether this call
		// or an earlier one set it.
		const bool hadEe = eeMemory != nullptr;
		memAlloc();
		carvedEe = !hadEe;
		if (!iopRam)
		{
			iopRam = vtlbCarveSystemRam(IOP_MEMORY_BLOCK_SIZE, 0x1000);
			if (!iopRam)
				throw Exception::OutOfMemory(L"IOP memory");
			carvedIop = true;
		}
		if (!iopPageTableBlock)
		{
			// Memory from the aligned form of operator new must go back through the aligned delete
			// with the same alignment, as CleanupMess does.
			iopPageTableBlock = static_cast<u8**>(::operator new(IOP_PAGE_TABLE_BLOCK_SIZE, std::align_val_t(16)));
			psxMemSetPageTables(iopPageTableBlock);
		}
		const bool hadVu = vuMemory != nullptr;
		vuMemoryAllocate();
		carvedVu = !hadVu;
	}
	catch (Exception::OutOfMemory& ex)
	{
		// The handler takes the exception by non-const reference, so the text added here is still
		// in the object that the bare throw passes on.
		ex.userMsg += L"\n\n" + TranslateKeyed(vmMemoryUserText, vmMemoryEnglish);
		// A constructor that throws gets no destructor call, so the blocks made so far have to be
		// given back here.
		CleanupMess();
		throw;
	}
	catch (const std::bad_alloc& ex)
	{
		// The blocks are released before the new error's strings are built, since those need heap
		// memory themselves.
		CleanupMess();
		Exception::OutOfMemory error;
		error.diagnosticMsg = wxString(L"std::bad_alloc caught while trying to allocate memory for the PS2 "
			L"Virtual Machine.\nError Details: ") + wxString::FromUTF8(ex.what());
		error.userMsg = TranslateKeyed(vmMemoryUserText, vmMemoryEnglish);
		throw error;
	}
}

SysAllocVM::~SysAllocVM()
{
	CleanupMess();
}

// Used by the destructor and by both failure paths of the constructor, so it must cope with any
// subset of the blocks. Carved blocks go back in the reverse of the order they were taken, each
// lowering the reserve's used count by its size. Flags and pointers are cleared on the way, so a
// second run finds nothing left to give back.
void SysAllocVM::CleanupMess() noexcept
{
	RunIgnoringErrors("SysAllocVM::CleanupMess", [this] {
		if (carvedVu)
		{
			systemRamReserveUsed -= VU_MEMORY_SIZE;
			vuMemoryRelease();
			carvedVu = false;
		}
		if (carvedIop)
		{
			systemRamReserveUsed -= IOP_MEMORY_BLOCK_SIZE;
			iopRam = nullptr;
			carvedIop = false;
		}
		if (iopPageTableBlock)
		{
			// The page tables are detached before their memory is freed, so that the IOP memory
			// code is not left with pointers into it.
			psxMemSetPageTables(nullptr);
			::operator delete(iopPageTableBlock, std::align_val_t(16));
			iopPageTableBlock = nullptr;
		}
		memRemoveProtectionListener();
		if (carvedEe)
		{
			systemRamReserveUsed -= EEMEM_SIZE;
			memRelease();
			carvedEe = false;
		}
		// Unmapping takes write-protected pages as well, so no protection change is needed.
		if (systemRamReserve && !eeMemory && !iopRam && !vuMemory)
			vtlbReleaseSystemRam();
	});
}

// ---------------------------------------------------------------------------------------
// Provider pack

CpuProviderHolder::CpuProviderHolder(VuCpuProvider* created)
	: provider(created)
{
	// A failed Allocate does not leave the constructor: it becomes a null provider plus a kept
	// allocError. The remaining providers are still created, and SelectVu later falls back to the
	// interpreter for the missing one.
	try
	{
		provider->Allocate();
	}
	catch (const Exception::RuntimeError& ex)
	{
		ConsoleErrorW(MainConsole, L"CPU provider error:\n\t%ls", ex.FormatDiagnostic().wc_str());
		provider.reset();
		// The caught object ends with this handler, so a clone is kept.
		allocError.reset(ex.Clone());
	}
	catch (const std::runtime_error& ex)
	{
		ConsoleError(MainConsole, "CPU provider error (STL Exception)\n\tDetails:%s", ex.what());
		provider.reset();
		allocError.reset(new Exception::RuntimeError(ex));
	}
}

CpuProviderHolder::~CpuProviderHolder()
{
	// A provider whose Allocate failed was already destroyed in the constructor, so Release runs
	// only after a successful Allocate.
	if (provider)
		RunIgnoringErrors("CpuProviderHolder", [this] { provider->Release(); });
}

// Each initializer hands a new provider to a CpuProviderHolder, which owns it and allocates it at
// once. All six are made whatever the settings say, so a later change of settings needs only a new
// selection.
VuCpuProviderSet::VuCpuProviderSet()
	: superVu0(new SuperVU0Provider)
	, superVu1(new SuperVU1Provider)
	, microVu0(new MicroVU0Provider)
	, microVu1(new MicroVU1Provider)
	, interpVu0(new Vu0InterpreterProvider)
	, interpVu1(new Vu1InterpreterProvider)
{
}

// Reserves one recompiler; a failure is kept, logged and the half-made reservation freed.
static void ReserveRecompiler(void (*reserve)(), void (*release)(), const char* failText,
	std::unique_ptr<Exception::BaseException>& error)
{
	// Only RuntimeError counts as a recompiler that is unavailable; other exception types pass
	// through to whoever constructs the pack.
	try
	{
		reserve();
	}
	catch (const Exception::RuntimeError& ex)
	{
		error.reset(ex.Clone());
		ConsoleErrorW(MainConsole, L"%ls%ls", wxString::FromUTF8(failText).wc_str(), ex.FormatDiagnostic().wc_str());
		release();
	}
}

SysCpuProviderPack::SysCpuProviderPack()
{
	ConsoleWriteLine(MainConsole, "Allocating memory for recompilers...");
	vuProviders.reset(new VuCpuProviderSet);
	ReserveRecompiler(eeRecompilerCpu.reserve, eeRecompilerCpu.release, "EE Recompiler Allocation Failed:\n",
		eeRecError);
	ReserveRecompiler(iopRecompilerCpu.reserve, iopRecompilerCpu.release, "IOP Recompiler Allocation Failed:\n",
		iopRecError);
	// Skipped while either superVU provider survives, since that one is still in use.
	if (!vuProviders->superVu0.provider && !vuProviders->superVu1.provider)
		svuRecRelease(-1);
}

SysCpuProviderPack::~SysCpuProviderPack()
{
	// Runs before the members are destroyed, so the shared recompiler resources go first and the
	// providers' own Release calls follow.
	CleanupMess();
}

void SysCpuProviderPack::CleanupMess() noexcept
{
	RunIgnoringErrors("SysCpuProviderPack::CleanupMess", [] {
		nVifClose(0);
		nVifClose(1);
		svuRecRelease(0);
		svuRecRelease(1);
		iopRecompilerCpu.release();
		eeRecompilerCpu.release();
	});
}

// Reports only failures that matter under the given settings. With Rec_EnableVU0 and
// Rec_UseMicroVU0 set, a missing microVu0 counts but a missing superVu0 does not; with
// Rec_EnableVU0 clear, neither does.
bool SysCpuProviderPack::HadSomeFailures(const RecompilerConfig& rec) const
{
	const VuCpuProviderSet& vu = *vuProviders;
	return (rec.Get(Rec_EnableEE) && eeRecError) || (rec.Get(Rec_EnableIOP) && iopRecError)
		|| (rec.Get(Rec_EnableVU0) && rec.Get(Rec_UseMicroVU0) && !vu.microVu0.provider)
		|| (rec.Get(Rec_EnableVU1) && rec.Get(Rec_UseMicroVU1) && !vu.microVu1.provider)
		|| (rec.Get(Rec_EnableVU0) && !rec.Get(Rec_UseMicroVU0) && !vu.superVu0.provider)
		|| (rec.Get(Rec_EnableVU1) && !rec.Get(Rec_UseMicroVU1) && !vu.superVu1.provider);
}

// The unit's recompiler when the settings ask for one that exists, else its interpreter.
static VuCpuProvider* SelectVu(const RecompilerConfig& rec, int enableBit, int microBit,
	const CpuProviderHolder& micro, const CpuProviderHolder& super, const CpuProviderHolder& interp)
{
	if (rec.Get(enableBit))
	{
		// If the chosen recompiler is missing, the other one is not tried: a request for microVU
		// without a provider ends at the interpreter, even when superVU is available.
		VuCpuProvider* chosen = rec.Get(microBit) ? micro.provider.get() : super.provider.get();
		if (chosen)
			return chosen;
	}
	return interp.provider.get();
}

void SysSelectCpuProviders(SysCpuProviderPack& pack)
{
	const RecompilerConfig& rec = emuConfig.cpu.recompiler;
	eeActiveCpu = rec.Get(Rec_EnableEE) && pack.IsRecAvailableEE() ? &eeRecompilerCpu : &eeInterpreterCpu;
	iopActiveCpu = rec.Get(Rec_EnableIOP) && pack.IsRecAvailableIOP() ? &iopRecompilerCpu : &iopInterpreterCpu;
	const VuCpuProviderSet& vu = *pack.vuProviders;
	vu0ActiveCpu = SelectVu(rec, Rec_EnableVU0, Rec_UseMicroVU0, vu.microVu0, vu.superVu0, vu.interpVu0);
	vu1ActiveCpu = SelectVu(rec, Rec_EnableVU1, Rec_UseMicroVU1, vu.microVu1, vu.superVu1, vu.interpVu1);
}

// Savestate loading calls this before it overwrites main memory and again before the registers,
// because translated code reflects the old contents.
void SysClearExecutionCache()
{
	// Before the application made its engines nothing has been translated.
	if (!sysCpuProviders)
		return;
	SysCpuProviderPack& pack = *sysCpuProviders;
	// Selection comes first, so that the resets below reach the engines that will run next and not
	// those of earlier settings.
	SysSelectCpuProviders(pack);
	svuRecReset(-1);
	eeActiveCpu->reset();
	iopActiveCpu->reset();
	// The EE recompiler translates COP2 macro instructions through microVU's VU0.
	if (emuConfig.cpu.recompiler.Get(Rec_EnableEE) && pack.IsRecAvailableEE() && pack.vuProviders->microVu0.provider)
		pack.vuProviders->microVu0.provider->Reset();
	vu0ActiveCpu->Reset();
	vu1ActiveCpu->Reset();
	for (int vif = 0; vif < 2; vif++)
	{
		VifUnpackState& state = vifUnpackState[vif];
		// Bytes carried over from an unfinished unpack belong to the old data stream and must not
		// be joined to the next one.
		std::memset(state.carryBuffer, 0, sizeof(state.carryBuffer));
		state.carrySize = 0;
		state.vifIndex = vif;
		nVifReset(vif);
	}
}

// ---------------------------------------------------------------------------------------
// Small services

wxString SysGetDiscId()
{
	if (!cdvdDiscSerial.IsEmpty())
		return cdvdDiscSerial;
	// Without a serial the ELF's CRC stands in, zero-padded to eight lowercase digits: 0x1A2B
	// gives "00001a2b". SaveStateFile prints the same CRC in uppercase.
	return wxString::Format(L"%8.8x", bootElfCrc);
}

#ifndef ORVEX_REVISION
#define ORVEX_REVISION 0
#endif
#ifndef ORVEX_BUILD_TAG
// A build that defines its own tag must supply a quoted string, because it is printed through %s.
#define ORVEX_BUILD_TAG ""
#endif

// Feature names joined by ".. ".
static wxString JoinFeatures(const std::initializer_list<std::pair<bool, const char*>>& features)
{
	wxString text;
	for (const auto& feature : features)
	{
		if (!feature.first)
			continue;
		// The separator goes in front of every name but the first one kept, so skipped features
		// leave no stray dots: MMX set, SSE clear and SSE2 set give "MMX.. SSE2".
		if (!text.IsEmpty())
			text += L".. ";
		text += wxString::FromUTF8(feature.second);
	}
	return text;
}

void SysLogMachineCaps()
{
	// __DATE__ is joined to the format when this file is compiled, so an incremental build that
	// skips this file keeps the older date.
	ConsoleWriteLineColored(MainConsole, 12, "Orvex %u.%u.%u.r%d %s - compiled on " __DATE__, ORVEX_VERSION_MAJOR,
		ORVEX_VERSION_MINOR, ORVEX_VERSION_PATCH, ORVEX_REVISION, ORVEX_BUILD_TAG);
	ConsoleWriteLine(MainConsole, "Savestate version: 0x%x", SaveStateVersion);
	ConsoleWriteLine(MainConsole, "%s", "");

	// In MHz, split below into whole GHz and three padded decimals: 3050 gives 3 and 50, printed
	// as "3.050". The 64-bit value is narrowed to int there because %d reads an int.
	const s64 speed = hostCpu.MeasureSpeedMHz();
	ConsoleWriteLineColored(MainConsole, 10, "x86-32 Init:");
	{
		ConsoleIndentGuard indent(1);
		ConsoleWriteLine(MainConsole,
			"CPU vendor name  =  %s\nFamilyID         =  %x\nx86Family        =  %s\nCPU speed        =  %d.%03d ghz\n"
			"Cores            =  %d physical [%d logical]\nx86PType         =  %s\nx86Flags         =  %8.8x %8.8x\n"
			"x86EFlags        =  %8.8x",
			hostCpu.VendorName, hostCpu.FamilyID, hostCpu.x86Family, int(speed / 1000), int(speed % 1000),
			int(hostCpu.PhysicalCores), int(hostCpu.LogicalCores), hostCpu.TypeName(), hostCpu.x86Flags,
			hostCpu.x86Flags2, hostCpu.x86EFlags);
	}
	ConsoleWriteLine(MainConsole, "%s", "");

	const u32 bits = hostCpu.FeatureBits;
	// SSE4.2 is tested directly in x86Flags2, while the other names come from FeatureBits.
	wxString features = JoinFeatures({{(bits & HostCpu_MMX) != 0, "MMX"}, {(bits & HostCpu_SSE) != 0, "SSE"},
		{(bits & HostCpu_SSE2) != 0, "SSE2"}, {(bits & HostCpu_SSE3) != 0, "SSE3"},
		{(bits & HostCpu_SSSE3) != 0, "SSSE3"}, {(bits & HostCpu_SSE41) != 0, "SSE4.1"},
		{(hostCpu.x86Flags2 & (1u << 20)) != 0, "SSE4.2"}});
	// Leaf 0x80000001: EDX 22 MMX extensions, 31 3DNow!, 30 3DNow! extensions; ECX 6 SSE4a.
	const wxString extended = JoinFeatures({{(hostCpu.x86EFlags & (1u << 22)) != 0, "MMX2  "},
		{(hostCpu.x86EFlags & (1u << 31)) != 0, "3DNOW "}, {(hostCpu.x86EFlags & (1u << 30)) != 0, "3DNOW2"},
		{(hostCpu.x86EFlags2 & (1u << 6)) != 0, "SSE4a "}});
	// The extended names get a line of their own, and the line break is added only when there is
	// at least one.
	if (!extended.IsEmpty())
		features += L"\n" + extended;
	ConsoleWriteLineColored(MainConsole, 10, "x86 Features Detected:");
	{
		ConsoleIndentGuard indent(1);
		ConsoleWriteLineW(MainConsole, L"%ls", features.wc_str());
	}
	ConsoleWriteLine(MainConsole, "%s", "");
}
