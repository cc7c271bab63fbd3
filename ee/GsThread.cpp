// The GS thread and its packet ring. The EE core thread is the only producer: it reserves room
// (BeginPacket, waiting for the consumer when the ring is full), fills the entries and publishes
// them with one store of writePos. The GS thread is the only consumer: it wakes on its
// event semaphore, works through the ring under busyMutex and calls the GS plug-in. Every
// producer wait sleeps between checks, rethrows an error the GS thread captured, and gives up
// when the GS thread is not running (the queued packets are then dropped).
#include "GsThread.h"

#include "Gs.h"
#include "iop/cdvd/CdvdDrive.h"
#include "System/EmuConfig.h"
#include "System/PluginExceptions.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/HostProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

MtgsRingEntry mtgsRing[MtgsRingSize];
alignas(16) u8 gsPluginRegs[0x2000];
u8 gsRenderSwitch = 0;

MtgsThread& mtgsThread = *new MtgsThread;

static_assert(sizeof(void*) == 4, "a Freeze packet carries its request's address in one word");

namespace
{
	// The consumer is woken at most once per this many committed qwords.
	const s32 WakeAfterQwords = 0x2000;
	// Producer waits for at most this many qwords spin; longer ones sleep on the semaphore.
	const u32 SpinWaitLimit = 0x80;
	// A spinning wait turns into sleeps after this many pauses (a parked consumer takes long).
	const u32 SpinsBeforeSleeping = 0x4000;
	// A sleeping wait looks at the GS thread's state this often.
	const long RingWaitCheckMs = 20;

	void PS2E_CALLBACK gsIrqNothing()
	{
	}

	inline void cpuPause()
	{
		__builtin_ia32_pause();
	}

	// The Vsync packet's register words after the 240 display register bytes.
	const u32 VsyncRegisterBytes = 240;
}

MtgsThread::MtgsThread()
{
	SetName("MTGS");
}

MtgsThread::~MtgsThread()
{
	HostCancelDisabledScope noCancel;
	try
	{
		Cancel(true);
	}
	DestructorCatchAll("MtgsThread::~MtgsThread")
}

// ------------------------------------------------------------------------------------------
// Thread life

void MtgsThread::PrepareStart()
{
	pluginOpened = false;
	readPos.store(0);
	writePos.store(0);
	busy = false;
	packetSize = 0;
	packetStart = 0;
	signalRingEnable.store(0);
	signalRingPosition.store(0);
	queuedVsyncs = 0;
	ringEnd = 0;
	queuedSinceWake = 0;
	droppedWarned = false;
	SysPausableThread::PrepareStart();
}

void MtgsThread::LeaveThread()
{
	ClosePlugin();
	SysPausableThread::LeaveThread();
}

bool MtgsThread::PrepareResume()
{
	openSemaphore.Reset();
	return true;
}

void MtgsThread::HandleSuspend()
{
	ClosePlugin();
}

void MtgsThread::HandlePause()
{
}

void MtgsThread::HandleResume(bool fromSuspended)
{
	if (fromSuspended)
		OpenPlugin();
}

void MtgsThread::ExecuteTask()
{
	TaskLoop();
}

void MtgsThread::OpenPlugin()
{
	if (pluginOpened)
		return;
	std::memcpy(gsPluginRegs, GsPrivRegisters, sizeof(gsPluginRegs));
	GSsetBaseMem(gsPluginRegs);
	GSirqCallback(gsIrqNothing);

	const s32 result = GSopen2 ? GSopen2(&gsWindowHandle, gsRenderSwitch ? 5 : 1)
	                           : GSopen(&gsWindowHandle, "ORVEX", gsRenderSwitch ? 2 : 1);
	const GsConfig& gs = emuConfig.gs;
	if (gsRenderSwitch)
	{
		ConsoleIndentGuard indent(2);
		ConsoleWriteLine(MainConsole, "Forced software switch enabled.");
		if (gs.VsyncEnable)
		{
			GSsetVsync(0);
			ConsoleWriteLine(MainConsole, "Vsync temporarily disabled");
		}
	}
	else
		GSsetVsync(gs.FrameLimitEnable && gs.VsyncEnable ? 1 : 0);

	if (result != 0)
	{
		DevelWriteLine("GSopen Failed: return code: 0x%x", static_cast<unsigned>(result));
		throw Exception::PluginOpenError(PluginId_GS);
	}
	pluginOpened = true;
	// The opener goes on once the semaphore is posted: every call of the open comes first.
	GSsetGameCRC(bootElfCrc, 0);
	openSemaphore.Post();
}

