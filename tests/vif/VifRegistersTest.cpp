// The EE's writes to the two VIF register blocks, made through the memory map: FBRST's actions
// in order and the events they cancel or schedule, VIF1's FIFO direction, the row and column
// copies, MARK, the slots that ignore writes, and the resets.
#include "ConsoleCapture.h"
#include "tests/ee/HwTestMachine.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "vif/Vif.h"

#include <cstdint>
#include <functional>
#include <string>

namespace
{
// STC clears all six bits, but only the first three (VSS, VFS, VIS) count as a stop to resume
// from: with just INT, ER0 and ER1 set, the cases below expect the bits gone and no event
// scheduled.
const u32 STAT_STOPS = VIF_STAT_VSS | VIF_STAT_VFS | VIF_STAT_VIS | VIF_STAT_INT | VIF_STAT_ER0 | VIF_STAT_ER1;
const u32 STAT_KEPT = VIF_STAT_VEW | VIF_STAT_VGW | VIF_STAT_MRK | VIF_STAT_DBF | 0x30;  // bits 2-7
// Delay of events planted before a write. It differs from the 0 and 8 that a resume schedules, so
// a leftover event can't pass for a new one.
const u32 LONG_DELAY = 500;
const u32 D_CTRL_MFD_VIF1 = 2u << 2;

// Fixture for both VIFs. Write and Read go through the memory map, so the register rules run,
// while the tests prepare and inspect state directly through vifRegs, the VIF state records and
// eeHwRegs, which bypasses those rules. The vif argument is 0 or 1; any nonzero value selects
// VIF1.
class VifRegistersTest : public HwTestMachine
{
protected:
	u32 Base(int vif) const { return vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE; }
	void Write(int vif, u32 slot, u32 value) { vtlbWrite32(Kseg1(Base(vif) + slot), value); }
	u32 Read(int vif, u32 slot) { return vtlbRead32(Kseg1(Base(vif) + slot)); }

	static bool Pending(u32 event) { return (eeRegs.pendingEvents >> event) & 1; }
	// Pending and due right away, as scheduled by the write just made.
	static bool ScheduledNow(u32 event, u32 delay = 0)
	{
		// An event planted while preparing a case may have the same start cycle as one scheduled
		// by the write, so the exact delay has to match as well: a leftover event has 500 here,
		// not 0 or 8.
		return Pending(event) && eeRegs.eventStart[event] == eeRegs.cycle && eeRegs.eventDelta[event] == delay;
	}
	// Sets only the STR flag in the channel record. The store doesn't go through the memory map,
	// so no register write to CHCR takes place; the flag is what decides whether STC schedules an
	// event.
	static void StartChannel(int vif) { dmaChannel(vif ? DmaVif1 : DmaVif0).chcr |= DMA_CHCR_STR; }
};

// One write and what it must leave; every case starts from the hardware reset.
struct RegisterWriteCase
{
	const char* what;
	int vif;
	u32 slot;
	u32 value;
	// Runs after SetUp and before the console capture exists, so messages printed while preparing
	// the state are not counted.
	std::function<void()> before;
	std::function<void(const ConsoleCapture&)> after;
	// The two switches are last and default to false, so a row can leave them out. A row that sets
	// timingHack has to spell out devel too, as the fields are filled by position.
	bool devel = false;
	bool timingHack = false;
};
}

