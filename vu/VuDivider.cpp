// The FDIV and EFU handlers (see VuDivider.h). Operands are clamped; quotients, roots, sums of
// products and the host's double-precision functions are rounded once to single.
#include "VuDivider.h"

#include "VuFloat.h"

#include <cmath>
#include <emmintrin.h>

namespace
{

const u32 SignBit = 0x80000000u;
const u32 MaxFinite = 0x7f7fffffu;
const u32 StatusInvalid = 0x10;
const u32 StatusDivide = 0x20;

u32 ftOperand(const VuRegisters& regs)
{
	return vuClampFloat(regs.VF[(regs.code >> 16) & 0x1f].UL[(regs.code >> 23) & 3]);
}

u32 fsOperand(const VuRegisters& regs)
{
	return vuClampFloat(regs.VF[(regs.code >> 11) & 0x1f].UL[(regs.code >> 21) & 3]);
}

// Lane L of VF[fs], clamped; the vector EFU instructions read the lanes they need.
u32 fsLane(const VuRegisters& regs, int lane)
{
	return vuClampFloat(regs.VF[(regs.code >> 11) & 0x1f].UL[lane]);
}

bool isZero(u32 pattern) { return (pattern & ~SignBit) == 0; }
bool isNegative(u32 pattern) { return (pattern & SignBit) && !isZero(pattern); }

// The SSE root, correctly rounded under the window's control word (no library call).
double hostSqrt(double value)
{
	return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(value), _mm_set_sd(value)));
}

u32 reciprocal(u32 pattern)
{
	return vuToSingle(1.0 / vuToDouble(pattern));
}

// The previous I and D become sticky and are cleared; bits above 11 drop.
void fdivStatusStep(VuRegisters& regs)
{
	regs.pendingStatus = (regs.pendingStatus & 0xfcf) | ((regs.pendingStatus & 0x30) << 6);
}

void setP(VuRegisters& regs, u32 value)
{
	regs.pendingP.UL[0] = value;
}

// x*x + y*y + z*z in double, in that order, rounded to single.
u32 sumOfSquares(const VuRegisters& regs)
{
	const double x = vuToDouble(fsLane(regs, 0)), y = vuToDouble(fsLane(regs, 1)), z = vuToDouble(fsLane(regs, 2));
	return vuToSingle(x * x + y * y + z * z);
}

// 1 / sqrt(v) with the root rounded first; a zero root passes through.
u32 reciprocalRoot(u32 pattern)
{
	const u32 root = vuToSingle(hostSqrt(vuToDouble(pattern)));
	return isZero(root) ? root : reciprocal(root);
}

template <double (*function)(double)>
void efuFunction(VuRegisters& regs)
{
	const VuNearestWindow window;
	setP(regs, vuToSingle(function(vuToDouble(fsOperand(regs)))));
}

double negativeExp(double value) { return std::exp(-value); }
double sine(double value) { return std::sin(value); }
double arcTangent(double value) { return std::atan(value); }

// atan2(lane, x), with 0 when x is zero.
void efuArcTangentOf(VuRegisters& regs, int lane)
{
	const VuNearestWindow window;
	const u32 x = fsLane(regs, 0);
	setP(regs, isZero(x) ? 0 : vuToSingle(std::atan2(vuToDouble(fsLane(regs, lane)), vuToDouble(x))));
}

} // namespace

void vuDIV(VuRegisters& regs)
{
	const u32 t = ftOperand(regs), s = fsOperand(regs);
	fdivStatusStep(regs);
	if (isZero(t))
	{
		regs.pendingStatus |= isZero(s) ? StatusInvalid : StatusDivide;
		regs.pendingQ.UL[0] = ((t ^ s) & SignBit) | MaxFinite;
		return;
	}
	const VuNearestWindow window;
	regs.pendingQ.UL[0] = vuClampFloat(vuToSingle(vuToDouble(s) / vuToDouble(t)));
}

// The root of |t|: a negative operand only sets I (and -0 does not).
void vuSQRT(VuRegisters& regs)
{
	const u32 t = ftOperand(regs);
	fdivStatusStep(regs);
	if (isNegative(t))
		regs.pendingStatus |= StatusInvalid;
	const VuNearestWindow window;
	regs.pendingQ.UL[0] = vuClampFloat(vuToSingle(hostSqrt(vuToDouble(t & ~SignBit))));
}

void vuRSQRT(VuRegisters& regs)
{
	const u32 t = ftOperand(regs), s = fsOperand(regs);
	fdivStatusStep(regs);
	const u32 sign = (t ^ s) & SignBit;
	if (isZero(t))
	{
		regs.pendingStatus |= StatusDivide | (isZero(s) ? StatusInvalid : 0);
		regs.pendingQ.UL[0] = isZero(s) ? sign : sign | MaxFinite;
		return;
	}
	if (isNegative(t))
		regs.pendingStatus |= StatusInvalid;
	const VuNearestWindow window;
	const u32 root = vuToSingle(hostSqrt(vuToDouble(t & ~SignBit)));
	regs.pendingQ.UL[0] = vuClampFloat(vuToSingle(vuToDouble(s) / vuToDouble(root)));
}

// The EFU results are rounded but not clamped: an overflowing sum stays an infinity in P.
void vuESADD(VuRegisters& regs)
{
	const VuNearestWindow window;
	setP(regs, sumOfSquares(regs));
}

void vuERSADD(VuRegisters& regs)
{
	const VuNearestWindow window;
	const u32 sum = sumOfSquares(regs);
	setP(regs, isZero(sum) ? sum : reciprocal(sum));
}

// The sum of squares is never negative, so the root always applies.
void vuELENG(VuRegisters& regs)
{
	const VuNearestWindow window;
	setP(regs, vuToSingle(hostSqrt(vuToDouble(sumOfSquares(regs)))));
}

void vuERLENG(VuRegisters& regs)
{
	const VuNearestWindow window;
	setP(regs, reciprocalRoot(sumOfSquares(regs)));
}

void vuESUM(VuRegisters& regs)
{
	const VuNearestWindow window;
	const double x = vuToDouble(fsLane(regs, 0)), y = vuToDouble(fsLane(regs, 1));
	const double z = vuToDouble(fsLane(regs, 2)), w = vuToDouble(fsLane(regs, 3));
	setP(regs, vuToSingle(x + y + z + w));
}

// A zero operand gives itself, sign included.
void vuERCPR(VuRegisters& regs)
{
	const VuNearestWindow window;
	const u32 v = fsOperand(regs);
	setP(regs, isZero(v) ? v : reciprocal(v));
}

// A negative operand passes through unchanged.
void vuESQRT(VuRegisters& regs)
{
	const VuNearestWindow window;
	const u32 v = fsOperand(regs);
	setP(regs, isNegative(v) ? v : vuToSingle(hostSqrt(vuToDouble(v))));
}

void vuERSQRT(VuRegisters& regs)
{
	const VuNearestWindow window;
	const u32 v = fsOperand(regs);
	setP(regs, isNegative(v) ? v : reciprocalRoot(v));
}

void vuESIN(VuRegisters& regs)
{
	efuFunction<sine>(regs);
}

void vuEATAN(VuRegisters& regs)
{
	efuFunction<arcTangent>(regs);
}

void vuEEXP(VuRegisters& regs)
{
	efuFunction<negativeExp>(regs);
}

void vuEATANxy(VuRegisters& regs)
{
	efuArcTangentOf(regs, 1);
}

void vuEATANxz(VuRegisters& regs)
{
	efuArcTangentOf(regs, 2);
}
