// The DECI2 debug channel behind SYSCALL 0x7c: the guest's console prints and the send requests
// of its debug-channel protocol, read through the physical map so that nothing beyond memory is
// touched.
#include "Deci2.h"

#include "Dma.h"
#include "Memory.h"
#include "Vtlb.h"

#include "System/ShiftJis.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"

#include <cstring>
#include <string>

u32 deci2Addr = 0;
u32 deci2Handler = 0;
char deci2Buffer[256];

namespace
{
	// Guest text for the debug prints, copied page by page through the physical map and
	// never beyond ordinary memory or GUEST_TEXT_MAX bytes.
	std::string readGuestText(u32 paddr)
	{
		std::string text;
		paddr &= 0x1fffffff;
		while (text.size() < GUEST_TEXT_MAX)
		{
			const char* page = reinterpret_cast<const char*>(vtlbPhysicalHost(paddr & ~VTLB_PAGE_MASK));
			if (!page)
				break;
			u32 offset = paddr & VTLB_PAGE_MASK;
			for (; offset < VTLB_PAGE_SIZE && text.size() < GUEST_TEXT_MAX; offset++)
			{
				if (page[offset] == 0)
					return text;
				text.push_back(page[offset]);
			}
			paddr = (paddr & ~VTLB_PAGE_MASK) + VTLB_PAGE_SIZE;
			if (paddr >= 0x20000000)
				break;
		}
		return text;
	}

	void printGuestText(u32 paddr)
	{
		if (!vtlbPhysicalHost(paddr))
			return;
		wxString text;
		sjisToUnicode(readGuestText(paddr).c_str(), text);
		ConsoleWriteGuestText(text);
	}

	// The data of a DECI2 send request as DMA addresses it: host pointer and the bytes that
	// stay inside its region, or null when DMA cannot reach the address.
	const u8* deci2DmaSource(u32 addr, u32& available)
	{
		const u8* host = dmaTranslateAddr(addr, false);
		if (!host)
			return nullptr;
		available = dmaQwcToRegionEnd(addr) * 16 - (addr & 15);
		return host + (addr & 15);
	}

	// Copies up to size bytes from a physical address, byte by byte through the physical map so
	// that data on two pages is read from both and nothing beyond memory is touched; returns the
	// count copied before the first byte that is not memory.
	u32 readPhysical(u32 paddr, void* dest, u32 size)
	{
		u32 n = 0;
		for (; n < size; n++)
		{
			const u8* byte = vtlbPhysicalHost(paddr + n);
			if (!byte)
				break;
			static_cast<u8*>(dest)[n] = *byte;
		}
		return n;
	}

	bool physicalWord(u32 paddr, u32& value)
	{
		return readPhysical(paddr, &value, 4) == 4;
	}

	void deci2Send()
	{
		if (!deci2Addr)
			return;
		// Words 1 and 3 (length and done word, cleared at the end) must be memory; word 4 (the
		// data address) only for a request with data.
		u32 length, done;
		if (!physicalWord(deci2Addr + 4, length) || !physicalWord(deci2Addr + 12, done))
			return;
		u32 dataWord;
		if (length > 12 && physicalWord(deci2Addr + 16, dataWord))
		{
			const u32 dataAddr = dataWord + 12;
			u32 count = length - 12 < 255 ? length - 12 : 255;
			u32 available = 0;
			const u8* source = deci2DmaSource(dataAddr, available);
			if (source)
			{
				if (count > available)
					count = available;
				std::memcpy(deci2Buffer, source, count);
			}
			else
				count = readPhysical(dataAddr, deci2Buffer, count);
			deci2Buffer[count] = 0;
			if (sysConsoleLog.eeConsole.IsActive())
			{
				wxString text;
				sjisToUnicode(deci2Buffer, text);
				ConsoleWriteGuestText(text);
			}
		}
		for (u32 n = 0; n < 4; n++)
			*vtlbPhysicalHost(deci2Addr + 12 + n) = 0;
	}
}

void deci2Reset()
{
	deci2Addr = 0;
	deci2Handler = 0;
	std::memset(deci2Buffer, 0, sizeof(deci2Buffer));
}

void Deci2Call(u32 type, const u32* block)
{
	switch (type)
	{
	case 1:
		if (block)
		{
			deci2Addr = block[1];
			deci2Handler = block[2];
		}
		else
		{
			deci2Handler = 0;
			DevelWarning("Deci2Call.Open > NULL address ignored.");
		}
		break;
	case 2:
		deci2Addr = 0;
		deci2Handler = 0;
		break;
	case 3:
		deci2Send();
		break;
	case 16:
		if (block && sysConsoleLog.deci2.IsActive())
			printGuestText(block[0]);
		break;
	default:
		break;
	}
}

void deci2SyscallService(u32 a0, u32 a1)
{
	if (a0 == 0x10)
	{
		if (sysConsoleLog.eeConsole.IsActive())
			printGuestText(vtlbRead32(a1) & 0x1fffffff);
		return;
	}
	// A copy of the argument block's three words: the guest may place it unaligned or across
	// two pages.
	u32 block[3];
	bool inMemory = true;
	for (u32 n = 0; n < 3 && inMemory; n++)
		inMemory = physicalWord(a1 + 4 * n, block[n]);
	Deci2Call(a0, inMemory ? block : nullptr);
}
