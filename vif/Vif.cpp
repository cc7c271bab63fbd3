// The VIF registers and transfer state: the EE's writes to both register blocks (reached from
// the hardware-register write handlers, FBRST acting on its bits in order), the resets run by
// the hardware reset, and the "VIFdma" savestate block with the checks of what a state brings.
#include "Vif.h"
#include "VifUnpack.h"

#include "System/SaveState.h"
#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

alignas(16) VifState vif0State = {};
alignas(16) VifState vif1State = {};
VifUnpackState vifUnpackState[2] = {};

u32 vifDmaCycles = 0;
u32 vif0VuCycles = 0;
u32 vif1VuCycles = 0;
u32 vifVuStartWords = 0;
u8 vif1Path3MaskPending = 0;
u16 vif1MfifoQwc = 0;

namespace
{
const u32 VIF_STOP_BITS = VIF_STAT_VSS | VIF_STAT_VFS | VIF_STAT_VIS;
const u32 VIF_STALL_BITS = VIF_STOP_BITS | VIF_STAT_INT;         // bits 8-11
const u32 VIF_STC_BITS = VIF_STALL_BITS | VIF_STAT_ER0 | VIF_STAT_ER1;  // bits 8-13
const u32 VIF1_FIFO_QWORDS = 16;
const u32 GIF_STAT_M3P = 1u << 1;
const u32 D_CTRL_MFD_VIF1 = 2u << 2;
const u32 D_CTRL_MFD = 3u << 2;
const u32 VIF_CMD_STROW = 0x30;
const u32 VIF_CMD_STCOL = 0x31;
const u32 VIF_CMD_MPG = 0x4a;
const u32 VIF_CMD_UNPACK = 0x60;
const u32 VIF_MPG_MAX_WORDS = 512;  // NUM 0

u32 withFifoQwc(u32 stat, u32 qwc) { return (stat & ~VIF_STAT_FQC) | (qwc << 24); }

// The carry of a split UNPACK or DIRECT cut off by a reset would otherwise be taken as the
// start of the next command's data, and could be appended to past the buffer.
void emptyCarry(int vif)
{
	vifUnpackState[vif].carrySize = 0;
	vifUnpackState[vif].directOffset = 0;
}

// The registers both VIFs share; every other slot ignores the write.
void writeCommonRegister(VifState& state, VifRegisterBlock& regs, u32 slot, u32 value)
{
	if (slot == VifRegMark)
		regs.STAT &= ~VIF_STAT_MRK;
	else if (slot >= VifRegR0 && slot < VifRegR0 + 0x40 && (slot & 0xf) == 0)
		state.row[(slot - VifRegR0) >> 4] = value;
	else if (slot >= VifRegC0 && slot < VifRegC0 + 0x40 && (slot & 0xf) == 0)
		state.col[(slot - VifRegC0) >> 4] = value;
}

void forceBreak(int vif, VifRegisterBlock& regs)
{
	regs.STAT = (regs.STAT & ~VIF_STAT_VPS) | VIF_STAT_VFS;
	ConsoleWriteLine(MainConsole, vif ? "vif1 force break" : "vif0 force break");
}

void stop(VifState& state, VifRegisterBlock& regs)
{
	regs.STAT = (regs.STAT & ~VIF_STAT_VPS) | VIF_STAT_VSS;
	state.stalled = 1;
}

// Clears the stop and error bits; a transfer halted by one of the stops resumes, at
// stallOffset, through the channel's event (or VIF1's MFIFO event when the MFIFO drains to it).
void stallCancel(int vif, VifState& state, VifRegisterBlock& regs)
{
	const bool wasStopped = (regs.STAT & VIF_STOP_BITS) != 0;
	regs.STAT &= ~VIF_STC_BITS;
	if (!wasStopped || !state.stalled)
		return;
	vifDmaCycles = 0;
	if (!(dmaChannel(vif ? DmaVif1 : DmaVif0).chcr & DMA_CHCR_STR))
		return;
	u32 event = EeEventVif0;
	if (vif)
		event = (eeHwRegs.Word(HW_D_CTRL) & D_CTRL_MFD) == D_CTRL_MFD_VIF1 ? EeEventVif1Mfifo : EeEventVif1;
	eeScheduleEvent(event, 0);
}

// A channel left running with no event would never move again: a guest's next start is
// ignored while STR is set. The reset ends such a transfer as a stopped channel.
void stopHeldChannel(DmaChannelRegs& channel, u32 events)
{
	if ((channel.chcr & DMA_CHCR_STR) && !(eeRegs.pendingEvents & events))
		channel.chcr &= ~DMA_CHCR_STR;
}

void vif0Fbrst(u32 value)
{
	VifRegisterBlock& regs = vifRegs(0);
	if (value & VIF_FBRST_RST)
	{
		std::memset(&vif0State, 0, sizeof(vif0State));
		emptyCarry(0);
		// Held before the reset: a channel whose event the reset cancels can still be resumed by
		// the STC of the same write.
		stopHeldChannel(dmaChannel(DmaVif0), 1u << EeEventVif0);
		eeCancelEvent(EeEventVif0);
		regs.STAT &= ~(VIF_STAT_VPS | VIF_STALL_BITS | VIF_STAT_FQC);
		dmaChannel(DmaVif0).qwc = 0;
		std::memset(&eeHwRegs.Word(VIF0_FIFO), 0, 16);
		regs.ERR = 0;
	}
	if (value & VIF_FBRST_FBK)
	{
		eeCancelEvent(EeEventVif0);
		forceBreak(0, regs);
	}
	// VIF0's stop leaves its event pending: the transfer goes on when it runs.
	if (value & VIF_FBRST_STP)
		stop(vif0State, regs);
	if (value & VIF_FBRST_STC)
		stallCancel(0, vif0State, regs);
}

void vif1Fbrst(u32 value)
{
	VifRegisterBlock& regs = vifRegs(1);
	if (value & VIF_FBRST_RST)
	{
		std::memset(&vif1State, 0, sizeof(vif1State));
		emptyCarry(1);
		// The FIFO's contents leave the channel's count; a scheduled DMA or MFIFO event stays
		// and runs with the cleared state.
		u32& qwc = dmaChannel(DmaVif1).qwc;
		qwc -= std::min(qwc, VIF1_FIFO_QWORDS);
		stopHeldChannel(dmaChannel(DmaVif1), (1u << EeEventVif1) | (1u << EeEventVif1Mfifo));
		std::memset(&eeHwRegs.Word(VIF1_FIFO), 0, 16);
		// A path-3 transfer held by the mask goes on once path 3 is idle.
		if (regs.PATH3MASK == 1 && gifPathNibble(2) == GifPath_Idle && (dmaChannel(DmaGif).chcr & DMA_CHCR_STR))
			gifPath3Restart();
		eeHwRegs.Word(HW_GIF_STAT) &= ~GIF_STAT_M3P;
		regs.STAT &= ~(VIF_STAT_VPS | VIF_STALL_BITS | VIF_STAT_FDR | VIF_STAT_FQC);
		regs.PATH3MASK = 0;
		regs.ERR = 0;
	}
	if (value & VIF_FBRST_FBK)
	{
		eeCancelEvent(EeEventVif1);
		eeCancelEvent(EeEventVif1Mfifo);
		forceBreak(1, regs);
	}
	if (value & VIF_FBRST_STP)
	{
		stop(vif1State, regs);
		eeCancelEvent(EeEventVif1);
		eeCancelEvent(EeEventVif1Mfifo);
	}
	if (value & VIF_FBRST_STC)
		stallCancel(1, vif1State, regs);
}

// Only FDR can be written; the FIFO then shows the download still waiting in the GS.
void vif1WriteStat(u32 value)
{
	VifRegisterBlock& regs = vifRegs(1);
	const u32 fdr = value & VIF_STAT_FDR;
	if (fdr != (regs.STAT & VIF_STAT_FDR) && (regs.STAT & VIF_STALL_BITS))
		DevelWriteLine("changing dir when vif1 fifo stalled");
	regs.STAT = (regs.STAT & ~VIF_STAT_FDR) | fdr;
	const u32 qwc = fdr ? std::min(vif1State.gsDownloadQwc, VIF1_FIFO_QWORDS) : 0;
	regs.STAT = withFifoQwc(regs.STAT, qwc);
}

void resetState(int vif)
{
	std::memset(&vifState(vif), 0, sizeof(VifState));
	std::memset(&vifRegs(vif), 0, sizeof(VifRegisterBlock));
	VifUnpackState& unpack = vifUnpackState[vif];
	unpack.vifIndex = static_cast<u32>(vif);
	unpack.carrySize = 0;
	std::memset(unpack.carryBuffer, 0, sizeof(unpack.carryBuffer));
	nVifReset(vif);
}
}

