// Host layer: page protection through mprotect on the page-aligned cover of a range.
#include "Utilities/HostPageProtect.h"

#include "Utilities/Console.h"
#include "Utilities/HostErrors.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

size_t HostPageSize()
{
	static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	return pageSize;
}

void HostPageProtect(void* address, size_t size, const PageProtectionMode& mode)
{
	int prot;
	switch (mode.access)
	{
		case PageAccessLevel::None: prot = PROT_NONE; break;
		case PageAccessLevel::Read: prot = PROT_READ; break;
		case PageAccessLevel::ReadWrite: prot = PROT_READ | PROT_WRITE; break;
		default: return; // no access level given: leave the pages as they are
	}
	if (mode.execute)
		prot |= PROT_EXEC;
	// Without this, an empty range at an unaligned address would still round out to one whole
	// page.
	if (size == 0)
		return;

	const uintptr_t pageMask = HostPageSize() - 1;
	// Start rounds down and end rounds up, so everything else on the edge pages changes protection
	// too. With 4096-byte pages, 0x20 bytes at 0x1FF0 cover 0x1000 to 0x3000, two pages.
	const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~pageMask;
	const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + pageMask) & ~pageMask;
	if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0)
	{
		// Fetched before the message is built, since the formatting calls may change errno.
		const int error = HostLastError();
		ConsoleError(MainConsole, "HostPageProtect: protection change refused at 0x%08x (%u bytes, mode %d%s): %s",
			static_cast<unsigned>(start), static_cast<unsigned>(end - start), static_cast<int>(mode.access),
			mode.execute ? "+exec" : "", static_cast<const char*>(HostErrorText(error).utf8_str()));
	}
}
