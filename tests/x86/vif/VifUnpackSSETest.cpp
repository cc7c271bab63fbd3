// The unpack emitter's code as the GNU disassembler reads it: the colour format both ways, the
// routines' masked store, the register rotation and rebasing of direct-store blocks, the
// merges without SSE4.1; and the sizes of the routine page and of the largest block.
#include "EmitterHarness.h"
#include "GeneratedCode.h"
#include "HostFeatures.h"
#include "MachineMemory.h"

#include "x86/vif/VifUnpackSSE.h"

#include "Utilities/Assertions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string Xmmword(const void* p)
{
	char text[48];
	std::snprintf(text, sizeof(text), "XMMWORD PTR ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(p)));
	return text;
}

nVifUnpackKey Key(u8 num, u8 format, u8 mode, u8 cl, u8 wl, u32 mask)
{
	nVifUnpackKey key = {};
	key.num = num;
	key.format = format;
	key.mode = mode;
	key.cl = cl;
	key.mask = mask;
	key.wl = wl;
	return key;
}

void EmitRoutine(bool usn, bool masked, int cycle, int format)
{
	VifUnpackSSE_Routine routine(usn, masked, cycle);
	routine.xUnpack(format);
	routine.xStoreResult();
	xRET();
}

void EmitBlock(const nVifUnpackKey& key)
{
	VifUnpackSSE_Block(key, vifUnpackState[0]).xCompileBlock();
}

const char* const v45Head = "movss xmm1, DWORD PTR [edx]; pshufd xmm1, xmm1, 0; pslld xmm1, 3; movaps xmm0, xmm1; "
							"psrld xmm1, 8; pslld xmm1, 3; ";
const char* const v45Tail = "pslld xmm0, 24; psrld xmm0, 24; movaps XMMWORD PTR [ecx], xmm0; ret";
}

TEST(VifUnpackSSETest, EmittedCodeReadsAsTheDesign)
{
	MachineMemory::Reset();
	vif0ResetState();
	EmitterHarness::AsmOracle oracle;
	{
		HostFeaturesAs host(HostCpu_SSE41, 0);
		oracle.ExpectAsmText("V4-5 with SSE4.1", [] { EmitRoutine(false, false, 0, 15); },
			std::string(v45Head) + "blendps xmm0, xmm1, 2; psrld xmm1, 8; pslld xmm1, 3; blendps xmm0, xmm1, 4; "
				"psrld xmm1, 8; pslld xmm1, 7; blendps xmm0, xmm1, 8; " + v45Tail);
	}
	{
		HostFeaturesAs host(0, HostCpu_SSE41);
		oracle.ExpectAsmText("V4-5 without SSE4.1", [] { EmitRoutine(true, false, 3, 15); },
			std::string(v45Head) + "movss xmm1, xmm0; movsd xmm0, xmm1; psrld xmm1, 8; pslld xmm1, 3; "
				"movhlps xmm1, xmm0; shufps xmm0, xmm1, 0x64; psrld xmm1, 8; pslld xmm1, 7; "
				"movhlps xmm1, xmm0; shufps xmm0, xmm1, 0xc4; " + v45Tail);
	}
	oracle.ExpectAsmText("masked routine, cycle row 2", [] { EmitRoutine(false, true, 2, 12); },
		"movups xmm0, XMMWORD PTR [edx]; movaps xmm7, XMMWORD PTR [ecx]; pand xmm0, " + Xmmword(&vifUnpackMasks.dataMask[8])
			+ "; pand xmm7, " + Xmmword(&vifUnpackMasks.keepMask[8]) + "; por xmm0, " + Xmmword(&vifUnpackMasks.fillValue[8])
			+ "; por xmm0, xmm7; movaps XMMWORD PTR [ecx], xmm0; ret");
	{
		HostFeaturesAs host(HostCpu_SSE41, 0);
		oracle.ExpectAsmText("masked routine, cycle row 3 for cycle 3, V4-16 zero-extended", [] { EmitRoutine(true, true, 3, 13); },
			"pmovzxwd xmm0, QWORD PTR [edx]; movaps xmm7, XMMWORD PTR [ecx]; pand xmm0, " + Xmmword(&vifUnpackMasks.dataMask[12])
				+ "; pand xmm7, " + Xmmword(&vifUnpackMasks.keepMask[12]) + "; por xmm0, "
				+ Xmmword(&vifUnpackMasks.fillValue[12]) + "; por xmm0, xmm7; movaps XMMWORD PTR [ecx], xmm0; ret");
	}

	// Ten direct stores rotate through xmm0 ... xmm7, xmm0, xmm1; the ninth vector's
	// displacements reach 128, so both pointers move on by 240 and continue at -112.
	std::string tenVectors;
	for (int v = 0; v < 10; ++v)
	{
		if (v == 8)
			tenVectors += "add edx, 240; add ecx, 240; ";
		const int disp = v < 8 ? 16 * v : 16 * v - 240;
		char text[128];
		std::snprintf(text, sizeof(text), "movups xmm%d, XMMWORD PTR [edx%+d]; movaps XMMWORD PTR [ecx%+d], xmm%d; ", v % 8, disp,
			disp, v % 8);
		tenVectors += text;
	}
	oracle.ExpectAsmText("direct-store block of 10 vectors", [] { EmitBlock(Key(10, 0x0c, 0, 1, 1, 0)); }, tenVectors + "ret");

	// Without SSE4.1 a merge that would shuffle the row register takes a copy; lane set 8
	// merges in place.
	{
		HostFeaturesAs host(0, HostCpu_SSE41);
		const std::string row = Xmmword(vifState(0).row);
		oracle.ExpectAsmText("row merge of lane y without SSE4.1", [] { EmitBlock(Key(1, 0x1c, 0, 1, 1, 0x04)); },
			"movaps xmm6, " + row + "; movups xmm0, XMMWORD PTR [edx]; movaps xmm1, xmm6; movss xmm1, xmm0; "
				"movsd xmm0, xmm1; movaps XMMWORD PTR [ecx], xmm0; ret");
		oracle.ExpectAsmText("row merge of lane x without SSE4.1", [] { EmitBlock(Key(1, 0x1c, 0, 1, 1, 0x01)); },
			"movaps xmm6, " + row + "; movups xmm0, XMMWORD PTR [edx]; movss xmm0, xmm6; "
				"movaps XMMWORD PTR [ecx], xmm0; ret");
	}
	oracle.Run();
}

