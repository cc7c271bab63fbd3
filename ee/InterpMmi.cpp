// Interpreter routines of the R5900 multimedia instructions: 128-bit parallel arithmetic, compares,
// shifts, packing and interleaving on the general registers, and the multiplies, multiply-adds and
// divides that use both halves of HI and LO (pipeline 0 in words 0-1, pipeline 1 in words 2-3).
#include "InterpMmi.h"

#include "InterpCore.h"
#include "R5900.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace
{

inline const R5900Quad& regRs() { return eeRegs.gpr[rsField()]; }
inline const R5900Quad& regRt() { return eeRegs.gpr[rtField()]; }

template <typename T>
T lane(const R5900Quad& q, int i)
{
	T v;
	std::memcpy(&v, q.UC + i * sizeof(T), sizeof(T));
	return v;
}

template <typename T>
void setLane(R5900Quad& q, int i, T v)
{
	std::memcpy(q.UC + i * sizeof(T), &v, sizeof(T));
}

// Results are built in a copy and stored last, so rd may name a source; rd = 0 drops the store.
inline void writeRd(const R5900Quad& value)
{
	if (rdField() != 0)
		eeRegs.gpr[rdField()] = value;
}

// rd = f(rs lane, rt lane) for every lane of type T.
template <typename T, typename F>
void parallel(F f)
{
	if (rdField() == 0)
		return;
	const R5900Quad& s = regRs();
	const R5900Quad& t = regRt();
	R5900Quad r;
	for (int i = 0; i < int(16 / sizeof(T)); i++)
		setLane<T>(r, i, f(lane<T>(s, i), lane<T>(t, i)));
	eeRegs.gpr[rdField()] = r;
}

// rd = f(rt lane) for every lane of type T.
template <typename T, typename F>
void parallelRt(F f)
{
	if (rdField() == 0)
		return;
	const R5900Quad& t = regRt();
	R5900Quad r;
	for (int i = 0; i < int(16 / sizeof(T)); i++)
		setLane<T>(r, i, f(lane<T>(t, i)));
	eeRegs.gpr[rdField()] = r;
}

// rd lane i = lane picks[i] of the 32-lane pool (rt lanes first, then rs lanes) for lanes of type T.
template <typename T, int N>
void rearrange(const int (&picks)[N])
{
	static_assert(N * sizeof(T) == 16, "one pick per result lane");
	if (rdField() == 0)
		return;
	const R5900Quad& s = regRs();
	const R5900Quad& t = regRt();
	R5900Quad r;
	for (int i = 0; i < N; i++)
		setLane<T>(r, i, picks[i] < N ? lane<T>(t, picks[i]) : lane<T>(s, picks[i] - N));
	eeRegs.gpr[rdField()] = r;
}

template <typename T>
T saturate(s64 v)
{
	if (v > std::numeric_limits<T>::max())
		return std::numeric_limits<T>::max();
	if (v < std::numeric_limits<T>::min())
		return std::numeric_limits<T>::min();
	return static_cast<T>(v);
}

template <typename T>
T wrapAdd(T a, T b) { return static_cast<T>(static_cast<u32>(a) + static_cast<u32>(b)); }
template <typename T>
T wrapSub(T a, T b) { return static_cast<T>(static_cast<u32>(a) - static_cast<u32>(b)); }

template <typename T>
T allOnesIf(bool condition) { return condition ? static_cast<T>(~T(0)) : T(0); }

template <typename T>
T absSaturated(T v)
{
	if (v == std::numeric_limits<T>::min())
		return std::numeric_limits<T>::max();
	return v < 0 ? static_cast<T>(-v) : v;
}

inline s64 sext32(u32 v) { return static_cast<s32>(v); }

// One pipeline's HI:LO pair as the 64-bit accumulator (LO the unsigned low half).
inline u64 accumulator(int pipe)
{
	return (static_cast<u64>(eeRegs.hi.UL[2 * pipe]) << 32) | eeRegs.lo.UL[2 * pipe];
}

// Writes both halves of a 64-bit value to one pipeline's LO and HI, each sign-extended.
inline void setHiLo(int pipe, u64 value)
{
	eeRegs.lo.SD[pipe] = sext32(static_cast<u32>(value));
	eeRegs.hi.SD[pipe] = sext32(static_cast<u32>(value >> 32));
}

inline s64 signedProduct(u32 a, u32 b) { return sext32(a) * sext32(b); }
inline u64 unsignedProduct(u32 a, u32 b) { return static_cast<u64>(a) * b; }

} // namespace

