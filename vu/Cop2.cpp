// The COP2 dispatch and the macro-mode routines that are not FMAC arithmetic. Macro mode has no
// pipelines: every routine changes vu0Regs at once and none waits for a running VU0 program,
// except the transfers with the interlock bit. The lower operations run the micro-mode bodies on
// vu0Regs; the FMAC core serves MAX, MINI, ITOF, FTOI, CLIP and the outer products.
#include "Cop2.h"

#include "VuDivider.h"
#include "VuFmacCore.h"
#include "VuLower.h"
#include "VuMacro.h"
#include "VuMicroControl.h"
#include "VuOps.h"
#include "VuRegisters.h"
#include "ee/InterpCop0.h"
#include "ee/InterpCore.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "Utilities/Console.h"
#include "Utilities/SlotTable.h"

#include <cstring>

namespace
{

const u32 VpuStatVu1Running = 1u << 8;

void cop2Nothing()
{
}

u32 copyCode()
{
	vu0Regs.code = eeRegs.code;
	return vu0Regs.code;
}

template <void (*body)(VuRegisters&)>
void lower()
{
	copyCode();
	body(vu0Regs);
}

template <void (*body)(VuRegisters&)>
void fdiv()
{
	copyCode();
	body(vu0Regs);
	vu0Regs.VI[VU_REG_STATUS].UL[0] = vu0Regs.pendingStatus;
	vu0Regs.VI[VU_REG_Q].UL[0] = vu0Regs.pendingQ.UL[0];
}

void nop()
{
	copyCode();
}

void interlock()
{
	if (eeRegs.code & 1)
		vu0FinishToMBit();
}

void QMFC2()
{
	interlock();
	if (rtField())
		std::memcpy(&eeRegs.gpr[rtField()], &vu0Regs.VF[rdField()], 16);
}

void QMTC2()
{
	interlock();
	if (rdField())
		std::memcpy(&vu0Regs.VF[rdField()], &eeRegs.gpr[rtField()], 16);
}

void CFC2()
{
	interlock();
	if (rtField())
		eeRegs.gpr[rtField()].SD[0] = static_cast<s32>(vu0Regs.VI[rdField()].UL[0]);
}

void CTC2()
{
	interlock();
	const u32 v = eeRegs.gpr[rtField()].UL[0];
	const u32 rd = rdField();
	switch (rd)
	{
	case 0:
	case VU_REG_MAC:
	case VU_REG_TPC:
	case VU_REG_VPU_STAT:
		break;
	case VU_REG_FBRST:
		vu0Regs.VI[VU_REG_FBRST].UL[0] = v & 0xc0c;
		if (v & 0x1)
			ConsoleError(MainConsole, "fixme: VU0 Force Break");
		if (v & 0x2)
			vu0FbrstReset();
		if (v & 0x100)
			ConsoleError(MainConsole, "fixme: VU1 Force Break");
		if (v & 0x200)
			vu1FbrstReset();
		break;
	case VU_REG_CMSAR1:
		if (!(vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & VpuStatVu1Running))
			vu1StartMicro(v & 0xffff);
		break;
	// The next CLIP or flag-setting step builds on the pending copy, so it takes the value too,
	// as FCSET's does.
	case VU_REG_STATUS:
		vu0Regs.VI[VU_REG_STATUS].UL[0] = v;
		vu0Regs.pendingStatus = v;
		break;
	case VU_REG_CLIP:
		vu0Regs.VI[VU_REG_CLIP].UL[0] = v;
		vu0Regs.pendingClip = v;
		break;
	default:
		vu0Regs.VI[rd].UL[0] = v;
		break;
	}
}

// The taken COP2 branches all log; the rest is the COP0/FPU condition branch.
void bc2(bool onRunning, bool likely)
{
	const bool taken = ((vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & VpuStatVu1Running) != 0) == onRunning;
	if (taken)
		ConsoleWriteLine(MainConsole, "VU0 Macro Branch");
	cop0ConditionBranch(taken, likely);
}

void BC2F() { bc2(false, false); }
void BC2T() { bc2(true, false); }
void BC2FL() { bc2(false, true); }
void BC2TL() { bc2(true, true); }

void VCALLMS()
{
	vu0WaitForEnd();
	vu0ExecMicro(static_cast<s32>(((eeRegs.code >> 6) & 0x7fff) * 8));
}

void VCALLMSR()
{
	vu0WaitForEnd();
	vu0ExecMicro(static_cast<s32>((vu0Regs.VI[VU_REG_CMSAR0].UL[0] & 0xffff) * 8));
}

void special1() { cop2Special1Table[eeRegs.code & 0x3f](); }
void special2() { cop2Special2Table[((eeRegs.code >> 6) & 0x1f) * 4 + (eeRegs.code & 3)](); }
void bc2Group() { cop2Bc2Table[rtField()](); }

typedef SlotTableEntry<Cop2Handler> Slot;

// The routine of a lower row's kind (see VuOps.h): the micro-mode body on vu0Regs.
#define COP2_LOWER_LOWER(name) lower<vu##name>
#define COP2_LOWER_FDIV(name) fdiv<vu##name>
#define COP2_LOWER_WAIT(name) nop
#define COP2_UPPER_SLOT(name, slot, usage, mode, kind) Slot{slot, Cop2Interp::V##name},
#define COP2_LOWER_SLOT(name, slot, usage, mode, kind) VU_IF_##mode(Slot{slot, COP2_LOWER_##kind(name)},)
#define COP2_OWN_SLOT(name, slot) Slot{slot, name},

}  // namespace

