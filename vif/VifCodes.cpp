// The VIFcode processor: the transfer calls (VIF DMA steps, chain tags' extra words, the FIFO
// ports) run a stream of words through vifCommandLoop, which dispatches each VIFcode through
// vifCodeTable and stalls where a command must wait for the VU, the GIF or the EE. A stalled
// stream resumes at the next call with the word where it stopped.
#include "VifCodes.h"

#include "x86/vif/VifDynarec.h"

#include "ee/Dma.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"
#include "vu/VuCpuProvider.h"
#include "vu/VuMicroControl.h"
#include "vu/VuRegisters.h"
#include "Utilities/Console.h"
#include "Utilities/FastMem.h"
#include "Utilities/SlotTable.h"

#include <algorithm>
#include <cstring>

namespace
{
const u32 GIF_STAT_IMT = 1u << 2;
const u32 GIF_STAT_PSE = 1u << 3;
const u32 GIF_STAT_P2Q = 1u << 7;
const u32 GIF_STAT_P1Q = 1u << 8;
const u32 GIF_STAT_APATH = 3u << 10;
const u32 ERR_MII = 1u << 0;
const u32 ERR_ME1 = 1u << 2;
const u32 VU0_FLAGS_MBIT = 1u << 1;
const u32 DIRECT_GIF_PATH = 1;  // path 2

u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }

template <int Vif>
VifState& state() { return Vif ? vif1State : vif0State; }

template <int Vif>
VifRegisterBlock& regs() { return vifRegs(Vif); }

template <int Vif>
VuRegisters& vu() { return Vif ? vu1Regs : vu0Regs; }

u32& vuCycles(int vif) { return vif ? vif1VuCycles : vif0VuCycles; }

u32 vpuStat() { return vu0Regs.VI[VU_REG_VPU_STAT].UL[0]; }

u32 immediate(const u32* code) { return *code & 0xffff; }
u32 num(const u32* code) { return (*code >> 16) & 0xff; }

// Every handler below acts in phase 0 unless it says otherwise; the macro keeps the phase rule
// (another phase does nothing) in one place.
#define VIF_COMMAND_PHASE_ONLY(phase) \
	if ((phase) != 0)                 \
		return 0

template <int Vif>
u32 vifCmdNop(int phase, const u32*)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	state<Vif>().cmd = 0;
	return 0;
}

template <int Vif>
u32 vifCmdStcycl(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	regs<Vif>().CYCLE = immediate(data);
	state<Vif>().cmd = 0;
	return 0;
}

u32 vifCmdOffset(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	VifRegisterBlock& r = regs<1>();
	r.STAT &= ~VIF_STAT_DBF;
	r.OFST = immediate(data) & 0x3ff;
	r.TOPS = r.BASE;
	vif1State.cmd = 0;
	return 0;
}

u32 vifCmdBase(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	regs<1>().BASE = immediate(data) & 0x3ff;
	vif1State.cmd = 0;
	return 0;
}

template <int Vif>
u32 vifCmdItop(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	regs<Vif>().ITOPS = immediate(data) & 0x3ff;
	state<Vif>().cmd = 0;
	return 0;
}

template <int Vif>
u32 vifCmdStmod(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	regs<Vif>().MODE = immediate(data) & 3;
	state<Vif>().cmd = 0;
	return 0;
}

template <int Vif>
u32 vifCmdMark(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	regs<Vif>().MARK = immediate(data);
	regs<Vif>().STAT |= VIF_STAT_MRK;
	state<Vif>().cmd = 0;
	return 0;
}

// While VIF1's DMA runs the change waits for the next VIF1 event, unless a FLUSHA just made
// sure that path 3 is between packets.
u32 vifCmdMskpath3(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	const u8 mask = (immediate(data) >> 15) & 1;
	if ((dmaChannel(DmaVif1).chcr & DMA_CHCR_STR) && vif1State.lastCmd != static_cast<s32>(VifCmdFlusha))
	{
		vif1Path3MaskPending = 0x10 | mask;
		vif1State.stalled = 1;
	}
	else
	{
		vif1Path3MaskPending = mask;
		vif1Path3MaskUpdate();
	}
	vif1State.cmd = 0;
	return 0;
}

