// The R5900 (EE core) architectural state: register file, FPU registers and TLB, plus the
// table of routines through which the core thread drives an EE execution engine.
// Recompiled code and savestates address these records at fixed offsets; the asserts pin them.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

namespace Exception
{
	class BaseException;
	class Ps2Generic;
}

// One 128-bit general register. i386 has no 128-bit integer type, so the register is a union of
// narrower words; the union itself stays 4-byte aligned so that the record keeps its 984-byte
// size, and the global record is 16-byte aligned, which aligns every register in it.
union R5900Quad
{
	u64 UD[2];
	s64 SD[2];
	u32 UL[4];
	s32 SL[4];
	u16 US[8];
	s16 SS[8];
	u8 UC[16];
	s8 SC[16];
};
static_assert(sizeof(R5900Quad) == 16, "R5900Quad must be 128 bits");

enum R5900Cop0Reg
{
	Cop0Index = 0,
	Cop0Random = 1,
	Cop0EntryLo0 = 2,
	Cop0EntryLo1 = 3,
	Cop0Context = 4,
	Cop0PageMask = 5,
	Cop0Wired = 6,
	Cop0BadVAddr = 8,
	Cop0Count = 9,
	Cop0EntryHi = 10,
	Cop0Compare = 11,
	Cop0Status = 12,
	Cop0Cause = 13,
	Cop0Epc = 14,
	Cop0PRid = 15,
	Cop0Config = 16,
	Cop0BadPAddr = 23,
	Cop0Debug = 24,
	Cop0Perf = 25,
	Cop0TagLo = 28,
	Cop0TagHi = 29,
	Cop0ErrorEpc = 30,
};

// COP0 Status bits.
static const u32 STATUS_IE = 1u << 0;
static const u32 STATUS_EXL = 1u << 1;
static const u32 STATUS_ERL = 1u << 2;
static const u32 STATUS_KSU = 3u << 3;
static const u32 STATUS_IM_INTC = 1u << 10;
static const u32 STATUS_IM_DMAC = 1u << 11;
static const u32 STATUS_IM_COP0_TIMER = 1u << 15;
// The master enable of the interrupt lines IE and IM (EIE clear masks them all).
static const u32 STATUS_EIE = 1u << 16;
static const u32 STATUS_EDI = 1u << 17;
static const u32 STATUS_BEV = 1u << 22;

struct R5900Registers
{
	R5900Quad gpr[32];   // bits 0-63 the MIPS register, bits 64-127 the MMI/LQ/SQ upper half
	R5900Quad hi;        // HI in bits 0-63, HI1 in bits 64-127
	R5900Quad lo;        // LO in bits 0-63, LO1 in bits 64-127
	u32 cop0[32];
	u32 sa;              // shift amount, a byte count 0-15
	u32 reserved0;
	u32 pc;              // address of the next instruction to fetch
	u32 code;            // the instruction word being executed; all decoders read it here
	u32 pccr;
	u32 pcr0;
	u32 pcr1;
	u32 reserved1;
	u32 eventDelta[32];  // per event bit: cycles from eventStart until the event is due
	u32 eventStart[32];  // per event bit: cycle at which the event was scheduled
	u32 cycle;           // wraps; always compared by signed 32-bit difference
	u32 pendingEvents;
	u32 inDelaySlot;
	u32 reserved2[3];
};

static_assert(sizeof(R5900Registers) == 984, "R5900Registers layout is fixed by savestates");
static_assert(offsetof(R5900Registers, gpr) == 0x000, "eeRegs layout");
static_assert(offsetof(R5900Registers, hi) == 0x200, "eeRegs layout");
static_assert(offsetof(R5900Registers, lo) == 0x210, "eeRegs layout");
static_assert(offsetof(R5900Registers, cop0) == 0x220, "eeRegs layout");
static_assert(offsetof(R5900Registers, sa) == 0x2a0, "eeRegs layout");
static_assert(offsetof(R5900Registers, reserved0) == 0x2a4, "eeRegs layout");
static_assert(offsetof(R5900Registers, pc) == 0x2a8, "eeRegs layout");
static_assert(offsetof(R5900Registers, code) == 0x2ac, "eeRegs layout");
static_assert(offsetof(R5900Registers, pccr) == 0x2b0, "eeRegs layout");
static_assert(offsetof(R5900Registers, pcr0) == 0x2b4, "eeRegs layout");
static_assert(offsetof(R5900Registers, pcr1) == 0x2b8, "eeRegs layout");
static_assert(offsetof(R5900Registers, reserved1) == 0x2bc, "eeRegs layout");
static_assert(offsetof(R5900Registers, eventDelta) == 0x2c0, "eeRegs layout");
static_assert(offsetof(R5900Registers, eventStart) == 0x340, "eeRegs layout");
static_assert(offsetof(R5900Registers, cycle) == 0x3c0, "eeRegs layout");
static_assert(offsetof(R5900Registers, pendingEvents) == 0x3c4, "eeRegs layout");
static_assert(offsetof(R5900Registers, inDelaySlot) == 0x3c8, "eeRegs layout");
static_assert(offsetof(R5900Registers, reserved2) == 0x3cc, "eeRegs layout");
static_assert(sizeof(R5900Registers::gpr) == 32 * 16 && sizeof(R5900Registers::cop0) == 32 * 4, "eeRegs layout");

