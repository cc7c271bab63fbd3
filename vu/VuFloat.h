// The float conventions every VU arithmetic path shares, micro mode and macro mode alike: the
// operand clamp, the MAX/MINI ordering, ABS, the host arithmetic core and the MAC and status
// flag steps. The upper handlers, the COP2 macro handlers and the FDIV/EFU handlers call them.
#pragma once

#include "VuRegisters.h"
#include "ee/HostNearestWindow.h"
#include "ee/InterpFpu.h"

#include <cstring>

// The unit has no infinities, NaNs or denormals: exponent 0 reads as the zero of its sign,
// exponent 255 as the largest finite value of its sign. The EE FPU reads operands the same way.
inline u32 vuClampFloat(u32 pattern)
{
	return fpuClamp(pattern);
}

// The larger and the smaller pattern, ordered as sign-magnitude integers (-0 below +0; infinity
// and NaN patterns are large magnitudes), copied bit for bit.
u32 vuFloatMax(u32 a, u32 b);
u32 vuFloatMin(u32 a, u32 b);

// The order of a pattern as a sign-magnitude integer, both zeros giving 0.
inline s32 vuFloatOrderKey(u32 pattern)
{
	const s32 magnitude = static_cast<s32>(pattern & 0x7fffffffu);
	return (pattern & 0x80000000u) ? -magnitude : magnitude;
}

// ABS on the instruction in regs.code: VF[ft] = |clamped VF[fs]| for the dest lanes, no flags.
void vuOpAbs(VuRegisters& regs);

// True while a micro-mode run holds the nearest window open around all of its pairs: an
// instruction's own window then leaves the control word alone (an ldmxcsr per instruction was a
// fifth of a MADDA). Handlers called outside a run still open their own.
extern bool vuRunWindowOpen;

// The window of one VU instruction's arithmetic.
class VuNearestWindow : public HostNearestWindow
{
public:
	VuNearestWindow() : HostNearestWindow(!vuRunWindowOpen) {}
};

// Host arithmetic. Only valid inside a HostNearestWindow; values travel as patterns because a
// float returned by value passes the x87 stack on i386, which would quieten NaN patterns.
inline double vuToDouble(u32 pattern)
{
	pattern = hostPin(pattern);
	float f;
	std::memcpy(&f, &pattern, 4);
	return f;
}

// Rounds to single precision, to nearest, with gradual underflow and overflow to infinity.
inline u32 vuToSingle(double value)
{
	const float f = static_cast<float>(value);
	u32 pattern;
	std::memcpy(&pattern, &f, 4);
	return hostPin(pattern);
}

enum class VuFmacOp
{
	Add,
	Sub,
	Mul,
	Madd,  // c + a * b
	Msub,  // c - a * b
};

// The FMAC result of clamped operands, rounded to single. The product of two singles is exact in
// double; the sum is rounded to double and then to single (not fused).
inline u32 vuFmacCompute(VuFmacOp op, u32 a, u32 b, u32 c)
{
	const double da = vuToDouble(a), db = vuToDouble(b);
	switch (op)
	{
		case VuFmacOp::Add: return vuToSingle(da + db);
		case VuFmacOp::Sub: return vuToSingle(da - db);
		case VuFmacOp::Mul: return vuToSingle(da * db);
		case VuFmacOp::Madd: return vuToSingle(vuToDouble(c) + da * db);
		case VuFmacOp::Msub: return vuToSingle(vuToDouble(c) - da * db);
	}
	return 0;
}

// Lane numbers: x 0, y 1, z 2, w 3. In an instruction word lane L is dest bit 24 - L; in the MAC
// word it owns bit 3 - L of each of the groups Z, S, U, O.
inline bool vuLaneSelected(u32 code, int lane)
{
	return (code >> (24 - lane)) & 1;
}

inline u32 vuMacClearLane(u32 mac, int lane)
{
	return mac & ~(0x1111u << (3 - lane));
}

// Fixes up a rounded result for storing and sets its S, Z, U and O bits; an overflowing lane
// either keeps or clears its Z bit, the one point where the two modes differ. Inline, as it runs
// once per lane of every FMAC instruction.
inline u32 vuMacStep(u32 mac, int lane, u32 result, u32& stored, bool keepZeroOnOverflow)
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

// The MAC step of micro mode: an overflowing lane keeps the Z bit it had. Returns the new MAC
// word; `stored` receives the value to write (infinities and denormals fixed up).
inline u32 vuMacUpdate(u32 mac, int lane, u32 result, u32& stored)
{
	return vuMacStep(mac, lane, result, stored, true);
}

// The MAC step of macro mode: an overflowing lane clears its Z bit.
inline u32 vuMacUpdateLane(u32 mac, int lane, u32 result, u32& stored)
{
	return vuMacStep(mac, lane, result, stored, false);
}

// The status word after a flag-setting instruction: bits 0-3 summarise the MAC groups, bits 6-9
// take the previous bits 0-3 (replacing, not accumulating), I, D and their sticky bits stay.
inline u32 vuStatusFromMac(u32 oldStatus, u32 mac)
{
	u32 summary = 0;
	for (int group = 0; group < 4; ++group)
		if (mac & (0xfu << (4 * group)))
			summary |= 1u << group;
	return summary | ((oldStatus & 0xf) << 6) | (oldStatus & 0xc30);
}

// Macro mode: the flags of VU0 change within the instruction, VI16 and VI17 included.
void vuStatusUpdate(u32 mac);
// Micro mode: only the pending values change; the FMAC pipeline publishes them later.
inline void vuPendingStatusUpdate(VuRegisters& regs, u32 mac)
{
	regs.pendingStatus = vuStatusFromMac(regs.pendingStatus, mac);
	regs.pendingMac = mac;
}
