// Interpreter routines of the R5900 FPU: moves, loads and stores, compares and the clamped
// single-precision arithmetic that keeps infinities, NaNs and denormals out of the registers.
// Values stay 32-bit patterns throughout; only the arithmetic core sees host floats.
#include "InterpFpu.h"

#include "HostNearestWindow.h"
#include "InterpCop0.h"
#include "InterpCore.h"
#include "InterpLoadStore.h"
#include "R5900.h"
#include "Vtlb.h"
#include "Utilities/Console.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace
{

const u32 SignBit = 0x80000000u;
const u32 MaxFinite = 0x7f7fffffu;

// The flag and its sticky copy are always raised together.
const u32 FlagsOverflow = Fcr31Overflow | Fcr31StickyOverflow;
const u32 FlagsUnderflow = Fcr31Underflow | Fcr31StickyUnderflow;
const u32 FlagsDivide = Fcr31DivideByZero | Fcr31StickyDivide;
const u32 FlagsInvalid = Fcr31Invalid | Fcr31StickyInvalid;

inline u32 ft() { return (eeRegs.code >> 16) & 0x1f; }
inline u32 fs() { return (eeRegs.code >> 11) & 0x1f; }
inline u32 fd() { return (eeRegs.code >> 6) & 0x1f; }

inline u32& fcr31() { return eeFpuRegs.fcr[31]; }
inline u32 exponentOf(u32 bits) { return (bits >> 23) & 0xff; }
inline u32 maxOfSign(u32 signSource) { return (signSource & SignBit) | MaxFinite; }

enum class HostOp
{
	Add,
	Sub,
	Mul,
	Div,
	Sqrt,
	MulAdd,   // c + a * b with one rounding at the end
	MulSub,   // c - a * b with one rounding at the end
	FromInt,  // a read as a signed 32-bit integer
};

// acc + product rounded once to single. The product of two singles is exact in double, but the
// double sum is rounded, and a sum that lands exactly on a halfway point between two singles
// would then round a second time the wrong way. So the double sum is made round-to-odd from its
// exact error: with 29 bits more than single, that cannot form a false tie.
inline float sumRoundedOnce(double acc, double product)
{
	double sum = acc + product;
	const double productPart = sum - acc;
	const double error = (acc - (sum - productPart)) + (product - productPart);
	if (error != 0 && std::isfinite(sum))
	{
		u64 bits;
		std::memcpy(&bits, &sum, 8);
		if (!(bits & 1))
			bits += (error > 0) == (sum > 0) ? 1 : -1;
		std::memcpy(&sum, &bits, 8);
	}
	return static_cast<float>(sum);
}

u32 hostCompute(HostOp op, u32 a, u32 b = 0, u32 c = 0)
{
	const HostNearestWindow window;
	a = hostPin(a);
	b = hostPin(b);
	c = hostPin(c);
	float fa, fb, fc;
	std::memcpy(&fa, &a, 4);
	std::memcpy(&fb, &b, 4);
	std::memcpy(&fc, &c, 4);
	const double da = fa, db = fb, dc = fc;
	float r;
	switch (op)
	{
		case HostOp::Add: r = static_cast<float>(da + db); break;
		case HostOp::Sub: r = static_cast<float>(da - db); break;
		case HostOp::Mul: r = static_cast<float>(da * db); break;
		case HostOp::Div: r = static_cast<float>(da / db); break;
		case HostOp::Sqrt: r = static_cast<float>(_mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(da), _mm_set_sd(da)))); break;
		case HostOp::MulAdd: r = sumRoundedOnce(dc, da * db); break;
		case HostOp::MulSub: r = sumRoundedOnce(dc, -(da * db)); break;
		case HostOp::FromInt: r = static_cast<float>(static_cast<s32>(a)); break;
		default: r = 0; break;
	}
	u32 result;
	std::memcpy(&result, &r, 4);
	return hostPin(result);
}

// Infinities become the largest value of their sign, denormals a zero of their sign; the
// flagged form also records overflow or underflow.
u32 checkResult(u32 r, bool withFlags)
{
	if ((r & ~SignBit) == 0x7f800000u)
	{
		if (withFlags)
			fcr31() |= FlagsOverflow;
		return maxOfSign(r);
	}
	if (exponentOf(r) == 0 && (r & 0x007fffffu) != 0)
	{
		if (withFlags)
			fcr31() |= FlagsUnderflow;
		return r & SignBit;
	}
	return r;
}

u32 clampedOp(HostOp op, u32 a, u32 b)
{
	return checkResult(hostCompute(op, fpuClamp(a), fpuClamp(b)), true);
}

// IEEE ordering of two patterns without the host compare, which denormals-are-zero would bend.
// A NaN is unordered: every comparison with it is false.
bool isNan(u32 bits) { return exponentOf(bits) == 0xff && (bits & 0x007fffffu) != 0; }