// The parallel forms take pipeline n's operands from words 2n; MULT1, MADD1, DIV1 ... use word 0.
void intMultiply(int pipe, int word, bool isSigned)
{
	const u32 a = regRs().UL[word], b = regRt().UL[word];
	const u64 p = isSigned ? static_cast<u64>(signedProduct(a, b)) : unsignedProduct(a, b);
	setHiLo(pipe, p);
}

namespace
{

// Adds (or subtracts) the product of the pipeline's words to its HI:LO and returns the new sum.
u64 multiplyAccumulate(int pipe, int word, bool isSigned, bool subtract)
{
	const u32 a = regRs().UL[word], b = regRt().UL[word];
	const u64 p = isSigned ? static_cast<u64>(signedProduct(a, b)) : unsignedProduct(a, b);
	const u64 sum = subtract ? accumulator(pipe) - p : accumulator(pipe) + p;
	setHiLo(pipe, sum);
	return sum;
}

// MADD, MADDU, MADD1, MADDU1: the pipeline's HI:LO plus the product of words 0; rd gets LO.
void multiplyAddToRd(int pipe, bool isSigned)
{
	const u64 sum = multiplyAccumulate(pipe, 0, isSigned, false);
	if (rdField() != 0)
		eeRegs.gpr[rdField()].SD[0] = sext32(static_cast<u32>(sum));
}

// PMULTW/PMULTUW and PMADDW/PMSUBW/PMADDUW: both pipelines on words 0 and 2, rd gets the
// 64-bit products or sums.
void parallelMultiply(bool isSigned)
{
	R5900Quad r;
	for (int n = 0; n < 2; n++)
	{
		const u32 a = regRs().UL[2 * n], b = regRt().UL[2 * n];
		r.UD[n] = isSigned ? static_cast<u64>(signedProduct(a, b)) : unsignedProduct(a, b);
		intMultiply(n, 2 * n, isSigned);
	}
	writeRd(r);
}

void parallelMultiplyAccumulate(bool isSigned, bool subtract)
{
	R5900Quad r;
	for (int n = 0; n < 2; n++)
		r.UD[n] = multiplyAccumulate(n, 2 * n, isSigned, subtract);
	writeRd(r);
}

struct Division
{
	u32 quotient;
	u32 remainder;
};

Division divideSigned(u32 dividend, u32 divisor)
{
	const s32 n = static_cast<s32>(dividend), d = static_cast<s32>(divisor);
	if (d == 0)
		return { n < 0 ? 1u : 0xffffffffu, dividend };
	if (dividend == 0x80000000u && d == -1)
		return { 0x80000000u, 0 };
	return { static_cast<u32>(n / d), static_cast<u32>(n % d) };
}

Division divideUnsigned(u32 dividend, u32 divisor)
{
	if (divisor == 0)
		return { 0xffffffffu, dividend };
	return { dividend / divisor, dividend % divisor };
}

} // namespace

void intDivide(int pipe, int word, bool isSigned)
{
	const u32 n = regRs().UL[word], d = regRt().UL[word];
	const Division q = isSigned ? divideSigned(n, d) : divideUnsigned(n, d);
	eeRegs.lo.SD[pipe] = sext32(q.quotient);
	eeRegs.hi.SD[pipe] = sext32(q.remainder);
}

