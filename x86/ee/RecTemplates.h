// The integer translation templates of the EE recompiler: a translator hands a template
// its generators (one that folds known operands, others that emit code), and the template
// keeps the constant-propagation state and the host copies of the operands consistent
// before it calls exactly one of them. Also the operand accessors every integer
// translator shares.
#pragma once

#include "x86/RecConstants.h"

#include "emitter/Emitter.h"

#include "ee/R5900.h"

// What an instruction reads and writes, passed by the translator to a template.
enum EeOperandUse : u32
{
	EeUse_ReadLo = 0x001,
	EeUse_ReadHi = 0x002,
	EeUse_WriteLo = 0x004,
	EeUse_WriteHi = 0x008,
	EeUse_WriteD = 0x010,
	EeUse_ReadD = 0x020,
	EeUse_ReadS = 0x040,
	EeUse_ReadT = 0x080,
	EeUse_ReadDLow = 0x100,
	EeUse_ReadAcc = 0x200,
	EeUse_WriteAcc = 0x400,
};

// Where a template's operands are in host registers; 0: all of them in eeRegs.
enum EeOperandInfo : u32
{
	EeInfo_InXmm = 0x02,
	EeInfo_HasS = 0x04,
	EeInfo_HasT = 0x08,
	EeInfo_SDirty = 0x10,
	EeInfo_TDirty = 0x20,
	EeInfo_HasLoAcc = 0x40,
	EeInfo_HasHi = 0x80,
};

// Folds known operands into the destination's eeConstValues entry; emits nothing for it.
using EeConstGenerator = void (*)();
// Emits the instruction's code; the argument is an EeOperandInfo word.
using EeCodeGenerator = void (*)(u32 info);

void eeTemplateRdRsRt(EeConstGenerator bothKnown, EeCodeGenerator rsKnown, EeCodeGenerator rtKnown,
	EeCodeGenerator neither, u32 use);
void eeTemplateRtRsImm(EeConstGenerator rsKnown, EeCodeGenerator variable);
void eeTemplateRdRtSa(EeConstGenerator rtKnown, EeCodeGenerator variable);

// The destination GPR r becomes a known, unflushed constant: its MMX copy is dropped, its
// XMM copy written back (the upper 64 bits live there) and dropped.
void eeGprBecomeConstant(int r);
// GPR r is about to be written in eeRegs as a whole 64-bit value: no longer known, host
// copies given up (XMM written back first for its upper half).
void eeGprReleaseForWrite(int r);
// GPR r (0-31, 32 HI, 33 LO) is read from eeRegs: dirty host copies are written back and
// stay mapped.
void eeSourceToMemory(int r);

// Operand fields of the instruction being translated.
inline int eeRs() { return static_cast<int>((eeRegs.code >> 21) & 31); }
inline int eeRt() { return static_cast<int>((eeRegs.code >> 16) & 31); }
inline int eeRd() { return static_cast<int>((eeRegs.code >> 11) & 31); }
inline u32 eeSa() { return (eeRegs.code >> 6) & 31; }
inline u32 eeImm() { return eeRegs.code & 0xFFFF; }
inline u32 eeSimm() { return static_cast<u32>(static_cast<s32>(static_cast<s16>(eeRegs.code & 0xFFFF))); }

inline bool eeIsConst(int r) { return (eeConstKnown >> r) & 1; }
inline u32 eeConstLo(int r) { return eeConstValues[r].UL[0]; }
inline u32 eeConstHi(int r) { return eeConstValues[r].UL[1]; }
inline u64 eeConst64(int r) { return eeConstValues[r].UD[0]; }
// Sets the low 64 bits of a known GPR (the template has set its known bit).
inline void eeConstSet(int r, u64 value) { eeConstValues[r].UD[0] = value; }
inline void eeConstSetSext32(int r, u32 value)
{
	eeConstValues[r].UD[0] = static_cast<u64>(static_cast<s64>(static_cast<s32>(value)));
}

// Host registers that still hold a GPR word the code has just stored to eeRegs, so that the
// next instruction reads the register instead of waiting on the store. The copies hold only
// while nothing else is emitted and no jump lands at the cursor: every other emission
// forgets them without having to know of them.
void eeHostCopyNote(int hostReg, int gpr, int word);
// hostReg = the GPR word (0 low, 1 high): from a host copy where one holds, else from eeRegs.
void eeLoadGprWord(int hostReg, int gpr, int word);
void eeHostCopiesForget();
bool eeHostCopyHolds(int gpr, int word);

// GPR low words pinned in ESI and EDI across a block's instructions, as copies of eeRegs.
// The compiler forgets them before any instruction it does not accept, drops the
// destination's after an accepted one and pins it again from the host copy that holds it
// when the block reads it again soon. Forgetting is always safe: readers then take eeRegs.
void eePinsForget();
void eePinsDropGpr(int gpr);
// The GPR pin (0 ESI, 1 EDI) holds, -1 when free, -2 while the x86 slots hold its register.
int eePinnedGpr(int pin);
// Pins the GPR's low word in pin from the host copy that holds it (none: nothing happens).
void eePinFillFromHostCopy(int gpr, int pin);
// The same rule for a GPR's upper word known to be the sign of its lower one: a translator
// notes the sign-extended pair it stores, the compiler keeps the note for the instruction's
// destination once the instruction is translated (Begin before it, End after it).
void eeGprNoteSignExtended(int gpr);
void eeGprSignExtendedBegin();
void eeGprSignExtendedEnd(int gpr);
// A known GPR answers from its value.
bool eeGprIsSignExtended(int gpr);
// Kept across the two paths of an undecided branch.
void eePinsSave();
void eePinsRestore();
// The host register that holds the GPR word now (a host copy or a pinned one), or -1.
int eeGprWordRegister(int gpr, int word);
// The ALU form group (xAluForm's groups, 7 = CMP) of hostReg with the GPR word, read from
// the register that holds it where one does, else from eeRegs.
void eeAluGprWord(int group, int hostReg, int gpr, int word);
// CMP of the GPR word with imm, from the register that holds it where one does.
void eeCmpGprWordImm(int gpr, int word, u32 imm);

// Addresses of the words of a GPR in eeRegs.
inline uptr eeGprLo(int r) { return reinterpret_cast<uptr>(&eeRegs.gpr[r].UL[0]); }
inline uptr eeGprHi(int r) { return reinterpret_cast<uptr>(&eeRegs.gpr[r].UL[1]); }
inline xMem32 eeMem32(uptr address) { return xMem32::FromAddress(address); }

