// Recompiled VTLB access against the landed vtlbRead*/vtlbWrite*: every size, signed and
// unsigned, run-time and constant forms, over RAM, the scratchpad and a handler page; the
// INTC_STAT read, the copies when registers run out and the stub page built once.
#include "EeRecHarness.h"
#include "HandlerPage.h"
#include "../GeneratedCode.h"

#include "x86/ee/RecVtlb.h"
#include "x86/RecAllocator.h"

#include "ee/Hw.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "System/EmuConfig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	struct Place
	{
		const char* what;
		u32 address;  // 16-byte aligned
	};
	// The last two entries are the final 16 bytes of their area: 0x70003ff0 ends the 16 KB mapped
	// at 0x70000000, and 0xb0020ff0 ends the 0x1000 bytes mapped at 0xb0020000. A 16-byte access
	// there still fits exactly.
	const Place places[] = {
		{"RAM kuseg", 0x00123450},
		{"RAM kseg0", 0x80123460},
		{"scratchpad", 0x70003ff0},
		{"handler page", 0xb0020ff0},
	};

	u32 result;
	// Source or target of the 64 and 128-bit accesses, which take its address in EDX instead of a
	// value.
	alignas(16) u8 buffer[16];

	class EeRecVtlbTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
		GeneratedCode code;

		void SetUp() override
		{
			const u32 id = HandlerPage::Register();
			// The handler is given the physical range first, then the virtual page used by the
			// tests is pointed at that range.
			vtlbMapHandlerPages(id, 0x10020000, 0x1000);
			vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
			vtlbMapScratchpad(0x70000000);
			recSlotsResetAll();
		}

		// A routine: ECX = address, EDX = value or &buffer, the access, EAX to result.
		u8* Access(u32 address, u32 edxValue, void (*emit)(u32 address))
		{
			// The emit callback runs while the routine is being built. Constant forms fold the
			// address it receives into the code, run-time forms ignore it and use ECX.
			return code.Routine([&] {
				xMOV_r32_imm32(ecx.Id, address);
				xMOV_r32_imm32(edx.Id, edxValue);
				emit(address);
				xMOV_m32_r32(reinterpret_cast<uptr>(&result), eax.Id);
			});
		}
	};

	// The reference value for a narrow read. The cast through s8 or s16 extends the sign: a byte
	// 0x81 gives 0xFFFFFF81 signed and 0x81 unsigned. A 32-bit read fills the register, so
	// isSigned has no effect there.
	u32 hostRead(int size, bool isSigned, u32 address)
	{
		if (size == VtlbSize8)
			return isSigned ? static_cast<u32>(static_cast<s8>(vtlbRead8(address))) : vtlbRead8(address);
		if (size == VtlbSize16)
			return isSigned ? static_cast<u32>(static_cast<s16>(vtlbRead16(address))) : vtlbRead16(address);
		return vtlbRead32(address);
	}

	// Access takes a plain function pointer, so its lambdas cannot capture. The loops pass the
	// size and signedness through these two instead, and must set them before calling Access.
	int gSize;
	bool gSigned;
}

TEST_F(EeRecVtlbTest, NarrowReadsAndWritesEqualTheVtlbRoutines)
{
	for (const Place& place : places)
		for (int size = VtlbSize8; size <= VtlbSize32; size++)
			for (int isSigned = 0; isSigned < 2; isSigned++)
				for (int constant = 0; constant < 2; constant++)
				{
					SCOPED_TRACE(testing::Message() << place.what << " size " << size << " signed " << isSigned
														<< (constant ? " constant" : " run-time"));
					// Top bits set, so that the extension shows.
					const u32 address = place.address + 4 * (size + 1);
					// The low byte is 0x81 and the low halfword 0x8081, both negative as signed
					// numbers.
					vtlbWrite32(address & ~3u, 0x80FF8081u);
					gSize = size;
					gSigned = isSigned != 0;
					// Overwrites the previous pass's value, so a stale result cannot be taken for
					// a fresh read.
					result = 0x5A5A5A5A;
					if (constant)
						GeneratedCode::Run(Access(address, 0, [](u32 a) { vtlbEmitConstRead(a, gSize, gSigned); }));
					else
						GeneratedCode::Run(Access(address, 0, [](u32) { vtlbEmitRead(gSize, gSigned); }));
					EXPECT_EQ(hostRead(size, isSigned != 0, address), result);

					// Its low parts, 0x0F and 0xF00F, differ from the 0x81 and 0x8081 stored
					// above, so a write that did nothing would show.
					const u32 value = 0xC3A5F00Fu;
					if (constant)
						GeneratedCode::Run(Access(address, value, [](u32 a) { vtlbEmitConstWrite(a, gSize); }));
					else
						GeneratedCode::Run(Access(address, value, [](u32) { vtlbEmitWrite(gSize); }));
					const u32 mask = size == VtlbSize8 ? 0xFF : size == VtlbSize16 ? 0xFFFF : 0xFFFFFFFFu;
					EXPECT_EQ(value & mask, hostRead(size, false, address));
				}
}

