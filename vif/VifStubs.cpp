// Stand-ins for the VIF DMA channels and FIFO ports until they exist; delete with them. The FIFO
// ports read and write the plain register image; channel starts only count their calls.
#include "Vif.h"
#include "VifStubs.h"

#include "ee/EventSchedule.h"
#include "ee/Hw.h"

u32 vifDmaStartCalls[2] = {0, 0};
std::vector<u32> dmaEventHandlerCalls;
u32 vif1Path3MaskFlag = 0;

u32 vif1MfifoStepQwords = 0;

void vif1MfifoStep(u32 qwords) { vif1MfifoStepQwords += qwords; }

void vif0DmaStart() { vifDmaStartCalls[0]++; }
void vif1DmaStart() { vifDmaStartCalls[1]++; }
void vif0DmaEventHandler() { dmaEventHandlerCalls.push_back(EeEventVif0); }
void vif1DmaEventHandler() { dmaEventHandlerCalls.push_back(EeEventVif1); }
void vif1MfifoEventHandler() { dmaEventHandlerCalls.push_back(EeEventVif1Mfifo); }

void VTLB_CALL vif0FifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL vif0FifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
void VTLB_CALL vif1FifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL vif1FifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }
