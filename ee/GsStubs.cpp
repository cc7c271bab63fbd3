// Stand-ins for the GS privileged registers until the GS issue brings them; delete with it.
// Every handler reads and writes a plain register image, the behaviour of a register without
// side effects, except that SMODE1 selects the video mode and the reset sets CSR and IMR.
#include "Gs.h"
#include "Counters.h"

#include <cstring>

namespace
{
	template <typename T>
	T imageRead(const u8* image, u32 offset)
	{
		T value;
		std::memcpy(&value, image + offset, sizeof(T));
		return value;
	}

	template <typename T>
	void imageWrite(u8* image, u32 offset, const T& value)
	{
		std::memcpy(image + offset, &value, sizeof(T));
	}

	inline u32 gsOffset(u32 addr, u32 size) { return (addr & 0x13ff) & ~(size - 1); }
	u8* const gsPrivImage = GsPrivRegisters;

	void smode1Write(u32 addr, u32 value)
	{
		if ((addr & 0x13ff) != 0x10)
			return;
		const u32 mode = (value & 0x6000) == 0x6000 ? 1 : 0;
		if (mode == gsVideoMode)
			return;
		gsVideoMode = mode;
		UpdateVSyncRate();
	}
}

alignas(16) u8 GsPrivRegisters[0x2000];
u32 gsVideoMode = 0;

u8 VTLB_CALL gsRead8(u32 addr) { return imageRead<u8>(gsPrivImage, gsOffset(addr, 1)); }
u16 VTLB_CALL gsRead16(u32 addr) { return imageRead<u16>(gsPrivImage, gsOffset(addr, 2)); }
u32 VTLB_CALL gsRead32(u32 addr) { return imageRead<u32>(gsPrivImage, gsOffset(addr, 4)); }
void VTLB_CALL gsRead64(u32 addr, u64* dest) { *dest = imageRead<u64>(gsPrivImage, gsOffset(addr, 8)); }
void VTLB_CALL gsRead128(u32 addr, R5900Quad* dest) { *dest = imageRead<R5900Quad>(gsPrivImage, gsOffset(addr, 16)); }
void VTLB_CALL gsWrite8(u32 addr, u8 value) { imageWrite(gsPrivImage, gsOffset(addr, 1), value); }
void VTLB_CALL gsWrite16(u32 addr, u16 value) { imageWrite(gsPrivImage, gsOffset(addr, 2), value); smode1Write(addr, value); }
void VTLB_CALL gsWrite32(u32 addr, u32 value) { imageWrite(gsPrivImage, gsOffset(addr, 4), value); smode1Write(addr, value); }
void VTLB_CALL gsWrite64(u32 addr, const u64* value) { imageWrite(gsPrivImage, gsOffset(addr, 8), *value); }
void VTLB_CALL gsWrite64Page0(u32 addr, const u64* value) { gsWrite64(addr, value); smode1Write(addr, static_cast<u32>(*value)); }
void VTLB_CALL gsWrite64Page1(u32 addr, const u64* value) { gsWrite64(addr, value); }
void VTLB_CALL gsWrite128(u32 addr, const R5900Quad* value) { imageWrite(gsPrivImage, gsOffset(addr, 16), *value); }
void VTLB_CALL gsWrite128Page0(u32 addr, const R5900Quad* value) { gsWrite128(addr, value); smode1Write(addr, value->UL[0]); }
void VTLB_CALL gsWrite128Page1(u32 addr, const R5900Quad* value) { gsWrite128(addr, value); }

// The hardware reset's GS part: the register image with CSR's and IMR's reset values.
void gsReset()
{
	std::memset(GsPrivRegisters, 0, sizeof(GsPrivRegisters));
	imageWrite<u32>(GsPrivRegisters, 0x1000, 0x551b4000);
	imageWrite<u32>(GsPrivRegisters, 0x1010, 0x7f00);
	UpdateVSyncRate();
}
