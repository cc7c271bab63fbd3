// The interpreter routines of the R5900 loads and stores, aligned, unaligned and quadword. They
// reach guest memory through the virtual page map, directly for memory pages, and raise the
// address error of a misaligned access before touching memory.
#include "InterpLoadStore.h"

#include "InterpOperands.h"
#include "Memory.h"
#include "R5900Exceptions.h"

#include <cstring>

namespace
{
	using namespace intOperands;

	// Memory pages are read and written in place; handler pages go through the access routines
	// of the page map.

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
}

bool intLoadWord(u32 addr, u32& value)
{
	return memLoad(addr, value);
}

namespace R5900Interp
{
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
}