// Entries start on 16 bytes unless the host has SSSE3; the 208 routines fit their page.
TEST(VifUnpackSSETest, RoutinesFillTheirPageAlignedUnlessSsse3)
{
	for (int features = 0; features < 4; ++features)
	{
		const bool ssse3 = (features & 1) != 0;
		const u32 sse41 = HostFeaturesAs::Sse41((features & 2) != 0);
		const u32 ssse3Bit = ssse3 ? static_cast<u32>(HostCpu_SSSE3) : 0u;
		HostFeaturesAs host(ssse3Bit | sse41, (HostCpu_SSSE3 | HostCpu_SSE41) & ~(ssse3Bit | sse41));
		nVifGenerateUnpackRoutines();
		int routines = 0, misaligned = 0;
		for (auto& usn : nVifUnpackRoutines)
			for (auto& m : usn)
				for (int format = 0; format < 16; ++format)
					for (VifUnpackRoutine entry : m[format])
					{
						const bool none = format == 3 || format == 7 || format == 11;
						EXPECT_EQ(none, entry == nullptr) << "format " << format;
						if (!entry)
							continue;
						++routines;
						const u8* p = reinterpret_cast<const u8*>(entry);
						EXPECT_TRUE(p >= nVifRoutinePage && p < nVifRoutinePage + nVifRoutinePageUsed);
						misaligned += (reinterpret_cast<uptr>(p) & 15) != 0;
					}
		EXPECT_EQ(208, routines);
		EXPECT_LE(nVifRoutinePageUsed, sizeof(nVifRoutinePage));
		if (ssse3)
			EXPECT_GT(misaligned, 0) << "SSSE3 hosts pack the entries";
		else
			EXPECT_EQ(0, misaligned);
		std::printf("routine page: %u of %u bytes (SSSE3 %d, SSE4.1 %d)\n", nVifRoutinePageUsed,
			static_cast<u32>(sizeof(nVifRoutinePage)), ssse3 ? 1 : 0, sse41 ? 1 : 0);
	}
	// Later tests call the routines: back to code the real host runs.
	nVifGenerateUnpackRoutines();
}

// NUM 256 with every mask kind in every cycle row, MODE 2, filling writes and no SSE4.1 is
// the largest block a format can make: it fits the reserve past the cache limit.
TEST(VifUnpackSSETest, LargestBlockFitsTheReserve)
{
	MachineMemory::Reset();
	vif0ResetState();
	HostFeaturesAs host(0, HostCpu_SSE41 | HostCpu_SSSE3);
	GeneratedCode code(2 * nVifBlockReserve);
	u32 largest = 0;
	int largestFormat = 0;
	for (int format : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15})
		for (u8 wl : {2, 3, 4})
		{
			xSetEmitCursor(code.Start());
			EmitBlock(Key(0, static_cast<u8>(0x10 | format), 2, 1, wl, 0xe4e4e4e4));
			const u32 size = static_cast<u32>(xGetEmitCursor() - code.Start());
			if (size > largest)
			{
				largest = size;
				largestFormat = format;
			}
		}
	EXPECT_LE(largest, nVifBlockReserve);
	std::printf("largest block: %u bytes (format %d)\n", largest, largestFormat);
}

// The three non-formats report through the assertion handler and emit nothing.
TEST(VifUnpackSSETest, NonFormatsAssertAndEmitNothing)
{
	static std::vector<std::string> reports;
	reports.clear();
	AssertHandlerFn* const saved = AssertHandler;
	AssertHandler = [](const AssertionInfo& info, const wxString& message) {
		reports.push_back(wxString(info.sourceFile).ToStdString() + " " + info.function + " " + wxString(info.condition).ToStdString()
			+ ": " + message.ToStdString());
		return false;
	};
	for (int format : {3, 7, 11})
	{
		VifUnpackSSE_Routine routine(false, false, 0);
		EXPECT_TRUE(EmitterHarness::EmitCase([&] { routine.xUnpack(format); }).empty());
	}
	AssertHandler = saved;
	const std::string site = "x86/newVif_UnpackSSE VifUnpackSSE_Base::xUnpack false: Vpu/Vif - Invalid Unpack! ";
	const std::vector<std::string> expected = {site + "[3]", site + "[7]", site + "[11]"};
	EXPECT_EQ(expected, reports);
}