void vif1WaitForGif(u8 reason)
{
	regs<1>().STAT |= VIF_STAT_VGW;
	vif1State.stalled = 1;
	vif1State.gifWait = reason;
}

template <int Vif>
u32 vifCmdFlush(int phase, const u32*)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	vifFlushCharge(Vif);
	if (Vif && (gifStat() & GIF_STAT_P1Q))
		vif1WaitForGif(2);
	state<Vif>().cmd = 0;
	return 0;
}

u32 vifCmdFlushA(int phase, const u32*)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	vifFlushCharge(1);
	if ((gifStat() & GIF_STAT_P1Q) || gifPathNibble(2) <= GifPath_Path3LongPacket)
		vif1WaitForGif(1);
	vif1State.cmd = 0;
	return 0;
}

// MSCAL, MSCALF and MSCNT (address VU_KEEP_TPC): the program starts at once and runs inside
// the start call; the VIF is charged for it by the next flush or start.
template <int Vif>
void vifStartMicro(s32 address)
{
	VifState& vif = state<Vif>();
	VifRegisterBlock& r = regs<Vif>();
	const u32 itopsMask = Vif ? 0x3ff : 0xff;
	if (r.ITOPS > itopsMask)
	{
		ConsoleWriteLine(MainConsole, "VIF%d ITOP overrun! %x", Vif, r.ITOPS);
		r.ITOPS &= itopsMask;
	}
	r.ITOP = r.ITOPS;
	if (Vif)
	{
		r.TOP = r.TOPS & 0x3ff;
		if (r.STAT & VIF_STAT_DBF)
		{
			r.TOPS = r.BASE;
			r.STAT &= ~VIF_STAT_DBF;
		}
		else
		{
			r.TOPS = r.BASE + r.OFST;
			r.STAT |= VIF_STAT_DBF;
		}
	}
	const u32 before = vu<Vif>().cycle;
	if (Vif)
		vu1StartMicro(address);
	else
		vu0ExecMicro(address);
	vuCycles(Vif) += 2 * (vu<Vif>().cycle - before);
	vifVuStartWords = vif.packetWords;
	vif.stalled = 1;
	vif.cmd = 0;
}

template <int Vif>
u32 vifCmdMscal(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	vifFlushCharge(Vif);
	// MSCALF waits for queued path-1 data, but the program still starts.
	if (Vif && ((*data >> 24) & 0x7f) == VifCmdMscalf && (gifStat() & GIF_STAT_P1Q))
		vif1WaitForGif(2);
	vifStartMicro<Vif>(static_cast<s32>(immediate(data) * 8));
	return 0;
}

template <int Vif>
u32 vifCmdMscnt(int phase, const u32* data)
{
	VIF_COMMAND_PHASE_ONLY(phase);
	vifFlushCharge(Vif);
	vifStartMicro<Vif>(VU_KEEP_TPC);
	return 0;
}

template <int Vif>
u32 vifCmdStmask(int phase, const u32* data)
{
	VifState& vif = state<Vif>();
	if (phase == 0)
	{
		vif.cmdSize = 1;
		return 0;
	}
	if (phase != 1)
		return 0;
	regs<Vif>().MASK = *data;
	vif.cmdSize = 0;
	vif.cmd = 0;
	return 1;
}

