// The host register allocator shared by the EE, IOP, COP2 and superVU translators: three
// slot tables (x86, MMX, XMM) mapping guest registers onto host registers while one block
// is translated, the per-instruction analysis records and small logic emitters. Everything
// here runs at translation time on the EE core thread and emits through the fixed-form
// emitter; nothing of it runs inside generated code.
#pragma once

#include "Utilities/Types.h"

// Mode bits of a slot. Read: the host register holds the value; Write: it was written and
// must be stored back. ReadHalf and ByteReg are requests only and never stored.
enum SlotModeBits : int
{
	SlotMode_Read = 0x01,
	SlotMode_Write = 0x02,
	SlotMode_ReadHalf = 0x04, // load only the low 64 bits (MMX: 32)
	SlotMode_VuXY = 0x08,     // only x and y of the VF/ACC value were written
	SlotMode_VuZ = 0x10,      // x, y and z were written
	SlotMode_VuOld = 0x20,    // with Write: a VF value from before the pair's upper op, never stored home
	SlotMode_ByteReg = 0x80,  // the x86 register must have a byte form (EAX-EBX)
};

// ---------------------------------------------------------------------------------------
// x86 slots

enum X86SlotType : int
{
	X86Type_Temp = 0,
	X86Type_Gpr = 1,         // low 32 bits of an EE GPR
	X86Type_Vi = 2,          // VI[n]; below 16 the registers are 16 bits wide
	X86Type_MemOffset = 3,   // no home
	X86Type_ViMemOffset = 4, // no home
	X86Type_VuQ = 5,
	X86Type_VuP = 6,
	X86Type_VuPendingQ = 7,
	X86Type_VuPendingP = 8,
	X86Type_IopGpr = 9,
	X86Type_PcWriteback = 10,
	X86Type_VuJump = 12,
	X86Type_VuXgkick = 13,   // superVU's XGKICK address; no home
	X86Type_Vu1 = 0x80,      // added to the VU types: the home is in vu1Regs
};

struct X86SlotRecord
{
	u8 inUse;
	u8 guestReg;
	u8 mode;
	u8 needed;
	u8 type;
	u8 spare;
	u16 lruStamp;
	u32 spareWord;
};

extern X86SlotRecord x86Slots[8];
extern u16 x86SlotClock;
extern u8 x86SlotNextPick;
// A computed jump target whose x86 slot had to be given up before it reached the guest pc.
extern u32 recPcWriteback;
// The compile pc and branch-state word of the VU translators, at compile time only.
extern u32 recCompilePc;
extern u32 recBranchState;

// Address of the home of an x86 slot type; 0 for the types without one.
uptr recGuestRegAddress(int type, int reg);

int x86SlotAlloc(int slot, int type, int reg, int mode);
int x86SlotFind(int type, int reg, int mode);
void x86SlotMarkNeeded(int type, int reg);
void x86SlotsClearNeeded();
void x86SlotDelete(int type, int reg, int how);
void x86SlotFree(int slot);
int x86SlotPickFree(int mode);

// ---------------------------------------------------------------------------------------
// MMX slots. Guest numbers: 0-31 EE GPR (low 64 bits), 32 HI, 33 LO, 34 the FPU
// accumulator, 64-95 FPU registers, 96-126 COP0 registers, 127 a temporary.

enum MmxGuestReg : int
{
	MmxReg_Hi = 32,
	MmxReg_Lo = 33,
	MmxReg_FpuAcc = 34,
	MmxReg_Fpr = 64,
	MmxReg_Cop0 = 96,
	MmxReg_Temp = 127,
};

struct MmxSlotRecord
{
	u8 inUse;
	u8 guestReg;
	u8 mode;
	u8 needed;
	u16 lruStamp;
};

extern MmxSlotRecord mmxSlots[8];
extern u16 mmxSlotClock;
extern u8 mmxSlotNextPick;
// Set whenever emitted code touched an MMX register since the last EMMS.
extern u16 mmxStateDirty;