void MtgsThread::ClosePlugin()
{
	if (!pluginOpened)
		return;
	pluginOpened = false;
	corePlugins.Close(PluginId_GS);
}

void MtgsThread::WaitUntilOpen()
{
	if (pluginOpened)
		return;
	Resume();
	if (!openSemaphore.TimedWait(wxTimeSpan::Milliseconds(openWaitMs)))
	{
		RethrowCapturedError();
		if (!openSemaphore.TimedWait(wxTimeSpan::Milliseconds(openSecondWaitMs)))
		{
			RethrowCapturedError();
			Exception::PluginOpenError error(PluginId_GS);
			error.diagnosticMsg = "The MTGS thread has become unresponsive while waiting for the GS plugin to open.";
			throw error;
		}
	}
	RethrowCapturedError();
}

// ------------------------------------------------------------------------------------------
// The consumer

namespace
{
	// Clears the busy flag however the busy section is left (an error, a cancellation).
	struct BusySection
	{
		std::atomic<bool>& busy;
		explicit BusySection(std::atomic<bool>& busy) : busy(busy) { busy = true; }
		~BusySection() { busy = false; }
	};
}

void MtgsThread::TaskLoop()
{
	for (;;)
	{
		eventSemaphore.Wait();
		// A producer that saw busy set posts no wake. Busy is cleared before the ring is looked
		// at once more, as the producer publishes before it looks at busy (all sequentially
		// consistent): a commit is either seen here or meets the consumer idle and wakes it.
		do
		{
			ServiceStateRequests();
			DrainRing();
		} while (writePos.load() != readPos.load(std::memory_order_relaxed));
	}
}

// One busy section: every packet committed up to the end, then the ring-space signal.
void MtgsThread::DrainRing()
{
	{
		MutexLock lock(busyMutex);
		BusySection section(busy);
		for (;;)
		{
			const u32 wp = writePos.load(std::memory_order_acquire);
			const u32 rp = readPos.load(std::memory_order_relaxed);
			if (rp == wp)
				break;
			if (emuConfig.gs.DisableOutput)
			{
				readPos.store(wp, std::memory_order_release);
				break;
			}
			const u32 advance = ExecutePacket(rp);
			if (advance == 0)
			{
				readPos.store(0, std::memory_order_release);
				continue;
			}
			readPos.store((rp + advance) & MtgsRingMask, std::memory_order_release);
			if (signalRingEnable.load() != 0 && signalRingPosition.fetch_sub(static_cast<s32>(advance)) <= 0)
			{
				signalRingEnable.exchange(0);
				ringSpaceSemaphore.Post();
			}
		}
	}
	if (signalRingEnable.exchange(0) != 0)
	{
		signalRingPosition.exchange(0);
		ringSpaceSemaphore.Post();
	}
}

// Runs the packet at pos; returns how far the read position moves (0: a ring restart).
u32 MtgsThread::ExecutePacket(u32 pos)
{
	const MtgsRingEntry& header = mtgsRing[pos];
	MtgsRingEntry* data = &mtgsRing[pos + 1];
	const u32 size = header.word[1];
	switch (header.word[0])
	{
		case MtgsPath1Data:
		{
			// The plug-in sees a 16 KB VU1 memory window that ends where the data ends.
			u8* window = reinterpret_cast<u8*>(data) - (1024 - static_cast<int>(size)) * 16;
			GSgifTransfer1(reinterpret_cast<u32*>(window), (1024 - size) * 16);
			return size + 1;
		}
		case MtgsPath2Data:
			GSgifTransfer2(data->word, size);
			return size + 1;
		case MtgsPath3Data:
			GSgifTransfer3(data->word, size);
			return size + 1;
		case MtgsRingRestart:
			return 0;
		case MtgsVsync:
			ExecuteVsync(data);
			return MtgsVsyncSize + 1;
		case MtgsFrameSkipOff:
			GSsetFrameSkip(0);
			return 1;
		case MtgsFreeze:
		{
			MtgsFreezeRequest* request = reinterpret_cast<MtgsFreezeRequest*>(static_cast<uintptr_t>(header.word[2]));
			request->result = corePlugins.DoFreeze(PluginId_GS, static_cast<int>(header.word[1]), request->data) ? 0 : -1;
			return 1;
		}
		case MtgsReset:
			if (GSreset)
				GSreset();
			return 1;
		case MtgsSoftReset:
			if (GSgifSoftReset)
				GSgifSoftReset(header.word[1]);
			return 1;
		case MtgsFrameLimitChanged:
			return 1;
		case MtgsGameCrc:
			GSsetGameCRC(header.word[1], 0);
			return 1;
		default:
			OrvexAssertMsg(false, L"The GS ring holds a command that is never written.");
			return 1;
	}
}

void MtgsThread::ExecuteVsync(const MtgsRingEntry* data)
{
	const u8* bytes = reinterpret_cast<const u8*>(data);
	std::memcpy(gsPluginRegs, bytes, VsyncRegisterBytes);
	std::memcpy(&gsPluginRegs[GS_CSR], bytes + VsyncRegisterBytes, 4);
	std::memcpy(&gsPluginRegs[GS_IMR], bytes + VsyncRegisterBytes + 4, 4);
	std::memcpy(&gsPluginRegs[GS_SIGLBLID], bytes + VsyncRegisterBytes + 8, 8);

	u32 csrWord;
	std::memcpy(&csrWord, bytes + VsyncRegisterBytes, 4);
	GSvsync(static_cast<int>(csrWord & 0x2000));

	const GsConfig& gs = emuConfig.gs;
	if (!gs.FrameSkipEnable)
	{
		if (frameSkipActive)
		{
			GSsetFrameSkip(0);
			frameSkipActive = false;
		}
	}
	else
	{
		GSsetFrameSkip(frameSkipActive ? 1 : 0);
		if (frameSkipActive)
		{
			if (static_cast<u32>(++framesSkipped) >= gs.FramesToSkip)
			{
				framesSkipped = 0;
				frameSkipActive = false;
			}
		}
		else if (static_cast<u32>(++framesDrawn) >= gs.FramesToDraw)
		{
			framesDrawn = 0;
			frameSkipActive = true;
		}
	}

	// A plug-in that owns its window pumps the PAD's messages with it.
	if (!GSopen2 && PADupdate)
		PADupdate(0);
	ServiceStateRequests();
}

// ------------------------------------------------------------------------------------------
// Producer waits

// Sequentially consistent, so that the store comes before the producer's next look at busy.
void MtgsThread::PublishWritePos(u32 pos)
{
	writePos.store(pos);
}

void MtgsThread::WakeConsumer()
{
	if (!busy)
		eventSemaphore.Post();
	queuedSinceWake = 0;
}

// A GS thread that never started or has ended never drains the ring; one that is parked
// (paused or suspended) does once it is resumed.
bool MtgsThread::ConsumerCannotDrain()
{
	return !IsRunning() || GetMode() == ThreadMode_NoThread;
}

void MtgsThread::DropQueuedPackets()
{
	const u32 rp = readPos.load();
	const u32 wp = writePos.load();
	if (!droppedWarned)
	{
		ConsoleWarning(MainConsole, "MTGS: the GS thread is not running; %u queued ring entries dropped.",
			(wp - rp) & MtgsRingMask);
		droppedWarned = true;
	}
	readPos.store(wp, std::memory_order_release);
	signalRingEnable.store(0);
	signalRingPosition.store(0);
}