// Runs one table of cases, each from a fresh SetUp: prepare the state, make a single register
// write, check what it left. The references below are bound once and used by every case, so they
// count on SetUp resetting the register blocks and channels in place.
TEST_F(VifRegistersTest, RegisterWritesFollowTheirRules)
{
	VifRegisterBlock& r0 = vifRegs(0);
	VifRegisterBlock& r1 = vifRegs(1);
	DmaChannelRegs& ch0 = dmaChannel(DmaVif0);
	DmaChannelRegs& ch1 = dmaChannel(DmaVif1);
	auto stoppedVif0 = [&] {
		// Sets bits 0-13 and an FQC of 8, so that whatever the write clears shows up against
		// STAT_KEPT.
		r0.STAT = 0x3fff | (8u << 24);
		r0.ERR = 5;
		vif0State.row[0] = 7;
		// Starts at 0 so that the 1 expected afterwards can only come from the write's STP action.
		vif0State.stalled = 0;
		vifDmaCycles = 77;
		ch0.qwc = 9;
		eeHwRegs.Word(VIF0_FIFO + 8) = 0x12345678;
		vifUnpackState[0].carrySize = 48;
		eeScheduleEvent(EeEventVif0, LONG_DELAY);
	};
	auto afterFullFbrst = [&](bool channelRuns) {
		// channelRuns is captured by value because the returned lambda runs long after this call
		// has ended and its parameter is gone.
		return [&, channelRuns](const ConsoleCapture& console) {
			// VFS and VSS, set by FBK and STP, are absent because STC acts last and clears them.
			// The phase bits 0-1 and FQC are cleared as well.
			EXPECT_EQ(STAT_KEPT, r0.STAT);
			EXPECT_EQ(0u, r0.ERR);
			// STC clears the stop bits in STAT but leaves this flag set. A reset acting after STP
			// would have zeroed it together with the row.
			EXPECT_EQ(1, vif0State.stalled);
			EXPECT_EQ(0u, vif0State.row[0]);
			EXPECT_EQ(0u, ch0.qwc);
			EXPECT_EQ(0u, eeHwRegs.Word(VIF0_FIFO + 8));
			EXPECT_EQ(0u, vifUnpackState[0].carrySize);
			EXPECT_EQ(0u, vifDmaCycles);
			EXPECT_EQ(channelRuns, ScheduledNow(EeEventVif0));
			// With an idle channel nothing may be pending: force break cancels the planted event
			// and STC adds none. With a running channel the check above requires the new event,
			// with delay 0.
			EXPECT_EQ(channelRuns, Pending(EeEventVif0));
			EXPECT_EQ(1, console.Count("vif0 force break"));
		};
	};
	auto vif1Events = [] {
		eeScheduleEvent(EeEventVif1, LONG_DELAY);
		eeScheduleEvent(EeEventVif1Mfifo, LONG_DELAY);
	};

	const RegisterWriteCase cases[] = {
		{"VIF0 FBRST 0x0f, channel running", 0, VifRegFbrst, 0x0f, [&] { stoppedVif0(); StartChannel(0); },
			afterFullFbrst(true)},
		{"VIF0 FBRST 0x0f, channel idle", 0, VifRegFbrst, 0x0f, stoppedVif0, afterFullFbrst(false)},
		{"VIF0 STC without a stop bit", 0, VifRegFbrst, VIF_FBRST_STC,
			[&] {
				r0.STAT = VIF_STAT_INT | VIF_STAT_ER0 | VIF_STAT_ER1 | VIF_STAT_MRK | 1;
				vif0State.stalled = 1;
				vifDmaCycles = 77;
				StartChannel(0);
			},
			[&](const ConsoleCapture&) {
				EXPECT_EQ(VIF_STAT_MRK | 1, r0.STAT);
				// Without a stop bit STC skips the whole resume, so the cycle count stays too; a
				// real resume zeroes it.
				EXPECT_EQ(77u, vifDmaCycles);
				EXPECT_FALSE(Pending(EeEventVif0));
			}},
		{"VIF1 STC without a stop bit", 1, VifRegFbrst, VIF_FBRST_STC,
			[&] {
				r1.STAT = STAT_STOPS & ~(VIF_STAT_VSS | VIF_STAT_VFS | VIF_STAT_VIS);
				vif1State.stalled = 1;
				StartChannel(1);
			},
			[&](const ConsoleCapture&) {
				EXPECT_EQ(0u, r1.STAT);
				EXPECT_EQ(0u, eeRegs.pendingEvents);
			}},
		{"VIF0 STP keeps event 0", 0, VifRegFbrst, VIF_FBRST_STP,
			[&] { r0.STAT = 3; eeScheduleEvent(EeEventVif0, LONG_DELAY); },
			[&](const ConsoleCapture&) {
				EXPECT_EQ(VIF_STAT_VSS, r0.STAT);
				EXPECT_EQ(1, vif0State.stalled);
				EXPECT_TRUE(Pending(EeEventVif0));
				// The planted event keeps its full delay, so it was neither cancelled nor
				// rescheduled. The same write to VIF1 cancels both of its events.
				EXPECT_EQ(LONG_DELAY, eeRegs.eventDelta[EeEventVif0]);
			}},
		{"VIF1 STP cancels events 1 and 10", 1, VifRegFbrst, VIF_FBRST_STP, [&] { r1.STAT = 3; vif1Events(); },
			[&](const ConsoleCapture&) {
				EXPECT_EQ(VIF_STAT_VSS, r1.STAT);
				EXPECT_EQ(1, vif1State.stalled);
				EXPECT_EQ(0u, eeRegs.pendingEvents);
			}},
		{"VIF1 FBK cancels events 1 and 10", 1, VifRegFbrst, VIF_FBRST_FBK, [&] { r1.STAT = 3; vif1Events(); },
			[&](const ConsoleCapture& console) {
				EXPECT_EQ(VIF_STAT_VFS, r1.STAT);
				// Unlike STP, force break on its own doesn't mark the VIF as stalled.
				EXPECT_EQ(0, vif1State.stalled);
				EXPECT_EQ(0u, eeRegs.pendingEvents);
				EXPECT_EQ(1, console.Count("vif1 force break"));
				EXPECT_EQ(0, console.Count("vif0 force break"));
			}},
		{"VIF0 FBK cancels event 0", 0, VifRegFbrst, VIF_FBRST_FBK, [&] { eeScheduleEvent(EeEventVif0, LONG_DELAY); },
			[&](const ConsoleCapture& console) {
				EXPECT_EQ(VIF_STAT_VFS, r0.STAT);
				EXPECT_FALSE(Pending(EeEventVif0));
				EXPECT_EQ(1, console.Count("vif0 force break"));
			}},
		{"VIF1 STC resumes through event 1", 1, VifRegFbrst, VIF_FBRST_STC,
			[&] { r1.STAT = VIF_STAT_VIS; vif1State.stalled = 1; vifDmaCycles = 5; StartChannel(1); },
			[&](const ConsoleCapture&) {
				EXPECT_EQ(0u, r1.STAT);
				EXPECT_EQ(0u, vifDmaCycles);
				EXPECT_TRUE(ScheduledNow(EeEventVif1));
				EXPECT_FALSE(Pending(EeEventVif1Mfifo));
			}},
		{"VIF1 STC resumes through the MFIFO event", 1, VifRegFbrst, VIF_FBRST_STC,
			[&] {
				r1.STAT = VIF_STAT_VSS;
				vif1State.stalled = 1;
				StartChannel(1);
				// The value is 2 << 2 | 1 = 9: MFD 2 makes VIF1 the MFIFO drain, so the resume has
				// to pick the MFIFO event instead of event 1.
				eeHwRegs.Word(HW_D_CTRL) = D_CTRL_MFD_VIF1 | 1;
			},
			[&](const ConsoleCapture&) {
				EXPECT_TRUE(ScheduledNow(EeEventVif1Mfifo));
				EXPECT_FALSE(Pending(EeEventVif1));
			}},
		{"VIF1 STC, channel idle", 1, VifRegFbrst, VIF_FBRST_STC, [&] { r1.STAT = VIF_STAT_VFS; vif1State.stalled = 1; },
			[&](const ConsoleCapture&) { EXPECT_EQ(0u, eeRegs.pendingEvents); }},
		{"VIF1 STC, not stalled", 1, VifRegFbrst, VIF_FBRST_STC, [&] { r1.STAT = VIF_STAT_VFS; StartChannel(1); },
			[&](const ConsoleCapture&) { EXPECT_EQ(0u, eeRegs.pendingEvents); }},
		{"VIF0 STC under EETimingHack", 0, VifRegFbrst, VIF_FBRST_STC,
			[&] { r0.STAT = VIF_STAT_VSS; vif0State.stalled = 1; StartChannel(0); },
			[&](const ConsoleCapture&) { EXPECT_TRUE(ScheduledNow(EeEventVif0, 8)); }, false, true},
		{"VIF1 STC under EETimingHack", 1, VifRegFbrst, VIF_FBRST_STC,
			[&] { r1.STAT = VIF_STAT_VSS; vif1State.stalled = 1; StartChannel(1); },
			[&](const ConsoleCapture&) { EXPECT_TRUE(ScheduledNow(EeEventVif1, 8)); }, false, true},
		{"VIF1 RST with QWC 20", 1, VifRegFbrst, VIF_FBRST_RST,
			[&] {
				// Reset drops up to 16 qwords from the channel's count: 20 leaves 4 here, and 10
				// in the next case leaves 0 rather than wrapping below zero.
				ch1.qwc = 20;
				r1.STAT = 0xffffffff;
				r1.PATH3MASK = 1;
				r1.ERR = 4;
				eeHwRegs.Word(HW_GIF_STAT) = 0x6;
				eeHwRegs.Word(VIF1_FIFO) = 1;
				vif1State.cmd = 0x50;
				vifUnpackState[1].carrySize = 64;
				vifUnpackState[1].directOffset = 16;
				vif1Events();
			},
			[&](const ConsoleCapture&) {
				EXPECT_EQ(4u, ch1.qwc);
				// Starting from all ones, reset clears bits 0-1, the stop bits and INT (8-11), FDR
				// (23) and FQC (24-28). ER0 and ER1 survive, although ERR itself is zeroed.
				EXPECT_EQ(STAT_KEPT | VIF_STAT_ER0 | VIF_STAT_ER1 | 0x007fc000 | 0xe0000000, r1.STAT);
				EXPECT_EQ(0u, r1.PATH3MASK);
				EXPECT_EQ(0u, r1.ERR);
				// Only bit 1, the path-3 mask flag, goes away together with PATH3MASK: 0x6 becomes
				// 0x4.
				EXPECT_EQ(0x4u, eeHwRegs.Word(HW_GIF_STAT));
				EXPECT_EQ(0u, eeHwRegs.Word(VIF1_FIFO));
				EXPECT_EQ(0, vif1State.cmd);
				EXPECT_EQ(0u, vifUnpackState[1].carrySize);
				EXPECT_EQ(0u, vifUnpackState[1].directOffset);
				// Reset alone cancels neither event; STP and FBK do that.
				EXPECT_TRUE(Pending(EeEventVif1) && Pending(EeEventVif1Mfifo));
			}},
		{"VIF1 RST with QWC 10", 1, VifRegFbrst, VIF_FBRST_RST, [&] { ch1.qwc = 10; },
			[&](const ConsoleCapture&) { EXPECT_EQ(0u, ch1.qwc); }},
		{"VIF1 FDR 1 with 40 qwords to download", 1, VifRegStat, 0xffffffff,
			[&] { vif1State.gsDownloadQwc = 40; r1.STAT = VIF_STAT_MRK; },
			[&](const ConsoleCapture&) { EXPECT_EQ(VIF_STAT_MRK | VIF_STAT_FDR | (16u << 24), r1.STAT); }},
		{"VIF1 FDR 1 with 5 qwords to download", 1, VifRegStat, VIF_STAT_FDR, [&] { vif1State.gsDownloadQwc = 5; },
			[&](const ConsoleCapture&) { EXPECT_EQ(VIF_STAT_FDR | (5u << 24), r1.STAT); }},
		{"VIF1 FDR 0", 1, VifRegStat, ~VIF_STAT_FDR,
			[&] { vif1State.gsDownloadQwc = 40; r1.STAT = VIF_STAT_FDR | (7u << 24) | 1; },
			[&](const ConsoleCapture&) { EXPECT_EQ(1u, r1.STAT); }},
		{"VIF1 direction change while stalled, Devel", 1, VifRegStat, VIF_STAT_FDR, [&] { r1.STAT = VIF_STAT_INT; },
			[&](const ConsoleCapture& console) {
				// The message needs all three: Devel logging, a stop or INT bit, and a direction
				// that really changes. It only warns, and FDR is still set.
				EXPECT_EQ(1, console.Count("changing dir when vif1 fifo stalled"));
				EXPECT_EQ(VIF_STAT_INT | VIF_STAT_FDR, r1.STAT);
			},
			true},
		{"VIF1 direction change while stalled, no Devel", 1, VifRegStat, VIF_STAT_FDR, [&] { r1.STAT = VIF_STAT_VSS; },
			[&](const ConsoleCapture& console) { EXPECT_EQ(0, console.Count("changing dir")); }},
		{"VIF1 same direction while stalled, Devel", 1, VifRegStat, VIF_STAT_FDR,
			[&] { r1.STAT = VIF_STAT_VSS | VIF_STAT_FDR; },
			[&](const ConsoleCapture& console) { EXPECT_EQ(0, console.Count("changing dir")); }, true},
		{"VIF0 R2", 0, VifRegR0 + 0x20, 0xdeadbeef, [&] { r0.R2 = 0x1111; },
			[&](const ConsoleCapture&) {
				// Register slots are 16 bytes apart, so offset 0x20 from R0 is row 2.
				EXPECT_EQ(0xdeadbeefu, vif0State.row[2]);
				EXPECT_EQ(0u, vif0State.row[1] | vif0State.row[3] | vif1State.row[2]);
				EXPECT_EQ(0x1111u, r0.R2) << "the image slot is not written";
				EXPECT_EQ(0xdeadbeefu, Read(0, VifRegR0 + 0x20)) << "a read returns the live row";
			}},
		{"VIF1 C3", 1, VifRegC0 + 0x30, 0xcafef00d, [] {},
			[&](const ConsoleCapture&) {
				EXPECT_EQ(0xcafef00du, vif1State.col[3]);
				EXPECT_EQ(0u, r1.C3 | vif0State.col[3]);
			}},
		{"VIF1 MARK", 1, VifRegMark, 0x1234, [&] { r1.STAT = VIF_STAT_MRK | VIF_STAT_DBF; r1.MARK = 0x55; },
			[&](const ConsoleCapture&) {
				EXPECT_EQ(VIF_STAT_DBF, r1.STAT);
				// The written 0x1234 is not stored: the write only clears the MRK flag in STAT.
				EXPECT_EQ(0x55u, r1.MARK);
			}},
		{"VIF0 MARK", 0, VifRegMark, 0, [&] { r0.STAT = VIF_STAT_MRK | 1; },
			[&](const ConsoleCapture&) { EXPECT_EQ(1u, r0.STAT); }},
	};

	const bool develBefore = DevelLogEnabled;
	for (const RegisterWriteCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// SetUp runs with the setting found on entry; the case's own setting applies only after
		// it.
		DevelLogEnabled = develBefore;
		SetUp();
		DevelLogEnabled = c.devel;
		emuConfig.gamefixes.Set(c.timingHack, Gamefix_EETiming);
		c.before();
		ConsoleCapture console;
		Write(c.vif, c.slot, c.value);
		c.after(console);
		// The gamefix is switched off again after each case so that it can't reach the next one or
		// a later test.
		emuConfig.gamefixes.Set(false, Gamefix_EETiming);
	}
	DevelLogEnabled = develBefore;
}

