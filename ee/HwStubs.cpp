// Stand-ins for the EE hardware register handlers and the GS privileged registers until the
// hardware issues bring them; delete with them. Every handler reads and writes the plain
// register image, the behaviour of a register without side effects.
#include "Gs.h"
#include "Hw.h"

#include <cstring>

// Serves guest accesses to the EE hardware and GS privileged registers from two byte arrays, so a
// read gives back the bytes last stored at that offset. The width handlers turn an address into an
// aligned offset and copy the bytes with the two image templates; the page and FIFO handlers
// forward to them, apart from a few reads that narrow or drop the data. The hardware image is
// shared with other units, which reach its words through Word, while the GS image stays local. The
// reset clears both.
EeHwRegisterBlock eeHwRegs;

namespace
{
	// The caller must pass an offset that leaves sizeof(T) bytes inside the image, since nothing
	// is checked here; hwOffset and gsOffset ensure it when given the same size.
	template <typename T>
	T imageRead(const u8* image, u32 offset)
	{
		T value;
		// memcpy lets one byte array serve every width without breaking the aliasing rules, as a
		// cast pointer would.
		std::memcpy(&value, image + offset, sizeof(T));
		return value;
	}

	template <typename T>
	void imageWrite(u8* image, u32 offset, const T& value)
	{
		std::memcpy(image + offset, &value, sizeof(T));
	}

	// Size must be a power of two. The mask drops the address bits above the 64 KB block and
	// rounds down to the access width: 0x1000f243 with size 4 is masked by 0xfffc and gives
	// 0xf240.
	inline u32 hwOffset(u32 addr, u32 size) { return addr & (0x10000 - size); }

	// The GS privileged registers repeat every 0x1400 bytes of their window.
	alignas(16) u8 gsPrivImage[0x1400];
	// The mask keeps bits 0-9 and bit 12, so the offset never exceeds 0x13ff; 0x12001084 with size
	// 8 gives 0x1080. For 16 bytes the highest offset is 0x13f0, which ends exactly at the array's
	// end.
	inline u32 gsOffset(u32 addr, u32 size) { return (addr & 0x13ff) & ~(size - 1); }
}

u8 VTLB_CALL hwRead8(u32 addr) { return imageRead<u8>(eeHwRegs.image, hwOffset(addr, 1)); }
u16 VTLB_CALL hwRead16(u32 addr) { return imageRead<u16>(eeHwRegs.image, hwOffset(addr, 2)); }
u32 VTLB_CALL hwRead32(u32 addr) { return imageRead<u32>(eeHwRegs.image, hwOffset(addr, 4)); }
void VTLB_CALL hwRead64(u32 addr, u64* dest) { *dest = imageRead<u64>(eeHwRegs.image, hwOffset(addr, 8)); }
void VTLB_CALL hwRead128(u32 addr, R5900Quad* dest) { *dest = imageRead<R5900Quad>(eeHwRegs.image, hwOffset(addr, 16)); }
void VTLB_CALL hwWrite8(u32 addr, u8 value) { imageWrite(eeHwRegs.image, hwOffset(addr, 1), value); }
void VTLB_CALL hwWrite16(u32 addr, u16 value) { imageWrite(eeHwRegs.image, hwOffset(addr, 2), value); }
void VTLB_CALL hwWrite32(u32 addr, u32 value) { imageWrite(eeHwRegs.image, hwOffset(addr, 4), value); }
void VTLB_CALL hwWrite64(u32 addr, const u64* value) { imageWrite(eeHwRegs.image, hwOffset(addr, 8), *value); }
void VTLB_CALL hwWrite128(u32 addr, const R5900Quad* value) { imageWrite(eeHwRegs.image, hwOffset(addr, 16), *value); }

