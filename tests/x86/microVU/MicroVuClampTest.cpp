// The clamps, exact MIN/MAX, exponent-aligned add and the clamped arithmetic tables, run on
// chosen patterns: clamp results from a hand table, MIN/MAX from an integer comparison of the
// patterns, sums and products from SSE intrinsics under the same MXCSR.
#include "EmitterHarness.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"

#include "x86/microVU/MicroVuClamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
alignas(16) u8 clampSpill[16];

float AsFloat(u32 bits)
{
	float f;
	std::memcpy(&f, &bits, 4);
	return f;
}

u32 AsBits(float f)
{
	u32 bits;
	std::memcpy(&bits, &f, 4);
	return bits;
}

__m128 Load(const Lanes& l)
{
	return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l.v)));
}

Lanes Store(__m128 v)
{
	Lanes l;
	_mm_store_si128(reinterpret_cast<__m128i*>(l.v), _mm_castps_si128(v));
	return l;
}

// Runs the reference computations under the MXCSR the emitted code runs with.
class FixedMxcsrScope
{
public:
	FixedMxcsrScope() : saved(_mm_getcsr()) { _mm_setcsr(FixedMxcsr); }
	~FixedMxcsrScope() { _mm_setcsr(saved); }

private:
	unsigned saved;
};

enum ClampKind
{
	None,
	Plain,
	Sign
};

// The patterns and what each clamp makes of them, by hand.
struct ClampRow
{
	const char* name;
	u32 in;
	u32 plain;
	u32 sign;
};

const ClampRow clampRows[] = {
	{"zero", 0x00000000, 0x00000000, 0x00000000},
	{"-zero", 0x80000000, 0x80000000, 0x80000000},
	{"smallest denormal", 0x00000001, 0x00000001, 0x00000001},
	{"FLT_MAX", 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
	{"+inf", 0x7F800000, 0x7F7FFFFF, 0x7F7FFFFF},
	{"-inf", 0xFF800000, 0xFF7FFFFF, 0xFF7FFFFF},
	{"+NaN", 0x7FC00000, 0x7F7FFFFF, 0x7F7FFFFF},
	{"-NaN", 0xFFC00000, 0x7F7FFFFF, 0xFF7FFFFF},
};
const int clampRowCount = sizeof(clampRows) / sizeof(clampRows[0]);

u32 Clamped(const ClampRow& row, ClampKind kind)
{
	return kind == Plain ? row.plain : kind == Sign ? row.sign : row.in;
}

// Which clamp runs for each setting combination, worked by hand: mVUclampPlain and
// mVUclampSignAware, each without and with clampE.
struct SettingRow
{
	bool overflow, extraOverflow, signOverflow;
	ClampKind plain[2];
	ClampKind signAware[2];
};

const SettingRow settingRows[] = {
	{false, false, false, {None, None}, {None, None}},
	{true, false, false, {Plain, Plain}, {Plain, Plain}},
	{false, true, false, {None, Plain}, {None, Plain}},
	{true, true, false, {None, Plain}, {None, Plain}},
	{false, false, true, {None, None}, {Sign, Sign}},
	{true, false, true, {Plain, Plain}, {Sign, Sign}},
	{false, true, true, {None, Plain}, {None, Sign}},
	{true, true, true, {None, Plain}, {None, Sign}},
};

std::string SettingName(const SettingRow& s)
{
	return std::string("overflow ") + (s.overflow ? "1" : "0") + " extra " + (s.extraOverflow ? "1" : "0") + " sign "
		+ (s.signOverflow ? "1" : "0");
}

bool SingleLane(int mask)
{
	return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

// The forms of one clamp: the plain clamp, and the sign-keeping one with SSE4.1, with a
// temporary, and borrowing its neighbour (xmm7 for xmm6).
enum ClampForm
{
	PlainForm,
	SignSse41,
	SignTemp,
	SignBorrowed,
	ClampFormCount
};

class MicroVuClampTest : public ::testing::Test
{
protected:
	MicroVuXmmAllocator regs{0};
	MicroVuClampUnit unit{regs, clampSpill};
	GeneratedCode code;
	FixedMxcsrScope mxcsr;

	// Each case's routine replaces the previous one at the start of the cache.
	template <typename Body>
	const u8* Routine(Body&& body)
	{
		xSetEmitCursor(code.Start());
		return code.Routine(body);
	}

	int NeededSlots() const
	{
		int count = 0;
		for (const auto& slot : regs.slots)
			count += slot.isNeeded;
		return count;
	}
};

// The sign-magnitude order of two patterns: -0 below +0, NaN and infinity by their bits.
s64 OrderKey(u32 bits)
{
	const s64 magnitude = bits & 0x7FFFFFFF;
	return (bits & 0x80000000) ? -magnitude - 1 : magnitude;
}

u32 ExactMinMax(u32 a, u32 b, bool isMin)
{
	const bool aFirst = isMin ? OrderKey(a) <= OrderKey(b) : OrderKey(a) >= OrderKey(b);
	return aFirst ? a : b;
}

// The VU adder's alignment: the smaller operand loses the bits shifted out past the larger
// one's mantissa (all but its sign beyond 24 places), then the host adds.
u32 AlignedAdd(u32 to, u32 from)
{
	const int d = static_cast<int>((to >> 23) & 0xFF) - static_cast<int>((from >> 23) & 0xFF);
	if (d >= 25)
		from &= 0x80000000;
	else if (d > 0)
		from &= ~0u << (d - 1);
	else if (d <= -25)
		to &= 0x80000000;
	else if (d < 0)
		to &= ~0u << (-d - 1);
	return AsBits(_mm_cvtss_f32(_mm_add_ss(_mm_set_ss(AsFloat(to)), _mm_set_ss(AsFloat(from)))));
}

const u32 specialPatterns[] = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x3F800000, 0xBF800000, 0x7F7FFFFF,
	0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFFFFFFF, 0x7FFFFFFF};
const int specialCount = sizeof(specialPatterns) / sizeof(specialPatterns[0]);
}