// STROW and STCOL: the words go to the record's copies, never to the register slots.
template <int Vif, bool Column>
u32 vifCmdStrowStcol(int phase, const u32* data)
{
	VifState& vif = state<Vif>();
	if (phase == 0)
	{
		vif.cmdAddr = 0;
		vif.cmdSize = 4;
		return 0;
	}
	if (phase != 1)
		return 0;
	const u32 n = std::min(vif.packetWords, 4 - vif.cmdAddr);
	std::memcpy((Column ? vif.col : vif.row) + vif.cmdAddr, data, 4 * n);
	vif.cmdAddr += n;
	vif.cmdSize -= n;
	if (vif.cmdSize == 0)
		vif.cmd = 0;
	return n;
}

// One run of words into micro memory; the provider drops compiled code only where a word changes.
template <int Vif>
void vifMpgWrite(u32 byteAddress, const u32* data, u32 words)
{
	if (words == 0)
		return;
	u8* dest = vu<Vif>().microMem + byteAddress;
	if (FastMemCompare(dest, data, 4 * words) != 0)
	{
		(Vif ? vu1ActiveCpu : vu0ActiveCpu)->Invalidate(byteAddress, words);
		FastMemCopy(dest, data, 4 * words);
	}
}

template <int Vif>
u32 vifCmdMpg(int phase, const u32* data)
{
	VifState& vif = state<Vif>();
	const u32 memSize = Vif ? 0x4000 : 0x1000;
	if (phase == 0)
	{
		vif.cmdAddr = (immediate(data) & (Vif ? 0x7ff : 0x1ff)) * 8;
		vif.cmdSize = num(data) ? num(data) * 2 : 512;
		return 0;
	}
	if (phase != 1)
		return 0;
	const u32 n = std::min(vif.packetWords, vif.cmdSize);
	// Words past the end of micro memory wrap to its start, as the address field does.
	const u32 toEnd = (memSize - vif.cmdAddr) / 4;
	if (n > toEnd)
		DevelWriteLine("Vif%d MPG Split Overflow", Vif);
	const u32 first = std::min(n, toEnd);
	vifMpgWrite<Vif>(vif.cmdAddr, data, first);
	vifMpgWrite<Vif>(0, data + first, n - first);
	if (n == vif.cmdSize)
	{
		vif.cmdSize = 0;
		vif.cmd = 0;
	}
	else
	{
		vif.cmdSize -= n;
		vif.cmdAddr = (vif.cmdAddr + 4 * n) & (memSize - 1);
	}
	return n;
}

// One path-2 packet of up to qwords qwords; returns the qwords the GIF took.
u32 vifSendPath2(const u8* src, u32 qwords)
{
	const u32 size = mtgsThread.PrepareGifPacket(DIRECT_GIF_PATH, src, qwords);
	FastMemCopy(&mtgsRing[mtgsThread.PacketStart()], src, 16 * size);
	mtgsThread.CommitPacket();
	return size;
}

void vifDirectEnd()
{
	VifUnpackState& carry = vifUnpackState[1];
	// A DIRECT always owes whole qwords; anything still carried would be taken by the next
	// UNPACK as its data.
	if (carry.carrySize != 0)
	{
		DevelWriteLine("Missaligned packet on DIRECT end!");
		carry.carrySize = 0;
		carry.directOffset = 0;
	}
	vif1State.cmd = 0;
}

bool vifDirectMayGo()
{
	const u32 p3 = gifPathNibble(2);
	const u32 stat = gifStat();
	if (p3 >= GifPath_Path3Masked && !(stat & GIF_STAT_P1Q))
		return true;
	const bool directOnly = (vif1State.cmd & 0x7f) == static_cast<s32>(VifCmdDirect);
	if ((stat & GIF_STAT_APATH) == (2u << 10) ||
		(p3 <= GifPath_Image && (stat & GIF_STAT_IMT) && directOnly && !(stat & GIF_STAT_P1Q)))
	{
		regs<1>().STAT &= ~VIF_STAT_VGW;
		return true;
	}
	return false;
}

