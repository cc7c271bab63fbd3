// The machine's host memory (SysAllocVM) and the set of execution engines from which the
// active ones are chosen (SysCpuProviderPack), with the selection and the cache clear.
#pragma once

#include "Utilities/Exceptions.h"
#include "vu/VuCpuProvider.h"

#include <memory>

struct RecompilerConfig;

// Reserves the machine's memory on construction and gives it back on destruction; a failed
// construction leaves nothing reserved.
class SysAllocVM
{
public:
	SysAllocVM();
	~SysAllocVM();
	SysAllocVM(const SysAllocVM&) = delete;
	SysAllocVM& operator=(const SysAllocVM&) = delete;

	// Gives back only what this object handed out; safe to run again.
	void CleanupMess() noexcept;

private:
	bool carvedIop = false;
	bool carvedVu = false;
	bool carvedEe = false;
};

// One VU engine, allocated for the life of the pack; empty when its allocation failed.
struct CpuProviderHolder
{
	std::unique_ptr<VuCpuProvider> provider;
	std::unique_ptr<Exception::BaseException> allocError;

	explicit CpuProviderHolder(VuCpuProvider* created);
	~CpuProviderHolder();
	CpuProviderHolder(const CpuProviderHolder&) = delete;
	CpuProviderHolder& operator=(const CpuProviderHolder&) = delete;
};

struct VuCpuProviderSet
{
	CpuProviderHolder superVu0;
	CpuProviderHolder superVu1;
	CpuProviderHolder microVu0;
	CpuProviderHolder microVu1;
	CpuProviderHolder interpVu0;
	CpuProviderHolder interpVu1;

	VuCpuProviderSet();
};

class SysCpuProviderPack
{
public:
	std::unique_ptr<Exception::BaseException> eeRecError;
	std::unique_ptr<Exception::BaseException> iopRecError;
	std::unique_ptr<VuCpuProviderSet> vuProviders;

	SysCpuProviderPack();
	~SysCpuProviderPack();
	SysCpuProviderPack(const SysCpuProviderPack&) = delete;
	SysCpuProviderPack& operator=(const SysCpuProviderPack&) = delete;

	void CleanupMess() noexcept;
	// A recompiler the word asks for could not be allocated.
	bool HadSomeFailures(const RecompilerConfig& recompiler) const;
	bool IsRecAvailableEE() const { return !eeRecError; }
	bool IsRecAvailableIOP() const { return !iopRecError; }
};

// The application's pack (owned by the application; null before start-up).
extern SysCpuProviderPack* sysCpuProviders;

extern void SysSelectCpuProviders(SysCpuProviderPack& pack);
// Selects the engines from the settings and drops all translated code.
extern void SysClearExecutionCache();
// The disc's serial, else its checksum as eight hex digits.
extern wxString SysGetDiscId();
extern void SysLogMachineCaps();