TEST_F(MicroVuClampTest, ClampsFollowTheHandTableForEverySetting)
{
	static Lanes in, out, neighbourIn, neighbourOut;
	static const int masks[] = {8, 4, 15, 6};
	neighbourIn = {{0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978}};
	for (const SettingRow& setting : settingRows)
	{
		VuSettingsAs settings(setting.overflow, setting.extraOverflow, setting.signOverflow);
		for (int form = 0; form < ClampFormCount; ++form)
		{
			if (form == SignSse41 && !RealHostHas(HostCpu_SSE41))
				continue;
			HostFeaturesAs host(HostFeaturesAs::Sse41(form == SignSse41), HostFeaturesAs::Sse41(form != SignSse41));
			// The borrowed neighbour of xmm6 is xmm7, which holds Q and P in microVU code.
			const xRegXmm reg = form == SignBorrowed ? xmm6 : xmm3;
			const xRegXmm neighbour(reg.Id + 1);
			for (int clampE = 0; clampE < 2; ++clampE)
				for (int mask : masks)
					for (int first = 0; first < clampRowCount; ++first)
					{
						for (int l = 0; l < 4; ++l)
							in.v[l] = clampRows[(first + l) % clampRowCount].in;
						const u8* entry = Routine([&] {
							EmitLoad(reg, &in);
							EmitLoad(neighbour, &neighbourIn);
							if (form == PlainForm)
								mVUclampPlain(reg, mask, clampE != 0);
							else
								mVUclampSignAware(reg, form == SignTemp ? xmm5 : xRegXmm(-1), unit, mask, clampE != 0);
							EmitStore(&out, reg);
							EmitStore(&neighbourOut, neighbour);
						});
						RunUnderFixedMxcsr(entry);
						const ClampKind kind = form == PlainForm ? setting.plain[clampE] : setting.signAware[clampE];
						for (int l = 0; l < 4; ++l)
						{
							const ClampRow& row = clampRows[(first + l) % clampRowCount];
							const u32 want = l == 0 || !SingleLane(mask) ? Clamped(row, kind) : row.in;
							EXPECT_EQ(want, out.v[l]) << row.name << " in lane " << l << ", " << SettingName(setting) << " form " << form
													  << " clampE " << clampE << " mask " << mask;
						}
						EXPECT_EQ(neighbourIn, neighbourOut) << "form " << form;
					}
		}
	}
}