TEST_F(EeRecVtlbTest, WideReadsAndWritesEqualTheVtlbRoutines)
{
	for (const Place& place : places)
		for (int size = VtlbSize64; size <= VtlbSize128; size++)
			for (int constant = 0; constant < 2; constant++)
			{
				SCOPED_TRACE(testing::Message() << place.what << " size " << size << (constant ? " constant" : " run-time"));
				const u32 bytes = size == VtlbSize64 ? 8 : 16;
				alignas(16) R5900Quad pattern;
				// Sixteen different bytes, 0x91, 0x9E, 0xAB and so on, so swapped or misplaced
				// parts of a wide copy are noticed.
				for (u32 n = 0; n < 16; n++)
					pattern.UC[n] = static_cast<u8>(0x91 + 13 * n);
				vtlbWrite128(place.address, &pattern);
				std::memset(buffer, 0, sizeof(buffer));
				gSize = size;
				const u32 buf = static_cast<u32>(reinterpret_cast<uptr>(buffer));
				// Constant wide reads have an emitter of their own; the run-time form uses
				// vtlbEmitRead for every size.
				if (constant)
					GeneratedCode::Run(Access(place.address, buf, [](u32 a) { vtlbEmitConstReadWide(a, gSize); }));
				else
					GeneratedCode::Run(Access(place.address, buf, [](u32) { vtlbEmitRead(gSize, false); }));
				alignas(16) R5900Quad expected;
				vtlbRead128(place.address, &expected);
				EXPECT_EQ(0, std::memcmp(buffer, &expected, bytes));

				// The buffer now becomes the source. Each byte differs from the pattern's byte at
				// the same place (0x03 against 0x91 at the first), so memory left unchanged fails
				// the comparison.
				for (u32 n = 0; n < 16; n++)
					buffer[n] = static_cast<u8>(0x17 * n + 3);
				if (constant)
					GeneratedCode::Run(Access(place.address, buf, [](u32 a) { vtlbEmitConstWrite(a, gSize); }));
				else
					GeneratedCode::Run(Access(place.address, buf, [](u32) { vtlbEmitWrite(gSize); }));
				vtlbRead128(place.address, &expected);
				EXPECT_EQ(0, std::memcmp(buffer, &expected, bytes));
			}
}

TEST_F(EeRecVtlbTest, IntcStatConstantReadCallsTheHandlerOnlyWithTheSpeedHack)
{
	eeHwRegs.Word(0x1000F000u) = 0x1234;
	// The setting is global and is put back at the end. The checks between are EXPECTs, which do
	// not return early and so cannot skip that.
	const bool saved = emuConfig.speedhacks.Get(Speedhack_IntcStat);
	for (int hack = 0; hack < 2; hack++)
	{
		emuConfig.speedhacks.Set(hack != 0, Speedhack_IntcStat);
		// The code is only emitted and its bytes examined between the two cursors; it is not run.
		u8* const start = xGetEmitCursor();
		vtlbEmitConstRead(0xB000F000u, VtlbSize32, false);
		const u8* const end = xGetEmitCursor();
		// A CALL opcode byte, not one of the absolute address of a MOV EAX, [address] (A1).
		bool calls = false;
		// An A1 opcode is skipped with its four address bytes, since one of those could be E8.
		// With the hack off, one step of 5 covers the whole sequence.
		for (const u8* at = start; at < end; at += *at == 0xA1 ? 5 : 1)
			calls |= *at == 0xE8;
		EXPECT_EQ(hack != 0, calls) << "speed hack " << hack;
		if (!hack)
		{
			EXPECT_EQ(5, end - start); // MOV EAX, [INTC_STAT]
		}
	}
	emuConfig.speedhacks.Set(saved, Speedhack_IntcStat);
}

