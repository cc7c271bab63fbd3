// The IPU registers, FIFOs, ports and bit window through the real page handlers, the window
// against a plain bit reader of the test's own, and the "IPU" savestate section.
#include "ConsoleCapture.h"
#include "IpuTestMachine.h"
#include "Watchdog.h"

#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/SafeArray.h"

#include <cstring>
#include <functional>
#include <random>

namespace
{
// The using-declarations make the inherited members public whatever access the bases give them,
// because the table's lambdas reach the machine through an IpuRegistersTest reference.
class IpuRegistersTest : public IpuTestMachine
{
public:
	// For the case table's steps.
	using HwTestMachine::Reg;
	using IpuTestMachine::Ctrl;
	using IpuTestMachine::EventPending;
	using IpuTestMachine::OutCount;
};

// The n bits at bit of the stream, first bit most significant (n <= 32).
u32 StreamBits(const std::vector<u8>& stream, size_t bit, int n)
{
	// Bit 10, for example, is bit 5 of byte 1, since 10 >> 3 is 1 and 7 - (10 & 7) is 5. The
	// caller keeps bit + n inside the stream; nothing here checks it.
	u32 value = 0;
	for (int i = 0; i < n; ++i)
	{
		const size_t at = bit + i;
		value = (value << 1) | ((stream[at >> 3] >> (7 - (at & 7))) & 1);
	}
	return value;
}

// These helpers go through the vtlb, so the IPU page handlers run with their side effects. Reg()
// and Ctrl() set a register without them: a value put in IPU_CMD that way starts no command.
u32 Read32(u32 physical) { return vtlbRead32(Kseg1(physical)); }
u64 Read64(u32 physical)
{
	u64 value;
	vtlbRead64(Kseg1(physical), &value);
	return value;
}
void Write32(u32 physical, u32 value) { vtlbWrite32(Kseg1(physical), value); }
void Write64(u32 physical, u64 value) { vtlbWrite64(Kseg1(physical), &value); }

const u32 IPU_OUT_PORT = 0x10007000;
const u32 IPU_IN_PORT = 0x10007010;

// The window as loaded: the stream's first 32 bytes in window qwords 0 and 1.
void LoadWindow(const std::vector<u8>& stream, u32 fill, u32 bitPos)
{
	// fill is 0 to 2 and the stream must hold 16 * fill bytes. The input FIFO is not touched, so a
	// case that has queued nothing sees exactly these bits and no refill.
	std::memcpy(ipuBits.window, stream.data(), 16 * fill);
	ipuBits.fill = fill;
	ipuBits.bitPos = bitPos;
}

struct RegisterCase
{
	const char* what;
	// Gets the running fixture as its argument, so a case can use the register accessors without
	// capturing this.
	std::function<void(IpuRegistersTest&)> run;
};
}

