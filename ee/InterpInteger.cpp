// The interpreter routines of the R5900 integer instructions and the DECI2 debug service
// behind SYSCALL. They run inside intExecInstruction with pc already past the instruction and
// reach guest memory through the virtual page map, directly for memory pages.
#include "InterpInteger.h"

#include "InterpCore.h"
#include "InterpMmi.h"
#include "Dma.h"
#include "Memory.h"
#include "R5900Exceptions.h"

#include "System/ShiftJis.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"
#include "vu/Cop2.h"

#include <cstring>
#include <string>

u32 deci2Addr = 0;
u32 deci2Handler = 0;
char deci2Buffer[256];

namespace
{
	inline s64 immS() { return static_cast<s16>(eeRegs.code); }
	inline u64 immZ() { return eeRegs.code & 0xffff; }

	inline R5900Quad& rs() { return eeRegs.gpr[rsField()]; }
	inline R5900Quad& rt() { return eeRegs.gpr[rtField()]; }
	inline s64 sext32(u32 value) { return static_cast<s32>(value); }
	// The address of the instruction being executed.
	inline u32 thisPc() { return eeRegs.pc - 4; }

	// Writes of register 0 are dropped; the other effects of an instruction still happen.
	inline void setRd(s64 value)
	{
		if (rdField())
			eeRegs.gpr[rdField()].SD[0] = value;
	}
	inline void setRt(s64 value)
	{
		if (rtField())
			eeRegs.gpr[rtField()].SD[0] = value;
	}

	inline u32 effectiveAddress() { return rs().UL[0] + static_cast<u32>(immS()); }

	// ---------------------------------------------------------------------------------
	// Guest memory. Memory pages are read and written in place; handler pages go through
	// the access routines of the page map.

	inline uptr directHost(u32 addr, u32 entry) { return static_cast<uptr>(addr + entry); }

	template <typename T>
	T handlerRead(u32 addr);
	template <>
	u8 handlerRead<u8>(u32 addr) { return vtlbRead8(addr); }
	template <>
	u16 handlerRead<u16>(u32 addr) { return vtlbRead16(addr); }
	template <>
	u32 handlerRead<u32>(u32 addr) { return vtlbRead32(addr); }
	template <>
	u64 handlerRead<u64>(u32 addr)
	{
		u64 value = 0;
		vtlbRead64(addr, &value);
		return value;
	}

	inline void handlerWrite(u32 addr, u8 value) { vtlbWrite8(addr, value); }
	inline void handlerWrite(u32 addr, u16 value) { vtlbWrite16(addr, value); }
	inline void handlerWrite(u32 addr, u32 value) { vtlbWrite32(addr, value); }
	inline void handlerWrite(u32 addr, u64 value) { vtlbWrite64(addr, &value); }

	// Returns false when the access raised a guest exception (an unconnected physical page
	// enters the TLB miss from inside its handler): the load then leaves its destination
	// alone, as the processor does, instead of writing the handler's 0 over it.
	template <typename T>
	inline bool memLoad(u32 addr, T& value)
	{
		const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
		if (static_cast<s32>(addr + entry) >= 0)
		{
			std::memcpy(&value, reinterpret_cast<const void*>(directHost(addr, entry)), sizeof(T));
			return true;
		}
		const u32 pc = eeRegs.pc;
		value = handlerRead<T>(addr);
		return eeRegs.pc == pc;
	}

	template <typename T>
	inline void memStore(u32 addr, T value)
	{
		const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
		if (static_cast<s32>(addr + entry) >= 0)
			std::memcpy(reinterpret_cast<void*>(directHost(addr, entry)), &value, sizeof(T));
		else
			handlerWrite(addr, value);
	}

	inline void checkAligned(u32 addr, u32 mask, bool onWrite)
	{
		if (addr & mask)
			throw R5900Exception::AddressError(addr, onWrite);
	}

