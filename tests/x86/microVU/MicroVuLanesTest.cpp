// The lane moves: the merge, store and load code for every mask and both hosts against the
// assembler's text, and their effect on random registers and memory against lane selects
// computed here.
#include "EmitterHarness.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"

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

// A plain character swap is enough because the mnemonics and hex digits in the table are lower
// case, so a capital D or S can only be a placeholder.
std::string WithRegisters(std::string text)
{
	std::string out;
	for (char c : text)
		out += c == 'D' ? std::string("xmm3") : c == 'S' ? std::string("xmm5") : std::string(1, c);
	return out;
}

// Gives the text mVUmergeLanes must produce with xmm3 as destination and xmm5 as source. Mask bits
// run from 8 for lane x down to 1 for lane w. Mask 8 is left out of single because its value
// already sits in lane x, so modXYZW makes no difference to it.
std::string ExpectedMerge(int mask, bool modXYZW, bool sse41)
{
	const bool single = mask == 1 || mask == 2 || mask == 4;
	// Masks 8 and 15 fall through to the table on both hosts, since movss and movaps already do
	// those merges in one instruction.
	if (sse41 && mask != 8 && mask != 15)
	{
		// Bits 4 and 5 of the insertps immediate pick the destination lane, and its source bits
		// stay 0 for lane x. Mask 2 is lane z, index 2, hence 0x20.
		if (modXYZW && single)
			return "insertps xmm3, xmm5, " + std::to_string(mask == 1 ? 0x30 : mask == 2 ? 0x20 : 0x10);
		// blendps numbers its lanes from bit 0 for x, the reverse of the mask, so the four bits
		// are mirrored. Mask 11 (x, z and w) gives 1 + 4 + 8 = 13.
		const int imm = ((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 2) ? 4 : 0) | ((mask & 1) ? 8 : 0);
		return "blendps xmm3, xmm5, " + std::to_string(imm);
	}
	std::string text = mergeWithoutSse41[mask];
	// The table takes each lane from the same lane of S. With modXYZW the value is in x, so it is
	// first spread over all of S, and the unchanged sequence then finds it in whichever lane it
	// reads.
	if (modXYZW && single)
		text = "pshufd S, S, 0x00; " + text;
	return WithRegisters(text);
}

}

// Compares emitted code with text and executes none of it, so the SSE4.1 forms are covered even on
// a processor that lacks them.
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
			// Three merges must emit no bytes at all: an empty mask, 16, which has none of the
			// four lane bits set, and a register merged into itself, even with a mask as awkward
			// as 11.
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
	// movaps faults on an address that is not 16-byte aligned, and the addresses are built into
	// the generated routine as constants, so the buffers are aligned and static.
	alignas(16) static u32 dest[4], src[4], destOut[4], srcOut[4];
	std::mt19937 random(39);
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		// This test executes what it emits, and an SSE4.1 instruction on a processor without it
		// would raise an illegal instruction fault, so that half is skipped there.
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
				// The routine loads both registers, merges, then stores both back. The source is
				// saved as well because some forms use it as scratch, and callers depend on
				// knowing which.
				const u8* entry = code.Routine([&] {
					xForm_MOVAPS.EmitXmmMem(xmm3, xMem128::FromAddress(reinterpret_cast<uptr>(dest)));
					xForm_MOVAPS.EmitXmmMem(xmm5, xMem128::FromAddress(reinterpret_cast<uptr>(src)));
					mVUmergeLanes(mask, modXYZW != 0, xmm3, xmm5);
					xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(destOut)), xmm3);
					xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(srcOut)), xmm5);
				});
				GeneratedCode::Run(entry);
				const bool single = mask == 1 || mask == 2 || mask == 4;
				for (int l = 0; l < 4; ++l)
				{
					const bool fromSource = (mask & (8 >> l)) != 0;
					// With modXYZW and mask 2, lane z expects src[0] and the other three lanes
					// keep dest. For mask 6 modXYZW changes nothing, so y and z come from src[1]
					// and src[2].
					const u32 want = fromSource ? (modXYZW && single ? src[0] : src[l]) : dest[l];
					EXPECT_EQ(want, destOut[l]) << "lane " << l << " mask " << mask << " modXYZW " << modXYZW << " SSE4.1 " << sse41;
				}
				const bool changesSource = !sse41 && (single || mask == 7 || mask == 13 || mask == 14);
				// The check works both ways: a form listed as changing the source fails if it
				// leaves it intact. That relies on the random lanes differing, which the fixed
				// seed makes repeatable.
				EXPECT_EQ(!changesSource, std::memcmp(src, srcOut, 16) == 0)
					<< "mask " << mask << " modXYZW " << modXYZW << " SSE4.1 " << sse41;
			}
	}
}

