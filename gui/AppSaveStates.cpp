// Savestate slots and files. The rules that keep the user's game: a slot file is replaced only
// by a complete new one (written beside it, put on disk, renamed over it); a load reads and
// checks the whole file before the machine is paused, and a thaw that fails part-way loads the
// machine it interrupted back, so a bad file changes nothing.
#include "AppSaveStates.h"

#include "AppCoreThread.h"
#include "CoreThreadScopes.h"
#include "OrvexApp.h"
#include "MainFrame.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostFile.h"
#include "Utilities/Translation.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <wx/filename.h>
#include <zlib.h>

int saveSlot = 0;

namespace
{
	std::atomic<int> isSavingOrLoading{0};

	// Held by a running writer and by a load.
	Mutex& SaveStateBufferMutex()
	{
		static Mutex mutex;
		return mutex;
	}

	// Writers counted when the executor starts them, before their thread could take the
	// buffer mutex: a load that the executor runs next must not slip in between.
	std::mutex writersMutex;
	std::condition_variable writersDone;
	int writersInFlight = 0;

	void WriterStarted()
	{
		std::lock_guard<std::mutex> lock(writersMutex);
		++writersInFlight;
	}

	void WriterFinished()
	{
		std::lock_guard<std::mutex> lock(writersMutex);
		--writersInFlight;
		writersDone.notify_all();
	}

	void WaitForWriters()
	{
		std::unique_lock<std::mutex> lock(writersMutex);
		writersDone.wait(lock, [] { return writersInFlight == 0; });
	}

	const char signature[16] = "ORVEX Savestate";
	const int writePieceSize = 0x64000;
	const int readStepSize = 0x100000;

	rvEvtHandler* Executor()
	{
		rvEvtHandler* queue = AppExecutorQueue();
		if (!queue)
			ConsoleError(MainConsole, "(SaveState) There is no executor to run the savestate request.");
		return queue;
	}

	// On the GUI thread; posted from elsewhere.
	void OnGuiThread(void (*function)(bool), bool value)
	{
		if (Threading::IsGuiThread() || !wxTheApp)
			function(value);
		else
			wxTheApp->CallAfter([function, value] { function(value); });
	}

	void DisableRestartShutdown(bool)
	{
		UiDisableRestartShutdown();
	}

	wxString SlotFileName(int slot)
	{
		return SaveStateFile(slot);
	}

	Exception::SaveStateLoadError LoadError(const wxString& stream, const wxString& diagnostic, const char* user)
	{
		Exception::SaveStateLoadError error(stream);
		error.diagnosticMsg = diagnostic;
		error.userMsg = TranslateText(user);
		return error;
	}
}

// ------------------------------------------------------------------------------------------
// Commands

static void RunGuardedCommand(void (*action)(int))
{
	if (isSavingOrLoading.exchange(1))
	{
		ConsoleWriteLine(MainConsole, "Load or save action is already pending.");
		return;
	}
	if (GSchangeSaveState)
		GSchangeSaveState(saveSlot, SlotFileName(saveSlot).utf8_str());
	action(saveSlot);
	if (rvEvtHandler* queue = Executor())
		queue->PostIdle(SysExecEvent_ClearSavingLoadingFlag());
	else
		isSavingOrLoading.exchange(0);
}

void States_FreezeCurrentSlot()
{
	RunGuardedCommand(SaveSlotToFile);
}

void States_DefrostCurrentSlot()
{
	RunGuardedCommand(LoadSlotFromFile);
}

void States_CycleSlotForward()
{
	saveSlot = (saveSlot + 1) % 10;
	SelectSaveSlot();
}

void States_CycleSlotBackward()
{
	saveSlot = (saveSlot + 9) % 10;
	SelectSaveSlot();
}

void SelectSaveSlot()
{
	ConsoleWarning(MainConsole, " > Selected savestate slot %d", saveSlot);
	if (GSchangeSaveState)
		GSchangeSaveState(saveSlot, SlotFileName(saveSlot).mb_str());
}

static void PrintSlotLines(const char* action, int slot, const wxString& file)
{
	ConsoleWriteLineColored(MainConsole, 12, action, slot);
	ConsoleIndentGuard indent;
	ConsoleWriteLineColored(MainConsole, 12, "filename: %s", static_cast<const char*>(file.utf8_str()));
}