	// A load always performs its access, also with rt = 0 (handlers may have side effects).
	// Unsigned is the access width, Value the type whose extension rt receives.
	template <typename Unsigned, typename Value>
	inline void loadInto(u32 alignMask)
	{
		const u32 addr = effectiveAddress();
		checkAligned(addr, alignMask, false);
		Unsigned value;
		if (memLoad(addr, value))
			setRt(static_cast<s64>(static_cast<Value>(value)));
	}

	template <typename T>
	inline void storeFrom(u32 alignMask)
	{
		const u32 addr = effectiveAddress();
		checkAligned(addr, alignMask, true);
		memStore(addr, static_cast<T>(rt().UD[0]));
	}

	// ---------------------------------------------------------------------------------
	// Exceptions raised by the instruction being executed

	void raiseAt(u32 causeCode)
	{
		eeRegs.pc = thisPc();
		eeExceptionEntry(causeCode, eeRegs.pc);
	}

	void overflow()
	{
		eeExceptionEntry(CAUSE_OVERFLOW, thisPc());
	}

	void trapIf(bool condition)
	{
		if (!condition)
			return;
		ConsoleWarning(MainConsole, "Trap exception at 0x%08x", thisPc());
		raiseAt(CAUSE_TRAP);
	}

	// 32-bit forms: the sum of the sign-extended operands must fit in 32 bits.
	inline bool fits32(s64 value) { return value == static_cast<s32>(value); }

	// ---------------------------------------------------------------------------------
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

bool intLoadWord(u32 addr, u32& value)
{
	return memLoad(addr, value);
}

// ---------------------------------------------------------------------------------------
// DECI2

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

namespace R5900Interp
{
	void Unknown()
	{
	}

	void MMI_Unknown() { ConsoleWarning(MainConsole, "Unknown MMI opcode called"); }
	void COP0_Unknown() { ConsoleWarning(MainConsole, "Unknown COP0 opcode called"); }
	void COP1_Unknown() { ConsoleWarning(MainConsole, "Unknown FPU/COP1 opcode called"); }

	// -------------------------------------------------------------------------------------
	// Immediate arithmetic and logic

	void ADDI()
	{
		const s64 sum = sext32(rs().UL[0]) + immS();
		if (!fits32(sum))
			return overflow();
		setRt(static_cast<s32>(sum));
	}

	void ADDIU() { setRt(sext32(rs().UL[0] + static_cast<u32>(immS()))); }

	void DADDI()
	{
		const s64 a = rs().SD[0];
		const s64 sum = static_cast<s64>(static_cast<u64>(a) + static_cast<u64>(immS()));
		if (((a ^ sum) & (immS() ^ sum)) < 0)
			return overflow();
		setRt(sum);
	}

	void DADDIU() { setRt(static_cast<s64>(rs().UD[0] + static_cast<u64>(immS()))); }
	void SLTI() { setRt(rs().SD[0] < immS() ? 1 : 0); }
	void SLTIU() { setRt(rs().UD[0] < static_cast<u64>(immS()) ? 1 : 0); }
	void ANDI() { setRt(static_cast<s64>(rs().UD[0] & immZ())); }
	void ORI() { setRt(static_cast<s64>(rs().UD[0] | immZ())); }
	void XORI() { setRt(static_cast<s64>(rs().UD[0] ^ immZ())); }
	void LUI() { setRt(sext32(static_cast<u32>(eeRegs.code << 16))); }

	// -------------------------------------------------------------------------------------
	// Register arithmetic and logic

	void ADD()
	{
		const s64 sum = sext32(rs().UL[0]) + sext32(rt().UL[0]);
		if (!fits32(sum))
			return overflow();
		setRd(static_cast<s32>(sum));
	}

	void ADDU() { setRd(sext32(rs().UL[0] + rt().UL[0])); }