namespace
{
// The stores by mask, with and without SSE4.1, into [edx+0x40].
struct StoreForm
{
	const char* withSse41;
	// Null when both hosts share the text in withSse41.
	const char* withoutSse41;
};

// Indexed by mask, with x at 0x40 and w at 0x4c. Single-lane stores write the register's lane x to
// the target lane. Mask 7 without SSE4.1 shows the rotation: pshufd 0x93 turns (x, y, z, w) into
// (w, x, y, z), movhps then writes y and z at 0x44, and movss writes w at 0x4c.
const StoreForm storeForms[16] = {
	{"", ""},
	{"movss DWORD PTR [edx+0x4c], xmm3", nullptr},
	{"movss DWORD PTR [edx+0x48], xmm3", nullptr},
	{"movhps QWORD PTR [edx+0x48], xmm3", nullptr},
	{"movss DWORD PTR [edx+0x44], xmm3", nullptr},
	{"extractps DWORD PTR [edx+0x44], xmm3, 1; extractps DWORD PTR [edx+0x4c], xmm3, 3",
		"pshufd xmm3, xmm3, 0xe1; movss DWORD PTR [edx+0x44], xmm3; pshufd xmm3, xmm3, 0xff; movss DWORD PTR [edx+0x4c], xmm3"},
	{"pshufd xmm3, xmm3, 0xc9; movlps QWORD PTR [edx+0x44], xmm3", nullptr},
	{"movhps QWORD PTR [edx+0x48], xmm3; extractps DWORD PTR [edx+0x44], xmm3, 1",
		"pshufd xmm3, xmm3, 0x93; movhps QWORD PTR [edx+0x44], xmm3; movss DWORD PTR [edx+0x4c], xmm3"},
	{"movss DWORD PTR [edx+0x40], xmm3", nullptr},
	{"movss DWORD PTR [edx+0x40], xmm3; extractps DWORD PTR [edx+0x4c], xmm3, 3",
		"movss DWORD PTR [edx+0x40], xmm3; pshufd xmm3, xmm3, 0xff; movss DWORD PTR [edx+0x4c], xmm3"},
	{"movss DWORD PTR [edx+0x40], xmm3; extractps DWORD PTR [edx+0x48], xmm3, 2",
		"movss DWORD PTR [edx+0x40], xmm3; movhlps xmm3, xmm3; movss DWORD PTR [edx+0x48], xmm3"},
	{"movss DWORD PTR [edx+0x40], xmm3; movhps QWORD PTR [edx+0x48], xmm3", nullptr},
	{"movlps QWORD PTR [edx+0x40], xmm3", nullptr},
	{"movlps QWORD PTR [edx+0x40], xmm3; extractps DWORD PTR [edx+0x4c], xmm3, 3",
		"pshufd xmm3, xmm3, 0x4b; movhps QWORD PTR [edx+0x40], xmm3; movss DWORD PTR [edx+0x4c], xmm3"},
	{"movlps QWORD PTR [edx+0x40], xmm3; extractps DWORD PTR [edx+0x48], xmm3, 2",
		"movlps QWORD PTR [edx+0x40], xmm3; movhlps xmm3, xmm3; movss DWORD PTR [edx+0x48], xmm3"},
	{"movaps XMMWORD PTR [edx+0x40], xmm3", nullptr},
};

// The stores that leave the register's lanes moved.
bool StoreScrambles(int mask, bool sse41)
{
	// Mask 6 rotates on both hosts because it has a single form. The others are exactly the rows
	// of storeForms with a separate text for hosts without SSE4.1, so a change to that table has
	// to be carried over here.
	return mask == 6 || (!sse41 && (mask == 5 || mask == 7 || mask == 9 || mask == 10 || mask == 13 || mask == 14));
}

// The displacement is not zero, so the text shows the lane offset being added to it: lane w of
// 0x40 becomes 0x4c.
const xMem128 homeAtEdx(xNoReg, edx, 0, 0x40);
}

