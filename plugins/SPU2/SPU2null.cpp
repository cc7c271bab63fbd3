// The null SPU2 plug-in: silent; register reads answer 0, DMA transfers move nothing.
#include "NullPlugin.h"

// Logs each call in the recording variants and otherwise does nothing. The entries keep no state,
// so none depends on an earlier call and they work in any order. Values, buffers and callbacks
// passed in are dropped, and entries with a result return 0. The declarations come first because
// the definitions below take their C linkage, visibility and calling convention from them.
PS2E_EXPORT SPU2resetFn SPU2reset;
PS2E_EXPORT SPU2writeFn SPU2write;
PS2E_EXPORT SPU2readFn SPU2read;
PS2E_EXPORT SPU2dmaMemFn SPU2readDMA4Mem;
PS2E_EXPORT SPU2dmaMemFn SPU2readDMA7Mem;
PS2E_EXPORT SPU2dmaMemFn SPU2writeDMA4Mem;
PS2E_EXPORT SPU2dmaMemFn SPU2writeDMA7Mem;
PS2E_EXPORT SPU2interruptDMAFn SPU2interruptDMA4;
PS2E_EXPORT SPU2interruptDMAFn SPU2interruptDMA7;
PS2E_EXPORT SPU2ReadMemAddrFn SPU2ReadMemAddr;
PS2E_EXPORT SPU2irqCallbackFn SPU2irqCallback;
PS2E_EXPORT SPU2setClockPtrFn SPU2setClockPtr;
PS2E_EXPORT PluginAsyncFn SPU2async;
PS2E_EXPORT SPU2WriteMemAddrFn SPU2WriteMemAddr;
PS2E_EXPORT SPU2setDMABaseAddrFn SPU2setDMABaseAddr;
PS2E_EXPORT SPU2setupRecordingFn SPU2setupRecording;

NULL_PLUGIN_OPEN(SPU2open)

void PS2E_CALLBACK SPU2reset(void)
{
	RECORD("");
}

void PS2E_CALLBACK SPU2write(uint32_t mem, uint16_t value)
{
	RECORD("0x%08x 0x%04x", mem, value);
}

uint16_t PS2E_CALLBACK SPU2read(uint32_t mem)
{
	RECORD("0x%08x", mem);
	return 0;
}

// The buffer is not written, so it still holds the caller's old contents afterwards.
void PS2E_CALLBACK SPU2readDMA4Mem(uint16_t* mem, uint32_t size)
{
	RECORD("%u", size);
}

void PS2E_CALLBACK SPU2readDMA7Mem(uint16_t* mem, uint32_t size)
{
	RECORD("%u", size);
}

void PS2E_CALLBACK SPU2writeDMA4Mem(uint16_t* mem, uint32_t size)
{
	RECORD("%u", size);
}

void PS2E_CALLBACK SPU2writeDMA7Mem(uint16_t* mem, uint32_t size)
{
	RECORD("%u", size);
}

void PS2E_CALLBACK SPU2interruptDMA4(void)
{
	RECORD("");
}

void PS2E_CALLBACK SPU2interruptDMA7(void)
{
	RECORD("");
}

// Does not reflect SPU2WriteMemAddr: after a write of 0x2800 for core 0 the answer is still 0.
uint32_t PS2E_CALLBACK SPU2ReadMemAddr(int core)
{
	RECORD("%d", core);
	return 0;
}

void PS2E_CALLBACK SPU2WriteMemAddr(int core, uint32_t value)
{
	RECORD("%d 0x%x", core, value);
}

void PS2E_CALLBACK SPU2irqCallback(PluginCallbackFn* spu2Irq, PluginCallbackFn* dma4Irq, PluginCallbackFn* dma7Irq)
{
	// Logs presence, not addresses, so the text does not vary with where the library is loaded; a
	// null second callback gives "set null set".
	RECORD("%s %s %s", spu2Irq ? "set" : "null", dma4Irq ? "set" : "null", dma7Irq ? "set" : "null");
}

// The pointer is not kept, so the system's cycle counter is never read through it.
void PS2E_CALLBACK SPU2setClockPtr(uint32_t* cycle)
{
	RECORD("%s", cycle ? "set" : "null");
}

void PS2E_CALLBACK SPU2async(uint32_t cycles)
{
	RECORD("%u", cycles);
}

void PS2E_CALLBACK SPU2setDMABaseAddr(void* base)
{
	RECORD("%s", base ? "set" : "null");
}

int32_t PS2E_CALLBACK SPU2setupRecording(int start, void* data)
{
	RECORD("%d", start);
	return 0;
}
