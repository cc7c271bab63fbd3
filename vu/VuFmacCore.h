// The bodies of the FMAC-unit instructions, shared by the upper (micro-mode) handlers of both
// units and the COP2 macro-mode handlers: the arithmetic lane loop with its clamped operands,
// destination and flag steps (the two modes differ only in the flag policy), and MAX/MINI,
// ITOF/FTOI and CLIP. Internal to the vu library.
#pragma once

#include "VuFloat.h"

#include <emmintrin.h>

enum class VuFlagPolicy
{
	Micro,  // flags into pendingMac/pendingStatus; an overflowing lane keeps its Z bit
	Macro,  // flags into VI16/VI17 at once as well; overflow clears Z
};

// Where the second operand b comes from: VF[ft] lane by lane, I, Q, or one lane of VF[ft].
enum class VuOperandForm
{
	Vector,
	I,
	Q,
	X,
	Y,
	Z,
	W,
};

inline u32 vuFtField(u32 code) { return (code >> 16) & 0x1f; }
inline u32 vuFsField(u32 code) { return (code >> 11) & 0x1f; }
inline u32 vuFdField(u32 code) { return (code >> 6) & 0x1f; }

inline u32 vuStoreMacLane(VuFlagPolicy policy, u32 mac, int lane, u32 result, u32& stored)
{
	return policy == VuFlagPolicy::Macro ? vuMacUpdateLane(mac, lane, result, stored) : vuMacUpdate(mac, lane, result, stored);
}

inline void vuFinishFlags(VuFlagPolicy policy, VuRegisters& regs, u32 mac)
{
	if (policy == VuFlagPolicy::Macro)
		vuStatusUpdate(mac);
	else
		vuPendingStatusUpdate(regs, mac);
}

// Four lanes of the clamp (see vuClampFloat): exponent 0 keeps the sign only, 255 gives the
// largest value of its sign.
inline __m128i vuClampLanes(__m128i v)
{
	const __m128i sign = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0x80000000u)));
	const __m128i exponent = _mm_and_si128(v, _mm_set1_epi32(0x7f800000));
	const __m128i expZero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
	const __m128i expMax = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7f800000));
	const __m128i largest = _mm_or_si128(sign, _mm_set1_epi32(0x7f7fffff));
	const __m128i kept = _mm_andnot_si128(_mm_or_si128(expZero, expMax), v);
	return _mm_or_si128(kept, _mm_or_si128(_mm_and_si128(expZero, sign), _mm_and_si128(expMax, largest)));
}

// The lane masks as a MAC group: lane L in bit 3 - L.
inline u32 vuLaneBits(__m128i mask)
{
	return static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_shuffle_epi32(mask, 0x1b))));
}

// Per dest field (x = 8 ... w = 1), all ones in the lanes it selects.
struct alignas(16) VuLaneMask
{
	u32 lane[4];
};
extern const VuLaneMask vuDestLaneMasks[16];