TEST_F(MicroVuClampTest, SignAwareClampEmitsTheIntegerFormWithSse41)
{
	VuSettingsAs settings(true, false, true);
	HostFeaturesAs host(HostCpu_SSE41, 0);
	auto address = [](const u32(&lanes)[4]) {
		char text[40];
		std::snprintf(text, sizeof(text), "XMMWORD PTR ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(lanes)));
		return std::string(text);
	};
	EmitterHarness::AsmOracle oracle;
	oracle.ExpectAsm("scalar", [&] { mVUclampSignAware(xmm2, xmm5, unit, 4, false); },
		"pminsd xmm2, " + address(mVUclampConsts.signedLimitScalar) + "; pminud xmm2, " + address(mVUclampConsts.unsignedLimitScalar));
	oracle.ExpectAsm("vector", [&] { mVUclampSignAware(xmm2, xmm5, unit, 7, false); },
		"pminsd xmm2, " + address(mVUclampConsts.signedLimitVector) + "; pminud xmm2, " + address(mVUclampConsts.unsignedLimitVector));
	oracle.Run();
}

// MIN and MAX order the patterns as sign-magnitude integers, in every lane of the vector form
// and in lane x of the scalar form, with temporaries given or taken from the allocator.
TEST_F(MicroVuClampTest, MinMaxOrderPatternsAsSignMagnitudeIntegers)
{
	static Lanes a, b, out;
	std::mt19937 random(1063);
	std::vector<std::pair<u32, u32>> pairs;
	for (u32 x : specialPatterns)
		for (u32 y : specialPatterns)
			pairs.emplace_back(x, y);
	for (int n = 0; n < 400; ++n)
		pairs.emplace_back(static_cast<u32>(random()), static_cast<u32>(random()));
	for (int isMin = 0; isMin < 2; ++isMin)
		for (int taken = 0; taken < 2; ++taken)
			for (int scalar = 0; scalar < 2; ++scalar)
				for (size_t p = 0; p < pairs.size(); p += 4)
				{
					for (int l = 0; l < 4; ++l)
					{
						a.v[l] = pairs[(p + l) % pairs.size()].first;
						b.v[l] = pairs[(p + l) % pairs.size()].second;
					}
					regs.Reset();
					const u8* entry = Routine([&] {
						const xRegXmm to = regs.Acquire(-1, -1, 0, false);
						const xRegXmm from = regs.Acquire(-1, -1, 0, false);
						EmitLoad(to, &a);
						EmitLoad(from, &b);
						const xRegXmm t1 = taken ? xRegXmm(-1) : xmm5;
						const xRegXmm t2 = taken ? xRegXmm(-1) : xmm6;
						if (scalar)
							mVUminMaxScalar(unit, to, from, t1, isMin != 0);
						else
							mVUminMaxVector(unit, to, from, t1, t2, isMin != 0);
						EXPECT_EQ(2, NeededSlots());
						EmitStore(&out, to);
					});
					RunUnderFixedMxcsr(entry);
					for (int l = 0; l < (scalar ? 1 : 4); ++l)
						EXPECT_EQ(ExactMinMax(a.v[l], b.v[l], isMin != 0), out.v[l])
							<< std::hex << a.v[l] << " " << b.v[l] << (isMin ? " min" : " max") << (scalar ? " scalar" : " vector");
				}
}

// The speed hack's MAXPS/MINPS (MAXSS/MINSS) through the tables: the host instruction's own
// answer, NaN and signed zeros included, with no temporaries taken.
TEST_F(MicroVuClampTest, MinMaxHackUsesThePlainInstructions)
{
	static Lanes a = {{0x80000000, 0x7FC00000, 0x3F800000, 0xFF800000}};
	static Lanes b = {{0x00000000, 0x3F800000, 0xFFC00000, 0x7F7FFFFF}};
	static Lanes out;
	VuSettingsAs settings(true, true, true, true);
	for (int scalar = 0; scalar < 2; ++scalar)
		for (int isMin = 0; isMin < 2; ++isMin)
		{
			regs.Reset();
			const MicroVuFmacOp op = (scalar ? mVUfmacOpsScalar : mVUfmacOpsVector)[isMin ? MicroVuFmac_Min : MicroVuFmac_Max];
			const u8* entry = Routine([&] {
				EmitLoad(xmm1, &a);
				EmitLoad(xmm2, &b);
				op(unit, xmm1, xmm2, xRegXmm(-1), xRegXmm(-1));
				EXPECT_EQ(0, NeededSlots());
				EmitStore(&out, xmm1);
			});
			RunUnderFixedMxcsr(entry);
			const __m128 x = Load(a), y = Load(b);
			const Lanes want = Store(scalar ? (isMin ? _mm_min_ss(x, y) : _mm_max_ss(x, y)) : (isMin ? _mm_min_ps(x, y) : _mm_max_ps(x, y)));
			EXPECT_EQ(want, out) << (scalar ? "scalar" : "vector") << (isMin ? " min" : " max");
		}
}

// Exponent differences worked by hand, then random pairs against the alignment reference;
// eax and ecx are the only integer registers the sequence changes.
TEST_F(MicroVuClampTest, AlignedAddDropsTheBitsTheLargerExponentShiftsOut)
{
	struct Case
	{
		int difference;
		u32 to, from, sum;
	};
	const Case cases[] = {
		// 1 - (2^-24 - 2^-48): from becomes -0, plain ADDSS would give 0x3F7FFFFF.
		{25, 0x3F800000, 0xB37FFFFF, 0x3F800000},
		{-25, 0xB37FFFFF, 0x3F800000, 0x3F800000},
		// from's 23 mantissa bits go: 1 - 2^-24 exactly, plain ADDSS would give 0x3F7FFFFE.
		{24, 0x3F800000, 0xB3FFFFFF, 0x3F7FFFFF},
		{-24, 0xB3FFFFFF, 0x3F800000, 0x3F7FFFFF},
		// Nothing is cleared one place apart: 3 + 1.5 * 2^-22 rounds to even.
		{1, 0x40000001, 0x3F800001, 0x40400002},
		{-1, 0x3F800001, 0x40000001, 0x40400002},
		{0, 0x3F800001, 0x3F800001, 0x40000001},
	};
	static Lanes a, b, out, integersOut;
	static const u32 markers[4] = {0x0B0B0B0B, 0x0D0D0D0D, 0x05050505, 0x0E0E0E0E};
	auto run = [&](u32 to, u32 from, bool taken) {
		a = {{to, 0x11111111, 0x22222222, 0x33333333}};
		b = {{from, 0x44444444, 0x55555555, 0x66666666}};
		regs.Reset();
		const u8* entry = Routine([&] {
			const xRegXmm t = regs.Acquire(-1, -1, 0, false);
			const xRegXmm f = regs.Acquire(-1, -1, 0, false);
			EmitLoad(t, &a);
			EmitLoad(f, &b);
			const xReg32 kept[4] = {ebx, edx, esi, edi};
			for (int r = 0; r < 4; ++r)
				xForm_MOV.EmitRegImm(kept[r], static_cast<s32>(markers[r]), true);
			mVUaddScalarAligned(f, unit, t, taken ? xRegXmm(-1) : xmm4, taken ? xRegXmm(-1) : xmm6);
			EXPECT_EQ(2, NeededSlots());
			for (int r = 0; r < 4; ++r)
				xForm_MOV.EmitMemReg(xMem32::FromAddress(reinterpret_cast<uptr>(&integersOut.v[r])), kept[r]);
			EmitStore(&out, t);
		});
		RunUnderFixedMxcsr(entry);
		for (int r = 0; r < 4; ++r)
			EXPECT_EQ(markers[r], integersOut.v[r]) << "integer register " << r;
		EXPECT_EQ(0x11111111u, out.v[1]);
		EXPECT_EQ(0x33333333u, out.v[3]);
		return out.v[0];
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(c.difference, static_cast<int>((c.to >> 23) & 0xFF) - static_cast<int>((c.from >> 23) & 0xFF));
		for (int taken = 0; taken < 2; ++taken)
			EXPECT_EQ(c.sum, run(c.to, c.from, taken != 0)) << "difference " << c.difference;
		EXPECT_EQ(c.sum, AlignedAdd(c.to, c.from)) << "the reference, difference " << c.difference;
	}
	std::mt19937 random(2563);
	for (int n = 0; n < 2000; ++n)
	{
		// Finite normal operands whose exponents lie within 30 of each other.
		const u32 e1 = 40 + random() % 170;
		const u32 e2 = e1 + random() % 61 - 30;
		const u32 to = (random() & 0x807FFFFF) | e1 << 23;
		const u32 from = (random() & 0x807FFFFF) | e2 << 23;
		EXPECT_EQ(AlignedAdd(to, from), run(to, from, n & 1)) << std::hex << to << " + " << from;
	}
}

namespace
{
// The tables' operations as the host computes them: operands clamped when vuExtraOverflow is
// on (sign-keeping under vuSignOverflow), the result too unless the sign-keeping clamp ran.
__m128 ClampLanes(__m128 v, ClampKind kind)
{
	if (kind == None)
		return v;
	const __m128 finite = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(AsFloat(0x7F7FFFFF))), _mm_set1_ps(AsFloat(0xFF7FFFFF)));
	return kind == Sign ? _mm_or_ps(finite, _mm_and_ps(v, _mm_set1_ps(AsFloat(0x80000000)))) : finite;
}