TEST_F(EeRecVtlbTest, CopiesFallBackToMmxThenToFourMovesWhenRegistersRunOut)
{
	alignas(16) static u8 source[16], destination[16];
	for (u32 n = 0; n < 16; n++)
		source[n] = static_cast<u8>(n + 1);
	const xMem64 from = xMem64::FromAddress(reinterpret_cast<uptr>(source));
	const xMem64 to = xMem64::FromAddress(reinterpret_cast<uptr>(destination));

	struct Case
	{
		const char* what;
		bool xmmFull, mmxFull;
		// Expected only where the copy goes through an MMX register: XMM is full but MMX is free.
		bool mmxDirtyAfter;
	} cases[] = {{"XMM free", false, false, false}, {"XMM full", true, false, true}, {"both full", true, true, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		recSlotsResetAll();
		// In use and needed by the instruction: nothing can be taken.
		for (int s = 0; s < 8; s++)
		{
			xmmSlots[s].inUse = xmmSlots[s].needed = c.xmmFull;
			mmxSlots[s].inUse = mmxSlots[s].needed = c.mmxFull;
		}
		// Clearing also lets the check of destination[8] catch a copy longer than 8 bytes, because
		// source[8] is 9.
		std::memset(destination, 0, sizeof(destination));
		u8* entry = code.Routine([&] {
			vtlbCopy64(to, from);
			// Tested while emitting, after vtlbCopy64 has chosen its registers. MMX shares its
			// registers with the x87 unit, so without EMMS later floating-point code in the test
			// process could fail.
			if (mmxStateDirty)
				xEMMS();
		});
		EXPECT_EQ(c.mmxDirtyAfter, mmxStateDirty != 0);
		GeneratedCode::Run(entry);
		EXPECT_EQ(0, std::memcmp(source, destination, 8));
		EXPECT_EQ(0, destination[8]);
	}

	// 128 bits with every XMM slot in use borrow XMM0 and give it back.
	recSlotsResetAll();
	for (int s = 0; s < 8; s++)
		xmmSlots[s].inUse = xmmSlots[s].needed = 1;
	// XMM0 is loaded with 0xE0 to 0xEF, unlike the source's 1 to 16, so a copy that left its data
	// there would be seen. MOVAPS needs the 16-byte alignment.
	alignas(16) static u8 xmm0Before[16], xmm0After[16];
	for (u32 n = 0; n < 16; n++)
		xmm0Before[n] = static_cast<u8>(0xE0 + n);
	std::memset(destination, 0, sizeof(destination));
	GeneratedCode::Run(code.Routine([&] {
		xForm_MOVAPS.EmitXmmMem(xmm0, xMem128::FromAddress(reinterpret_cast<uptr>(xmm0Before)));
		vtlbCopy128(xMem128::FromAddress(reinterpret_cast<uptr>(destination)), xMem128::FromAddress(reinterpret_cast<uptr>(source)));
		xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(xmm0After)), xmm0);
	}));
	EXPECT_EQ(0, std::memcmp(source, destination, 16));
	EXPECT_EQ(0, std::memcmp(xmm0Before, xmm0After, 16));
	// The slot tables are global; the full marking must not reach later code.
	recSlotsResetAll();
}

TEST_F(EeRecVtlbTest, BuildingTheStubsAgainChangesNothing)
{
	std::vector<u8> before(vtlbIndirectStubs, vtlbIndirectStubs + sizeof(vtlbIndirectStubs));
	vtlbBuildIndirectDispatchers();
	// Equal bytes alone would also pass if the builder wrote nothing, so the first opcode is
	// checked as well.
	EXPECT_EQ(0, std::memcmp(before.data(), vtlbIndirectStubs, before.size()));
	// The first stub starts MOVZX EAX, AL.
	EXPECT_EQ(0x0F, vtlbIndirectStubs[0]);
	EXPECT_EQ(0xB6, vtlbIndirectStubs[1]);
}
