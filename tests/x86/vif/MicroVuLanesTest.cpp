// The lane merge: its code for every mask, both forms and both hosts against the assembler's
// text, and its effect on random registers against a lane select computed here.
#include "EmitterHarness.h"
#include "GeneratedCode.h"
#include "HostFeatures.h"

#include "x86/microVU/MicroVuLanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
// The sequences without SSE4.1 by mask, D the destination and S the source.
const char* const mergeWithoutSse41[16] = {
	"",
	"movhlps S, D; shufps D, S, 0xc4",
	"movhlps S, D; shufps D, S, 0x64",
	"shufps D, S, 0xe4",
	"movss S, D; movsd D, S",
	"shufps D, S, 0xd8; pshufd D, D, 0xd8",
	"shufps D, S, 0x9c; pshufd D, D, 0x78",
	"movss S, D; movaps D, S",
	"movss D, S",
	"shufps D, S, 0xc9; pshufd D, D, 0xd2",
	"shufps D, S, 0x8d; pshufd D, D, 0x72",
	"movss D, S; shufps D, S, 0xe4",
	"movsd D, S",
	"movhlps D, S; shufps S, D, 0x64; movaps D, S",
	"movhlps D, S; shufps S, D, 0xc4; movaps D, S",
	"movaps D, S",
};

// Replaces character by character, so the table must keep its mnemonics in lower case: the s and d
// of "movsd" stay, only capital D and S become registers.
std::string WithRegisters(std::string text)
{
	std::string out;
	for (char c : text)
		out += c == 'D' ? std::string("xmm3") : c == 'S' ? std::string("xmm5") : std::string(1, c);
	return out;
}

std::string ExpectedMerge(int mask, bool modXYZW, bool sse41)
{
	// Mask 8 is not counted as single: source lane 0 already sits in the lane it goes to, so
	// modXYZW changes nothing for it.
	const bool single = mask == 1 || mask == 2 || mask == 4;
	// Masks 8 and 15 are a plain movss and movaps from the table on both hosts.
	if (sse41 && mask != 8 && mask != 15)
	{
		// Bits 4 and 5 of the immediate pick the destination lane and bits 6 and 7, left zero,
		// source lane 0: mask 2 gives 0x20, lane 2.
		if (modXYZW && single)
			return "insertps xmm3, xmm5, " + std::to_string(mask == 1 ? 0x30 : mask == 2 ? 0x20 : 0x10);
		// The mask has lane 0 in bit 3, blendps has it in bit 0, so the bits are reversed: mask 3
		// (lanes 2 and 3) gives 4 + 8 = 12.
		const int imm = ((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 2) ? 4 : 0) | ((mask & 1) ? 8 : 0);
		return "blendps xmm3, xmm5, " + std::to_string(imm);
	}
	std::string text = mergeWithoutSse41[mask];
	// Spreads source lane 0 over all four lanes first, so the table's merge finds it in whichever
	// lane the mask names.
	if (modXYZW && single)
		text = "pshufd S, S, 0x00; " + text;
	return WithRegisters(text);
}

}

TEST(MicroVuLanesTest, EveryMaskEmitsTheTableSequence)
{
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		EmitterHarness::AsmOracle oracle;
		for (int modXYZW = 0; modXYZW < 2; ++modXYZW)
			for (int mask = 1; mask < 16; ++mask)
				oracle.ExpectAsmText("mask " + std::to_string(mask) + " modXYZW " + std::to_string(modXYZW) + " SSE4.1 "
						+ std::to_string(sse41),
					[&] { mVUmergeLanes(mask, modXYZW != 0, xmm3, xmm5); }, ExpectedMerge(mask, modXYZW != 0, sse41 != 0));
		oracle.Run();
		for (int modXYZW = 0; modXYZW < 2; ++modXYZW)
		{
			// No code is expected when the low four mask bits are clear (0 and 16) or when both
			// registers are the same.
			EXPECT_TRUE(EmitterHarness::EmitCase([&] { mVUmergeLanes(0, modXYZW != 0, xmm3, xmm5); }).empty());
			EXPECT_TRUE(EmitterHarness::EmitCase([&] { mVUmergeLanes(16, modXYZW != 0, xmm3, xmm5); }).empty());
			EXPECT_TRUE(EmitterHarness::EmitCase([&] { mVUmergeLanes(11, modXYZW != 0, xmm4, xmm4); }).empty());
		}
	}
}

// Merges random registers and compares every lane with the select, and the source with what
// the table says about it: only masks 1, 2, 4, 7, 13 and 14 without SSE4.1 change it.
TEST(MicroVuLanesTest, MergedLanesComeFromTheSourceAndOnlyTheMarkedFormsChangeIt)
{
	// MOVAPS faults on an address that is not 16-byte aligned.
	alignas(16) static u32 dest[4], src[4], destOut[4], srcOut[4];
	std::mt19937 random(39);
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		// The generated code is executed here, not just compared as text, so the real host must
		// have the instructions.
		if (sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		GeneratedCode code;
		for (int modXYZW = 0; modXYZW < 2; ++modXYZW)
			for (int mask = 0; mask < 16; ++mask)
			{
				for (int l = 0; l < 4; ++l)
				{
					dest[l] = random();
					src[l] = random();
				}
				const u8* entry = code.Routine([&] {
					xForm_MOVAPS.EmitXmmMem(xmm3, xMem128::FromAddress(reinterpret_cast<uptr>(dest)));
					xForm_MOVAPS.EmitXmmMem(xmm5, xMem128::FromAddress(reinterpret_cast<uptr>(src)));
					mVUmergeLanes(mask, modXYZW != 0, xmm3, xmm5);
					xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(destOut)), xmm3);
					// The source register is stored too, to show whether the merge overwrote it.
					xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(srcOut)), xmm5);
				});
				GeneratedCode::Run(entry);
				const bool single = mask == 1 || mask == 2 || mask == 4;
				for (int l = 0; l < 4; ++l)
				{
					const bool fromSource = (mask & (8 >> l)) != 0;
					// With mask 4 and modXYZW, lane 1 (8 >> 1 = 4) takes src[0]; without modXYZW
					// it takes src[1].
					const u32 want = fromSource ? (modXYZW && single ? src[0] : src[l]) : dest[l];
					EXPECT_EQ(want, destOut[l]) << "lane " << l << " mask " << mask << " modXYZW " << modXYZW << " SSE4.1 " << sse41;
				}
				const bool changesSource = !sse41 && (single || mask == 7 || mask == 13 || mask == 14);
				// Checked in both directions: a source that survives a form listed as changing it
				// fails too.
				EXPECT_EQ(!changesSource, std::memcmp(src, srcOut, 16) == 0)
					<< "mask " << mask << " modXYZW " << modXYZW << " SSE4.1 " << sse41;
			}
	}
}