u32 vifCmdDirect(int phase, const u32* data)
{
	VifState& vif = vif1State;
	if (phase == 0)
	{
		vif.cmdSize = immediate(data) ? immediate(data) * 4 : 262144;
		gifStat() |= GIF_STAT_P2Q;
		vif.stalled = 1;
		if (gifStat() & GIF_STAT_PSE)
		{
			ConsoleWriteLine(MainConsole, "Gif dma temp paused? VIF DIRECT");
			regs<1>().STAT |= VIF_STAT_VGW;
			vif.gifWait = 3;
		}
		return 0;
	}
	if (phase != 1)
		return 0;

	if (!vifDirectMayGo())
	{
		vif1WaitForGif(0);
		return 0;
	}
	if (gsSignalQueued)
	{
		DevelWriteLine("Path 2 Paused (At start)");
		vif.stalled = 1;
		return 0;
	}
	if (gifStat() & GIF_STAT_PSE)
	{
		ConsoleWriteLine(MainConsole, "Gif dma temp paused? VIF DIRECT");
		vif1WaitForGif(3);
		return 0;
	}
	gifStat() &= ~GIF_STAT_P2Q;
	const u32 n = std::min(vif.cmdSize, vif.packetWords);
	if (n == 0)
		DevelWriteLine("Path2: No Data Transfer?");

	VifUnpackState& carry = vifUnpackState[1];
	if (carry.carrySize != 0 || n < 4)
	{
		// A qword split across transfers is put together in the carry: a piece goes in only up
		// to the end of that qword, appended where the carry ends.
		const u32 room = carry.carrySize < 16 ? (16 - carry.carrySize) / 4 : 0;
		const u32 k = std::min(n, room);
		std::memcpy(carry.carryBuffer + carry.carrySize, data, 4 * k);
		carry.carrySize += 4 * k;
		carry.directOffset = carry.carrySize;
		vif.cmdSize -= k;
		if (carry.carrySize >= 16)
		{
			if (vifSendPath2(carry.carryBuffer, 1) == 1)
			{
				carry.carrySize = 0;
				carry.directOffset = 0;
			}
			vif.stalled = 1;
		}
		if (vif.cmdSize == 0)
			vifDirectEnd();
		return k;
	}

	const u32 q = vifSendPath2(reinterpret_cast<const u8*>(data), n / 4);
	vif.cmdSize -= 4 * q;
	if (vif.cmdSize == 0)
		vifDirectEnd();
	vif.stalled = 1;
	return 4 * q;
}

// The UNPACK command phase: the data words it owes follow from NUM, CL/WL and the format.
template <int Vif>
void vifUnpackSetup(const u32* data)
{
	VifState& vif = state<Vif>();
	VifRegisterBlock& r = regs<Vif>();
	const u32 cl = vifCycleLength(r);
	const u32 wl = vifWriteCycleLength(r);
	const u32 imm = immediate(data);
	vif.usn = (imm >> 14) & 1;
	const u32 vectors = num(data) ? num(data) : 256;
	r.NUM = vectors;
	const u32 b = vifUnpackVectorBytes[vif.cmd & 0xf];
	const u32 bytes = cl < wl ? b * (cl * (vectors / wl) + std::min(cl, vectors % wl)) : b * vectors;
	vif.cmdSize = (bytes + 3) / 4;
	if (Vif)
		vif.cmdAddr = (((imm & 0x8000) ? imm + r.TOPS : imm) & 0x3ff) * 16;
	else
		vif.cmdAddr = (imm & 0xff) * 16;
	vif.writeCycle = 0;
	vif.unpackCmd = static_cast<u32>(vif.cmd);
}

template <int Vif>
u32 vifCmdUnpack(int phase, const u32* data)
{
	if (phase == 0)
	{
		vifUnpackSetup<Vif>(data);
		return 0;
	}
	if (phase != 1)
		return 0;
	return nVifRunUnpack<Vif>(data);
}