template <typename StillWaiting>
void MtgsThread::WaitForRingSpace(u32 amount, StillWaiting stillWaiting)
{
	const bool sleepOnSemaphore = amount > SpinWaitLimit;
	if (sleepOnSemaphore)
		signalRingPosition.store(static_cast<s32>(amount));
	else
		WakeConsumer();
	u32 spins = 0;
	while (stillWaiting())
	{
		RethrowCapturedError();
		if (ConsumerCannotDrain())
		{
			DropQueuedPackets();
			return;
		}
		if (sleepOnSemaphore)
		{
			signalRingEnable.exchange(1);
			WakeConsumer();
			ringSpaceSemaphore.WaitWithTimeout(wxTimeSpan::Milliseconds(RingWaitCheckMs));
		}
		else if (++spins < SpinsBeforeSleeping)
			cpuPause();
		else
		{
			WakeConsumer();
			HostSleepMs(1);
		}
	}
	// The consumer may still count down for a wait that ended on its own.
	signalRingEnable.exchange(0);
}

// ------------------------------------------------------------------------------------------
// The producer

u32 MtgsThread::BeginPacket(u32 size, MtgsCommand command)
{
	const u32 wp = writePos.load(std::memory_order_relaxed);
	const u32 end = wp + size + 1;
	if (end < MtgsRingSize)
	{
		const u32 rp = readPos.load(std::memory_order_acquire);
		if (wp < rp && end >= rp)
		{
			const u32 amount = std::max((ringEnd - rp + wp) >> 2, size + 2);
			WaitForRingSpace(amount, [&] {
				const u32 now = readPos.load(std::memory_order_acquire);
				return wp < now && end >= now;
			});
		}
	}
	else if (end > MtgsRingSize)
		RestartRing(size + 1);
	else
	{
		// The packet ends exactly at the ring's end: writePos will become 0, which must not
		// meet a consumer that still has to read from 0.
		const u32 rp = readPos.load(std::memory_order_acquire);
		if (rp > wp || rp == 0)
		{
			const u32 amount = std::max((rp > wp ? ringEnd - rp + wp : MtgsRingSize) >> 2, size + 2);
			WaitForRingSpace(amount, [&] {
				const u32 now = readPos.load(std::memory_order_acquire);
				return wp < now || now == 0;
			});
		}
		queuedVsyncs = 0;
		ringEnd = MtgsRingSize;
	}

	const u32 at = writePos.load(std::memory_order_relaxed);
	mtgsRing[at].word[0] = command;
	mtgsRing[at].word[1] = size;
	packetSize = size;
	packetStart = at + 1;
	return size;
}

u32 MtgsThread::PrepareGifPacket(int path, const u8* data, u32 available, bool fromVu1Memory)
{
	const u32 size = gifPathParse(path, data, available, fromVu1Memory);
	return BeginPacket(size, static_cast<MtgsCommand>(MtgsPath1Data + path));
}

void MtgsThread::CommitPacket()
{
	PublishWritePos((packetStart + packetSize) & MtgsRingMask);
	if (emuConfig.gs.SynchronousMTGS)
		WaitForIdle();
	else if (!busy)
	{
		queuedSinceWake += static_cast<s32>(packetSize);
		if (queuedSinceWake > WakeAfterQwords)
		{
			eventSemaphore.Post();
			queuedSinceWake = 0;
		}
	}
	packetSize = 0;
}

void MtgsThread::PostOneEntry(u32 command, u32 arg1, u32 arg2, bool writeWord3)
{
	const u32 wp = writePos.load(std::memory_order_relaxed);
	const u32 next = (wp + 1) & MtgsRingMask;
	if (next == 0)
	{
		queuedVsyncs = 0;
		ringEnd = MtgsRingSize;
	}
	if (next == readPos.load(std::memory_order_acquire))
	{
		const u32 amount = (ringEnd - readPos.load() + next) >> 2;
		WaitForRingSpace(amount, [&] { return next == readPos.load(std::memory_order_acquire); });
	}
	mtgsRing[wp].word[0] = command;
	mtgsRing[wp].word[1] = arg1;
	mtgsRing[wp].word[2] = arg2;
	if (writeWord3)
		mtgsRing[wp].word[3] = 0;
	PublishWritePos(next);

	if (emuConfig.gs.SynchronousMTGS)
		WaitForIdle();
	else
		queuedSinceWake += 1;
}