TEST_F(IpuRegistersTest, RegisterFifoAndWindowRules)
{
	// Qwords(n, first) gives bytes counting up from first, so a misplaced or misaligned read shows
	// up as a wrong value.
	const std::vector<u8> stream = Qwords(4, 0x35);
	const RegisterCase cases[] = {
		{"CTRL read refreshes IFC and CBP only", [](IpuRegistersTest& t) {
			 t.Ctrl() = 0x0000c030 | 0xf | (0x15 << 8);  // OFC 3, ECD, SCD, stale IFC and CBP
			 ipuInFifoWrite(Qwords(5).data(), 5);
			 // The bits above the low six must be masked off: 0xea & 0x3f is 0x2a. Unmasked they
			 // would spill into the fields above CBP.
			 ipuCodedBlockPattern = 0xffffffea;  // low six bits 0x2a
			 // The stale IFC 15 and CBP 0x15 are replaced by 5 and 0x2a, giving 0x0000ea35.
			 EXPECT_EQ(0x0000c030u | 5 | (0x2au << 8), Read32(IPU_CTRL));
			 // The refreshed value is also stored in the register, not just returned.
			 EXPECT_EQ(0x0000c030u | 5 | (0x2au << 8), t.Ctrl());
		 }},
		{"64-bit CTRL read is not refreshed", [](IpuRegistersTest& t) {
			 t.Ctrl() = 0x30;
			 t.Reg(IPU_CTRL + 4) = 0x12345678;
			 ipuInFifoWrite(Qwords(5).data(), 5);
			 ipuCodedBlockPattern = 0x2a;
			 // The low word still says IFC 0 although five qwords are queued, and the high word is
			 // the plain contents of IPU_CTRL + 4.
			 EXPECT_EQ(0x1234567800000030ull, Read64(IPU_CTRL));
		 }},
		{"BP composes fill, count and position", [](IpuRegistersTest&) {
			 ipuInFifoWrite(Qwords(6).data(), 6);
			 ipuBits.fill = 1;
			 ipuBits.bitPos = 100;
			 // Position 100 is 0x64 in the low byte, the 6 queued qwords start at bit 8, and fill
			 // 1 starts at bit 16.
			 EXPECT_EQ(0x00010664u, Read32(IPU_BP));
		 }},
		{"CTRL with IDP 3 switches to 9 bits", [](IpuRegistersTest& t) {
			 t.Ctrl() = 0x80000035;
			 ConsoleCapture console;
			 // IDP is bits 16-17. The value 3 is stored as 1, while the low 16 ones are ignored,
			 // so 0x0035 and BUSY survive.
			 Write32(IPU_CTRL, 0x00030000 | 0xffff);
			 EXPECT_EQ(0x80010035u, t.Ctrl());
			 EXPECT_EQ(1, console.Count("IPU Invalid Intra DC Precision, switching to 9 bits"));
		 }},
		{"CTRL takes only its writable fields", [](IpuRegistersTest& t) {
			 t.Ctrl() = 0x0000c0f5;
			 Write32(IPU_CTRL, 0xbffeffff);  // BUSY, bits 0-15 and 18-19, 27-29 are not taken
			 // Bit 30 is clear in the written value, as it would reset the IPU. The upper half
			 // becomes 0x07f2, which is bits 20-26 plus IDP 2, and the lower half keeps 0xc0f5.
			 EXPECT_EQ(0x07f2c0f5u, t.Ctrl());
		 }},
		{"CTRL reset clears the IPU but TOP bit 63", [](IpuRegistersTest& t) {
			 ipuInFifoWrite(Qwords(3).data(), 3);
			 ipuOutFifoWrite(Qwords(2).data(), 2);
			 ipuCodedBlockPattern = 0x2a;
			 ipuCommand.stage = 3;
			 ipuCommand.command = 0x10000000;
			 LoadWindow(Qwords(2), 2, 17);
			 t.Ctrl() = 0x80f30025;
			 t.Reg(IPU_TOP) = 0x11223344;
			 t.Reg(IPU_TOP_HI) = 0x80000000;
			 t.Reg(IPU_CMD) = 0x55;
			 t.Reg(IPU_CMD_HI) = 0x80000000;
			 // Bit 30 is the reset. The state above is made nonzero beforehand so that each zero
			 // expected below has to come from this write.
			 Write32(IPU_CTRL, 0x40000000);
			 EXPECT_EQ(0u, t.Ctrl());
			 EXPECT_EQ(0u, ipuBits.inCount);
			 EXPECT_EQ(0u, ipuBits.fill);
			 EXPECT_EQ(0u, ipuBits.bitPos);
			 EXPECT_EQ(0u, ipuInFifo.writePos + ipuOutFifo.writePos + ipuOutFifo.readPos);
			 EXPECT_EQ(0u, ipuCodedBlockPattern);
			 EXPECT_EQ(0u, t.Reg(IPU_TOP));
			 EXPECT_EQ(0x80000000u, t.Reg(IPU_TOP_HI));
			 // The two halves of CMD differ: the low word keeps its value and the high word is
			 // cleared. TOP does the opposite with the bits set here.
			 EXPECT_EQ(0x55u, t.Reg(IPU_CMD));
			 EXPECT_EQ(0u, t.Reg(IPU_CMD_HI));
			 EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command);
			 EXPECT_EQ(0u, ipuCommand.stage);
		 }},
		{"BP, TOP and 64-bit CTRL writes change nothing", [](IpuRegistersTest& t) {
			 // Each word gets its own value, so a write that lands in the wrong register changes
			 // the image. None of these values starts a command, because Reg() bypasses the
			 // handlers.
			 for (u32 i = 0; i < 16; ++i)
				 t.Reg(IPU_CMD + 4 * i) = 0x01010101 * (i + 1);
			 std::vector<u8> before(&eeHwRegs.image[0x2000], &eeHwRegs.image[0x2040]);
			 Write32(IPU_BP, 0xffffffff);
			 Write32(IPU_TOP, 0xffffffff);
			 // Bit 30 is set here, yet the 64-bit write does not reset the IPU as a 32-bit one
			 // would.
			 Write64(IPU_CTRL, 0xffffffffffffffffull);
			 Write64(IPU_TOP, 0xffffffffffffffffull);
			 EXPECT_TRUE(before == std::vector<u8>(&eeHwRegs.image[0x2000], &eeHwRegs.image[0x2040]));
			 EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command) << "no command started";
		 }},
		{"CMD writes of 32 and 64 bits start a command", [](IpuRegistersTest& t) {
			 t.Ctrl() = IPU_CTRL_ECD | IPU_CTRL_SCD | 0x30;
			 // A stage left by an earlier command has to be cleared at the start, or the new
			 // command would resume in its middle.
			 ipuCommand.stage = 7;
			 Write32(IPU_CMD, 0x70000002);  // CSC of 2 macroblocks: waits for input
			 EXPECT_EQ(0x70000002u, ipuCommand.command);
			 EXPECT_EQ(0u, ipuCommand.stage);
			 // Starting a command clears ECD and SCD and sets BUSY, while the output count in bits
			 // 4-7 stays.
			 EXPECT_EQ(IPU_CTRL_BUSY | 0x30u, t.Ctrl());
			 // The low word is the command and the high word is ignored. SETTH takes its first
			 // threshold from the low half, 0x1234 giving 0x34, and its second from the upper
			 // half, 0x12. It ends at once, which also drops the BUSY left by CSC.
			 Write64(IPU_CMD, 0xffffffff90121234ull);  // SETTH, also while CSC is busy
			 EXPECT_EQ(0x90121234u, ipuCommand.command);
			 EXPECT_EQ(0x34, ipuThresholds[0]);
			 EXPECT_EQ(0x12, ipuThresholds[1]);
			 EXPECT_EQ(0x30u, t.Ctrl());
		 }},
		{"register reads run a busy command first", [](IpuRegistersTest& t) {
			 // An FDEC whose input has arrived completes whenever it runs.
			 ipuResetState();
			 const std::vector<u8> two = Qwords(2, 0x10);
			 ipuInFifoWrite(two.data(), 2);
			 ipuCommand.command = 0x40000000;
			 Read32(IPU_CTRL);
			 EXPECT_EQ(0x40000000u, ipuCommand.command) << "idle: nothing runs";
			 t.Ctrl() = IPU_CTRL_BUSY;
			 // The read of TOP runs the FDEC, which puts the next 32 stream bits there, the first
			 // byte most significant.
			 EXPECT_EQ(0x10111213u, Read32(IPU_TOP));
			 EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command);
			 ipuCommand.command = 0x40000000;
			 t.Ctrl() = IPU_CTRL_BUSY;
			 // Clearing the register first means that the value read back can come only from the
			 // command's run. The first FDEC consumed no bits, so the second finds the same 32.
			 t.Reg(IPU_CMD) = 0;
			 EXPECT_EQ(0x10111213u, static_cast<u32>(Read64(IPU_CMD)));
			 EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command);
		 }},
		{"6 queued take 2 of 4, wrapping 28 to 0", [](IpuRegistersTest&) {
			 // Ring positions count 32-bit words, four to a qword, in a ring of 32. From 4 to 28
			 // is 24 words, or 6 qwords, which leaves room for 2.
			 ipuInFifo.readPos = 4;
			 ipuInFifo.writePos = 28;
			 ipuBits.inCount = 6;
			 const std::vector<u8> four = Qwords(4, 0x80);
			 EXPECT_EQ(2, ipuInFifoWrite(four.data(), 4));
			 EXPECT_EQ(8u, ipuBits.inCount);
			 // writePos now equals readPos in a full ring, just as it would in an empty one. The
			 // count alone tells the two apart.
			 EXPECT_EQ(4u, ipuInFifo.writePos);
			 EXPECT_EQ(0, std::memcmp(&ipuInFifo.data[28], &four[0], 16));
			 EXPECT_EQ(0, std::memcmp(&ipuInFifo.data[0], &four[16], 16));
		 }},
		{"ReadBits64 at bit 3", [&stream](IpuRegistersTest&) {
			 LoadWindow(stream, 2, 3);
			 u8 bytes[8];
			 ASSERT_TRUE(ipuReadBits64(bytes));
			 for (int i = 0; i < 8; ++i)
				 EXPECT_EQ(StreamBits(stream, 3 + 8 * i, 8), bytes[i]) << i;
			 // 3 + 64 bits is 67, still inside the first qword, so no qword is dropped.
			 EXPECT_EQ(67u, ipuBits.bitPos);
		 }},
		{"ReadBits64 at 64 with fill 1 empties the window", [&stream](IpuRegistersTest&) {
			 // 64 + 64 is exactly 128: the single loaded qword suffices, and using it up takes the
			 // position back to 0.
			 LoadWindow(stream, 1, 64);
			 u8 bytes[8];
			 ASSERT_TRUE(ipuReadBits64(bytes));
			 EXPECT_EQ(0, std::memcmp(bytes, &stream[8], 8));
			 EXPECT_EQ(0u, ipuBits.fill);
			 EXPECT_EQ(0u, ipuBits.bitPos);
		 }},
		{"ReadBits64 at 65 with fill 1 fails without consuming", [&stream](IpuRegistersTest&) {
			 // 65 + 64 is 129, one bit more than the loaded qword holds, and nothing is queued to
			 // refill it.
			 LoadWindow(stream, 1, 65);
			 u8 bytes[8] = {};
			 EXPECT_FALSE(ipuReadBits64(bytes));
			 EXPECT_EQ(1u, ipuBits.fill);
			 EXPECT_EQ(65u, ipuBits.bitPos);
			 EXPECT_EQ(0, std::memcmp(ipuBits.window, stream.data(), 16));
		 }},
		{"32-bit fill fails where the 16-bit fill succeeds", [&stream](IpuRegistersTest&) {
			 LoadWindow(stream, 1, 100);
			 // 100 + 32 is 132, past the 128 loaded bits, whereas 100 + 16 is 116 and fits.
			 EXPECT_FALSE(ipuFillBitWindow());
			 EXPECT_TRUE(ipuFillWindow(16));
			 EXPECT_EQ(100u, ipuBits.bitPos);
		 }},
		{"a fill with nothing loaded fails", [](IpuRegistersTest&) {
			 u8 byte = 0x77;
			 EXPECT_FALSE(ipuPeekByte(byte));
			 // A failed peek leaves the caller's byte alone.
			 EXPECT_EQ(0x77, byte);
		 }},
		{"skip 40 at 100 with fill 0 drops one qword", [](IpuRegistersTest&) {
			 ipuInFifoWrite(Qwords(2).data(), 2);
			 // Nothing is in the window, so the skip works on the FIFO itself: 100 + 40 is 140,
			 // which drops one queued qword and leaves 140 - 128 = 12.
			 ipuBits.bitPos = 100;
			 ipuSkipBits(40);
			 EXPECT_EQ(12u, ipuBits.bitPos);
			 EXPECT_EQ(1u, ipuBits.inCount);
			 EXPECT_EQ(0u, ipuBits.fill);
		 }},
		{"64 qwords with fromIPU stopped queue 8", [](IpuRegistersTest& t) {
			 const std::vector<u8> data = Qwords(64);
			 EXPECT_EQ(8, ipuOutFifoWrite(data.data(), 64));
			 EXPECT_EQ(8u, t.OutCount());
			 // A full FIFO refuses the whole batch and returns 0 instead of overwriting unread
			 // data.
			 EXPECT_EQ(0, ipuOutFifoWrite(data.data(), 64));
		 }},
		{"a part-drained output FIFO takes what is free", [](IpuRegistersTest& t) {
			 const std::vector<u8> data = Qwords(8);
			 ipuOutFifoWrite(data.data(), 8);
			 u8 drained[64];
			 ipuOutFifoRead(drained, 4);
			 EXPECT_EQ(0, std::memcmp(drained, data.data(), 64));
			 EXPECT_EQ(4, ipuOutFifoWrite(data.data(), 8));
			 EXPECT_EQ(8u, t.OutCount());
		 }},
		{"output-port read takes the decoder's pending output", [](IpuRegistersTest& t) {
			 ipuOutFifoWrite(Qwords(2).data(), 2);
			 ipuDecoder.outRemaining = 3;
			 // Position 72 is the first qword of rgb32, so the pixels copied there are the next
			 // pending output.
			 ipuDecoder.outPosition = 72;
			 const std::vector<u8> pixels = Qwords(1, 0xa0);
			 std::memcpy(ipuDecoder.rgb32, pixels.data(), 16);
			 R5900Quad q = {};
			 vtlbRead128(Kseg1(IPU_OUT_PORT), &q);
			 EXPECT_EQ(0, std::memcmp(&q, pixels.data(), 16));
			 EXPECT_EQ(2, ipuDecoder.outRemaining);
			 EXPECT_EQ(73, ipuDecoder.outPosition);
			 // The decoder's qword is returned ahead of the two queued ones. readPos still moves
			 // on by one qword, while the count stays at 2.
			 EXPECT_EQ(4u, ipuOutFifo.readPos);
			 EXPECT_EQ(2u, t.OutCount());
		 }},
		{"output-port read with nothing pending writes nothing", [](IpuRegistersTest&) {
			 R5900Quad q;
			 // The fill pattern makes an untouched destination visible.
			 std::memset(&q, 0x5c, sizeof(q));
			 vtlbRead128(Kseg1(IPU_OUT_PORT), &q);
			 EXPECT_EQ(0x5c5c5c5cu, q.UL[0]);
			 EXPECT_EQ(0u, ipuOutFifo.readPos);
		 }},
		{"input-port read empties the output count", [](IpuRegistersTest& t) {
			 ipuOutFifoWrite(Qwords(5).data(), 5);
			 R5900Quad q;
			 std::memset(&q, 0x5c, sizeof(q));
			 vtlbRead128(Kseg1(IPU_IN_PORT), &q);
			 // The read takes the count from 5 to 0 and leaves the destination as it was.
			 EXPECT_EQ(0u, t.OutCount());
			 EXPECT_EQ(0x5c5c5c5cu, q.UL[3]);
		 }},
		{"output-port write is ignored", [](IpuRegistersTest& t) {
			 ConsoleCapture console;
			 R5900Quad q = {};
			 vtlbWrite128(Kseg1(IPU_OUT_PORT), &q);
			 EXPECT_EQ(1, console.Count("WriteFIFO/IPUout (ignored)"));
			 EXPECT_EQ(0u, t.OutCount());
			 EXPECT_EQ(0u, ipuBits.inCount);
		 }},
		{"input-port write queues one qword", [](IpuRegistersTest&) {
			 const std::vector<u8> data = Qwords(1, 9);
			 vtlbWrite128(Kseg1(IPU_IN_PORT), reinterpret_cast<const R5900Quad*>(data.data()));
			 EXPECT_EQ(1u, ipuBits.inCount);
			 EXPECT_EQ(0, std::memcmp(ipuInFifo.data, data.data(), 16));
		 }},
		{"a read leaving fewer than 3 queued wakes toIPU", [](IpuRegistersTest& t) {
			 ipuInFifoWrite(Qwords(3).data(), 3);
			 // The marker stands in the delta while toIPU waits for room. The wake-up replaces it
			 // with a delay of 32 cycles.
			 eeRegs.eventDelta[EeEventToIpu] = IPU1_FIFO_WAIT_MARKER;
			 u8 qword[16];
			 ASSERT_TRUE(ipuInFifoRead(qword));
			 // What counts is the number queued before the read: the first finds 3 and wakes
			 // nobody, the second finds 2 and does.
			 EXPECT_FALSE(t.EventPending(EeEventToIpu)) << "3 were queued";
			 ASSERT_TRUE(ipuInFifoRead(qword));
			 EXPECT_TRUE(t.EventPending(EeEventToIpu));
			 EXPECT_EQ(32u, eeRegs.eventDelta[EeEventToIpu]);
		 }},
		{"reset keeps the thresholds and the VQ table", [](IpuRegistersTest& t) {
			 ipuThresholds[0] = 7;
			 ipuVqClut[3] = 0x1234;
			 ipuCodedBlockPattern = 9;
			 t.Ctrl() = 0x80000000;
			 ipuDecoder.mb8[5] = 1;
			 ipuResetState();
			 EXPECT_EQ(7, ipuThresholds[0]);
			 EXPECT_EQ(0x1234, ipuVqClut[3]);
			 // Here ipuResetState() differs from the CTRL reset, which clears the coded block
			 // pattern as well.
			 EXPECT_EQ(9u, ipuCodedBlockPattern);
			 EXPECT_EQ(0u, t.Ctrl());
			 EXPECT_EQ(0, ipuDecoder.mb8[5]);
			 EXPECT_EQ(3, ipuDecoder.pictureStructure);
			 EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command);
		 }},
	};
	for (const RegisterCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The cases share global state and many expect empty FIFOs and an empty window, so each
		// one starts from a fresh reset. Pending events are cleared too, because one left over
		// would satisfy EventPending().
		MachineMemory::Reset();
		eeHwRegistersReset();
		eeRegs.pendingEvents = 0;
		c.run(*this);
	}
}