void SaveSlotToFile(int slot)
{
	const wxString file = SlotFileName(slot);
	PrintSlotLines("Saving savestate to slot %d...", slot, file);
	ZipStateToFile(file);
}

void LoadSlotFromFile(int slot)
{
	const wxString file = SlotFileName(slot);
	if (!wxFileExists(file))
	{
		ConsoleWarning(MainConsole, "Savestate slot %d is empty.", slot);
		return;
	}
	PrintSlotLines("Loading savestate from slot %d...", slot, file);
	UnzipStateFromFile(file);
}

void ZipStateToFile(const wxString& fileName)
{
	rvEvtHandler* queue = Executor();
	if (!queue)
		return;
	OnGuiThread(UiEnableStateMenus, false);
	SavestateBufferSlot buffer = std::make_shared<std::unique_ptr<SafeArray<u8>>>(new SafeArray<u8>(L"Zippable Savestate"));
	queue->Post(SysExecEvent_DownloadState(buffer));
	queue->Post(SysExecEvent_ZipToDisk(fileName, buffer));
}

void UnzipStateFromFile(const wxString& fileName)
{
	rvEvtHandler* queue = Executor();
	if (!queue)
		return;
	OnGuiThread(DisableRestartShutdown, false);
	queue->Post(SysExecEvent_UnzipFromDisk(fileName));
}

// ------------------------------------------------------------------------------------------
// Reading

GzipReadStream::GzipReadStream(const wxString& fileName)
	: name(fileName)
{
	// A FIFO or a device in place of the file would block the executor.
	gzFile opened = HostIsRegularFile(fileName.utf8_str()) ? gzopen(fileName.utf8_str(), "rb") : nullptr;
	if (!opened)
	{
		Exception::CannotCreateStream error(fileName);
		error.diagnosticMsg = L"Cannot open file for reading.";
		throw error;
	}
	gzbuffer(opened, readStepSize);
	file = opened;
}

GzipReadStream::~GzipReadStream()
{
	gzclose(static_cast<gzFile>(file));
}

void GzipReadStream::ThrowIfDamaged()
{
	int code = Z_OK;
	gzerror(static_cast<gzFile>(file), &code);
	// A cut stream ends with a short count like a clean end; only the error code tells.
	if (code != Z_OK)
		throw Exception::BadStream(name).SetMessages("Data read failed: Invalid or corrupted gzip archive.");
}

int GzipReadStream::ReadSome(void* data, int size)
{
	const int got = gzread(static_cast<gzFile>(file), data, static_cast<unsigned>(size));
	if (got < size)
		ThrowIfDamaged();
	if (got < 0)
		throw Exception::BadStream(name).SetMessages("Data read failed: Invalid or corrupted gzip archive.");
	return got;
}

void GzipReadStream::Read(void* data, int size)
{
	if (ReadSome(data, size) != size)
	{
		Exception::SaveStateLoadError error(name);
		error.diagnosticMsg = L"The savestate file ends early.";
		throw error;
	}
}

void CheckSaveStateHeader(GzipReadStream& stream)
{
	char read[sizeof(signature)];
	stream.Read(read, sizeof(read));
	// All 16 bytes: a signature without a zero byte must not be read past.
	if (std::memcmp(read, signature, sizeof(signature)) != 0)
		throw LoadError(stream.GetStreamName(), L"Unrecognized file signature while loading savestate.",
			"This is not a valid ORVEX savestate, or is from an older unsupported version of ORVEX.");

	u8 bytes[4];
	stream.Read(bytes, sizeof(bytes));
	const u32 version = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (u32(bytes[3]) << 24);
	if (version > SaveStateVersion)
		throw LoadError(stream.GetStreamName(),
			wxString::Format(L"Savestate uses an unsupported or unknown savestate version.\n(ORVEX ver=%x, state ver=%x)",
				SaveStateVersion, version),
			"Cannot load this savestate.  The state is from an incompatible edition of ORVEX that is either newer "
			"than this version, or is no longer supported.");
	if ((version & 0xffff0000) != SaveStateVersion)
		throw LoadError(stream.GetStreamName(),
			wxString::Format(L"Savestate uses an unknown (future?!) savestate version.\n(ORVEX ver=%x, state ver=%x)",
				SaveStateVersion, version),
			"Cannot load this savestate. The state is an unsupported version, likely created by a newer edition of ORVEX.");
}