// One ADD/SUB/MUL/MADD/MSUB instruction (plain, bc, i and q forms, with ACC or VF[fd] as the
// destination) on the word in regs.code. All four lanes at once in SSE2: the same double
// operations as vuFmacCompute (the product of two singles is exact in double, the sum rounded to
// double then to single), and the MAC step of vuMacStep lane by lane in masks.
template <VuFmacOp op, VuOperandForm form, bool toAcc, VuFlagPolicy policy>
void vuFmacRun(VuRegisters& regs)
{
	const u32 code = regs.code;
	const u32 ft = vuFtField(code), fs = vuFsField(code), fd = vuFdField(code);
	const VuNearestWindow window;
	// A broadcast operand is read once, before any lane is written, so fd = ft keeps it.
	__m128i b;
	if (form == VuOperandForm::Vector)
		b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(regs.VF[ft].UL));
	else if (form == VuOperandForm::I)
		b = _mm_set1_epi32(static_cast<int>(regs.VI[21].UL[0]));  // I
	else if (form == VuOperandForm::Q)
		b = _mm_set1_epi32(static_cast<int>(regs.VI[22].UL[0]));  // Q
	else
		b = _mm_set1_epi32(static_cast<int>(regs.VF[ft].UL[static_cast<int>(form) - static_cast<int>(VuOperandForm::X)]));
	const __m128 a = _mm_castsi128_ps(vuClampLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(regs.VF[fs].UL))));
	const __m128 bc = _mm_castsi128_ps(vuClampLanes(b));
	const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
	const __m128d bLo = _mm_cvtps_pd(bc), bHi = _mm_cvtps_pd(_mm_movehl_ps(bc, bc));
	__m128d lo, hi;
	if (op == VuFmacOp::Add)
	{
		lo = _mm_add_pd(aLo, bLo);
		hi = _mm_add_pd(aHi, bHi);
	}
	else if (op == VuFmacOp::Sub)
	{
		lo = _mm_sub_pd(aLo, bLo);
		hi = _mm_sub_pd(aHi, bHi);
	}
	else
	{
		lo = _mm_mul_pd(aLo, bLo);
		hi = _mm_mul_pd(aHi, bHi);
		if (op == VuFmacOp::Madd || op == VuFmacOp::Msub)
		{
			const __m128 c = _mm_castsi128_ps(vuClampLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(regs.ACC.UL))));
			const __m128d cLo = _mm_cvtps_pd(c), cHi = _mm_cvtps_pd(_mm_movehl_ps(c, c));
			lo = op == VuFmacOp::Madd ? _mm_add_pd(cLo, lo) : _mm_sub_pd(cLo, lo);
			hi = op == VuFmacOp::Madd ? _mm_add_pd(cHi, hi) : _mm_sub_pd(cHi, hi);
		}
	}
	const __m128i result = _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));

	// The MAC step: exponent 0 stores the zero of its sign (Z, and U unless the result was zero),
	// exponent 255 the largest value of its sign (O; Z kept in micro mode, cleared in macro mode).
	const __m128i sign = _mm_and_si128(result, _mm_set1_epi32(static_cast<int>(0x80000000u)));
	const __m128i exponent = _mm_and_si128(result, _mm_set1_epi32(0x7f800000));
	const __m128i isZero = _mm_cmpeq_epi32(_mm_and_si128(result, _mm_set1_epi32(0x7fffffff)), _mm_setzero_si128());
	const __m128i expZero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
	const __m128i expMax = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7f800000));
	const __m128i stored = vuClampLanes(result);
	const u32 selected = (code >> 21) & 0xf;
	const u32 overflow = vuLaneBits(expMax);
	u32 zero = vuLaneBits(expZero);
	if (policy == VuFlagPolicy::Micro)
		zero |= overflow & regs.pendingMac;
	// Bits 16-31 of the word are not the lanes' and stay; an unselected lane's bits are cleared.
	const u32 laneFlags = zero | (vuLaneBits(sign) << 4) | (vuLaneBits(_mm_andnot_si128(isZero, expZero)) << 8) | (overflow << 12);
	const u32 mac = (regs.pendingMac & 0xffff0000u) | (laneFlags & (selected * 0x1111u));

	// VF0 is never written: with fd 0 the results only reach the flags.
	if (toAcc || fd != 0)
	{
		VuVector& dest = toAcc ? regs.ACC : regs.VF[fd];
		const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(vuDestLaneMasks[selected].lane));
		__m128i* const to = reinterpret_cast<__m128i*>(dest.UL);
		_mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(lanes, stored), _mm_andnot_si128(lanes, _mm_loadu_si128(to))));
	}
	vuFinishFlags(policy, regs, mac);
}