s32 orderKey(u32 bits)
{
	const s32 magnitude = static_cast<s32>(bits & ~SignBit);
	return (bits & SignBit) ? -magnitude : magnitude;  // both zeros give 0
}

bool floatLess(u32 a, u32 b) { return !isNan(a) && !isNan(b) && orderKey(a) < orderKey(b); }
bool floatEqual(u32 a, u32 b) { return !isNan(a) && !isNan(b) && orderKey(a) == orderKey(b); }

void setCondition(bool condition)
{
	if (condition)
		fcr31() |= Fcr31Condition;
	else
		fcr31() &= ~Fcr31Condition;
}

u32 fpuAddress()
{
	const u32 base = (eeRegs.code >> 21) & 0x1f;
	return eeRegs.gpr[base].UL[0] + static_cast<u32>(static_cast<s32>(static_cast<s16>(eeRegs.code & 0xffff)));
}

// sqrt of the clamped magnitude, rounded to single; clamped operands are finite, so the root is
// a normal number or zero and needs no result check.
u32 sqrtOfMagnitude(u32 bits)
{
	return hostCompute(HostOp::Sqrt, fpuClamp(bits) & ~SignBit);
}

} // namespace

namespace R5900Interp
{

void MFC1()
{
	if (rtField() == 0)
		return;
	eeRegs.gpr[rtField()].SD[0] = static_cast<s32>(eeFpuRegs.fpr[fs()]);
}

void CFC1()
{
	if (rtField() == 0 || (fs() != 0 && fs() != 31))
		return;
	eeRegs.gpr[rtField()].SD[0] = static_cast<s32>(eeFpuRegs.fcr[fs()]);
}

void MTC1()
{
	eeFpuRegs.fpr[fs()] = eeRegs.gpr[rtField()].UL[0];
}

void CTC1()
{
	// FCR0 is read-only; the other control registers do not exist.
	if (fs() == 31)
		fcr31() = eeRegs.gpr[rtField()].UL[0];
}

void BC1F() { cop0ConditionBranch(!(fcr31() & Fcr31Condition), false); }
void BC1T() { cop0ConditionBranch((fcr31() & Fcr31Condition) != 0, false); }
void BC1FL() { cop0ConditionBranch(!(fcr31() & Fcr31Condition), true); }
void BC1TL() { cop0ConditionBranch((fcr31() & Fcr31Condition) != 0, true); }

void LWC1()
{
	const u32 addr = fpuAddress();
	if (addr & 3)
	{
		ConsoleError(MainConsole, "FPU (LWC1 Opcode): Invalid Unaligned Memory Address");
		return;
	}
	u32 value;
	if (intLoadWord(addr, value))
		eeFpuRegs.fpr[ft()] = value;
}

void SWC1()
{
	const u32 addr = fpuAddress();
	if (addr & 3)
	{
		ConsoleError(MainConsole, "FPU (SWC1 Opcode): Invalid Unaligned Memory Address");
		return;
	}
	vtlbWrite32(addr, eeFpuRegs.fpr[ft()]);
}

void ADD_S() { eeFpuRegs.fpr[fd()] = clampedOp(HostOp::Add, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }
void SUB_S() { eeFpuRegs.fpr[fd()] = clampedOp(HostOp::Sub, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }
void MUL_S() { eeFpuRegs.fpr[fd()] = clampedOp(HostOp::Mul, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }
void ADDA_S() { eeFpuRegs.acc = clampedOp(HostOp::Add, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }
void SUBA_S() { eeFpuRegs.acc = clampedOp(HostOp::Sub, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }
void MULA_S() { eeFpuRegs.acc = clampedOp(HostOp::Mul, eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()]); }

// The product is rounded to single and clamped before it meets the accumulator.
void MADD_S()
{
	const u32 product = hostCompute(HostOp::Mul, fpuClamp(eeFpuRegs.fpr[fs()]), fpuClamp(eeFpuRegs.fpr[ft()]));
	eeFpuRegs.fpr[fd()] = clampedOp(HostOp::Add, eeFpuRegs.acc, product);
}

void MSUB_S()
{
	const u32 product = hostCompute(HostOp::Mul, fpuClamp(eeFpuRegs.fpr[fs()]), fpuClamp(eeFpuRegs.fpr[ft()]));
	eeFpuRegs.fpr[fd()] = clampedOp(HostOp::Sub, eeFpuRegs.acc, product);
}

// The accumulating forms keep the exact product and round once.
void MADDA_S()
{
	const u32 sum = hostCompute(HostOp::MulAdd, fpuClamp(eeFpuRegs.fpr[fs()]), fpuClamp(eeFpuRegs.fpr[ft()]), eeFpuRegs.acc);
	eeFpuRegs.acc = checkResult(sum, true);
}

void MSUBA_S()
{
	const u32 sum = hostCompute(HostOp::MulSub, fpuClamp(eeFpuRegs.fpr[fs()]), fpuClamp(eeFpuRegs.fpr[ft()]), eeFpuRegs.acc);
	eeFpuRegs.acc = checkResult(sum, true);
}

void DIV_S()
{
	const u32 dividend = eeFpuRegs.fpr[fs()];
	const u32 divisor = eeFpuRegs.fpr[ft()];
	if (exponentOf(divisor) == 0)
	{
		fcr31() |= exponentOf(dividend) != 0 ? FlagsDivide : FlagsInvalid;
		eeFpuRegs.fpr[fd()] = maxOfSign(dividend ^ divisor);
		return;
	}
	eeFpuRegs.fpr[fd()] = checkResult(hostCompute(HostOp::Div, fpuClamp(dividend), fpuClamp(divisor)), false);
}

// SQRT.S reads its operand from ft (the assembler's fs field is unused by the hardware).
void SQRT_S()
{
	const u32 value = eeFpuRegs.fpr[ft()];
	if ((value & SignBit) && exponentOf(value) == 0)
		eeFpuRegs.fpr[fd()] = SignBit;
	else
	{
		if (value & SignBit)
			fcr31() |= FlagsInvalid;
		eeFpuRegs.fpr[fd()] = sqrtOfMagnitude(value);
	}
	fcr31() &= ~Fcr31DivideByZero;
}

void RSQRT_S()
{
	const u32 dividend = eeFpuRegs.fpr[fs()];
	const u32 value = eeFpuRegs.fpr[ft()];
	if (exponentOf(value) == 0)
	{
		fcr31() |= FlagsDivide;
		eeFpuRegs.fpr[fd()] = maxOfSign(dividend ^ value);
		return;
	}
	if (value & SignBit)
		fcr31() |= FlagsInvalid;
	const u32 root = sqrtOfMagnitude(value);
	eeFpuRegs.fpr[fd()] = checkResult(hostCompute(HostOp::Div, fpuClamp(dividend), root), false);
}

void ABS_S()
{
	eeFpuRegs.fpr[fd()] = eeFpuRegs.fpr[fs()] & ~SignBit;
	fcr31() &= ~(Fcr31Overflow | Fcr31Underflow);
}

void NEG_S()
{
	eeFpuRegs.fpr[fd()] = eeFpuRegs.fpr[fs()] ^ SignBit;
	fcr31() &= ~(Fcr31Overflow | Fcr31Underflow);
}

void MOV_S()
{
	eeFpuRegs.fpr[fd()] = eeFpuRegs.fpr[fs()];
}

void MAX_S()
{
	const u32 a = eeFpuRegs.fpr[fs()], b = eeFpuRegs.fpr[ft()];
	eeFpuRegs.fpr[fd()] = floatLess(a, b) ? b : a;
	fcr31() &= ~(Fcr31Overflow | Fcr31Underflow);
}

void MIN_S()
{
	const u32 a = eeFpuRegs.fpr[fs()], b = eeFpuRegs.fpr[ft()];
	eeFpuRegs.fpr[fd()] = floatLess(b, a) ? b : a;
	fcr31() &= ~(Fcr31Overflow | Fcr31Underflow);
}

void CVT_S()
{
	eeFpuRegs.fpr[fd()] = fpuClamp(hostCompute(HostOp::FromInt, eeFpuRegs.fpr[fs()]));
}

// Truncation toward zero done on the pattern; from 2^31 up (infinities and NaNs too) the
// result saturates by sign.
void CVT_W()
{
	const u32 value = eeFpuRegs.fpr[fs()];
	const u32 exponent = exponentOf(value);
	u32 result;
	if (exponent > 157)
		result = (value & SignBit) ? 0x80000000u : 0x7fffffffu;
	else if (exponent < 127)
		result = 0;
	else
	{
		const u32 mantissa = (value & 0x007fffffu) | 0x00800000u;
		const u32 magnitude = exponent >= 150 ? mantissa << (exponent - 150) : mantissa >> (150 - exponent);
		result = (value & SignBit) ? 0u - magnitude : magnitude;
	}
	eeFpuRegs.fpr[fd()] = result;
}

void C_F() { setCondition(false); }
void C_EQ() { setCondition(floatEqual(eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()])); }
void C_LT() { setCondition(floatLess(eeFpuRegs.fpr[fs()], eeFpuRegs.fpr[ft()])); }
void C_LE()
{
	const u32 a = eeFpuRegs.fpr[fs()], b = eeFpuRegs.fpr[ft()];
	setCondition(floatLess(a, b) || floatEqual(a, b));
}

} // namespace R5900Interp