// A batch of eight qwords fills either ring from wherever the last batch left it, wrapping at its
// end, and comes back out in stream order with the positions where they started.
TEST_F(IpuRegistersTest, WholeRingBatchesKeepRingOrderFromEveryPosition)
{
	const std::vector<u8> eight = Qwords(8, 0x40);
	for (u32 start = 0; start < 32; start += 4)
	{
		SCOPED_TRACE(start);
		ipuResetState();
		// With a count of 0, equal positions mean an empty ring, so any multiple of 4 is a valid
		// starting point.
		ipuOutFifo.readPos = ipuOutFifo.writePos = start;
		ipuInFifo.readPos = ipuInFifo.writePos = start;
		ASSERT_EQ(8, ipuOutFifoWrite(eight.data(), 8));
		ASSERT_EQ(8, ipuInFifoWrite(eight.data(), 8));
		for (u32 q = 0; q < 8; q++)
		{
			// The mask wraps the word index: from start 28 the second qword is at 32 & 0x1f, which
			// is 0.
			EXPECT_EQ(0, std::memcmp(&ipuOutFifo.data[(start + 4 * q) & 0x1f], &eight[16 * q], 16)) << q;
			EXPECT_EQ(0, std::memcmp(&ipuInFifo.data[(start + 4 * q) & 0x1f], &eight[16 * q], 16)) << q;
		}
		// Eight qwords are 32 words, one full turn of the ring.
		EXPECT_EQ(start, ipuOutFifo.writePos);
		EXPECT_EQ(start, ipuInFifo.writePos);
		EXPECT_EQ(8u, OutCount());

		u8 out[128];
		ipuOutFifoRead(out, 8);
		EXPECT_EQ(0, std::memcmp(out, eight.data(), sizeof(out)));
		EXPECT_EQ(start, ipuOutFifo.readPos);
		EXPECT_EQ(0u, OutCount());
		for (u32 q = 0; q < 8; q++)
		{
			u8 qword[16];
			ASSERT_TRUE(ipuInFifoRead(qword));
			EXPECT_EQ(0, std::memcmp(qword, &eight[16 * q], 16)) << q;
		}
		EXPECT_EQ(start, ipuInFifo.readPos);
	}
}