namespace
{

// The eight words of LO and HI in the order the halfword multiplies use them.
void halfwordAccumulators(u32* (&words)[8])
{
	u32* lo = eeRegs.lo.UL;
	u32* hi = eeRegs.hi.UL;
	u32* order[8] = { &lo[0], &lo[1], &hi[0], &hi[1], &lo[2], &lo[3], &hi[2], &hi[3] };
	for (int i = 0; i < 8; i++)
		words[i] = order[i];
}

void halfwordProducts(s32 (&p)[8])
{
	const R5900Quad& s = regRs();
	const R5900Quad& t = regRt();
	for (int k = 0; k < 8; k++)
		p[k] = s32(lane<s16>(s, k)) * lane<s16>(t, k);
}

// PMULTH/PMADDH/PMSUBH: the eight products replace, or are added to or taken from, the words.
void halfwordMultiply(int mode)
{
	s32 p[8];
	halfwordProducts(p);
	u32* acc[8];
	halfwordAccumulators(acc);
	for (int k = 0; k < 8; k++)
	{
		if (mode == 0)
			*acc[k] = static_cast<u32>(p[k]);
		else if (mode > 0)
			*acc[k] += static_cast<u32>(p[k]);
		else
			*acc[k] -= static_cast<u32>(p[k]);
	}
	R5900Quad r;
	for (int i = 0; i < 4; i++)
		r.UL[i] = *acc[2 * i];
	writeRd(r);
}

// PHMADH/PHMSBH: pairs of products summed (or differenced) horizontally.
void halfwordHorizontal(bool subtract)
{
	s32 p[8];
	halfwordProducts(p);
	u32* acc[8];
	halfwordAccumulators(acc);
	R5900Quad r;
	for (int i = 0; i < 4; i++)
	{
		const u32 odd = static_cast<u32>(p[2 * i + 1]), even = static_cast<u32>(p[2 * i]);
		const u32 combined = subtract ? odd - even : odd + even;
		*acc[2 * i] = combined;
		*acc[2 * i + 1] = subtract ? ~odd : odd;
		r.UL[i] = combined;
	}
	writeRd(r);
}

template <typename T, typename F>
void shiftRtBy(u32 amount, F f)
{
	parallelRt<T>([&](T v) { return f(v, amount); });
}

// PSLLVW/PSRLVW/PSRAVW: words 0 and 2 of rt, shifted by words 0 and 2 of rs, into the two
// doublewords of rd, each sign-extended.
template <typename F>
void variableShift(F f)
{
	if (rdField() == 0)
		return;
	const R5900Quad& s = regRs();
	const R5900Quad& t = regRt();
	R5900Quad r;
	for (int n = 0; n < 2; n++)
		r.SD[n] = sext32(f(t.UL[2 * n], s.UL[2 * n] & 31));
	eeRegs.gpr[rdField()] = r;
}

u32 leadingSignBits(u32 v)
{
	if (v & 0x80000000u)
		v = ~v;
	return v == 0 ? 31 : static_cast<u32>(__builtin_clz(v)) - 1;
}

s32 saturateWordTo16(u32 v)
{
	return saturate<s16>(static_cast<s32>(v));
}

} // namespace

