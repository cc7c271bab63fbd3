// The lower instructions of the divider (DIV, SQRT, RSQRT) and of the elementary-function unit
// (the E* instructions), the same for both units. They only compute: the result goes to the
// record's pendingQ or pendingP and the divider's flags to pendingStatus; the pair step arms the
// FDIV or EFU pipeline with them, and Q (VI22) or P (VI23) change when the entry retires.
#pragma once

#include "VuRegisters.h"

void vuDIV(VuRegisters& regs);
void vuSQRT(VuRegisters& regs);
void vuRSQRT(VuRegisters& regs);

void vuESADD(VuRegisters& regs);
void vuERSADD(VuRegisters& regs);
void vuELENG(VuRegisters& regs);
void vuERLENG(VuRegisters& regs);
void vuESUM(VuRegisters& regs);
void vuERCPR(VuRegisters& regs);
void vuESQRT(VuRegisters& regs);
void vuERSQRT(VuRegisters& regs);
void vuESIN(VuRegisters& regs);
void vuEATAN(VuRegisters& regs);
void vuEEXP(VuRegisters& regs);
void vuEATANxy(VuRegisters& regs);
void vuEATANxz(VuRegisters& regs);
