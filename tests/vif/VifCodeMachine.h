// The machine of the VIFcode processor and VIF DMA tests: the DMA test machine (hardware reset,
// DMAC running, no GS thread, so path-2 packets stay in the ring), both VIFs reset with their
// unpack code, VU memory reset with the interpreters active (VU1's records its Invalidate
// calls), and drivers that hand a word stream to a VIF the way its DMA would.
#pragma once

#include "tests/ee/DmaTestMachine.h"

#include "vif/VifCodes.h"
#include "vif/VifDma.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <vector>

class RecordingVu1Provider : public Vu1InterpreterProvider
{
public:
	std::vector<std::pair<u32, u32>> invalidated;
	void Invalidate(u32 address, u32 words) override { invalidated.push_back({address, words}); }
};

// VIFcode words.
inline u32 VifCode(u32 cmd, u32 num = 0, u32 imm = 0, bool ibit = false)
{
	return (ibit ? 0x80000000u : 0) | (cmd << 24) | (num << 16) | imm;
}

// The VU1 program of the stream tests: VI1 = 0x1234, stored into lane x of data qword 500,
// then the end. Four pairs, lower word first.
inline std::vector<u32> VifTestVu1Program()
{
	const u32 upperNop = vuEncode("NOP");
	const u32 lowerNop = 0x8000033c;  // MOVE VF0, VF0 with no lanes
	const u32 iaddiu = vuEncode("IADDIU", VuOperands().Ft(1).Fs(0).Imm(0x1234));
	const u32 isw = vuEncode("ISW", VuOperands().Dest(VU_X).Ft(1).Fs(0).Imm(500));
	return {iaddiu, upperNop, isw, upperNop, lowerNop, upperNop | VU_E_BIT, lowerNop, upperNop};
}

// One stream of every kind of command (register commands, UNPACKs of several formats, MPG of
// the test program, DIRECT, i-bits, FLUSH and MSCAL), padded to whole qwords.
inline std::vector<u32> VifTestStream()
{
	std::vector<u32> s;
	auto add = [&s](std::initializer_list<u32> words) {
		for (u32 w : words)
			s.push_back(w);
	};
	add({VifCode(VifCmdStcycl, 0, 0x0101), VifCode(VifCmdStmask), 0x1b6c39e4});
	add({VifCode(VifCmdStrow, 0, 0, true), 0x100, 0x200, 0x300, 0x400});
	add({VifCode(VifCmdStcol), 0x11, 0x22, 0x33, 0x44});
	add({VifCode(VifCmdBase, 0, 0x100), VifCode(VifCmdOffset, 0, 0x80)});
	add({VifCode(VifCmdStmod, 0, 1), VifCode(0x6c, 3, 2)});  // V4-32 NUM 3 at 2
	for (u32 i = 0; i < 12; ++i)
		s.push_back(0x01010101u * (i + 1));
	add({VifCode(VifCmdStmod, 0, 0), VifCode(0x75, 5, 0x4000 | 20)});  // masked V2-16, usn, at 20
	for (u32 i = 0; i < 5; ++i)
		s.push_back(0x80017fffu + i * 0x00030005);
	// V4-8 filling, ending on a data write (a fill write or a V3's w reads whatever follows
	// the data).
	add({VifCode(VifCmdStcycl, 0, 0x0402), VifCode(0x6e, 6, 40), 0xf1e2d3c4, 0x05162738, 0x8899aabb, 0x01020304});
	add({VifCode(VifCmdStmod, 0, 2), VifCode(VifCmdStcycl, 0, 0x0101), VifCode(0x6f, 6, 60), 0x7fff8000,
		0x12345678, 0x0f0f0f0f});  // V4-5, MODE 2 leaves its sums in row
	add({VifCode(VifCmdStmod, 0, 0), VifCode(0x60, 4, 0x8000 | 5), 9, 10, 11, 12});  // S-32 at TOPS + 5
	add({VifCode(VifCmdMark, 0, 0x4321, true)});
	std::vector<u32> mpg = {VifCode(VifCmdMpg, 4, 0)};
	const std::vector<u32> program = VifTestVu1Program();
	mpg.insert(mpg.end(), program.begin(), program.end());
	s.insert(s.end(), mpg.begin(), mpg.end());
	const GifQword tag = GifTag(2, true, 2, 0, 0);
	add({VifCode(VifCmdDirect, 0, 3), tag.word[0], tag.word[1], tag.word[2], tag.word[3]});
	for (u32 i = 0; i < 8; ++i)
		s.push_back(0xc0de0000 + i);
	add({VifCode(VifCmdFlush), VifCode(VifCmdItop, 0, 0x2aa), VifCode(VifCmdMscal, 0, 0), VifCode(VifCmdNop, 0, 0, true)});
	while (s.size() % 4 != 0)
		s.push_back(VifCode(VifCmdNop));
	return s;
}