Lanes Reference(int index, bool scalar, bool divide, const SettingRow& s, bool minMaxHack, bool addSubFix, const Lanes& to, const Lanes& from)
{
	const __m128 a = Load(to), b = Load(from);
	if (index == MicroVuFmac_Max || index == MicroVuFmac_Min)
	{
		const bool isMin = index == MicroVuFmac_Min;
		if (minMaxHack)
			return Store(scalar ? (isMin ? _mm_min_ss(a, b) : _mm_max_ss(a, b)) : (isMin ? _mm_min_ps(a, b) : _mm_max_ps(a, b)));
		Lanes r = to;
		for (int l = 0; l < (scalar ? 1 : 4); ++l)
			r.v[l] = ExactMinMax(to.v[l], from.v[l], isMin);
		return r;
	}
	if (index == MicroVuFmac_AddExact && scalar && addSubFix)
	{
		Lanes r = to;
		r.v[0] = AlignedAdd(to.v[0], from.v[0]);
		return r;
	}
	const ClampKind operands = s.extraOverflow ? (s.signOverflow ? Sign : Plain) : None;
	const ClampKind result = s.extraOverflow && !s.signOverflow ? Plain : None;
	__m128 x = ClampLanes(a, operands), y = ClampLanes(b, operands);
	if (scalar)
	{
		x = _mm_move_ss(a, x);
		y = _mm_move_ss(b, y);
	}
	__m128 r;
	if (divide)
		r = _mm_div_ss(x, y);
	else if (index == MicroVuFmac_Sub)
		r = scalar ? _mm_sub_ss(x, y) : _mm_sub_ps(x, y);
	else if (index == MicroVuFmac_Mul)
		r = scalar ? _mm_mul_ss(x, y) : _mm_mul_ps(x, y);
	else
		r = scalar ? _mm_add_ss(x, y) : _mm_add_ps(x, y);
	const __m128 clamped = ClampLanes(r, result);
	return Store(scalar ? _mm_move_ss(r, clamped) : clamped);
}
}