template <int Vif>
u32 vifCmdInvalid(int phase, const u32*)
{
	VifState& vif = state<Vif>();
	if (phase == 0)
	{
		if (!(regs<Vif>().ERR & ERR_ME1))
		{
			ConsoleWriteLine(MainConsole, "Vif%d: Unknown VifCmd! [%x]", Vif, static_cast<u32>(vif.cmd));
			regs<Vif>().STAT |= VIF_STAT_ER1;
			vif.stalled = 1;
		}
		vif.cmd = 0;
		return 0;
	}
	if (phase != 1)
		return 0;
	// Only a loaded state can bring an undefined command into its data phase: end it, or the
	// loop would ask again for ever.
	ConsoleError(MainConsole, "Vif%d bad vifcode! [CMD = %x]", Vif, static_cast<u32>(vif.cmd));
	vif.cmd = 0;
	vif.cmdSize = 0;
	return 0;
}

// VIF0 has no double buffer, no path-3 mask and no path to the GIF: there these codes are invalid.
template <int Vif>
constexpr VifCodeHandler vif1Only(VifCodeHandler handler)
{
	return Vif ? handler : vifCmdInvalid<Vif>;
}

template <int Vif>
constexpr std::array<VifCodeHandler, 128> vifBuildCodeTable()
{
	return BuildSlotTable<128, VifCodeHandler>(vifCmdInvalid<Vif>, {
		{ VifCmdNop, vifCmdNop<Vif> }, { VifCmdStcycl, vifCmdStcycl<Vif> },
		{ VifCmdOffset, vif1Only<Vif>(vifCmdOffset) }, { VifCmdBase, vif1Only<Vif>(vifCmdBase) },
		{ VifCmdItop, vifCmdItop<Vif> }, { VifCmdStmod, vifCmdStmod<Vif> },
		{ VifCmdMskpath3, vif1Only<Vif>(vifCmdMskpath3) }, { VifCmdMark, vifCmdMark<Vif> },
		{ VifCmdFlushe, vifCmdFlush<Vif> }, { VifCmdFlush, vif1Only<Vif>(vifCmdFlush<1>) },
		{ VifCmdFlusha, vif1Only<Vif>(vifCmdFlushA) }, { VifCmdMscal, vifCmdMscal<Vif> },
		{ VifCmdMscalf, vifCmdMscal<Vif> }, { VifCmdMscnt, vifCmdMscnt<Vif> },
		{ VifCmdStmask, vifCmdStmask<Vif> }, { VifCmdStrow, vifCmdStrowStcol<Vif, false> },
		{ VifCmdStcol, vifCmdStrowStcol<Vif, true> }, { VifCmdMpg, vifCmdMpg<Vif> },
		{ VifCmdDirect, vif1Only<Vif>(vifCmdDirect) }, { VifCmdDirectHl, vif1Only<Vif>(vifCmdDirect) },
	}, {
		// UNPACK: the codes with vl 3 and vn 0-2 (0x63, 0x67, 0x6b and their +0x10) have no element
		// size and are no UNPACK.
		{ 0x60, 0x62, vifCmdUnpack<Vif> }, { 0x64, 0x66, vifCmdUnpack<Vif> }, { 0x68, 0x6a, vifCmdUnpack<Vif> },
		{ 0x6c, 0x72, vifCmdUnpack<Vif> }, { 0x74, 0x76, vifCmdUnpack<Vif> }, { 0x78, 0x7a, vifCmdUnpack<Vif> },
		{ 0x7c, 0x7f, vifCmdUnpack<Vif> },
	});
}

