// Stand-ins for the IPU until it exists; delete with it. Its registers and FIFO ports read and
// write the plain register image; channel starts only count their calls.
#include "Ipu.h"
#include "IpuStubs.h"

#include "ee/DmaStubs.h"
#include "ee/EventSchedule.h"
#include "ee/Hw.h"

#include <cstring>

u32 ipuDmaStartCalls[2] = {0, 0};

u32 ipuRegisterRead32(u32 addr) { return eeHwRegs.Word(addr); }
void ipuRegisterRead64(u32 addr, u64* dest) { std::memcpy(dest, &eeHwRegs.image[addr & 0xfff8], 8); }
void ipuRegisterWrite32(u32 addr, u32 value) { eeHwRegs.Word(addr) = value; }
void ipuRegisterWrite64(u32 addr, u64 value) { std::memcpy(&eeHwRegs.image[addr & 0xfff8], &value, 8); }
void ipu0DmaStart() { ipuDmaStartCalls[0]++; }
void ipu1DmaStart() { ipuDmaStartCalls[1]++; }
void ipu0DmaEventHandler() { dmaEventHandlerCalls.push_back(EeEventFromIpu); }
void ipu1DmaEventHandler() { dmaEventHandlerCalls.push_back(EeEventToIpu); }
void ipuResetState() {}
void ipuDmaStateReset() {}

void VTLB_CALL ipuOutFifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL ipuFifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
