// Stand-in for the GS thread until the GS packet ring exists: a pausable thread "MTGS" that owns
// the GS plug-in's life as the real one does (opens it when resumed after a suspension, closes
// it when suspended or ended) and runs freeze requests on its own thread. Delete with the ring.
#pragma once

#include "PausableThread.h"
#include "PluginAbi.h"

#include <vector>

// A freeze of the GS plug-in handed to the GS thread; result -1 failed, 0 succeeded.
struct MtgsFreezeRequest
{
	PluginFreezeData* data;
	s32 result;
};

// Packet commands of the GS ring.
enum MtgsCommand : u32
{
	MtgsCommand_Path1Data = 0,
	MtgsCommand_Path2Data = 1,
	MtgsCommand_Path3Data = 2,
	MtgsCommand_RingRestart = 3,
	MtgsCommand_Vsync = 4,
	MtgsCommand_FrameSkipOff = 5,
	MtgsCommand_Freeze = 6,
	MtgsCommand_Reset = 7,
	MtgsCommand_SoftReset = 8,
	MtgsCommand_FrameLimitChanged = 9,
	MtgsCommand_GameCrc = 10,
};

// A command as the stand-in keeps it instead of queueing it.
struct MtgsPostedCommand
{
	u32 command;
	u32 arg1;
	u32 arg2;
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
	// The end of a field, and a one-entry command; the stand-in only records them.
	void PostVsync();
	void PostCommand(MtgsCommand command, u32 arg1, u32 arg2);

	u32 postedVsyncs = 0;
	std::vector<MtgsPostedCommand> postedCommands;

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
