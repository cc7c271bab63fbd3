// The GS thread "MTGS": the EE core thread writes GIF data and commands as packets into one
// ring, mtgsRing, and this thread takes them out in order and calls the GS plug-in. One
// producer (the EE core thread), one consumer (the GS thread); the consumer also owns the
// plug-in's life (opened when resumed after a suspension, closed when suspended or ended).
#pragma once

#include "System/PausableThread.h"
#include "PluginAbi.h"

#include <atomic>

enum MtgsCommand : u32
{
	MtgsPath1Data = 0,
	MtgsPath2Data = 1,
	MtgsPath3Data = 2,
	MtgsRingRestart = 3,
	MtgsVsync = 4,
	MtgsFrameSkipOff = 5,
	MtgsFreeze = 6,
	MtgsReset = 7,
	MtgsSoftReset = 8,
	MtgsFrameLimitChanged = 9,
	MtgsGameCrc = 10,
};

static const u32 MtgsRingSize = 0x80000;  // entries of 16 bytes
static const u32 MtgsRingMask = MtgsRingSize - 1;
// Ring entries of a Vsync packet's data (16 of them used).
static const u32 MtgsVsyncSize = 256;

struct alignas(16) MtgsRingEntry
{
	u32 word[4];
};
extern MtgsRingEntry mtgsRing[MtgsRingSize];

// A freeze of the GS plug-in handed to the GS thread; result -1 failed, 0 succeeded.
struct MtgsFreezeRequest
{
	PluginFreezeData* data;
	s32 result;
};

// The copy of the GS privileged registers that the GS plug-in reads.
extern u8 gsPluginRegs[0x2000];
// When set, the GS plug-in is opened in its software mode.
extern u8 gsRenderSwitch;

class MtgsThread : public SysPausableThread
{
public:
	MtgsThread();
	~MtgsThread() override;

	// Producer side (EE core thread only).
	u32 BeginPacket(u32 size, MtgsCommand command);
	// path 0/1/2; see gifPathParse for fromVu1Memory. The caller copies the returned count of
	// qwords to mtgsRing from PacketStart() on, then commits.
	u32 PrepareGifPacket(int path, const u8* data, u32 available, bool fromVu1Memory = false);
	void CommitPacket();
	void PostCommand(MtgsCommand command, u32 arg1, u32 arg2);
	void PostPointerCommand(u32 mode, void* pointer);
	void PostVsync();
	void RestartRing(u32 entries);
	void WaitForIdle();
	void ResetGS();
	u32 PacketStart() const { return packetStart; }

	// Other threads: resumes the thread and waits until it has opened the GS plug-in.
	void WaitUntilOpen();

	u32 ReadPos() const { return readPos.load(std::memory_order_acquire); }
	u32 WritePos() const { return writePos.load(std::memory_order_acquire); }
	u32 RingEnd() const { return ringEnd; }
	bool IsPluginOpened() const { return pluginOpened.load(); }

	// How long WaitUntilOpen waits for the open, and then once more (tests shorten them).
	void SetOpenTimeouts(int firstMs, int secondMs)
	{
		openWaitMs = firstMs;
		openSecondWaitMs = secondMs;
	}

protected:
	void PrepareStart() override;
	void LeaveThread() override;
	void ExecuteTask() override;
	bool PrepareResume() override;
	void HandleSuspend() override;
	void HandlePause() override;
	void HandleResume(bool fromSuspended) override;

private:
	void TaskLoop();
	void OpenPlugin();
	void ClosePlugin();
	u32 ExecutePacket(u32 pos);
	void DrainRing();
	void ExecuteVsync(const MtgsRingEntry* data);
	void PublishWritePos(u32 pos);
	void WakeConsumer();
	template <typename StillWaiting>
	void WaitForRingSpace(u32 amount, StillWaiting stillWaiting);
	bool ConsumerCannotDrain();
	void DropQueuedPackets();
	void WritePacketHeader(u32 pos, u32 command, u32 arg1, u32 arg2, bool writeWord3, u32 word3);
	void PostOneEntry(u32 command, u32 arg1, u32 arg2, bool writeWord3);

	std::atomic<u32> readPos{0};
	std::atomic<u32> writePos{0};
	std::atomic<bool> busy{false};
	std::atomic<s32> signalRingEnable{0};
	std::atomic<s32> signalRingPosition{0};
	s32 queuedVsyncs = 0;
	u32 ringEnd = 0;
	Mutex busyMutex;
	Semaphore ringSpaceSemaphore;
	s32 queuedSinceWake = 0;
	Semaphore openSemaphore;
	std::atomic<bool> pluginOpened{false};
	u32 packetSize = 0;
	u32 packetStart = 0;

	// GS thread only.
	bool frameSkipActive = false;
	s32 framesDrawn = 0;
	s32 framesSkipped = 0;
	// One warning per time the ring is emptied for a GS thread that is not running.
	bool droppedWarned = false;
	int openWaitMs = 2000;
	int openSecondWaitMs = 12000;
};

// Never destroyed: a thread object torn down among the statics at exit would log through log
// sources that may already be gone.
extern MtgsThread& mtgsThread;
