// The lower instructions of both vector units in micro mode: integer, flag, branch, load/store,
// move, random-number, VIF and GIF-kick instructions, and the tables the pair step dispatches the
// lower word through (they also hold the divider's and the EFU's handlers). Each body takes the
// unit's record and reads its `code`; the unit decides only the data addressing, the branch mask
// and the VIF/GIF instructions. The COP2 macro forms of VU0 call the same bodies on vu0Regs.
#pragma once

#include "VuRegisters.h"

#include <array>

typedef void (*VuLowerHandler)();

// The shared empty routine of every unassigned slot.
void vuLowerNoOp();

// By bits 31-25; slot 0x40 enters the OP table by bits 5-0, whose slots 0x3c-0x3f enter special
// table (slot - 0x3c) by bits 10-6.
extern const std::array<VuLowerHandler, 128> vu0LowerOpTable;
extern const std::array<VuLowerHandler, 128> vu1LowerOpTable;
extern const std::array<VuLowerHandler, 64> vu0LowerOpSubTable;
extern const std::array<VuLowerHandler, 64> vu1LowerOpSubTable;
extern const std::array<std::array<VuLowerHandler, 32>, 4> vu0LowerSpecialTables;
extern const std::array<std::array<VuLowerHandler, 32>, 4> vu1LowerSpecialTables;

// The bodies, on vu0Regs or vu1Regs only.
void vuIADD(VuRegisters& regs);
void vuISUB(VuRegisters& regs);
void vuIADDI(VuRegisters& regs);
void vuIAND(VuRegisters& regs);
void vuIOR(VuRegisters& regs);
void vuIADDIU(VuRegisters& regs);
void vuISUBIU(VuRegisters& regs);

void vuLQ(VuRegisters& regs);
void vuSQ(VuRegisters& regs);
void vuLQI(VuRegisters& regs);
void vuLQD(VuRegisters& regs);
void vuSQI(VuRegisters& regs);
void vuSQD(VuRegisters& regs);
void vuILW(VuRegisters& regs);
void vuISW(VuRegisters& regs);
void vuILWR(VuRegisters& regs);
void vuISWR(VuRegisters& regs);

void vuMOVE(VuRegisters& regs);
void vuMR32(VuRegisters& regs);
void vuMTIR(VuRegisters& regs);
void vuMFIR(VuRegisters& regs);
void vuMFP(VuRegisters& regs);

void vuFSAND(VuRegisters& regs);
void vuFSEQ(VuRegisters& regs);
void vuFSOR(VuRegisters& regs);
void vuFSSET(VuRegisters& regs);
void vuFMAND(VuRegisters& regs);
void vuFMEQ(VuRegisters& regs);
void vuFMOR(VuRegisters& regs);
void vuFCAND(VuRegisters& regs);
void vuFCEQ(VuRegisters& regs);
void vuFCOR(VuRegisters& regs);
void vuFCSET(VuRegisters& regs);
void vuFCGET(VuRegisters& regs);

void vuB(VuRegisters& regs);
void vuBAL(VuRegisters& regs);
void vuJR(VuRegisters& regs);
void vuJALR(VuRegisters& regs);
void vuIBEQ(VuRegisters& regs);
void vuIBNE(VuRegisters& regs);
void vuIBLTZ(VuRegisters& regs);
void vuIBGTZ(VuRegisters& regs);
void vuIBLEZ(VuRegisters& regs);
void vuIBGEZ(VuRegisters& regs);

void vuRINIT(VuRegisters& regs);
void vuRXOR(VuRegisters& regs);
void vuRNEXT(VuRegisters& regs);
void vuRGET(VuRegisters& regs);

void vuXTOP(VuRegisters& regs);
void vuXITOP(VuRegisters& regs);
void vuXGKICK(VuRegisters& regs);
// The GIF packet at quadword q of VU1 data memory into the GS ring over path 1, copied at once:
// however long the parser says it is, at most the memory's 1024 qwords, wrapping once at its end.
// The send of every XGKICK, interpreted or recompiled, when path 1 may transfer now.
void vuXgkickSend(u32 q);