// ERR, CYCLE, MODE, NUM, MASK, CODE, ITOPS, BASE, OFST, TOPS, ITOP, TOP, PATH3MASK, VIF0 STAT and
// the unassigned words: the image and both transfer records stay as they were.
TEST_F(VifRegistersTest, EveryOtherSlotIgnoresWrites)
{
	for (u32 offset = 0; offset < 0x400; offset += 4)
	{
		for (int vif = 0; vif < 2; ++vif)
		{
			// Registers start on 16-byte boundaries, so the other three words of each slot count
			// as unassigned. The range from R0 to the end of C3 covers the rows and columns in one
			// comparison.
			const bool acts = (offset & 0xf) == 0
				&& (offset == VifRegFbrst || offset == VifRegMark || (offset >= VifRegR0 && offset < VifRegC0 + 0x40)
					|| (vif == 1 && offset == VifRegStat));
			if (acts)
				continue;
			SCOPED_TRACE(testing::Message() << "VIF" << vif << " +0x" << std::hex << offset);
			// Fills both register blocks, 0x400 bytes each, with a different value in every word,
			// so a store that lands in the wrong slot or the other VIF's block shows as well.
			for (u32 i = 0; i < 0x800; i += 4)
				eeHwRegs.Word(VIF0_REGISTER_BASE + i) = i * 0x01010101u + 0x0f;
			const std::string image(reinterpret_cast<const char*>(&eeHwRegs.Word(VIF0_REGISTER_BASE)), 0x800);
			const VifState states[2] = {vif0State, vif1State};
			Write(vif, offset, 0xffffffff);
			EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(&eeHwRegs.Word(VIF0_REGISTER_BASE)), 0x800));
			EXPECT_EQ(0, std::memcmp(&states[0], &vif0State, sizeof(VifState)));
			EXPECT_EQ(0, std::memcmp(&states[1], &vif1State, sizeof(VifState)));
		}
	}
}