	// Overflow of the true difference, so that subtracting the most negative value
	// overflows for a non-negative minuend only, as MIPS defines it. Deliberately not the
	// sum of rs and the negated rt: that negation wraps, and would flag negative minuends.
	void SUB()
	{
		const s64 diff = sext32(rs().UL[0]) - sext32(rt().UL[0]);
		if (!fits32(diff))
			return overflow();
		setRd(static_cast<s32>(diff));
	}

	void SUBU() { setRd(sext32(rs().UL[0] - rt().UL[0])); }

	void DADD()
	{
		const s64 a = rs().SD[0];
		const s64 b = rt().SD[0];
		const s64 sum = static_cast<s64>(static_cast<u64>(a) + static_cast<u64>(b));
		if (((a ^ sum) & (b ^ sum)) < 0)
			return overflow();
		setRd(sum);
	}

	void DADDU() { setRd(static_cast<s64>(rs().UD[0] + rt().UD[0])); }

	// As SUB: the true difference's overflow (operands of different signs, result of the
	// subtrahend's sign), not that of rs plus a wrapped negation of rt.
	void DSUB()
	{
		const s64 a = rs().SD[0];
		const s64 b = rt().SD[0];
		const s64 diff = static_cast<s64>(static_cast<u64>(a) - static_cast<u64>(b));
		if (((a ^ b) & (a ^ diff)) < 0)
			return overflow();
		setRd(diff);
	}

	void DSUBU() { setRd(static_cast<s64>(rs().UD[0] - rt().UD[0])); }
	void AND() { setRd(static_cast<s64>(rs().UD[0] & rt().UD[0])); }
	void OR() { setRd(static_cast<s64>(rs().UD[0] | rt().UD[0])); }
	void XOR() { setRd(static_cast<s64>(rs().UD[0] ^ rt().UD[0])); }
	void NOR() { setRd(static_cast<s64>(~(rs().UD[0] | rt().UD[0]))); }
	void SLT() { setRd(rs().SD[0] < rt().SD[0] ? 1 : 0); }
	void SLTU() { setRd(rs().UD[0] < rt().UD[0] ? 1 : 0); }

	void MOVZ()
	{
		if (rt().UD[0] == 0)
			setRd(rs().SD[0]);
	}

	void MOVN()
	{
		if (rt().UD[0] != 0)
			setRd(rs().SD[0]);
	}

	// -------------------------------------------------------------------------------------
	// Shifts

	void SLL() { setRd(sext32(rt().UL[0] << saField())); }
	void SRL() { setRd(sext32(rt().UL[0] >> saField())); }
	void SRA() { setRd(rt().SL[0] >> saField()); }
	void SLLV() { setRd(sext32(rt().UL[0] << (rs().UL[0] & 31))); }
	void SRLV() { setRd(sext32(rt().UL[0] >> (rs().UL[0] & 31))); }
	void SRAV() { setRd(rt().SL[0] >> (rs().UL[0] & 31)); }
	void DSLL() { setRd(static_cast<s64>(rt().UD[0] << saField())); }
	void DSRL() { setRd(static_cast<s64>(rt().UD[0] >> saField())); }
	void DSRA() { setRd(rt().SD[0] >> saField()); }
	void DSLL32() { setRd(static_cast<s64>(rt().UD[0] << (saField() + 32))); }
	void DSRL32() { setRd(static_cast<s64>(rt().UD[0] >> (saField() + 32))); }
	void DSRA32() { setRd(rt().SD[0] >> (saField() + 32)); }
	void DSLLV() { setRd(static_cast<s64>(rt().UD[0] << (rs().UL[0] & 63))); }
	void DSRLV() { setRd(static_cast<s64>(rt().UD[0] >> (rs().UL[0] & 63))); }
	void DSRAV() { setRd(rt().SD[0] >> (rs().UL[0] & 63)); }

	// -------------------------------------------------------------------------------------
	// Multiply and divide. The R5900's MULT/MULTU also write LO to rd.

	void MULT()
	{
		intMultiply(0, 0, true);
		setRd(eeRegs.lo.SD[0]);
	}

