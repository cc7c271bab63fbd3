// The FMAC, FDIV and EFU pipelines of a vector unit, shared by both units' micro-mode pair steps.
// VF results are written at once by the instructions; the flags, Q and P become visible only when
// their entry retires, and a read of a result still in flight moves the unit's cycle forward.
// An entry is due once (cycle - startCycle) >= latency in unsigned arithmetic, so the counter may
// wrap.
#pragma once

#include "Utilities/Types.h"

struct VuRegisters;
struct VuRegUsage;

// Retires every due entry: FMAC slots 0-7 (MAC, status, clip), then FDIV (Q, status), then EFU
// (P). Later writes win, so a higher slot beats a lower one and FDIV's status beats FMAC's.
void vuTestPipes(VuRegisters& unit);
// Drains all three pipelines, one cycle per pass including the final pass that finds them idle.
void vuFlushAll(VuRegisters& unit);
// Read-after-write stall of an FMAC-kind read of one non-zero VF register: the lowest busy entry
// writing one of the lanes retires at once, cycle moves past it and the due entries retire.
void vuTestFmacStall(VuRegisters& unit, int reg, u32 lanes);
// Before a lower instruction of the FDIV or EFU kind: waits for that pipeline's result only.
void vuTestFdivStall(VuRegisters& unit);
void vuTestEfuStall(VuRegisters& unit);
// After both words of a pair executed: the entry of an FMAC-kind word, with the flags as they
// stand after the whole pair.
void vuAddFmacEntry(VuRegisters& unit, const VuRegUsage& usage);
// After a lower FDIV or EFU instruction that writes Q or P; WAITQ and WAITP arm nothing.
void vuArmFdiv(VuRegisters& unit, const VuRegUsage& usage);
void vuArmEfu(VuRegisters& unit, const VuRegUsage& usage);
