// The savestate stream: one freeze routine per emulated unit serves both directions through
// StateStream::FreezeMem; StateWriter appends the machine to a growable buffer, StateReader
// reads it back, checking every size it takes from the (outside) data.
#pragma once

#include "Utilities/SafeArray.h"
#include "Utilities/Types.h"

#include <wx/string.h>

// The version word of the state body, the same as the savestate file header's.
static const u32 SaveStateVersion = 0x8b4c0000;

// Section ids of a state body.
enum SaveStateSectionId : s32
{
	SaveStateSection_BiosVersion = 0,
	SaveStateSection_MainMemory = 1,
	SaveStateSection_HardwareRegisters = 2,
	SaveStateSection_Plugin = 3,
	SaveStateSection_End = -1,
	SaveStateSection_EndAlternate = -2,  // accepted when reading
};

static const int SaveStateTagSize = 32;
static const s32 SaveStateBiosVersionSize = 128;
static const s32 SaveStateMainMemorySize = 0x2224100;

class StateStream
{
public:
	explicit StateStream(SafeArray<u8>& buffer);
	virtual ~StateStream() = default;
	StateStream(const StateStream&) = delete;
	StateStream& operator=(const StateStream&) = delete;

	// The whole machine, section by section; the result is the last section step's (false).
	virtual bool FreezeAll();
	// Moves size bytes between the data and the buffer at the position and advances it.
	virtual void FreezeMem(void* data, int size) = 0;
	virtual bool IsSaving() const = 0;
	bool IsLoading() const { return !IsSaving(); }

	template <typename T>
	void Freeze(T& value)
	{
		FreezeMem(&value, sizeof(T));
	}

	// Passes a zero-padded 32-byte tag; when loading, a different tag is a corrupt state.
	void FreezeTag(const char* name);
	// Room (writer) or presence (reader) of a block of size bytes at the position, which a
	// caller then fills or reads in place and passes with CommitBlock.
	void PrepBlock(int size);
	u8* GetBlockPtr() { return buffer.GetPtr(position); }
	void CommitBlock(int size) { position += size; }

	s32 GetPosition() const { return position; }
	u32 GetVersion() const { return version; }

	// A load error that names the section being read; units checking their own blocks use it.
	[[noreturn]] void ThrowCorrupt(const wxString& diagnostic) const;

protected:
	bool FreezeNextSection();
	void FreezeSectionEnd(s32 sizeFieldEnd, s32 storedSize, const char* name);
	void FreezeBiosVersion();
	void FreezeMainMemory();
	void FreezeRegisters();
	void FreezeFixedSection(const char* name, s32 size, void (StateStream::*body)());
	void FreezeSizedSection(const char* tag, const char* name, void (StateStream::*body)());
	void FreezePluginSection();
	void SkipUnknownSection();

	SafeArray<u8>& buffer;
	char tagBuffer[SaveStateTagSize];
	u32 version;
	s32 position = 0;
	s32 sectionId = SaveStateSection_Plugin + 1;
	s32 pluginIndex = 0;
	bool biosCompared = false;
	// For messages: the section being read or written.
	const char* sectionName = "";
};

class StateWriter : public StateStream
{
public:
	explicit StateWriter(SafeArray<u8>& buffer);
	bool FreezeAll() override;
	void FreezeMem(void* data, int size) override;
	bool IsSaving() const override { return true; }
};

class StateReader : public StateStream
{
public:
	explicit StateReader(SafeArray<u8>& buffer);
	void FreezeMem(void* data, int size) override;
	bool IsSaving() const override { return false; }
};

// The full path of a slot's savestate file: "%8.8X.%3.3d" of the disc CRC and the slot, in
// the savestates folder.
wxString SaveStateFile(int slot);
