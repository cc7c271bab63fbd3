// superVU's field moves and clamps: their code against the GNU assembler's text, and the
// emitted code run on chosen lanes against results worked out here from the lane rules.
#include "EmitterHarness.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"

#include "x86/superVU/SuperVu.h"
#include "x86/superVU/SuperVuFields.h"

#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// Each host in turn, SSE4.1 only where the real host has it when code runs.
template <typename Body>
void ForEachHost(bool running, Body&& body)
{
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		if (running && sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		body(sse41 != 0);
	}
}

bool Selected(int mask, int lane)
{
	return (mask >> (3 - lane)) & 1;
}

// The VU's finite range: +inf and positive NaNs to +FLT_MAX, -inf to -FLT_MAX, negative NaNs
// to -FLT_MAX when the sign is kept, else to +FLT_MAX.
u32 Clamped(u32 bits, bool keepSign)
{
	const bool negative = (bits & 0x80000000u) != 0;
	const u32 magnitude = bits & 0x7FFFFFFFu;
	if (magnitude < 0x7F800000u)
		return bits;
	if (magnitude == 0x7F800000u)
		return negative ? 0xFF7FFFFFu : 0x7F7FFFFFu;
	return negative && keepSign ? 0xFF7FFFFFu : 0x7F7FFFFFu;
}

// Patterns that every lane of a clamp meets: the specials and finite values at the edges.
const u32 clampPatterns[] = {
	0x7FC00000, // +NaN
	0xFFC00001, // -NaN
	0xFF800001, // -NaN, smallest payload
	0xFF800000, // -inf
	0x7F800000, // +inf
	0x7F7FFFFF, // FLT_MAX
	0x80000000, // -0
	0x00000001, // smallest denormal
	0xBF800000, // -1
	0x7F800001, // +NaN, smallest payload
};
constexpr int patternCount = sizeof(clampPatterns) / sizeof(clampPatterns[0]);

struct VuCodeAs
{
	explicit VuCodeAs(u32 code) : savedRegs(superVuCurrentRegs), savedCode(vu0Regs.code)
	{
		superVuCurrentRegs = &vu0Regs;
		vu0Regs.code = code;
	}
	~VuCodeAs()
	{
		vu0Regs.code = savedCode;
		superVuCurrentRegs = savedRegs;
	}
	VuRegisters* savedRegs;
	u32 savedCode;
};
}

TEST(SuperVuFieldsTest, MovesEmitTheirSequencesOnBothHosts)
{
	ForEachHost(false, [](bool sse41) {
		EmitterHarness::AsmOracle oracle;
		const std::string host = sse41 ? " SSE4.1" : " SSE2";
		// The merge is microVU's: single x and all four fields never take BLENDPS.
		oracle.ExpectAsmText("merge 8" + host, [] { svuMergeFields(8, xmm5, xmm3); }, "movss xmm3, xmm5");
		oracle.ExpectAsmText("merge 15" + host, [] { svuMergeFields(15, xmm5, xmm3); }, "movaps xmm3, xmm5");
		oracle.ExpectAsmText("merge 6" + host, [] { svuMergeFields(6, xmm5, xmm3); },
			sse41 ? "blendps xmm3, xmm5, 6" : "shufps xmm3, xmm5, 0x9c; pshufd xmm3, xmm3, 0x78");
		const char* const toX[4] = {"movss xmm2, xmm6", sse41 ? "insertps xmm2, xmm6, 0x40" : "pshuflw xmm2, xmm6, 0xee",
			"movhlps xmm2, xmm6", sse41 ? "insertps xmm2, xmm6, 0xc0" : "movhlps xmm2, xmm6; pshuflw xmm2, xmm2, 0xee"};
		const char* const swap[4] = {"", "pshuflw xmm4, xmm4, 0x4e", "shufps xmm4, xmm4, 0xc6", "shufps xmm4, xmm4, 0x27"};
		const char* const broadcast[4] = {"0x00", "0x55", "0xaa", "0xff"};
		for (int n = 0; n < 4; ++n)
		{
			oracle.ExpectAsmText("field to x " + std::to_string(n) + host, [n] { svuFieldToX(xmm6, n, xmm2); }, toX[n]);
			// The instruction's single field: bit 24 x ... bit 21 w.
			oracle.ExpectAsmText("dest field to x " + std::to_string(n) + host,
				[n] {
					VuCodeAs code(1u << (24 - n));
					svuDestFieldToX(xmm6, xmm2);
				},
				toX[n]);
			if (n)
			{
				oracle.ExpectAsmText("swap " + std::to_string(n) + host, [n] { svuSwapFieldX(xmm4, n); }, swap[n]);
				oracle.ExpectAsmText("swap by mask " + std::to_string(n) + host,
					[n] {
						VuCodeAs code(1u << (24 - n));
						svuSwapFieldX(xmm4);
					},
					swap[n]);
			}
			oracle.ExpectAsmText("broadcast " + std::to_string(n) + host, [n] { svuBroadcastField(xmm1, xmm7, n); },
				std::string("pshufd xmm7, xmm1, ") + broadcast[n]);
		}
		oracle.Run();
		EXPECT_TRUE(EmitterHarness::EmitCase([] { svuMergeFields(0, xmm5, xmm3); }).empty());
		EXPECT_TRUE(EmitterHarness::EmitCase([] { svuMergeFields(13, xmm3, xmm3); }).empty());
		EXPECT_TRUE(EmitterHarness::EmitCase([] { svuSwapFieldX(xmm4, 0); }).empty());
	});
}