// Random streams fed in random batches; every peek, skip and 64-bit read agrees with a plain
// bit reader, and a fill that fails leaves everything as it was.
TEST_F(IpuRegistersTest, WindowAgreesWithAPlainBitReader)
{
	// The fixed seed makes a failing round repeatable.
	std::mt19937 random(42);
	for (int round = 0; round < 40; ++round)
	{
		SCOPED_TRACE(round);
		ipuResetState();
		eeRegs.pendingEvents = 0;
		std::vector<u8> stream(16 * 64);
		for (u8& byte : stream)
			byte = static_cast<u8>(random());
		size_t fed = 0;  // qwords
		size_t at = 0;   // bits consumed
		for (int op = 0; op < 400; ++op)
		{
			// Bits accepted but not yet consumed, whether in the FIFO or in the window. This
			// cannot go below zero, as skips are capped by it and 64-bit reads advance only on
			// success.
			const size_t available = 128 * fed - at;
			switch (random() % 5)
			{
				case 0:
				{
					const int batch = std::min<int>(1 + random() % 8, int(stream.size() / 16 - fed));
					// fed grows by what the FIFO accepted, so refused qwords are offered again by
					// a later batch. The batch is 0 once the stream is used up.
					fed += ipuInFifoWrite(&stream[16 * fed], batch);
					break;
				}
				case 1:
				{
					u8 byte = 0;
					const IpuBitWindow before = ipuBits;
					const bool ok = ipuPeekByte(byte);
					ASSERT_EQ(available >= 8, ok) << op;
					if (ok)
					{
						ASSERT_EQ(StreamBits(stream, at, 8), byte) << op;
					}
					else
					{
						ASSERT_EQ(before.bitPos, ipuBits.bitPos);
					}
					break;
				}
				case 2:
				{
					// The fill must succeed before ipuPeekBits32() has 32 bits to show. Neither
					// consumes anything, so at stays put.
					const bool ok = ipuFillBitWindow();
					ASSERT_EQ(available >= 32, ok) << op;
					if (ok)
					{
						ASSERT_EQ(StreamBits(stream, at, 32), ipuPeekBits32()) << op;
					}
					break;
				}
				case 3:
				{
					u8 bytes[8] = {};
					const bool ok = ipuReadBits64(bytes);
					ASSERT_EQ(available >= 64, ok) << op;
					// at does not advance on failure, so bits wrongly consumed here would make a
					// later comparison fail.
					if (!ok)
						break;
					for (int i = 0; i < 8; ++i)
						ASSERT_EQ(StreamBits(stream, at + 8 * i, 8), bytes[i]) << op;
					at += 64;
					break;
				}
				default:
				{
					// At most 127 bits, and never more than have been fed, since the model has no
					// meaning past the end of the input.
					const u32 n = std::min<size_t>(random() % 128, available);
					ipuFillWindow(8);
					ipuSkipBits(n);
					at += n;
					break;
				}
			}
		}
	}
}