// Narrow and wide stores reach the register rules too: byte stores to FBRST and to STAT's FDR
// byte, and a 64-bit row store.
TEST_F(VifRegistersTest, NarrowAndWideStoresReachTheRules)
{
	vifRegs(1).STAT = 3;
	vtlbWrite8(Kseg1(VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_STP);
	EXPECT_EQ(VIF_STAT_VSS, vifRegs(1).STAT);
	vif1State.gsDownloadQwc = 3;
	// Byte 2 of STAT holds bits 16-23, so 0x80 is bit 23, FDR. FQC then takes the 3 qwords waiting
	// to be downloaded.
	vtlbWrite8(Kseg1(VIF1_REGISTER_BASE + VifRegStat + 2), 0x80);
	EXPECT_EQ(VIF_STAT_VSS | VIF_STAT_FDR | (3u << 24), vifRegs(1).STAT);
	const u64 wide = 0x1122334455667788ull;
	vtlbWrite64(Kseg1(VIF0_REGISTER_BASE + VifRegR0 + 0x10), &wide);
	// The low half of the 64-bit value lands in R1; the high half, 0x11223344, falls on the
	// unassigned word at +0x14.
	EXPECT_EQ(0x55667788u, vif0State.row[1]);
	// A byte store merges into the row's live value, which a read of R1 returns.
	vtlbWrite8(Kseg1(VIF0_REGISTER_BASE + VifRegR0 + 0x11), 0xaa);
	// Offset 0x11 is byte 1 of R1, so in 0x55667788 the 0x77 becomes 0xaa and the other three
	// bytes stay.
	EXPECT_EQ(0x5566aa88u, vif0State.row[1]);
}

// The reset zeroes the record, the 24 register slots and the carry, and names the VIF in its
// unpack state; the counters beside the records are left alone.
TEST_F(VifRegistersTest, ResetClearsRecordRegistersAndCarry)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		SCOPED_TRACE(vif);
		// Fills everything with a nonzero pattern first, so that a field the reset misses can't
		// pass as zero.
		std::memset(&vifState(vif), 0xa5, sizeof(VifState));
		std::memset(&vifRegs(vif), 0xa5, sizeof(VifRegisterBlock));
		VifUnpackState& unpack = vifUnpackState[vif];
		std::memset(unpack.carryBuffer, 0xa5, sizeof(unpack.carryBuffer));
		unpack.carrySize = 4096;
		unpack.vifIndex = 7;
		vifDmaCycles = 9;
		// 24 slots of 16 bytes end at 0x180. This is the first word behind them, and the reset
		// must not reach it.
		const u32 after = eeHwRegs.Word((vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE) + 0x180);
		(vif ? vif1ResetState : vif0ResetState)();
		const VifState zero = {};
		EXPECT_EQ(0, std::memcmp(&zero, &vifState(vif), sizeof(VifState)));
		const VifRegisterBlock zeroRegs = {};
		EXPECT_EQ(0, std::memcmp(&zeroRegs, &vifRegs(vif), sizeof(VifRegisterBlock)));
		EXPECT_EQ(after, eeHwRegs.Word((vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE) + 0x180));
		EXPECT_EQ(0u, unpack.carrySize);
		EXPECT_EQ(static_cast<u32>(vif), unpack.vifIndex);
		EXPECT_EQ(std::string(4096, '\0'), std::string(reinterpret_cast<char*>(unpack.carryBuffer), 4096));
		// vifDmaCycles is one counter used with both VIFs, so resetting either one must leave it
		// as it was.
		EXPECT_EQ(9u, vifDmaCycles);
	}
	EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&vif0State) % 16);
	EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&vif1State) % 16);
}