template <int Vif>
void vifCommandLoop(const u32*& data)
{
	VifState& vif = state<Vif>();
	VifRegisterBlock& r = regs<Vif>();
	r.STAT = (r.STAT & ~VIF_STAT_ER1) | VIF_STAT_VPS;
	bool ibit = (vif.cmd & 0x80) != 0;
	while (vif.packetWords > 0)
	{
		if (vif.stalled)
			break;
		if (vif.cmd == 0)
		{
			vif.lastCmd = static_cast<s32>((r.CODE >> 24) & 0x7f);
			r.CODE = *data;
			vif.cmd = static_cast<s32>(*data >> 24);
			ibit = (*data >> 31) != 0;
			vifCodeTable[Vif][vif.cmd & 0x7f](0, data);
			++data;
			--vif.packetWords;
		}
		else
		{
			const u32 taken = vifCodeTable[Vif][vif.cmd & 0x7f](1, data);
			data += taken;
			vif.packetWords -= taken;
		}
		if (ibit && vif.cmd == 0 && !(r.ERR & ERR_MII))
		{
			++vif.irqPending;
			if (((r.CODE >> 24) & 0x7f) == VifCmdMark)
				DevelWriteLine("Vif%d: Running Mark with I-bit", Vif);
			break;
		}
	}
	if (vif.packetWords != 0)
		vif.stalled = 1;
}

template <int Vif>
bool vifTransferData(const u32* data, u32 words)
{
	VifState& vif = state<Vif>();
	VifRegisterBlock& r = regs<Vif>();
	DmaChannelRegs& channel = dmaChannel(Vif ? DmaVif1 : DmaVif0);
	const u32 offset = vif.stalled ? vif.stallOffset : 0;
	vif.stallOffset = 0;
	vif.stalled = 0;
	vif._reserved2 = 0;
	vif.packetWords = words;
	vifVuStartWords = words;

	vifCommandLoop<Vif>(data);

	const u32 consumed = offset + (words - vif.packetWords);
	vifDmaCycles += consumed / 2;
	// The VIF's own time overlaps the running micro program.
	u32& vuOwed = vuCycles(Vif);
	if (vuOwed > 0)
		vuOwed -= std::min(vuOwed, vifDmaCycles);
	vif.stallOffset = static_cast<u8>(consumed % 4);
	channel.qwc -= consumed / 4;
	channel.madr += (consumed / 4) * 16;
	if (channel.qwc == 0 && vif.stallOffset == 0)
		vif.progress &= ~1;

	if (vif.irqPending != 0 && vif.cmd == 0)
	{
		// An i-bit on MARK only pauses the stream; any other halts the VIF until FBRST.STC.
		if (((r.CODE >> 24) & 0x7f) != VifCmdMark)
		{
			r.STAT |= VIF_STAT_VIS;
			vif.stalled = 1;
		}
		return false;
	}
	return !vif.stalled;
}
} // namespace

constexpr std::array<VifCodeHandler, 128> vifCodeTable[2] = { vifBuildCodeTable<0>(), vifBuildCodeTable<1>() };

bool vif0TransferData(const u32* data, u32 words)
{
	return vifTransferData<0>(data, words);
}

bool vif1TransferData(const u32* data, u32 words)
{
	return vifTransferData<1>(data, words);
}

void vifFlushCharge(int vif)
{
	u32& owed = vuCycles(vif);
	if (vifVuStartWords > vifState(vif).packetWords)
	{
		const u32 elapsed = (vifVuStartWords - vifState(vif).packetWords) / 2;
		if (owed > elapsed)
			vifDmaCycles += owed - elapsed;
	}
	else
		vifDmaCycles += owed;
	owed = 0;

	const bool running = (vpuStat() >> (vif ? 8 : 0)) & 1;
	if (!running)
		return;
	if (vif == 0 && (vu0Regs.flags & VU0_FLAGS_MBIT))
	{
		// VU0 has passed an M-bit pair: the VIF goes on without waiting for its end.
		vif0State.stalled = 1;
		return;
	}
	VuRegisters& unit = vif ? vu1Regs : vu0Regs;
	const u32 before = unit.cycle;
	if (vif)
		vu1WaitForEnd();
	else
		vu0WaitForEnd();
	vifDmaCycles += 2 * (unit.cycle - before);
}
