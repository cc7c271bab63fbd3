// The VU float routines shared by micro and macro mode (see VuFloat.h).
#include "VuFloat.h"

namespace
{
	// Fixes up a rounded result for storing and sets its S, Z, U and O bits; an overflowing lane
	// either keeps or clears its Z bit, the one point where the two modes differ.
	u32 macUpdate(u32 mac, int lane, u32 result, u32& stored, bool keepZeroOnOverflow)
	{
		const u32 z = 1u << (3 - lane), s = z << 4, u = z << 8, o = z << 12;
		mac &= ~(s | u | o | (keepZeroOnOverflow ? 0 : z));
		if (result & 0x80000000u)
			mac |= s;
		const u32 exponent = (result >> 23) & 0xff;
		stored = result;
		if ((result & 0x7fffffffu) == 0)
			return mac | z;
		if (exponent == 0)
		{
			stored = result & 0x80000000u;
			return mac | z | u;
		}
		if (exponent == 0xff)
		{
			stored = (result & 0x80000000u) | 0x7f7fffffu;
			return mac | o;
		}
		return mac & ~z;
	}
}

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

u32 vuMacUpdate(u32 mac, int lane, u32 result, u32& stored)
{
	return macUpdate(mac, lane, result, stored, true);
}

u32 vuMacUpdateLane(u32 mac, int lane, u32 result, u32& stored)
{
	return macUpdate(mac, lane, result, stored, false);
}

void vuStatusUpdate(u32 mac)
{
	const u32 status = vuStatusFromMac(vu0Regs.pendingStatus, mac);
	vu0Regs.pendingStatus = status;
	vu0Regs.VI[VU_REG_STATUS].UL[0] = status;
	vu0Regs.pendingMac = mac;
	vu0Regs.VI[VU_REG_MAC].UL[0] = mac;
}

void vuPendingStatusUpdate(VuRegisters& regs, u32 mac)
{
	regs.pendingStatus = vuStatusFromMac(regs.pendingStatus, mac);
	regs.pendingMac = mac;
}