// The page handlers pass the whole address on, because hwOffset needs bits 12-15 to find the page
// in the image.
u32 VTLB_CALL hwRead32Page00(u32 addr) { return hwRead32(addr); }
// Only 32 bits are read and then zero-extended: after a 64-bit write of 0x1122334455667788 this
// returns 0x55667788.
void VTLB_CALL hwRead64Page00(u32 addr, u64* dest) { *dest = hwRead32Page00(addr); }
// The quadword is cleared first because only its word 0 is filled from the image.
void VTLB_CALL hwRead128Page00(u32 addr, R5900Quad* dest) { std::memset(dest, 0, sizeof(*dest)); dest->UL[0] = hwRead32Page00(addr); }
void VTLB_CALL hwWrite32Page00(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite64Page00(u32 addr, const u64* value) { hwWrite64(addr, value); }
u32 VTLB_CALL hwRead32Page01(u32 addr) { return hwRead32(addr); }
void VTLB_CALL hwRead64Page01(u32 addr, u64* dest) { *dest = hwRead32Page01(addr); }
void VTLB_CALL hwRead128Page01(u32 addr, R5900Quad* dest) { std::memset(dest, 0, sizeof(*dest)); dest->UL[0] = hwRead32Page01(addr); }
void VTLB_CALL hwWrite32Page01(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite64Page01(u32 addr, const u64* value) { hwWrite64(addr, value); }
u32 VTLB_CALL hwRead32Page02(u32 addr) { return hwRead32(addr); }
void VTLB_CALL hwRead64Page02(u32 addr, u64* dest) { hwRead64(addr, dest); }
// Leaves dest untouched, so the caller keeps whatever the buffer held before.
void VTLB_CALL hwRead128Page02(u32, R5900Quad*) {}
void VTLB_CALL hwWrite32Page02(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite64Page02(u32 addr, const u64* value) { hwWrite64(addr, value); }
void VTLB_CALL hwWrite32Page03(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite64Page03(u32 addr, const u64* value) { hwWrite64(addr, value); }
// The FIFO ports have no queue here: two writes to one address leave just the second quadword, and
// reading does not consume it.
void VTLB_CALL vif0FifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL vif0FifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
void VTLB_CALL vif1FifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL vif1FifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
void VTLB_CALL gifFifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL gifFifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
void VTLB_CALL ipuOutFifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL ipuFifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
void VTLB_CALL hwWrite32Page0B(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite32Page0E(u32 addr, u32 value) { hwWrite32(addr, value); }
void VTLB_CALL hwWrite64Page0E(u32 addr, const u64* value) { hwWrite64(addr, value); }
u32 VTLB_CALL hwRead32Page0F(u32 addr) { return hwRead32(addr); }
void VTLB_CALL hwWrite32Page0F(u32 addr, u32 value) { hwWrite32(addr, value); }
// Does not move the cycle counter, so it returns the same as the plain page reader.
u32 VTLB_CALL hwRead32Page0FIntcStat(u32 addr) { return hwRead32Page0F(addr); }
void VTLB_CALL hwRead64Page0F(u32 addr, u64* dest) { hwRead64(addr, dest); }

u8 VTLB_CALL gsRead8(u32 addr) { return imageRead<u8>(gsPrivImage, gsOffset(addr, 1)); }
u16 VTLB_CALL gsRead16(u32 addr) { return imageRead<u16>(gsPrivImage, gsOffset(addr, 2)); }
u32 VTLB_CALL gsRead32(u32 addr) { return imageRead<u32>(gsPrivImage, gsOffset(addr, 4)); }
void VTLB_CALL gsRead64(u32 addr, u64* dest) { *dest = imageRead<u64>(gsPrivImage, gsOffset(addr, 8)); }
void VTLB_CALL gsRead128(u32 addr, R5900Quad* dest) { *dest = imageRead<R5900Quad>(gsPrivImage, gsOffset(addr, 16)); }
void VTLB_CALL gsWrite8(u32 addr, u8 value) { imageWrite(gsPrivImage, gsOffset(addr, 1), value); }
void VTLB_CALL gsWrite16(u32 addr, u16 value) { imageWrite(gsPrivImage, gsOffset(addr, 2), value); }
void VTLB_CALL gsWrite32(u32 addr, u32 value) { imageWrite(gsPrivImage, gsOffset(addr, 4), value); }
void VTLB_CALL gsWrite64(u32 addr, const u64* value) { imageWrite(gsPrivImage, gsOffset(addr, 8), *value); }
// Bit 12 survives gsOffset, so both page variants can share one writer and still reach separate
// halves of the image.
void VTLB_CALL gsWrite64Page0(u32 addr, const u64* value) { gsWrite64(addr, value); }
void VTLB_CALL gsWrite64Page1(u32 addr, const u64* value) { gsWrite64(addr, value); }
void VTLB_CALL gsWrite128(u32 addr, const R5900Quad* value) { imageWrite(gsPrivImage, gsOffset(addr, 16), *value); }
void VTLB_CALL gsWrite128Page0(u32 addr, const R5900Quad* value) { gsWrite128(addr, value); }
void VTLB_CALL gsWrite128Page1(u32 addr, const R5900Quad* value) { gsWrite128(addr, value); }

void eeHwRegistersReset()
{
	// Every register restarts at zero, including those with nonzero hardware reset values.
	std::memset(eeHwRegs.image, 0, sizeof(eeHwRegs.image));
	std::memset(gsPrivImage, 0, sizeof(gsPrivImage));
}