// With 8 qwords queued the input port lets a busy command run once, then drops the qword with
// one warning instead of waiting for ever on the only thread that could empty the FIFO.
TEST_F(IpuRegistersTest, FullInputPortRunsTheCommandOnceThenDrops)
{
	// A port that waited for room would hang this thread, so the limit has to be set before the
	// first write.
	Watchdog watchdog{30, "the full IPU input port"};
	const std::vector<u8> eight = Qwords(8);
	const std::vector<u8> extra = Qwords(1, 0xe0);
	const R5900Quad* qword = reinterpret_cast<const R5900Quad*>(extra.data());

	ipuInFifoWrite(eight.data(), 8);
	// A CSC takes all eight as the first half of its macroblock input.
	ipuCommand.command = 0x70000001;
	Ctrl() = IPU_CTRL_BUSY;
	vtlbWrite128(Kseg1(IPU_IN_PORT), qword);
	// The full port ran the CSC, which moved 8 qwords, or 128 bytes, into mb8. That made room for
	// the new qword, now the only one queued.
	EXPECT_EQ(16u, ipuCommand.stage);
	EXPECT_EQ(0, std::memcmp(ipuDecoder.mb8, eight.data(), 128));
	EXPECT_EQ(1u, ipuBits.inCount);
	// Adding 28 modulo 32 steps back one qword from writePos, to the one written last.
	EXPECT_EQ(0, std::memcmp(&ipuInFifo.data[(ipuInFifo.writePos + 28) & 0x1f], extra.data(), 16));

	// A command that runs and ends but frees no room.
	ipuInFifoWrite(eight.data(), 7);
	ipuCommand = IpuCommandState{};
	WaitingEmptyCsc();
	ConsoleCapture console;
	vtlbWrite128(Kseg1(IPU_IN_PORT), qword);
	EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command);
	// The command ended without taking input, so the count stays at 8 and the new qword is
	// dropped.
	EXPECT_EQ(8u, ipuBits.inCount);
	EXPECT_EQ(1u, console.Lines().size());
	EXPECT_TRUE(console.Contains("IPU input FIFO full"));
}