void ReadSaveStateBody(GzipReadStream& stream, SafeArray<u8>& buffer)
{
	const int bodyCap = SaveStateFileSizeCap - 20;
	buffer.ExactAlloc(0x800000);
	int offset = 0;
	while (true)
	{
		const int step = std::min(readStepSize, bodyCap - offset);
		if (step == 0)
		{
			// At the cap: any byte more refuses the file before the buffer grows past it.
			u8 probe;
			if (stream.ReadSome(&probe, 1) == 0)
				break;
			throw LoadError(stream.GetStreamName(),
				wxString::Format(L"The savestate is larger than %d bytes uncompressed.", SaveStateFileSizeCap),
				"The savestate appears to be corrupt or incomplete.");
		}
		if (buffer.GetSize() < offset + step)
			buffer.ExactAlloc(offset + step);
		const int got = stream.ReadSome(buffer.GetPtr(offset), step);
		offset += got;
		if (got < step)
			break;
	}
}

// ------------------------------------------------------------------------------------------
// Writer threads

void WriteSaveStateHeader(CompressThreadBase& stream)
{
	stream.Write(signature, sizeof(signature));
	const u8 version[4] = {u8(SaveStateVersion), u8(SaveStateVersion >> 8), u8(SaveStateVersion >> 16),
		u8(SaveStateVersion >> 24)};
	stream.Write(version, sizeof(version));
}

int SaveStateWritersInFlight()
{
	std::lock_guard<std::mutex> lock(writersMutex);
	return writersInFlight;
}

CompressThreadBase::CompressThreadBase(const wxString& fileName, SafeArray<u8>* buffer, HeaderWriter* writeHeader)
	: rvThread(L"rvThread")
	, fileName(fileName)
	, buffer(buffer)
	, writeHeader(writeHeader)
{
}

CompressThreadBase::~CompressThreadBase()
{
	// A thread that never ran still holds its count.
	if (writerInFlight)
		WriterFinished();
	if (pendingSaveCounted)
		if (OrvexApp* app = GetOrvexApp())
			app->ClearPendingSave();
}

void CompressThreadBase::CountPendingSave()
{
	if (pendingSaveCounted)
		return;
	pendingSaveCounted = true;
	writerInFlight = true;
	WriterStarted();
	if (OrvexApp* app = GetOrvexApp())
		app->StartPendingSave();
}

void CompressThreadBase::LeaveThread()
{
	// Its file is in place (or the save failed): loads may go on, before the object's deletion
	// waits for the GUI thread's idle time.
	if (writerInFlight)
	{
		writerInFlight = false;
		WriterFinished();
	}
	rvThread::LeaveThread();
	if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->ScheduleThreadDeletion(this);
}

SaveStateZipThread::~SaveStateZipThread()
{
	WaitForEndInDestructor();
	CloseFile();
}

void SaveStateZipThread::CloseFile()
{
	if (gzfile)
		gzclose(static_cast<gzFile>(gzfile));
	gzfile = nullptr;
}

void SaveStateZipThread::Write(const void* data, int size)
{
	if (gzwrite(static_cast<gzFile>(gzfile), data, static_cast<unsigned>(size)) != size)
		throw Exception::BadStream(fileName).SetMessages("Write to zip file failed.");
}

