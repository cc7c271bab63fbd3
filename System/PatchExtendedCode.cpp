// The cheat-device code interpreter behind "extended" EE entries: one step per entry, with
// the multi-line codes (increments by the next line, serial writes, copies, pointer chains)
// and the skip counts of the conditionals carried in extendedCodeState from entry to entry.
#include "Patch.h"

#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "Utilities/Console.h"

namespace
{
	ExtendedCodeState& state = extendedCodeState;

	inline u32 addr28(u32 address)
	{
		return address & 0x0fffffff;
	}

	// A pointer of 0 (ignoring the top nibble and the low two bits) means the game has not
	// set it up yet: the write is left out.
	inline bool pointerSet(u32 pointer)
	{
		return (pointer & 0x0ffffffc) != 0;
	}

	void writeSized(u32 address, u32 value, u32 sizeClass)
	{
		switch (sizeClass)
		{
			case 0: vtlbWrite8(address, static_cast<u8>(value)); break;
			case 1: vtlbWrite16(address, static_cast<u16>(value)); break;
			case 2: vtlbWrite32(address, value); break;
			default: break;
		}
	}

	void finalPointerWrite()
	{
		writeSized(state.address, state.value, state.sizeClass);
	}

	// Follows one offset of a pointer chain; true when the chain ended with this level.
	bool followLevel(u32 pointer, u32 offset)
	{
		state.address = pointer + offset;
		if (--state.count != 0)
			return false;
		state.pendingCode = 0;
		if (pointerSet(pointer))
			finalPointerWrite();
		return true;
	}

	void pointerWriteSecondLine(u32 x, u32 d)
	{
		const u32 pointer = vtlbRead32(state.address);
		if (state.value == 0)
		{
			// One level: X is an index whose size class follows from its range.
			u32 target;
			if (x < 0x100)
			{
				state.sizeClass = 0;
				target = pointer + x;
			}
			else if (x < 0x1000)
			{
				state.sizeClass = 1;
				target = pointer + 2 * x;
			}
			else
			{
				state.sizeClass = 2;
				target = pointer + 4 * x;
			}
			state.address = target;
			state.pendingCode = 0;
			if (pointerSet(pointer))
				writeSized(target, d, state.sizeClass);
			return;
		}

		state.count = (x & 0xffff) ? (x & 0xffff) : 1;
		state.sizeClass = (x >> 16) & 0xf;
		if (!followLevel(pointer, d))
			state.pendingCode = pointerSet(pointer) ? 0x6001 : 0;
	}

	void pointerWriteFurtherLevels(u32 x, u32 d)
	{
		u32 pointer = vtlbRead32(addr28(state.address));
		if (followLevel(pointer, x))
			return;
		pointer = vtlbRead32(state.address);
		followLevel(pointer, d);
	}

	void copyBytes(u32 dest)
	{
		state.pendingCode = 0;
		// The count comes straight from the cheat line: beyond the size of EE RAM it can only
		// be a broken code, and copying up to 4 GB at every vsync would stall the machine.
		if (state.count > EEMEM_RAM_SIZE)
		{
			ConsoleWarning(MainConsole, "(Patch) Copy code of %u bytes is larger than EE RAM; nothing copied.",
				state.count);
			return;
		}
		for (u32 i = 0; i < state.count; i++)
			vtlbWrite8(dest + i, vtlbRead8(state.address + i));
	}

	void secondLine(u32 x, u32 d)
	{
		switch (state.pendingCode)
		{
			case 0x3040:
				vtlbWrite32(state.address, vtlbRead32(state.address) + x);
				state.pendingCode = 0;
				break;
			case 0x3050:
				vtlbWrite32(state.address, vtlbRead32(state.address) - x);
				state.pendingCode = 0;
				break;
			case 0x4000:
				for (u32 i = 0; i < state.count; i++)
					vtlbWrite32(state.address + i * state.value, x + i * d);
				state.pendingCode = 0;
				break;
			case 0x5000: copyBytes(d); break;
			case 0x6000: pointerWriteSecondLine(x, d); break;
			case 0x6001: pointerWriteFurtherLevels(x, d); break;
			default: state.pendingCode = 0; break;
		}
	}

	void bitOperation(u32 x, u32 d)
	{
		const u32 a = addr28(x);
		switch (d & 0x00f00000)
		{
			case 0x000000: vtlbWrite8(a, vtlbRead8(a) | (d & 0xff)); break;
			case 0x100000: vtlbWrite16(a, vtlbRead16(a) | (d & 0xffff)); break;
			case 0x200000: vtlbWrite8(a, vtlbRead8(a) & (d & 0xff)); break;
			case 0x300000: vtlbWrite16(a, vtlbRead16(a) & (d & 0xffff)); break;
			case 0x400000: vtlbWrite8(a, vtlbRead8(a) ^ (d & 0xff)); break;
			case 0x500000: vtlbWrite16(a, vtlbRead16(a) ^ (d & 0xffff)); break;
			default: break;
		}
	}

	void newCode(u32 x, u32 d)
	{
		// The increments of the 0x30 codes address D itself, not D with its top nibble cut.
		switch (x & 0xffff0000)
		{
			case 0x30000000: vtlbWrite8(d, vtlbRead8(d) + (x & 0xff)); return;
			case 0x30100000: vtlbWrite8(d, vtlbRead8(d) - (x & 0xff)); return;
			case 0x30200000: vtlbWrite16(d, vtlbRead16(d) + (x & 0xffff)); return;
			case 0x30300000: vtlbWrite16(d, vtlbRead16(d) - (x & 0xffff)); return;
			case 0x30400000:
				state.pendingCode = 0x3040;
				state.address = d;
				return;
			case 0x30500000:
				state.pendingCode = 0x3050;
				state.address = d;
				return;
			default: break;
		}

		switch (x >> 28)
		{
			case 0x0: vtlbWrite8(addr28(x), static_cast<u8>(d)); return;
			case 0x1: vtlbWrite16(addr28(x), static_cast<u16>(d)); return;
			case 0x2: vtlbWrite32(addr28(x), d); return;
			case 0x4:
				state.address = addr28(x);
				state.count = d >> 16;
				state.value = (d & 0xffff) * 4;
				state.pendingCode = 0x4000;
				return;
			case 0x5:
				state.address = addr28(x);
				state.count = d;
				state.pendingCode = 0x5000;
				return;
			case 0x6:
				state.address = addr28(x);
				state.value = d;
				state.count = 0;
				state.pendingCode = 0x6000;
				return;
			case 0x7: bitOperation(x, d); return;
			case 0xe:
				if ((d & 0xc0000000) == 0 && vtlbRead16(addr28(d)) != (x & 0xffff))
					state.skipCount = (x >> 16) & 0xfff;
				return;
			case 0xf: return;
			default:
				// Every 16-bit comparison of the device comes down to "skip the next line when
				// the halfword differs".
				switch (d & 0xffff0000)
				{
					case 0x000000:
					case 0x100000:
					case 0x200000:
					case 0x300000:
						if (vtlbRead16(addr28(x)) != (d & 0xffff))
							state.skipCount = 1;
						break;
					default: break;
				}
				return;
		}
	}
}

void patchExtendedCode(const PatchEntry& entry)
{
	if (state.skipCount != 0)
	{
		state.skipCount--;
		return;
	}
	const u32 x = entry.address;
	const u32 d = static_cast<u32>(entry.data);
	if (state.pendingCode != 0)
		secondLine(x, d);
	else
		newCode(x, d);
}