int mmxSlotAlloc(int reg, int mode);
int mmxSlotFind(int reg, int mode);
void mmxSlotMarkNeeded(int reg);
void mmxSlotsClearNeeded();
int mmxSlotDelete(int reg, int how);
void mmxSlotFree(int slot);
void mmxSlotsFlushKeep();
int mmxSlotCountDirty();
bool mmxSlotHasFree();
int mmxSlotPickFree();
int mmxSlotStoreSignExtended(int gpr, int slot);

// ---------------------------------------------------------------------------------------
// XMM slots

enum XmmSlotType : int
{
	XmmType_Temp = 0,
	XmmType_Vf = 1,
	XmmType_Acc = 2,
	XmmType_Fpr = 3,
	XmmType_FpuAcc = 4,
	XmmType_Gpr = 5, // the whole EE GPR; 32 HI, 33 LO
};

struct XmmSlotRecord
{
	u8 inUse;
	u8 guestReg;
	u8 type;
	u8 mode;
	u8 needed;
	u8 vu1;
	u16 lruStamp;
};

extern XmmSlotRecord xmmSlots[8];
extern u16 xmmSlotClock;
extern u8 xmmSlotNextPick;

int _getFreeXMMreg();
int xmmSlotAllocTemp(int slot, int kind);
int xmmSlotAllocVF(int slot, int n, int mode);
int xmmSlotAllocACC(int slot, int mode);
int xmmSlotAllocFpr(int slot, int n, int mode);
int xmmSlotAllocFpuAcc(int mode);
int xmmSlotAllocGpr(int gpr, int mode);
int xmmSlotFind(int reg, int type, int mode);
void xmmSlotMarkNeededVF(int n);
void xmmSlotMarkNeededGpr(int gpr);
void xmmSlotMarkNeededFpr(int n);
void xmmSlotMarkNeededFpuAcc();
void xmmSlotsClearNeeded();
void xmmSlotDeleteVF(int n, int how);
void xmmSlotDeleteGpr(int gpr, int how);
void xmmSlotFree(int slot);
void xmmSlotsFlushKeep();
int xmmSlotCountDirty();
bool xmmSlotHasFree();
int xmmSlotStoreSignExtended(int slot, uptr address);
int xmmSlotGprForUse(int gpr, int mode);

// Empties the three tables and resets clocks, round-robin starts and mmxStateDirty (the
// start of every block).
void recSlotsResetAll();

// ---------------------------------------------------------------------------------------
// Analysis records: record k + 1 belongs to instruction k of the block, record 0 stands
// before the first.

struct EeInstInfo
{
	u8 usage[34];    // per GPR, then HI and LO: 0x01 live, 0x04 upper half live, 0x08 last use,
	                 // 0x10 wants MMX, 0x20 wants XMM, 0x40 read later in the block
	u8 fpuUsage[33]; // per FPU register, then ACC
	u8 info;         // 0x02 a COP2 instruction
	u8 writeType[3];
	u8 writeReg[3];
	u8 readType[4];
	u8 readReg[4];
	u8 reserved[30];
};
static_assert(sizeof(EeInstInfo) == 112, "the compilers size their record arrays by it");

// The record of the instruction being translated. Outside a block it points at a record
// with the defaults.
extern EeInstInfo* eeCurInstInfo;

void eeInstInfoInit(EeInstInfo* record);
int eeInstInfoNextWrite(int reg, const EeInstInfo* record, int count, int type);
// Rewrites the stamps of the MMX and XMM slots in use before an instruction is translated:
// a register written again soon counts as recently used. count is the number of records
// from record to the end of the block.
void recSlotsStampFromInfo(const EeInstInfo* record, int count);

// ---------------------------------------------------------------------------------------
// Logic operations: kind 0 AND, 1 OR, 2 XOR, 3 NOR (the OR; the caller adds the NOT).
// Kinds above 3 emit nothing.

void recLogicOpRegMem(int kind, uptr address); // ECX, m32
void recLogicOpRegImm(int kind, u32 imm);      // EAX, imm32
void recLogicOpMemImm(int kind, uptr address, u32 imm);