void vif0RegisterWrite(u32 addr, u32 value)
{
	const u32 slot = addr & 0x3ff;
	VifRegisterBlock& regs = vifRegs(0);
	if (slot == VifRegFbrst)
		vif0Fbrst(value);
	else
		writeCommonRegister(vif0State, regs, slot, value);
}

void vif1RegisterWrite(u32 addr, u32 value)
{
	const u32 slot = addr & 0x3ff;
	VifRegisterBlock& regs = vifRegs(1);
	if (slot == VifRegStat)
		vif1WriteStat(value);
	else if (slot == VifRegFbrst)
		vif1Fbrst(value);
	else
		writeCommonRegister(vif1State, regs, slot, value);
}

bool vifRowColumnRead(u32 addr, u32& value)
{
	if (addr < VIF0_REGISTER_BASE || addr >= VIF0_REGISTER_BASE + 0x800)
		return false;
	const VifState& state = vifState(addr >= VIF1_REGISTER_BASE ? 1 : 0);
	const u32 slot = addr & 0x3ff;
	if ((slot & 0xf) != 0 || slot < VifRegR0 || slot >= VifRegC0 + 0x40)
		return false;
	value = slot < VifRegC0 ? state.row[(slot - VifRegR0) >> 4] : state.col[(slot - VifRegC0) >> 4];
	return true;
}

void vif0ResetState()
{
	resetState(0);
}

void vif1ResetState()
{
	resetState(1);
}

void vifDmaFreeze(StateStream& stream)
{
	stream.FreezeTag("VIFdma");
	stream.Freeze(vifDmaCycles);
	vifTransferFreeze(stream, 0);
}

void vifTransferFreeze(StateStream& stream, int vif)
{
	VifState& live = vifState(vif);
	VifUnpackState& unpack = vifUnpackState[vif];
	VifState state = live;
	u32 carrySize = unpack.carrySize;
	stream.Freeze(state);
	stream.Freeze(carrySize);
	if (stream.IsLoading())
	{
		// Each of these indexes a buffer of the VIF's: checked before any of it is used.
		if (carrySize > sizeof(unpack.carryBuffer))
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d unpack carry size %u encountered on section 'VIFdma'.", vif, carrySize));
		if (state.stallOffset > 3)
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d stall offset %u encountered on section 'VIFdma'.", vif, state.stallOffset));
		// A data phase in progress must be one the command phase could have left: the handlers
		// trust its position and size.
		const u32 command = static_cast<u32>(state.cmd) & 0x7f;
		if ((command == VIF_CMD_STROW || command == VIF_CMD_STCOL) && state.cmdAddr > 3)
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d row/column index %u encountered on section 'VIFdma'.", vif, state.cmdAddr));
		if ((command == VIF_CMD_STROW || command == VIF_CMD_STCOL) && u64(state.cmdAddr) + state.cmdSize > 4)
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d row/column count %u at index %u encountered on section 'VIFdma'.", vif, state.cmdSize,
				state.cmdAddr));
		const u32 microMemSize = vif ? 0x4000 : 0x1000;
		if (command == VIF_CMD_MPG && (state.cmdAddr >= microMemSize || state.cmdSize > VIF_MPG_MAX_WORDS))
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d MPG address %x or size %u encountered on section 'VIFdma'.", vif, state.cmdAddr,
				state.cmdSize));
		if ((command & VIF_CMD_UNPACK) == VIF_CMD_UNPACK && state.writeCycle < 0)
			stream.ThrowCorrupt(wxString::Format(
				"Invalid VIF%d unpack write cycle %d encountered on section 'VIFdma'.", vif, state.writeCycle));
	}
	stream.FreezeMem(unpack.carryBuffer, static_cast<int>(carrySize));
	live = state;
	unpack.carrySize = carrySize;
}