// FCR31 bits used by the FPU instructions and the recompiler.
enum : u32
{
	Fcr31Condition = 1u << 23,
	Fcr31Invalid = 1u << 17,
	Fcr31DivideByZero = 1u << 16,
	Fcr31Overflow = 1u << 15,
	Fcr31Underflow = 1u << 14,
	Fcr31StickyInvalid = 1u << 6,
	Fcr31StickyDivide = 1u << 5,
	Fcr31StickyOverflow = 1u << 4,
	Fcr31StickyUnderflow = 1u << 3,
};

struct R5900FpuRegisters
{
	u32 fpr[32];   // IEEE single-precision bit patterns
	u32 fcr[32];   // only 0 (implementation/revision) and 31 (control/status) have meaning
	u32 acc;       // accumulator of ADDA/MULA/MADDA ..., float bits
	u32 accFlag;   // recompiler bookkeeping; the interpreter leaves it alone
};

static_assert(sizeof(R5900FpuRegisters) == 264, "R5900FpuRegisters layout is fixed by savestates");
static_assert(offsetof(R5900FpuRegisters, fpr) == 0, "eeFpuRegs layout");
static_assert(offsetof(R5900FpuRegisters, fcr) == 0x80, "eeFpuRegs layout");
static_assert(offsetof(R5900FpuRegisters, acc) == 0x100, "eeFpuRegs layout");
static_assert(offsetof(R5900FpuRegisters, accFlag) == 0x104, "eeFpuRegs layout");

struct R5900TlbEntry
{
	u32 PageMask;
	u32 EntryHi;
	u32 EntryLo0;
	u32 EntryLo1;
	u32 Mask;
	u32 nMask;
	u32 G;
	u32 ASID;
	u32 VPN2;
	u32 PFN0;
	u32 PFN1;
	u32 S;
};

static_assert(sizeof(R5900TlbEntry) == 48, "R5900TlbEntry layout is fixed by savestates");
static_assert(offsetof(R5900TlbEntry, PageMask) == 0, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, EntryHi) == 4, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, EntryLo0) == 8, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, EntryLo1) == 12, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, Mask) == 16, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, nMask) == 20, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, G) == 24, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, ASID) == 28, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, VPN2) == 32, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, PFN0) == 36, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, PFN1) == 40, "R5900TlbEntry layout");
static_assert(offsetof(R5900TlbEntry, S) == 44, "R5900TlbEntry layout");

static const int R5900TlbEntryCount = 48;

alignas(16) extern R5900Registers eeRegs;
alignas(16) extern R5900FpuRegisters eeFpuRegs;
extern R5900TlbEntry eeTlb[R5900TlbEntryCount];

static_assert(sizeof(R5900TlbEntry) * R5900TlbEntryCount == 2304, "eeTlb size is fixed by savestates");

// An EE execution engine (interpreter or recompiler) as a plain table of routines.
struct R5900CpuProvider
{
	void (*reserve)();
	void (*release)();
	void (*reset)();
	void (*step)();                // execute one instruction
	void (*run)();                 // execute until the core thread must stop
	void (*checkExitRequest)();
	void (*rethrowHostError)(const Exception::BaseException& ex);
	void (*rethrowCpuError)(const Exception::Ps2Generic& ex);
	void (*invalidate)(u32 address, u32 wordCount);  // drop translated code of that range
};

extern const R5900CpuProvider eeInterpreterCpu;
// Routines that must behave differently under the interpreter compare this with &eeInterpreterCpu.
extern const R5900CpuProvider* eeActiveCpu;