namespace
{
template <typename T>
void Put(std::vector<u8>& bytes, size_t offset, T value)
{
	// memcpy is needed because the section is packed: DECODER is at offset 406, which is not a
	// multiple of 4.
	std::memcpy(&bytes[offset], &value, sizeof(T));
}

// Offsets of the blocks behind the 32-byte tag.
const size_t IN_FIFO = 32, OUT_FIFO = IN_FIFO + 144, BITS = OUT_FIFO + 144, VQ = BITS + 48, TH = VQ + 32,
	CBP = TH + 2, DECODER = CBP + 4, COMMAND = DECODER + 3028, IPU_SECTION_END = COMMAND + 32;
}

TEST_F(IpuRegistersTest, StateSectionCarriesTheRecordsInOrderAndRoundTrips)
{
	std::mt19937 random(7);
	auto scramble = [&random](void* data, size_t size) {
		for (size_t i = 0; i < size; ++i)
			static_cast<u8*>(data)[i] = static_cast<u8>(random());
	};
	scramble(ipuInFifo.data, sizeof(ipuInFifo.data));
	scramble(ipuOutFifo.data, sizeof(ipuOutFifo.data));
	scramble(&ipuDecoder, sizeof(ipuDecoder));
	scramble(ipuVqClut, sizeof(ipuVqClut));
	scramble(ipuThresholds, sizeof(ipuThresholds));
	// Random values would mostly be refused on loading, so the checked fields get valid ones after
	// the scramble, many at their upper limit.
	ipuInFifo.readPos = 8;
	ipuInFifo.writePos = 20;
	ipuOutFifo.readPos = 28;
	ipuOutFifo.writePos = 4;
	ipuBits.bitPos = 127;
	ipuBits.inCount = 3;
	ipuBits.fill = 2;
	scramble(ipuBits.window, 32);
	ipuCodedBlockPattern = 0x2a;
	// 136 + 32 is 168, the end of the decoder's output, so this is the longest run allowed from
	// here.
	ipuDecoder.outPosition = 136;
	ipuDecoder.outRemaining = 32;
	ipuDecoder.intraDcPrecision = 3;
	ipuDecoder.quantizerScale = 112;  // the largest the scale table gives
	ipuCommand = IpuCommandState{5, 2, 3, 4, 1, 63, 9, 0x10000000};
	// Bits 4-7 hold the output count, here 8. It is not part of the section, but loading checks
	// it.
	Ctrl() = 0x80;

	const std::vector<u8> saved = SaveIpu();
	ASSERT_EQ(IPU_SECTION_END, saved.size());
	char tag[32] = "IPU";
	// The array is zero-filled after the name, so the comparison covers the tag's padding too.
	EXPECT_EQ(0, std::memcmp(saved.data(), tag, 32));
	EXPECT_EQ(0, std::memcmp(&saved[IN_FIFO], &ipuInFifo, 136));
	// 128 data bytes and two 4-byte positions make 136. The record is padded with zeros to 144,
	// and the first and last padding bytes are checked.
	EXPECT_EQ(0u, saved[IN_FIFO + 136] | saved[IN_FIFO + 143]);
	EXPECT_EQ(0, std::memcmp(&saved[OUT_FIFO + 128], "\x1c\0\0\0\x04\0\0\0", 8));
	EXPECT_EQ(0, std::memcmp(&saved[BITS], ipuBits.window, 32));
	// Little-endian bitPos 127, inCount 3 and fill 2, the order in which the refusal test's
	// offsets address them.
	EXPECT_EQ(0, std::memcmp(&saved[BITS + 32], "\x7f\0\0\0\x03\0\0\0\x02\0\0\0", 12));
	EXPECT_EQ(0, std::memcmp(&saved[VQ], ipuVqClut, 32));
	EXPECT_EQ(0, std::memcmp(&saved[TH], ipuThresholds, 2));
	EXPECT_EQ(0x2a, saved[CBP]);
	EXPECT_EQ(0, std::memcmp(&saved[DECODER], &ipuDecoder, 3028));
	EXPECT_EQ(0, std::memcmp(&saved[COMMAND], &ipuCommand, 32));
	EXPECT_EQ(9, saved[COMMAND + 24]);

	ipuResetState();
	// ipuResetState() keeps the VQ table, so one bit is flipped by hand. Otherwise the round trip
	// would pass even if the table were not loaded.
	ipuVqClut[0] ^= 1;
	LoadIpu(saved);
	EXPECT_TRUE(saved == SaveIpu());
}