void SaveStateZipThread::ExecuteTask()
{
	if (!buffer || buffer->GetSize() == 0)
		return;
	CountPendingSave();
	try
	{
		SleepTestCancel(3);
		const wxString temporary = fileName + L".tmp";
		gzfile = gzopen(temporary.utf8_str(), "wb");
		if (!gzfile)
			throw Exception::CannotCreateStream(fileName);
		gzbuffer(static_cast<gzFile>(gzfile), readStepSize);
		gzsetparams(static_cast<gzFile>(gzfile), 1, Z_FILTERED);

		writeHeader(*this);
		for (int at = 0; at < buffer->GetSize(); at += writePieceSize)
		{
			Write(buffer->GetPtr(at), std::min(writePieceSize, buffer->GetSize() - at));
			SleepTestCancel(2);
		}
		// The last data and the trailer go out here; a full disk may show only now.
		const int closed = gzclose(static_cast<gzFile>(gzfile));
		gzfile = nullptr;
		if (closed != Z_OK)
			throw Exception::BadStream(fileName).SetMessages("Write to zip file failed.");

		const wxString folder = wxFileName(fileName).GetPath().IsEmpty() ? wxString(L".") : wxFileName(fileName).GetPath();
		if (!HostReplaceFileDurably(temporary.utf8_str(), fileName.utf8_str(), folder.utf8_str()))
		{
			Exception::BadStream error(fileName);
			error.diagnosticMsg = L"Failed to move or copy the temporary archive to the destination filename.";
			error.userMsg = TranslateText("The savestate was not properly saved. The temporary file was created "
										  "successfully but could not be moved to its final resting place.");
			throw error;
		}
		ConsoleWriteLine(MainConsole, "(gzipThread) Data saved to disk without error.");
	}
	catch (const Exception::BaseException& ex)
	{
		// Nobody waits for this thread: its error is told here, then kept as the thread's.
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
		CloseFile();
		throw;
	}
}

VmStateZipThread::~VmStateZipThread()
{
	WaitForEndInDestructor();
}

void VmStateZipThread::EnterThread()
{
	SaveStateZipThread::EnterThread();
	SaveStateBufferMutex().AcquireWithoutYield();
}

void VmStateZipThread::LeaveThread()
{
	SaveStateBufferMutex().Release();
	SaveStateZipThread::LeaveThread();
}

// ------------------------------------------------------------------------------------------
// Executor events

void SysExecEvent_ClearSavingLoadingFlag::Invoke()
{
	isSavingOrLoading.exchange(0);
}

void SysExecEvent_DownloadState::Invoke()
{
	CoreThreadPauseScope paused;
	try
	{
		if (!coreThread.HasActiveMachine())
		{
			Exception::RuntimeError error;
			error.diagnosticMsg = L"SysExecEvent_DownloadState: Cannot freeze/download an invalid VM state!";
			error.userMsg = TranslateText("There is no active virtual machine state to download or save.");
			throw error;
		}
		StateWriter writer(**buffer);
		writer.FreezeAll();
	}
	catch (...)
	{
		// A part of a machine must never reach the disk: the writer finds no buffer.
		buffer->reset();
		throw;
	}
	OnGuiThread(UiEnableStateMenus, true);
	paused.AllowResume();
}

void SysExecEvent_ZipToDisk::Invoke()
{
	SafeArray<u8>* taken = buffer->release();
	const bool hasState = taken && taken->GetSize() > 0;
	VmStateZipThread* writer = new VmStateZipThread(fileName, taken, WriteSaveStateHeader);
	// Counted before the thread runs, so that a load posted after this save waits for it.
	if (hasState)
		writer->CountPendingSave();
	try
	{
		writer->Start();
	}
	catch (...)
	{
		delete writer;
		throw;
	}
}

void SysExecEvent_UnzipFromDisk::Invoke()
{
	WaitForWriters();
	MutexLock lock(SaveStateBufferMutex());

	// The whole file is read and checked while the machine still runs: a bad one changes nothing.
	SafeArray<u8> state(L"StateBuffer_UnzipFromDisk");
	{
		GzipReadStream stream(fileName);
		CheckSaveStateHeader(stream);
		ReadSaveStateBody(stream, state);
	}

	CoreThreadPauseScope paused;
	// The interrupted machine, loaded back when the thaw fails part-way.
	std::unique_ptr<SafeArray<u8>> previous;
	if (coreThread.HasActiveMachine())
	{
		previous.reset(new SafeArray<u8>(L"StateBuffer_PreviousMachine"));
		StateWriter writer(*previous);
		writer.FreezeAll();
	}
	try
	{
		coreThread.LoadStateFromBuffer(state);
	}
	catch (const Exception::BaseException& ex)
	{
		if (!previous)
			throw;
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
		coreThread.LoadStateFromBuffer(*previous);
		ConsoleWarning(MainConsole, "(SaveState) The machine that was running has been restored.");
		paused.AllowResume();
		throw;
	}
	paused.AllowResume();
}
