// The VU float routines shared by micro and macro mode (see VuFloat.h).
#include "VuFloat.h"

bool vuRunWindowOpen = false;

// Only the two zeros share an order key; between them the sign bit decides.
u32 vuFloatMax(u32 a, u32 b)
{
	const s32 ka = vuFloatOrderKey(a), kb = vuFloatOrderKey(b);
	if (ka != kb)
		return ka > kb ? a : b;
	return a & b;
}

u32 vuFloatMin(u32 a, u32 b)
{
	const s32 ka = vuFloatOrderKey(a), kb = vuFloatOrderKey(b);
	if (ka != kb)
		return ka < kb ? a : b;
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
	const u32 status = vuStatusFromMac(vu0Regs.pendingStatus, mac);
	vu0Regs.pendingStatus = status;
	vu0Regs.VI[VU_REG_STATUS].UL[0] = status;
	vu0Regs.pendingMac = mac;
	vu0Regs.VI[VU_REG_MAC].UL[0] = mac;
}
