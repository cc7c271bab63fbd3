// Savestate slots and files: the GUI thread's commands check and post; the executor pauses the
// core thread and copies the machine into memory (or reads a file and thaws it); a writer
// thread compresses the copy to disk while the machine runs again.
#pragma once

#include "SysExecutor.h"
#include "Utilities/SafeArray.h"
#include "Utilities/rvThread.h"

#include <memory>
#include <wx/string.h>

// The current slot, 0 to 9.
extern int saveSlot;

// Commands (GUI thread).
void States_FreezeCurrentSlot();
void States_DefrostCurrentSlot();
void States_CycleSlotForward();
void States_CycleSlotBackward();
void SelectSaveSlot();
void SaveSlotToFile(int slot);
void LoadSlotFromFile(int slot);

// Any thread; the work runs on the executor (and the writer thread).
void ZipStateToFile(const wxString& fileName);
void UnzipStateFromFile(const wxString& fileName);

// A state file's uncompressed size is refused above this, well over the largest one written
// (its header and a body of 0x2b00000 bytes and a little more).
static const int SaveStateFileSizeCap = 0x8000000;

// An input stream over a gzip file.
class GzipReadStream
{
public:
	// Throws CannotCreateStream when the file cannot be opened.
	explicit GzipReadStream(const wxString& fileName);
	~GzipReadStream();
	GzipReadStream(const GzipReadStream&) = delete;
	GzipReadStream& operator=(const GzipReadStream&) = delete;

	// Exactly size bytes; a short read is a SaveStateLoadError, a damaged stream a BadStream.
	void Read(void* data, int size);
	// Up to size bytes; fewer only at the clean end of the stream. A cut or damaged stream
	// throws BadStream.
	int ReadSome(void* data, int size);
	const wxString& GetStreamName() const { return name; }

private:
	void ThrowIfDamaged();

	wxString name;
	void* file = nullptr; // gzFile
};

// Reads and checks the signature and version word that start a state file.
void CheckSaveStateHeader(GzipReadStream& stream);

// The uncompressed content past the header, checked to the end of the stream: what a load
// thaws. Throws before allocating past SaveStateFileSizeCap.
void ReadSaveStateBody(GzipReadStream& stream, SafeArray<u8>& buffer);

// Writer threads: counted as pending saves, each removes itself through the application.
class CompressThreadBase : public Threading::rvThread
{
public:
	typedef void HeaderWriter(CompressThreadBase& stream);
	CompressThreadBase(const wxString& fileName, SafeArray<u8>* buffer, HeaderWriter* writeHeader);
	~CompressThreadBase() override;

	virtual void Write(const void* data, int size) = 0;
	const wxString& GetStreamName() const { return fileName; }
	// Counts a pending save of the application (once); cleared again when the object dies.
	void CountPendingSave();

protected:
	void LeaveThread() override;

	wxString fileName;
	std::unique_ptr<SafeArray<u8>> buffer;
	HeaderWriter* writeHeader;
	bool pendingSaveCounted = false;
	bool writerInFlight = false;
};

class SaveStateZipThread : public CompressThreadBase
{
public:
	using CompressThreadBase::CompressThreadBase;
	~SaveStateZipThread() override;
	void Write(const void* data, int size) override;

protected:
	void ExecuteTask() override;
	void CloseFile();

	void* gzfile = nullptr; // gzFile
};

class VmStateZipThread : public SaveStateZipThread
{
public:
	using SaveStateZipThread::SaveStateZipThread;
	~VmStateZipThread() override;

protected:
	void EnterThread() override;
	void LeaveThread() override;
};

// Writes the signature and the version word.
void WriteSaveStateHeader(CompressThreadBase& stream);

// Writer threads started and not yet finished with their files; a load waits for none.
int SaveStateWritersInFlight();

// The state buffer a save's two executor events share: the download fills it, the writer
// takes it; a failed download empties the slot.
typedef std::shared_ptr<std::unique_ptr<SafeArray<u8>>> SavestateBufferSlot;

// Executor events.
class SysExecEvent_ClearSavingLoadingFlag : public SysExecEvent
{
public:
	SysExecEvent_ClearSavingLoadingFlag* Clone() const override { return new SysExecEvent_ClearSavingLoadingFlag(*this); }
	wxString Name() const override { return L"ClearSavingLoadingFlag"; }

protected:
	void Invoke() override;
};

class SysExecEvent_DownloadState : public SysExecEvent
{
public:
	explicit SysExecEvent_DownloadState(const SavestateBufferSlot& buffer) : buffer(buffer) {}
	SysExecEvent_DownloadState* Clone() const override { return new SysExecEvent_DownloadState(*this); }
	wxString Name() const override { return L"VM_Download"; }
	bool RunsWhenQuitting() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void Invoke() override;

private:
	SavestateBufferSlot buffer; // owned by the writer's event
};

class SysExecEvent_ZipToDisk : public SysExecEvent
{
public:
	SysExecEvent_ZipToDisk(const wxString& fileName, const SavestateBufferSlot& buffer)
		: fileName(fileName)
		, buffer(buffer)
	{
	}
	SysExecEvent_ZipToDisk* Clone() const override { return new SysExecEvent_ZipToDisk(*this); }
	wxString Name() const override { return L"VM_ZipToDisk"; }
	bool RunsWhenQuitting() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void Invoke() override;

private:
	wxString fileName;
	// Clones share the buffer; the one that runs hands it to the writer.
	SavestateBufferSlot buffer;
};

class SysExecEvent_UnzipFromDisk : public SysExecEvent
{
public:
	explicit SysExecEvent_UnzipFromDisk(const wxString& fileName = wxString()) : fileName(fileName) {}
	SysExecEvent_UnzipFromDisk* Clone() const override { return new SysExecEvent_UnzipFromDisk(*this); }
	wxString Name() const override { return L"VM_UnzipFromDisk"; }

protected:
	void Invoke() override;

private:
	wxString fileName;
};