struct VifStreamOutcome
{
	std::vector<u8> vu1Data, vu1Micro;
	u32 row[4], col[4];
	u32 regs[12];
	int interrupts;
	std::vector<u8> gs;
};;
// What a run of the stream leaves, for comparing runs.
inline VifStreamOutcome VifCaptureOutcome(int interrupts, const std::vector<u8>& gs)
{
	VifStreamOutcome o;
	o.vu1Data.assign(vu1Regs.dataMem, vu1Regs.dataMem + 0x4000);
	o.vu1Micro.assign(vu1Regs.microMem, vu1Regs.microMem + 0x4000);
	std::memcpy(o.row, vif1State.row, 16);
	std::memcpy(o.col, vif1State.col, 16);
	const VifRegisterBlock& r = vifRegs(1);
	const u32 regs[12] = {r.MARK, r.CYCLE, r.MODE, r.MASK, r.ITOPS, r.BASE, r.OFST, r.TOPS, r.ITOP, r.TOP,
		r.STAT & (VIF_STAT_MRK | VIF_STAT_DBF), r.NUM};
	std::memcpy(o.regs, regs, sizeof(regs));
	o.interrupts = interrupts;
	o.gs = gs;
	return o;
}
inline void VifExpectSameOutcome(const VifStreamOutcome& a, const VifStreamOutcome& b)
{
	EXPECT_TRUE(a.vu1Data == b.vu1Data) << "VU1 data memory";
	EXPECT_TRUE(a.vu1Micro == b.vu1Micro) << "VU1 micro memory";
	EXPECT_EQ(0, std::memcmp(a.row, b.row, 16)) << "row";
	EXPECT_EQ(0, std::memcmp(a.col, b.col, 16)) << "col";
	EXPECT_EQ(std::vector<u32>(a.regs, a.regs + 12), std::vector<u32>(b.regs, b.regs + 12));
	EXPECT_EQ(a.interrupts, b.interrupts);
	EXPECT_TRUE(a.gs == b.gs) << "GS packet bytes";
}

class VifCodeMachine : public DmaTestMachine
{
protected:
	void SetUp() override
	{
		DmaTestMachine::SetUp();
		nVifGenerateUnpackRoutines();
		vif0ResetState();
		vif1ResetState();
		vuMemoryReset();
		savedVu0 = vu0ActiveCpu;
		savedVu1 = vu1ActiveCpu;
		vu0ActiveCpu = &vu0;
		vu1ActiveCpu = &vu1;
		vu1.invalidated.clear();
		vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = 0;
		vifDmaCycles = vif0VuCycles = vif1VuCycles = vifVuStartWords = 0;
		vif1Path3MaskPending = 0;
		gsSignalQueued = 0;
		gifPathStatus = 0x555;
	}

	void TearDown() override
	{
		vu0ActiveCpu = savedVu0;
		vu1ActiveCpu = savedVu1;
		DmaTestMachine::TearDown();
	}

	static bool Transfer(int vif, const u32* data, u32 words)
	{
		return vif ? vif1TransferData(data, words) : vif0TransferData(data, words);
	}

	// Hands the words over in pieces of at most `piece` words, as a DMA would: after a stall the
	// words not taken are offered again, and an i-bit interrupt is raised and the VIF restarted
	// as the event handler and FBRST.STC would. Returns the i-bit interrupts raised; gives up
	// after a bounded number of calls.
	static int Feed(int vif, const std::vector<u32>& words, const std::vector<u32>& pieces)
	{
		VifState& state = vifState(vif);
		int interrupts = 0;
		size_t pos = 0;
		size_t next = 0;
		for (int calls = 0; pos < words.size() && calls < 100000; ++calls)
		{
			const u32 piece = pieces.empty() ? static_cast<u32>(words.size()) : pieces[next++ % pieces.size()];
			const u32 n = static_cast<u32>(std::min<size_t>(piece, words.size() - pos));
			dmaChannel(vif ? DmaVif1 : DmaVif0).qwc = 0x8000;
			Transfer(vif, words.data() + pos, n);
			pos += n - state.packetWords;
			interrupts += TakeInterrupts(vif);
		}
		// The i-bit of the last word is raised by the next event.
		return interrupts + TakeInterrupts(vif);
	}

	static int TakeInterrupts(int vif)
	{
		VifState& state = vifState(vif);
		int raised = 0;
		while (state.irqPending > 0 && state.cmdSize == 0)
		{
			--state.irqPending;
			++raised;
		}
		vifRegs(vif).STAT &= ~VIF_STAT_VIS;
		return raised;
	}

	// An i-bit interrupt VIF1's event raised: counted, and the VIF restarted by FBRST.STC.
	static int TakeRaised()
	{
		if (!(vifRegs(1).STAT & VIF_STAT_INT))
			return 0;
		vifRegs(1).STAT &= ~VIF_STAT_INT;
		vtlbWrite32(0xa0000000u | (VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_STC);
		return 1;
	}

	// The data of the path-2 packets in the GS ring since a position.
	static std::vector<u8> Path2DataSince(u32 from)
	{
		std::vector<u8> bytes;
		for (u32 pos = from; pos != mtgsThread.WritePos();)
		{
			const u32 command = mtgsRing[pos].word[0];
			const u32 size = command <= MtgsPath3Data ? mtgsRing[pos].word[1] : 0;
			if (command == MtgsPath2Data)
				for (u32 q = 0; q < size; ++q)
				{
					const u8* entry = reinterpret_cast<const u8*>(&mtgsRing[(pos + 1 + q) & MtgsRingMask]);
					bytes.insert(bytes.end(), entry, entry + 16);
				}
			pos = (pos + 1 + size) & MtgsRingMask;
		}
		return bytes;
	}

	// What the run since a ring position left, its i-bit interrupts counted by the caller.
	static VifStreamOutcome CaptureSince(int interrupts, u32 from)
	{
		return VifCaptureOutcome(interrupts, Path2DataSince(from));
	}

	static u32* Vu1Data(u32 qword) { return reinterpret_cast<u32*>(vu1Regs.dataMem + 16 * qword); }

	Vu0InterpreterProvider vu0;
	RecordingVu1Provider vu1;

private:
	VuCpuProvider* savedVu0 = nullptr;
	VuCpuProvider* savedVu1 = nullptr;
};
