// Stand-in for the GS thread until the GS packet ring exists: a pausable thread "MTGS" that owns
// the GS plug-in's life as the real one does (opens it when resumed after a suspension, closes
// it when suspended or ended) and runs freeze requests on its own thread. Delete with the ring.
#pragma once

#include "PausableThread.h"
#include "PluginAbi.h"

// A freeze of the GS plug-in handed to the GS thread; result -1 failed, 0 succeeded.
struct MtgsFreezeRequest
{
	PluginFreezeData* data;
	s32 result;
};

class MtgsThread : public SysPausableThread
{
public:
	MtgsThread();
	~MtgsThread() override;

	// Resumes the thread and waits until it has opened the GS plug-in.
	void WaitUntilOpen();
	// The Freeze command {6, mode, pointer}; the pointer is a MtgsFreezeRequest.
	void PostPointerCommand(u32 mode, void* pointer);
	// Returns when the thread has processed every posted command.
	void WaitForIdle();

	// Packet-ring stand-ins: PrepareGifPacket opens a packet of mtgsStubGifPacketSize qwords at
	// packetStart and records the call instead of parsing; CommitPacket marks it sent.
	u32 PrepareGifPacket(u32 path, const u8* data, u32 qwords);
	void CommitPacket();
	u32 packetStart = 0;

protected:
	void PrepareStart() override;
	void LeaveThread() override;
	void ExecuteTask() override;
	bool PrepareResume() override;
	void HandleSuspend() override;
	void HandlePause() override;
	void HandleResume(bool fromSuspended) override;

private:
	void OpenPlugin();
	void ClosePlugin();
	void RunPostedCommand();

	Semaphore openSemaphore;
	Semaphore idleSemaphore;
	std::atomic<bool> pluginOpened{false};
	std::atomic<MtgsFreezeRequest*> postedFreeze{nullptr};
	std::atomic<u32> postedMode{0};
};

// Never destroyed: a thread object torn down among the statics at exit would log through log
// sources that may already be gone.
extern MtgsThread& mtgsThread;

// The ring the packets are written into, by qword.
extern u8 mtgsRing[0x80000][16];

// What the stand-in's last PrepareGifPacket saw and opened, for the tests.
struct MtgsStubGifCall
{
	u32 path;
	const u8* data;
	u32 qwords;
	u32 packetStart;
	u32 packetSize;
	bool committed;
};
extern u32 mtgsStubGifPacketSize;
extern MtgsStubGifCall mtgsStubLastGifCall;