TEST_F(IpuRegistersTest, StateSectionRefusesValuesOutsideTheMachine)
{
	ipuCommand.command = 0x70000000;  // CSC, RGB32 output
	// The unmodified section is loadable, as the end of the test shows, so each refusal is due to
	// its mutation alone.
	const std::vector<u8> good = SaveIpu();
	struct Mutation
	{
		const char* what;
		std::function<void(std::vector<u8>&)> apply;
	};
	// Ring positions must be multiples of 4 below 32. Output must end by 168: 136 + 33 is 169, and
	// 100 + 0x7fffffff would wrap negative in a plain 32-bit sum. Stage and step limits depend on
	// the command, so some entries change that word too; an RGB16 macroblock has 32 output qwords
	// against 64 for RGB32.
	const Mutation mutations[] = {
		{"input readPos 2", [](std::vector<u8>& b) { Put<u32>(b, IN_FIFO + 128, 2); }},
		{"input writePos 32", [](std::vector<u8>& b) { Put<u32>(b, IN_FIFO + 132, 32); }},
		{"output readPos 0x80000000", [](std::vector<u8>& b) { Put<u32>(b, OUT_FIFO + 128, 0x80000000); }},
		{"output writePos 7", [](std::vector<u8>& b) { Put<u32>(b, OUT_FIFO + 132, 7); }},
		{"bitPos 128", [](std::vector<u8>& b) { Put<u32>(b, BITS + 32, 128); }},
		{"inCount 9", [](std::vector<u8>& b) { Put<u32>(b, BITS + 36, 9); }},
		{"fill 3", [](std::vector<u8>& b) { Put<u32>(b, BITS + 40, 3); }},
		{"output past rgb16", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2948, 136); Put<s32>(b, DECODER + 2944, 33); }},
		{"negative outRemaining", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2944, -1); }},
		{"outPosition 169", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2948, 169); }},
		{"huge outRemaining", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2948, 100); Put<s32>(b, DECODER + 2944, 0x7fffffff); }},
		{"intraDcPrecision 4", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2968, 4); }},
		{"quantizerScale 113", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2952, 113); }},
		{"quantizerScale -1", [](std::vector<u8>& b) { Put<s32>(b, DECODER + 2952, -1); }},
		{"coefIndex 65", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 20, 65); }},
		{"CSC stage 49", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 4, 49); }},
		{"CSC step 65", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 8, 65); }},
		{"CSC RGB16 step 33", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x78000000); Put<u32>(b, COMMAND + 8, 33); }},
		{"IDEC stage 5", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x10000000); Put<u32>(b, COMMAND + 4, 5); }},
		{"BDEC step 7", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x20000000); Put<u32>(b, COMMAND + 8, 7); }},
		{"VDEC stage 2", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x30000000); Put<u32>(b, COMMAND + 4, 2); }},
		{"SETIQ stage 9", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x50000000); Put<u32>(b, COMMAND + 4, 9); }},
		{"SETVQ stage 5", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x60000000); Put<u32>(b, COMMAND + 4, 5); }},
		{"PACK indexed step 9", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0x80000000); Put<u32>(b, COMMAND + 8, 9); }},
		{"no command, stage 1", [](std::vector<u8>& b) { Put<u32>(b, COMMAND + 28, 0xffffffff); Put<u32>(b, COMMAND + 4, 1); }},
	};
	for (const Mutation& m : mutations)
	{
		SCOPED_TRACE(m.what);
		std::vector<u8> bad = good;
		m.apply(bad);
		// The saved position is 0, so 77 survives only if the load fails before it stores the
		// window.
		ipuBits.bitPos = 77;
		try
		{
			LoadIpu(bad);
			// Reached only if nothing was thrown. The failure is not fatal, so the remaining
			// mutations still run.
			ADD_FAILURE() << "accepted";
		}
		catch (const Exception::SaveStateLoadError& error)
		{
			EXPECT_NE(wxNOT_FOUND, error.diagnosticMsg.Find("'IPU'"));
		}
		EXPECT_EQ(77u, ipuBits.bitPos) << "nothing is taken from a refused section";
	}

	// The output count travels in the registers, which load first.
	Ctrl() = 0x90;
	// 0x90 is an output count of 9, more than the 8 the FIFO holds, so a section that is itself
	// valid is refused. The same bytes load once the count is 8.
	EXPECT_THROW(LoadIpu(good), Exception::SaveStateLoadError);
	Ctrl() = 0x80;
	LoadIpu(good);
	EXPECT_EQ(0u, ipuBits.bitPos);
}