// Every member of both tables and DIVSS under every setting combination, SSE4.1 on and off,
// temporaries given and taken (and released again).
TEST_F(MicroVuClampTest, ArithmeticTablesClampAsTheSettingsSay)
{
	static Lanes a, b, out, fromOut;
	std::vector<std::pair<Lanes, Lanes>> inputs = {
		{{{AsBits(1.5f), AsBits(-2.25f), AsBits(3e38f), AsBits(-3e38f)}}, {{AsBits(2.0f), AsBits(0.5f), AsBits(3e38f), AsBits(3e38f)}}},
		{{{0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000}}, {{AsBits(1.0f), AsBits(-1.0f), AsBits(2.0f), AsBits(0.5f)}}},
		{{{0x7F7FFFFF, 0x00000000, 0x80000000, AsBits(1e-38f)}}, {{0x7F800000, 0xFFC00000, 0x00000001, 0x80000000}}},
		{{{AsBits(1.0f), 0x3F800001, 0x40000001, AsBits(-7.0f)}}, {{0xB37FFFFF, 0xB3FFFFFF, 0x3F800001, 0x00000000}}},
	};
	std::mt19937 random(3063);
	for (int n = 0; n < 2; ++n)
	{
		Lanes x, y;
		for (int l = 0; l < 4; ++l)
		{
			x.v[l] = (random() & 0x87FFFFFF) | 0x38000000;
			y.v[l] = (random() & 0x87FFFFFF) | 0x38000000;
		}
		inputs.push_back({x, y});
	}
	for (const SettingRow& s : settingRows)
		for (int hacks = 0; hacks < 4; ++hacks)
		{
			const bool minMaxHack = (hacks & 1) != 0, addSubFix = (hacks & 2) != 0;
			VuSettingsAs settings(s.overflow, s.extraOverflow, s.signOverflow, minMaxHack, addSubFix);
			for (int sse41 = 0; sse41 < 2; ++sse41)
			{
				if (sse41 && !RealHostHas(HostCpu_SSE41))
					continue;
				HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
				for (int scalar = 0; scalar < 2; ++scalar)
					for (int index = 0; index <= MicroVuFmac_Count; ++index)
					{
						// One past the table: DIVSS in the scalar pattern.
						const bool divide = index == MicroVuFmac_Count;
						if (divide && !scalar)
							continue;
						const MicroVuFmacOp op = divide ? mVUopDIVSS : (scalar ? mVUfmacOpsScalar : mVUfmacOpsVector)[index];
						for (int taken = 0; taken < 2; ++taken)
							for (const auto& input : inputs)
							{
								a = input.first;
								b = input.second;
								regs.Reset();
								const u8* entry = Routine([&] {
									const xRegXmm to = regs.Acquire(-1, -1, 0, false);
									const xRegXmm from = regs.Acquire(-1, -1, 0, false);
									EmitLoad(to, &a);
									EmitLoad(from, &b);
									op(unit, to, from, taken ? xRegXmm(-1) : xmm4, taken ? xRegXmm(-1) : xmm5);
									EXPECT_EQ(2, NeededSlots());
									EmitStore(&out, to);
									EmitStore(&fromOut, from);
								});
								RunUnderFixedMxcsr(entry);
								const Lanes want = Reference(index, scalar != 0, divide, s, minMaxHack, addSubFix, a, b);
								const bool laneXOnly = scalar && (index == MicroVuFmac_Max || index == MicroVuFmac_Min) && !minMaxHack;
								const std::string name = SettingName(s) + " hack " + std::to_string(hacks) + " SSE4.1 " + std::to_string(sse41)
									+ (scalar ? " scalar " : " vector ") + std::to_string(index) + " taken " + std::to_string(taken);
								for (int l = 0; l < (laneXOnly ? 1 : 4); ++l)
									EXPECT_EQ(want.v[l], out.v[l]) << name << " lane " << l << std::hex << " " << a.v[l] << " " << b.v[l];
							}
					}
			}
		}
}