// OPMULA (into ACC) and OPMSUB (into VF[fd]): the outer-product fields x, y, z whatever the dest
// bits; the w MAC bits keep their previous values and take part in the status step.
template <bool msub, VuFlagPolicy policy>
void vuFmacOuterRun(VuRegisters& regs)
{
	const u32 code = regs.code;
	const u32 ft = vuFtField(code), fs = vuFsField(code), fd = vuFdField(code);
	const VuNearestWindow window;
	static const int fsLane[3] = {1, 2, 0};
	static const int ftLane[3] = {2, 0, 1};
	u32 a[3], b[3], c[3];
	for (int lane = 0; lane < 3; ++lane)
	{
		a[lane] = vuClampFloat(regs.VF[fs].UL[fsLane[lane]]);
		b[lane] = vuClampFloat(regs.VF[ft].UL[ftLane[lane]]);
		c[lane] = vuClampFloat(regs.ACC.UL[lane]);
	}
	VuVector scratch;
	VuVector& dest = !msub ? regs.ACC : (fd != 0 ? regs.VF[fd] : scratch);
	u32 mac = regs.pendingMac;
	for (int lane = 0; lane < 3; ++lane)
	{
		u32 stored;
		const u32 result = vuFmacCompute(msub ? VuFmacOp::Msub : VuFmacOp::Mul, a[lane], b[lane], c[lane]);
		mac = vuStoreMacLane(policy, mac, lane, result, stored);
		dest.UL[lane] = stored;
	}
	vuFinishFlags(policy, regs, mac);
}

// MAX and MINI copy raw patterns: nothing is clamped and no flag changes.
template <bool max, VuOperandForm form>
void vuMaxMiniRun(VuRegisters& regs)
{
	const u32 code = regs.code;
	const u32 ft = vuFtField(code), fs = vuFsField(code), fd = vuFdField(code);
	if (fd == 0)
		return;
	u32 scalar = 0;
	if (form == VuOperandForm::I)
		scalar = regs.VI[21].UL[0];  // I
	else if (form != VuOperandForm::Vector)
		scalar = regs.VF[ft].UL[static_cast<int>(form) - static_cast<int>(VuOperandForm::X)];
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!vuLaneSelected(code, lane))
			continue;
		const u32 a = regs.VF[fs].UL[lane];
		const u32 b = form == VuOperandForm::Vector ? regs.VF[ft].UL[lane] : scalar;
		regs.VF[fd].UL[lane] = max ? vuFloatMax(a, b) : vuFloatMin(a, b);
	}
}

// The field as a signed integer times 2^-shift, rounded to single; not clamped.
template <int shift>
void vuItofRun(VuRegisters& regs)
{
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	if (ft == 0)
		return;
	const VuNearestWindow window;
	const double scale = 1.0 / (1 << shift);
	for (int lane = 0; lane < 4; ++lane)
		if (vuLaneSelected(regs.code, lane))
			regs.VF[ft].UL[lane] = vuToSingle(static_cast<s32>(hostPin(regs.VF[fs].UL[lane])) * scale);
}

// The clamped field times 2^shift, truncated toward zero. The range is tested first: converting
// an out-of-range double to an integer is undefined in C++.
template <int shift>
void vuFtoiRun(VuRegisters& regs)
{
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	if (ft == 0)
		return;
	const VuNearestWindow window;
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!vuLaneSelected(regs.code, lane))
			continue;
		const double value = vuToDouble(vuClampFloat(regs.VF[fs].UL[lane])) * (1 << shift);
		const bool inRange = value < 2147483648.0 && value > -2147483649.0;
		regs.VF[ft].UL[lane] = inRange ? static_cast<u32>(static_cast<s32>(value)) : 0x80000000u;
	}
}

// Shifts a judgement of x, y, z against |w| into the clip flag and publishes it in VI18 at once.
// The comparisons are on the patterns' order, which the clamped values share with their numbers.
inline void vuClipRun(VuRegisters& regs)
{
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	const s32 bound = vuFloatOrderKey(vuClampFloat(regs.VF[ft].UL[3]) & 0x7fffffffu);
	u32 judgement = 0;
	for (int lane = 0; lane < 3; ++lane)
	{
		const s32 value = vuFloatOrderKey(vuClampFloat(regs.VF[fs].UL[lane]));
		if (value > bound)
			judgement |= 1u << (2 * lane);
		if (value < -bound)
			judgement |= 2u << (2 * lane);
	}
	regs.pendingClip = ((regs.pendingClip << 6) | judgement) & 0xffffff;
	regs.VI[VU_REG_CLIP].UL[0] = regs.pendingClip;
}

