// Stand-ins for the GIF DMA channel with its FIFO port and the two scratchpad channels until
// they exist; delete with them. The starts count their calls; the GIF FIFO port reads and
// writes the plain register image.
#include "DmaStubs.h"
#include "Dmac.h"

u32 gifDmaStartCalls = 0;
u32 spr0DmaStartCalls = 0;
u32 spr1DmaStartCalls = 0;

void gifDmaStart() { gifDmaStartCalls++; }
void spr0DmaStart() { spr0DmaStartCalls++; }
void spr1DmaStart() { spr1DmaStartCalls++; }

void VTLB_CALL gifFifoRead(u32 addr, R5900Quad* dest) { hwRead128(addr, dest); }
void VTLB_CALL gifFifoWrite(u32 addr, const R5900Quad* value) { hwWrite128(addr, value); }

u32 gifPath1DrainQueueCalls = 0;

void gifPath1DrainQueue() { gifPath1DrainQueueCalls++; }