// Unassigned slots: not even `code` changes.
const std::array<Cop2Handler, 32> cop2OpTable = BuildSlotTable<32>(cop2Nothing,
	{VU_COP2_OPS(COP2_OWN_SLOT) Slot{8, bc2Group}}, {SlotTableRange<Cop2Handler>{16, 31, special1}});

const std::array<Cop2Handler, 32> cop2Bc2Table = BuildSlotTable<32>(cop2Nothing, {VU_COP2_BC2_OPS(COP2_OWN_SLOT)});

const std::array<Cop2Handler, 64> cop2Special1Table = BuildSlotTable<64>(cop2Nothing,
	{VU_UPPER_OPS(COP2_UPPER_SLOT) VU_LOWER_SPECIAL1_OPS(COP2_LOWER_SLOT) VU_COP2_SPECIAL1_OPS(COP2_OWN_SLOT)},
	{SlotTableRange<Cop2Handler>{60, 63, special2}});

const std::array<Cop2Handler, 128> cop2Special2Table = BuildSlotTable<128>(cop2Nothing,
	{VU_UPPER_FD_OPS(COP2_UPPER_SLOT) VU_LOWER_SPECIAL2_OPS(COP2_LOWER_SLOT)});

#undef COP2_UPPER_SLOT
#undef COP2_LOWER_SLOT
#undef COP2_OWN_SLOT

// The address loses its low four bits, as LQ and SQ do: vtlbRead128 and vtlbWrite128 copy 16
// bytes at the host address, which must not cross the end of its block.
namespace
{

u32 quadAddress()
{
	return (eeRegs.gpr[rsField()].UL[0] + static_cast<s16>(eeRegs.code)) & ~15u;
}

}

namespace R5900Interp
{

void LQC2()
{
	const u32 addr = quadAddress();
	alignas(16) R5900Quad value;
	const u32 pc = eeRegs.pc;
	vtlbRead128(addr, &value);
	if (rtField() && eeRegs.pc == pc)
		std::memcpy(&vu0Regs.VF[rtField()], &value, 16);
}

void SQC2()
{
	const u32 addr = quadAddress();
	alignas(16) R5900Quad value;
	std::memcpy(&value, &vu0Regs.VF[rtField()], 16);
	vtlbWrite128(addr, &value);
}

}