	void MULTU()
	{
		intMultiply(0, 0, false);
		setRd(eeRegs.lo.SD[0]);
	}

	void DIV() { intDivide(0, 0, true); }
	void DIVU() { intDivide(0, 0, false); }

	void MFHI() { setRd(eeRegs.hi.SD[0]); }
	void MTHI() { eeRegs.hi.SD[0] = rs().SD[0]; }
	void MFLO() { setRd(eeRegs.lo.SD[0]); }
	void MTLO() { eeRegs.lo.SD[0] = rs().SD[0]; }

	// -------------------------------------------------------------------------------------
	// Shift-amount register (a byte count)

	void MFSA() { setRd(eeRegs.sa); }
	void MTSA() { eeRegs.sa = rs().UL[0] & 15; }
	void MTSAB() { eeRegs.sa = (rs().UL[0] ^ static_cast<u32>(immZ())) & 15; }
	void MTSAH() { eeRegs.sa = ((rs().UL[0] ^ static_cast<u32>(immZ())) & 7) * 2; }

	// -------------------------------------------------------------------------------------
	// Loads and stores

	void LB() { loadInto<u8, s8>(0); }
	void LBU() { loadInto<u8, u8>(0); }
	void LH() { loadInto<u16, s16>(1); }
	void LHU() { loadInto<u16, u16>(1); }
	void LW() { loadInto<u32, s32>(3); }
	void LWU() { loadInto<u32, u32>(3); }
	void LD() { loadInto<u64, s64>(7); }
	void SB() { storeFrom<u8>(0); }
	void SH() { storeFrom<u16>(1); }
	void SW() { storeFrom<u32>(3); }
	void SD() { storeFrom<u64>(7); }

	// LQ and SQ ignore the low four address bits.
	void LQ()
	{
		const u32 addr = effectiveAddress() & ~15u;
		alignas(16) R5900Quad value;
		const u32 pc = eeRegs.pc;
		vtlbRead128(addr, &value);
		if (rtField() && eeRegs.pc == pc)
			rt() = value;
	}

	void SQ()
	{
		alignas(16) R5900Quad value = rt();
		vtlbWrite128(effectiveAddress() & ~15u, &value);
	}

	// Unaligned word and doubleword accesses, by the little-endian MIPS rules: k is the byte
	// offset inside the aligned unit, which is always read and, for stores, written back.
	namespace
	{
		template <typename Unit, typename Merge>
		inline void unalignedLoad(Merge merge)
		{
			const u32 addr = effectiveAddress();
			Unit unit;
			if (memLoad(addr & ~(sizeof(Unit) - 1), unit))
				merge(unit, addr & (sizeof(Unit) - 1));
		}

		template <typename Unit, typename Merge>
		inline void unalignedStore(Merge merge)
		{
			const u32 addr = effectiveAddress();
			const u32 aligned = addr & ~(sizeof(Unit) - 1);
			Unit unit;
			if (memLoad(aligned, unit))
				memStore(aligned, static_cast<Unit>(merge(unit, addr & (sizeof(Unit) - 1))));
		}

		// Mask of the low n bits (n = 0 ... 64).
		inline u64 lowBits(u32 n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

		const u32 wordLeftShift[4] = {24, 16, 8, 0};
		const u32 wordRightShift[4] = {0, 8, 16, 24};
	}

	void LWL()
	{
		static const u32 mask[4] = {0x00ffffff, 0x0000ffff, 0x000000ff, 0};
		unalignedLoad<u32>([](u32 word, u32 k) { setRt(sext32((word << wordLeftShift[k]) | (rt().UL[0] & mask[k]))); });
	}

	void LWR()
	{
		static const u32 mask[4] = {0, 0xff000000, 0xffff0000, 0xffffff00};
		unalignedLoad<u32>([](u32 word, u32 k) {
			if (!rtField())
				return;
			const u32 low = (word >> wordRightShift[k]) | (rt().UL[0] & mask[k]);
			// Only a full word replaces bits 32-63.
			if (k == 0)
				rt().SD[0] = sext32(low);
			else
				rt().UL[0] = low;
		});
	}

