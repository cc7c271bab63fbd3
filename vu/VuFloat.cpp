// The VU float routines shared by micro and macro mode (see VuFloat.h).
#include "VuFloat.h"

#include "VuFmacCore.h"

// Holds the run-wide window flag and the lane masks the FMAC code blends with, plus the bodies of
// MAX/MINI, ABS and the macro-mode flag step.
bool vuRunWindowOpen = false;

namespace
{
	constexpr u32 laneBit(u32 dest, u32 bit)
	{
		return dest & bit ? 0xffffffffu : 0;
	}

	constexpr VuLaneMask laneMask(u32 dest)
	{
		return VuLaneMask{{laneBit(dest, 8), laneBit(dest, 4), laneBit(dest, 2), laneBit(dest, 1)}};
	}
}

// Indexed by the dest field: 0xa (x and z) sets lanes 0 and 2 to ones and leaves 1 and 3 zero.
const VuLaneMask vuDestLaneMasks[16] = {laneMask(0), laneMask(1), laneMask(2), laneMask(3), laneMask(4), laneMask(5),
	laneMask(6), laneMask(7), laneMask(8), laneMask(9), laneMask(10), laneMask(11), laneMask(12), laneMask(13),
	laneMask(14), laneMask(15)};

// Only the two zeros share an order key; between them the sign bit decides.
u32 vuFloatMax(u32 a, u32 b)
{
	const s32 ka = vuFloatOrderKey(a), kb = vuFloatOrderKey(b);
	if (ka != kb)
		return ka > kb ? a : b;
	// Equal keys mean identical patterns or two zeros, so AND yields that pattern, or +0 if the
	// signs differ.
	return a & b;
}

u32 vuFloatMin(u32 a, u32 b)
{
	const s32 ka = vuFloatOrderKey(a), kb = vuFloatOrderKey(b);
	if (ka != kb)
		return ka < kb ? a : b;
	// OR yields -0 for zeros of different sign.
	return a | b;
}

void vuOpAbs(VuRegisters& regs)
{
	const u32 ft = (regs.code >> 16) & 0x1f;
	const u32 fs = (regs.code >> 11) & 0x1f;
	if (ft == 0)
		return;
	for (int lane = 0; lane < 4; ++lane)
		if (vuLaneSelected(regs.code, lane))
			regs.VF[ft].UL[lane] = vuClampFloat(regs.VF[fs].UL[lane]) & 0x7fffffffu;
}

void vuStatusUpdate(u32 mac)
{
	// A second call for one instruction would overwrite bits 6-9; pendingStatus 0x1 with mac 0x80
	// gives 0x42.
	const u32 status = vuStatusFromMac(vu0Regs.pendingStatus, mac);
	vu0Regs.pendingStatus = status;
	vu0Regs.VI[VU_REG_STATUS].UL[0] = status;
	vu0Regs.pendingMac = mac;
	vu0Regs.VI[VU_REG_MAC].UL[0] = mac;
}