void MtgsThread::PostCommand(MtgsCommand command, u32 arg1, u32 arg2)
{
	PostOneEntry(command, arg1, arg2, true);
}

void MtgsThread::PostPointerCommand(u32 mode, void* pointer)
{
	PostOneEntry(MtgsFreeze, mode, static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)), false);
}

void MtgsThread::PostVsync()
{
	BeginPacket(MtgsVsyncSize, MtgsVsync);
	u8* bytes = reinterpret_cast<u8*>(&mtgsRing[packetStart]);
	std::memcpy(bytes, GsPrivRegisters, VsyncRegisterBytes);
	std::memcpy(bytes + VsyncRegisterBytes, &GsPrivRegisters[GS_CSR], 4);
	std::memcpy(bytes + VsyncRegisterBytes + 4, &GsPrivRegisters[GS_IMR], 4);
	std::memcpy(bytes + VsyncRegisterBytes + 8, &GsPrivRegisters[GS_SIGLBLID], 8);
	CommitPacket();

	// At the second vsync queued since the last restart the EE waits until the GS thread has
	// reached the current lap: it runs at most about one frame ahead.
	if (queuedVsyncs > 0)
		RestartRing(0);
	else
	{
		queuedVsyncs++;
		WakeConsumer();
	}
}

void MtgsThread::RestartRing(u32 entries)
{
	const u32 wp = writePos.load(std::memory_order_relaxed);
	if (wp == 0)
		return;
	WakeConsumer();
	const u32 rp = readPos.load(std::memory_order_acquire);
	if (rp > wp || rp <= entries)
	{
		const u32 amount = rp > wp ? ringEnd - rp + entries + 1 : entries - rp + 1;
		WaitForRingSpace(amount, [&] {
			const u32 now = readPos.load(std::memory_order_acquire);
			return now > wp || now <= entries;
		});
	}
	mtgsRing[wp].word[0] = MtgsRingRestart;
	ringEnd = wp;
	PublishWritePos(0);
	queuedVsyncs = 0;
	if (emuConfig.gs.SynchronousMTGS)
		WaitForIdle();
}

void MtgsThread::WaitForIdle()
{
	const SysThreadMode now = GetMode();
	if (!IsRunning() || now == ThreadMode_NoThread || now == ThreadMode_Suspended)
	{
		// A GS thread that ended with an error still reports it here.
		RethrowCapturedError();
		return;
	}
	if (readPos.load(std::memory_order_acquire) != writePos.load(std::memory_order_relaxed))
	{
		WakeConsumer();
		RethrowCapturedError();
		u32 spins = 0;
		while (readPos.load(std::memory_order_acquire) != writePos.load(std::memory_order_relaxed))
		{
			// A consumer that is working holds busyMutex; one that is parked or not yet awake
			// does not, so the wait then sleeps instead of spinning on the mutex.
			if (busy)
				busyMutex.Wait();
			else if (++spins < SpinsBeforeSleeping)
				cpuPause();
			else
			{
				WakeConsumer();
				HostSleepMs(1);
			}
			RethrowCapturedError();
			if (ConsumerCannotDrain())
			{
				DropQueuedPackets();
				break;
			}
		}
	}
	std::memcpy(gsPluginRegs, GsPrivRegisters, sizeof(gsPluginRegs));
}

void MtgsThread::ResetGS()
{
	// Drops everything queued; the reset runs only after WaitForIdle, with the consumer idle.
	readPos.store(writePos.load(std::memory_order_relaxed), std::memory_order_release);
	PostCommand(MtgsReset, 0, 0);
	PostCommand(MtgsFrameSkipOff, 0, 0);
	WakeConsumer();
	gifPathReset();
}