	void SWL()
	{
		static const u32 mask[4] = {0xffffff00, 0xffff0000, 0xff000000, 0};
		unalignedStore<u32>([](u32 word, u32 k) { return (rt().UL[0] >> wordLeftShift[k]) | (word & mask[k]); });
	}

	void SWR()
	{
		static const u32 mask[4] = {0, 0x000000ff, 0x0000ffff, 0x00ffffff};
		unalignedStore<u32>([](u32 word, u32 k) { return (rt().UL[0] << wordRightShift[k]) | (word & mask[k]); });
	}

	void LDL()
	{
		unalignedLoad<u64>([](u64 dword, u32 k) {
			setRt(static_cast<s64>((dword << (56 - 8 * k)) | (rt().UD[0] & lowBits(56 - 8 * k))));
		});
	}

	void LDR()
	{
		unalignedLoad<u64>([](u64 dword, u32 k) {
			setRt(static_cast<s64>((dword >> (8 * k)) | (rt().UD[0] & ~lowBits(64 - 8 * k))));
		});
	}

	void SDL()
	{
		unalignedStore<u64>([](u64 dword, u32 k) { return (rt().UD[0] >> (56 - 8 * k)) | (dword & ~lowBits(8 * k + 8)); });
	}

	void SDR()
	{
		unalignedStore<u64>([](u64 dword, u32 k) { return (rt().UD[0] << (8 * k)) | (dword & lowBits(8 * k)); });
	}

	// -------------------------------------------------------------------------------------
	// SYSCALL, BREAK and traps

	void SYSCALL()
	{
		const u32 v1 = eeRegs.gpr[3].UL[0];
		const u8 call = static_cast<s32>(v1) < 0 ? static_cast<u8>(0u - v1) : static_cast<u8>(v1);
		if (call == 0x7c)
		{
			const u32 a0 = eeRegs.gpr[4].UL[0];
			const u32 a1 = eeRegs.gpr[5].UL[0];
			if (a0 == 0x10)
			{
				if (sysConsoleLog.eeConsole.IsActive())
					printGuestText(vtlbRead32(a1) & 0x1fffffff);
			}
			else
			{
				// A copy of the argument block's three words: the guest may place it unaligned
				// or across two pages.
				u32 block[3];
				bool inMemory = true;
				for (u32 n = 0; n < 3 && inMemory; n++)
					inMemory = physicalWord(a1 + 4 * n, block[n]);
				Deci2Call(a0, inMemory ? block : nullptr);
			}
		}
		raiseAt(CAUSE_SYSCALL);
	}

	void BREAK() { raiseAt(CAUSE_BREAK); }

	void TGE() { trapIf(rs().SD[0] >= rt().SD[0]); }
	void TGEU() { trapIf(rs().UD[0] >= rt().UD[0]); }
	void TLT() { trapIf(rs().SD[0] < rt().SD[0]); }
	void TLTU() { trapIf(rs().UD[0] < rt().UD[0]); }
	void TEQ() { trapIf(rs().UD[0] == rt().UD[0]); }
	void TNE() { trapIf(rs().UD[0] != rt().UD[0]); }
	void TGEI() { trapIf(rs().SD[0] >= immS()); }
	void TGEIU() { trapIf(rs().UD[0] >= static_cast<u64>(immS())); }
	void TLTI() { trapIf(rs().SD[0] < immS()); }
	void TLTIU() { trapIf(rs().UD[0] < static_cast<u64>(immS())); }
	void TEQI() { trapIf(rs().SD[0] == immS()); }
	void TNEI() { trapIf(rs().SD[0] != immS()); }

	// -------------------------------------------------------------------------------------
	// Hints and the coprocessor-2 dispatch

	void SYNC() {}
	void CACHE() {}
	void PREF() {}

	void COP2() { cop2OpTable[rsField()](); }
}