// The merge writes exactly src's masked lanes over dest, as microVU's does.
TEST(SuperVuFieldsTest, MergedFieldsComeFromTheSource)
{
	alignas(16) static Lanes dest, src, out;
	std::mt19937 random(69);
	ForEachHost(true, [&](bool sse41) {
		GeneratedCode code;
		for (int mask = 0; mask < 16; ++mask)
		{
			for (int l = 0; l < 4; ++l)
			{
				dest.v[l] = random();
				src.v[l] = random();
			}
			RunUnderFixedMxcsr(code.Routine([&] {
				EmitLoad(xmm3, &dest);
				EmitLoad(xmm5, &src);
				svuMergeFields(mask, xmm5, xmm3);
				EmitStore(&out, xmm3);
			}));
			for (int l = 0; l < 4; ++l)
				EXPECT_EQ(Selected(mask, l) ? src.v[l] : dest.v[l], out.v[l]) << "mask " << mask << " lane " << l << " SSE4.1 " << sse41;
		}
	});
}

// Lane 0 gets field n; a swap exchanges lane 0 and field n and a second restores the register.
TEST(SuperVuFieldsTest, FieldMovesBringTheFieldToX)
{
	alignas(16) static const Lanes in = {{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
	alignas(16) static Lanes toX, swapped, twice;
	ForEachHost(true, [&](bool sse41) {
		GeneratedCode code;
		for (int n = 0; n < 4; ++n)
		{
			RunUnderFixedMxcsr(code.Routine([&] {
				EmitLoad(xmm6, &in);
				svuFieldToX(xmm6, n, xmm2);
				EmitStore(&toX, xmm2);
				svuSwapFieldX(xmm6, n);
				EmitStore(&swapped, xmm6);
				svuSwapFieldX(xmm6, n);
				EmitStore(&twice, xmm6);
			}));
			EXPECT_EQ(in.v[n], toX.v[0]) << "field " << n << " SSE4.1 " << sse41;
			Lanes want = in;
			std::swap(want.v[0], want.v[n]);
			EXPECT_EQ(want, swapped) << "field " << n;
			EXPECT_EQ(in, twice) << "field " << n;
		}
	});
}

// Every table and mask on every pattern in every lane: selected lanes clamped by the rule of
// the table, unselected lanes and the scratch's absence of effect on them exact.
TEST(SuperVuFieldsTest, ClampTablesClampExactlyTheSelectedFields)
{
	struct Table
	{
		const char* name;
		const SvuClampEmitter* entries;
		bool keepsSign;
	};
	const Table tables[] = {
		{"in place", svuClampInPlaceTable, false},
		{"temp", svuClampTempTable, false},
		{"signed", svuClampSignedTable, true},
	};
	alignas(16) static Lanes in, out;
	ForEachHost(true, [&](bool sse41) {
		GeneratedCode code(256 * 1024);
		for (const Table& table : tables)
			for (int mask = 0; mask < 16; ++mask)
				for (int first = 0; first < patternCount; ++first)
				{
					for (int l = 0; l < 4; ++l)
						in.v[l] = clampPatterns[(first + l * 3) % patternCount];
					RunUnderFixedMxcsr(code.Routine([&] {
						EmitLoad(xmm4, &in);
						table.entries[mask](xmm4, xmm1);
						EmitStore(&out, xmm4);
					}));
					for (int l = 0; l < 4; ++l)
						EXPECT_EQ(Selected(mask, l) ? Clamped(in.v[l], table.keepsSign) : in.v[l], out.v[l])
							<< table.name << " mask " << mask << " lane " << l << " in " << in << " SSE4.1 " << sse41;
				}
	});
}

// The operand and result clamps follow the overflow settings; the signed table only under
// vuSignOverflow.
TEST(SuperVuFieldsTest, ClampsFollowTheOverflowSettings)
{
	alignas(16) static const Lanes in = {{0xFFC00000, 0x7F800000, 0xFF800000, 0x3F800000}};
	alignas(16) static Lanes operand, result;
	const Lanes plain = {{0x7F7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x3F800000}};
	const Lanes signKept = {{0xFF7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x3F800000}};
	GeneratedCode code;
	for (int overflow = 0; overflow < 2; ++overflow)
		for (int sign = 0; sign < 2; ++sign)
		{
			VuSettingsAs settings(overflow != 0, true, sign != 0);
			RunUnderFixedMxcsr(code.Routine([&] {
				EmitLoad(xmm2, &in);
				svuClampOperand(15, xmm3, xmm2);
				EmitStore(&operand, xmm2);
				EmitLoad(xmm2, &in);
				svuClampResult(xmm2, 15);
				EmitStore(&result, xmm2);
			}));
			EXPECT_EQ(!overflow ? in : sign ? signKept : plain, operand) << "overflow " << overflow << " sign " << sign;
			EXPECT_EQ(!overflow ? in : plain, result) << "overflow " << overflow << " sign " << sign;
		}
}

// I or Q in memory: +inf and NaNs rewritten as the finite limits of their sign, others kept.
TEST(SuperVuFieldsTest, MemoryScalarClampRewritesTheFloatInPlace)
{
	static u32 cell;
	GeneratedCode code;
	const struct
	{
		u32 in, want;
	} cases[] = {
		{0x7F800000, 0x7F7FFFFF}, {0x7FC00000, 0x7F7FFFFF}, {0xFF800000, 0xFF7FFFFF}, {0xFFC00000, 0xFF7FFFFF},
		{0x7F7FFFFF, 0x7F7FFFFF}, {0xFF7FFFFF, 0xFF7FFFFF}, {0x80000000, 0x80000000}, {0x3F800000, 0x3F800000},
	};
	for (int overflow = 0; overflow < 2; ++overflow)
	{
		VuSettingsAs settings(overflow != 0, true, false);
		const u8* entry = code.Routine([] { svuClampMemScalar(reinterpret_cast<uptr>(&cell)); });
		for (const auto& c : cases)
		{
			cell = c.in;
			GeneratedCode::Run(entry);
			EXPECT_EQ(overflow ? c.want : c.in, cell) << std::hex << c.in << " overflow " << overflow;
		}
	}
	VuSettingsAs settings(true, true, false);
	EmitterHarness::AsmOracle oracle;
	oracle.ExpectAsmText("memory scalar", [] { svuClampMemScalar(0x1000); },
		"cmp dword ptr ds:0x1000, 0x7f800000; jl 1f; mov dword ptr ds:0x1000, 0x7f7fffff; 1: "
		"cmp dword ptr ds:0x1000, 0xff800000; jb 2f; mov dword ptr ds:0x1000, 0xff7fffff; 2:");
	oracle.Run();
}