TEST(MicroVuLanesTest, StoresAndLoadsEmitTheTableSequences)
{
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		EmitterHarness::AsmOracle oracle;
		for (int mask = 1; mask < 16; ++mask)
		{
			const char* text = sse41 || !storeForms[mask].withoutSse41 ? storeForms[mask].withSse41 : storeForms[mask].withoutSse41;
			oracle.ExpectAsm("store mask " + std::to_string(mask) + " SSE4.1 " + std::to_string(sse41),
				[&] { mVUstoreLanes(homeAtEdx, mask, xmm3); }, text);
		}
		oracle.Run();
		EXPECT_TRUE(EmitterHarness::EmitCase([&] { mVUstoreLanes(homeAtEdx, 0, xmm3); }).empty());
	}
	// Loads and broadcasts have one expected text each, so they are checked once, outside the loop
	// over host features.
	EmitterHarness::AsmOracle oracle;
	const char* const singleLoads[4] = {"movss xmm2, DWORD PTR [edx+0x40]", "movss xmm2, DWORD PTR [edx+0x44]",
		"movss xmm2, DWORD PTR [edx+0x48]", "movss xmm2, DWORD PTR [edx+0x4c]"};
	for (int mask = 1; mask < 16; ++mask)
	{
		// A mask of several lanes gives -1 and expects a full movaps, even for two lanes: the load
		// may bring in more than was asked for.
		const int lane = mask == 8 ? 0 : mask == 4 ? 1 : mask == 2 ? 2 : mask == 1 ? 3 : -1;
		oracle.ExpectAsm("load mask " + std::to_string(mask), [&] { mVUloadLanes(xmm2, homeAtEdx, mask); },
			lane >= 0 ? singleLoads[lane] : "movaps xmm2, XMMWORD PTR [edx+0x40]");
	}
	// The immediate repeats the lane's two-bit index four times, so lane 1 is 0x55. Index 4 must
	// behave as lane 0.
	const char* const broadcasts[5] = {"pshufd xmm1, xmm6, 0x00", "pshufd xmm1, xmm6, 0x55", "pshufd xmm1, xmm6, 0xaa",
		"pshufd xmm1, xmm6, 0xff", "pshufd xmm1, xmm6, 0x00"};
	for (int lane = 0; lane < 5; ++lane)
		oracle.ExpectAsm("broadcast lane " + std::to_string(lane), [&] { mVUbroadcastLane(xmm1, xmm6, lane); }, broadcasts[lane]);
	oracle.Run();
}

// Memory gets exactly the mask's lanes (a single lane from lane x) and keeps the others; the
// register is left as it was unless the form is one that rotates it.
TEST(MicroVuLanesTest, StoresWriteOnlyTheMaskedLanes)
{
	static Lanes memory, reg, regOut;
	std::mt19937 random(63);
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		if (sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		GeneratedCode code;
		for (int mask = 1; mask < 16; ++mask)
		{
			Lanes before;
			for (int l = 0; l < 4; ++l)
			{
				before.v[l] = random();
				reg.v[l] = random();
			}
			// Memory is refilled for each mask, and before keeps a copy, so a lane written outside
			// the mask shows up as a difference.
			memory = before;
			const u8* entry = code.Routine([&] {
				EmitLoad(xmm5, &reg);
				mVUstoreLanes(Cell(&memory), mask, xmm5);
				EmitStore(&regOut, xmm5);
			});
			GeneratedCode::Run(entry);
			const bool single = mask == 1 || mask == 2 || mask == 4 || mask == 8;
			for (int l = 0; l < 4; ++l)
			{
				// Mask 1 writes reg.v[0] to memory lane 3, while mask 3 writes reg.v[2] and
				// reg.v[3] to their own lanes.
				const u32 want = (mask & (8 >> l)) ? (single ? reg.v[0] : reg.v[l]) : before.v[l];
				EXPECT_EQ(want, memory.v[l]) << "lane " << l << " mask " << mask << " SSE4.1 " << sse41;
			}
			EXPECT_EQ(!StoreScrambles(mask, sse41 != 0), regOut == reg) << "mask " << mask << " SSE4.1 " << sse41;
		}
	}
}

// The counterpart of the single-lane store: a value loaded into x from lane z with mask 2 is where
// a store with mask 2 takes it from.
TEST(MicroVuLanesTest, SingleLaneLoadsLandInXAndOthersLoadTheWholeRegister)
{
	static Lanes memory = {{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
	static Lanes out;
	GeneratedCode code;
	for (int mask = 1; mask < 16; ++mask)
	{
		const u8* entry = code.Routine([&] {
			mVUloadLanes(xmm4, Cell(&memory), mask);
			EmitStore(&out, xmm4);
		});
		GeneratedCode::Run(entry);
		const int lane = mask == 8 ? 0 : mask == 4 ? 1 : mask == 2 ? 2 : mask == 1 ? 3 : -1;
		// For a single lane just x is compared. The movss load clears the other three lanes, and
		// they carry no part of the result.
		if (lane >= 0)
			EXPECT_EQ(memory.v[lane], out.v[0]) << "mask " << mask;
		else
			EXPECT_EQ(memory, out) << "mask " << mask;
	}
}