namespace R5900Interp
{

// ---- MMI: the second pipeline, multiply-add, PLZCW, PMFHL/PMTHL and the immediate shifts ----

void MADD() { multiplyAddToRd(0, true); }
void MADDU() { multiplyAddToRd(0, false); }
void MADD1() { multiplyAddToRd(1, true); }
void MADDU1() { multiplyAddToRd(1, false); }

void MULT1()
{
	intMultiply(1, 0, true);
	if (rdField() != 0)
		eeRegs.gpr[rdField()].SD[0] = eeRegs.lo.SD[1];
}

void MULTU1()
{
	intMultiply(1, 0, false);
	if (rdField() != 0)
		eeRegs.gpr[rdField()].SD[0] = eeRegs.lo.SD[1];
}

void DIV1() { intDivide(1, 0, true); }
void DIVU1() { intDivide(1, 0, false); }

void MFHI1()
{
	if (rdField() != 0)
		eeRegs.gpr[rdField()].UD[0] = eeRegs.hi.UD[1];
}

void MFLO1()
{
	if (rdField() != 0)
		eeRegs.gpr[rdField()].UD[0] = eeRegs.lo.UD[1];
}

void MTHI1() { eeRegs.hi.UD[1] = regRs().UD[0]; }
void MTLO1() { eeRegs.lo.UD[1] = regRs().UD[0]; }

void PLZCW()
{
	if (rdField() == 0)
		return;
	const u32 w0 = regRs().UL[0], w1 = regRs().UL[1];
	eeRegs.gpr[rdField()].UL[0] = leadingSignBits(w0);
	eeRegs.gpr[rdField()].UL[1] = leadingSignBits(w1);
}

void PMFHL()
{
	const R5900Quad& lo = eeRegs.lo;
	const R5900Quad& hi = eeRegs.hi;
	const u32 words[8] = { lo.UL[0], lo.UL[1], hi.UL[0], hi.UL[1], lo.UL[2], lo.UL[3], hi.UL[2], hi.UL[3] };
	R5900Quad r;
	switch (saField())
	{
		case 0:  // LW
			r.UL[0] = lo.UL[0]; r.UL[1] = hi.UL[0]; r.UL[2] = lo.UL[2]; r.UL[3] = hi.UL[2];
			break;
		case 1:  // UW
			r.UL[0] = lo.UL[1]; r.UL[1] = hi.UL[1]; r.UL[2] = lo.UL[3]; r.UL[3] = hi.UL[3];
			break;
		case 2:  // SLW
			for (int n = 0; n < 2; n++)
			{
				const s64 value = static_cast<s64>((static_cast<u64>(hi.UL[2 * n]) << 32) | lo.UL[2 * n]);
				r.SD[n] = saturate<s32>(value);
			}
			break;
		case 3:  // LH
			for (int i = 0; i < 8; i++)
				r.US[i] = static_cast<u16>(words[i]);
			break;
		case 4:  // SH
			for (int i = 0; i < 8; i++)
				r.SS[i] = static_cast<s16>(saturateWordTo16(words[i]));
			break;
		default:
			return;
	}
	writeRd(r);
}

void PMTHL()
{
	if (saField() != 0)
		return;
	const R5900Quad s = regRs();
	eeRegs.lo.UL[0] = s.UL[0];
	eeRegs.hi.UL[0] = s.UL[1];
	eeRegs.lo.UL[2] = s.UL[2];
	eeRegs.hi.UL[2] = s.UL[3];
}

void PSLLH() { shiftRtBy<u16>(saField() & 0xf, [](u16 v, u32 n) { return static_cast<u16>(v << n); }); }
void PSRLH() { shiftRtBy<u16>(saField() & 0xf, [](u16 v, u32 n) { return static_cast<u16>(v >> n); }); }
void PSRAH() { shiftRtBy<s16>(saField() & 0xf, [](s16 v, u32 n) { return static_cast<s16>(v >> n); }); }
void PSLLW() { shiftRtBy<u32>(saField(), [](u32 v, u32 n) { return v << n; }); }
void PSRLW() { shiftRtBy<u32>(saField(), [](u32 v, u32 n) { return v >> n; }); }
void PSRAW() { shiftRtBy<s32>(saField(), [](s32 v, u32 n) { return v >> n; }); }

// ---- MMI0 ----

void PADDW() { parallel<u32>(wrapAdd<u32>); }
void PSUBW() { parallel<u32>(wrapSub<u32>); }
void PADDH() { parallel<u16>(wrapAdd<u16>); }
void PSUBH() { parallel<u16>(wrapSub<u16>); }
void PADDB() { parallel<u8>(wrapAdd<u8>); }
void PSUBB() { parallel<u8>(wrapSub<u8>); }

void PCGTW() { parallel<s32>([](s32 a, s32 b) { return allOnesIf<s32>(a > b); }); }
void PCGTH() { parallel<s16>([](s16 a, s16 b) { return allOnesIf<s16>(a > b); }); }
void PCGTB() { parallel<s8>([](s8 a, s8 b) { return allOnesIf<s8>(a > b); }); }
void PMAXW() { parallel<s32>([](s32 a, s32 b) { return a > b ? a : b; }); }
void PMAXH() { parallel<s16>([](s16 a, s16 b) { return a > b ? a : b; }); }

void PADDSW() { parallel<s32>([](s32 a, s32 b) { return saturate<s32>(s64(a) + b); }); }
void PSUBSW() { parallel<s32>([](s32 a, s32 b) { return saturate<s32>(s64(a) - b); }); }
void PADDSH() { parallel<s16>([](s16 a, s16 b) { return saturate<s16>(s64(a) + b); }); }
void PSUBSH() { parallel<s16>([](s16 a, s16 b) { return saturate<s16>(s64(a) - b); }); }
void PADDSB() { parallel<s8>([](s8 a, s8 b) { return saturate<s8>(s64(a) + b); }); }
void PSUBSB() { parallel<s8>([](s8 a, s8 b) { return saturate<s8>(s64(a) - b); }); }

// Pools for rearrange: lanes 0..N-1 are rt, N..2N-1 are rs.
void PEXTLW() { rearrange<u32>({ 0, 4, 1, 5 }); }
void PEXTLH() { rearrange<u16>({ 0, 8, 1, 9, 2, 10, 3, 11 }); }
void PEXTLB() { rearrange<u8>({ 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23 }); }
void PPACW() { rearrange<u32>({ 0, 2, 4, 6 }); }
void PPACH() { rearrange<u16>({ 0, 2, 4, 6, 8, 10, 12, 14 }); }
void PPACB() { rearrange<u8>({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30 }); }

void PEXT5()
{
	parallelRt<u32>([](u32 v) {
		return ((v & 0x8000u) << 16) | ((v & 0x7c00u) << 9) | ((v & 0x03e0u) << 6) | ((v & 0x001fu) << 3);
	});
}

void PPAC5()
{
	parallelRt<u32>([](u32 v) {
		return ((v >> 16) & 0x8000u) | ((v >> 9) & 0x7c00u) | ((v >> 6) & 0x03e0u) | ((v >> 3) & 0x001fu);
	});
}

// ---- MMI1 ----

void PABSW() { parallelRt<s32>(absSaturated<s32>); }
void PABSH() { parallelRt<s16>(absSaturated<s16>); }
void PCEQW() { parallel<u32>([](u32 a, u32 b) { return allOnesIf<u32>(a == b); }); }
void PCEQH() { parallel<u16>([](u16 a, u16 b) { return allOnesIf<u16>(a == b); }); }
void PCEQB() { parallel<u8>([](u8 a, u8 b) { return allOnesIf<u8>(a == b); }); }
void PMINW() { parallel<s32>([](s32 a, s32 b) { return a < b ? a : b; }); }
void PMINH() { parallel<s16>([](s16 a, s16 b) { return a < b ? a : b; }); }

void PADSBH()
{
	if (rdField() == 0)
		return;
	const R5900Quad& s = regRs();
	const R5900Quad& t = regRt();
	R5900Quad r;
	for (int i = 0; i < 8; i++)
		r.US[i] = i < 4 ? wrapSub<u16>(s.US[i], t.US[i]) : wrapAdd<u16>(s.US[i], t.US[i]);
	eeRegs.gpr[rdField()] = r;
}

void PADDUW() { parallel<u32>([](u32 a, u32 b) { return saturate<u32>(s64(a) + b); }); }
void PADDUH() { parallel<u16>([](u16 a, u16 b) { return saturate<u16>(s64(a) + b); }); }
void PADDUB() { parallel<u8>([](u8 a, u8 b) { return saturate<u8>(s64(a) + b); }); }
void PSUBUW() { parallel<u32>([](u32 a, u32 b) { return saturate<u32>(s64(a) - b); }); }
void PSUBUH() { parallel<u16>([](u16 a, u16 b) { return saturate<u16>(s64(a) - b); }); }
void PSUBUB() { parallel<u8>([](u8 a, u8 b) { return saturate<u8>(s64(a) - b); }); }

void PEXTUW() { rearrange<u32>({ 2, 6, 3, 7 }); }
void PEXTUH() { rearrange<u16>({ 4, 12, 5, 13, 6, 14, 7, 15 }); }
void PEXTUB() { rearrange<u8>({ 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31 }); }

// The 256-bit rs:rt shifted right by SA bytes; SA is masked so a stray value cannot reach past
// the pair.
void QFSRV()
{
	if (rdField() == 0)
		return;
	u8 pool[32];
	std::memcpy(pool, regRt().UC, 16);
	std::memcpy(pool + 16, regRs().UC, 16);
	R5900Quad r;
	std::memcpy(r.UC, pool + (eeRegs.sa & 0xf), 16);
	eeRegs.gpr[rdField()] = r;
}

// ---- MMI2 ----

void PMADDW() { parallelMultiplyAccumulate(true, false); }
void PMSUBW() { parallelMultiplyAccumulate(true, true); }
void PMULTW() { parallelMultiply(true); }

void PSLLVW() { variableShift([](u32 v, u32 n) { return v << n; }); }
void PSRLVW() { variableShift([](u32 v, u32 n) { return v >> n; }); }

void PMFHI() { writeRd(eeRegs.hi); }
void PMFLO() { writeRd(eeRegs.lo); }

void PINTH() { rearrange<u16>({ 0, 12, 1, 13, 2, 14, 3, 15 }); }

void PDIVW()
{
	intDivide(0, 0, true);
	intDivide(1, 2, true);
}

void PCPYLD() { rearrange<u64>({ 0, 2 }); }

void PMADDH() { halfwordMultiply(1); }
void PMSUBH() { halfwordMultiply(-1); }
void PMULTH() { halfwordMultiply(0); }
void PHMADH() { halfwordHorizontal(false); }
void PHMSBH() { halfwordHorizontal(true); }

void PAND() { parallel<u64>([](u64 a, u64 b) { return a & b; }); }
void PXOR() { parallel<u64>([](u64 a, u64 b) { return a ^ b; }); }

void PEXEH() { rearrange<u16>({ 2, 1, 0, 3, 6, 5, 4, 7 }); }
void PREVH() { rearrange<u16>({ 3, 2, 1, 0, 7, 6, 5, 4 }); }
void PEXEW() { rearrange<u32>({ 2, 1, 0, 3 }); }
void PROT3W() { rearrange<u32>({ 1, 2, 0, 3 }); }

// Every word of rs by the one signed halfword rt.h0; quotients and remainders stay plain words.
void PDIVBW()
{
	const u32 divisor = static_cast<u32>(static_cast<s32>(regRt().SS[0]));
	const R5900Quad s = regRs();
	for (int i = 0; i < 4; i++)
	{
		const Division q = divideSigned(s.UL[i], divisor);
		eeRegs.lo.UL[i] = q.quotient;
		eeRegs.hi.UL[i] = q.remainder;
	}
}

// ---- MMI3 ----

void PMADDUW() { parallelMultiplyAccumulate(false, false); }
void PMULTUW() { parallelMultiply(false); }

void PSRAVW() { variableShift([](u32 v, u32 n) { return static_cast<u32>(static_cast<s32>(v) >> n); }); }

void PMTHI() { eeRegs.hi = regRs(); }
void PMTLO() { eeRegs.lo = regRs(); }

void PINTEH() { rearrange<u16>({ 0, 8, 2, 10, 4, 12, 6, 14 }); }

void PDIVUW()
{
	intDivide(0, 0, false);
	intDivide(1, 2, false);
}

void PCPYUD() { rearrange<u64>({ 3, 1 }); }

void POR() { parallel<u64>([](u64 a, u64 b) { return a | b; }); }
void PNOR() { parallel<u64>([](u64 a, u64 b) { return ~(a | b); }); }

void PEXCH() { rearrange<u16>({ 0, 2, 1, 3, 4, 6, 5, 7 }); }
void PCPYH() { rearrange<u16>({ 0, 0, 0, 0, 4, 4, 4, 4 }); }
void PEXCW() { rearrange<u32>({ 0, 2, 1, 3 }); }

} // namespace R5900Interp
