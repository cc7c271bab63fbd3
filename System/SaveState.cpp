// The savestate stream: the section format of a state body, the order in which the machine is
// frozen, and the checks of everything a reader takes from the state (which is outside input:
// no size read from it is used before it is checked against the data that is really there).
#include "SaveState.h"

#include "EmuConfig.h"
#include "SysSettings.h"
#include "Bios.h"
#include "PluginManager.h"
#include "SysCpuProviders.h"
#include "ee/Counters.h"
#include "ee/Dma.h"
#include "ee/EventTest.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "ee/InterpCop0.h"
#include "ee/Deci2.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "ee/SprDma.h"
#include "iop/cdvd/CdvdDrive.h"
#include "iop/cdvd/Cdrom.h"
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "ipu/IpuDma.h"
#include "ipu/IpuState.h"
#include "vif/Vif.h"
#include "vu/VuRegisters.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Threading.h"
#include "Utilities/Translation.h"

#include <wx/filename.h>

#include <cstring>
#include <string>

// The records the hardware section writes whole: their sizes are the savestate format.
static_assert(sizeof(R5900Registers) == 984 && sizeof(R3000Registers) == 792, "cpuRegs block");
static_assert(sizeof(R5900FpuRegisters) == 264 && sizeof(eeTlb) == 2304, "cpuRegs block");
static_assert(sizeof(SifState) == 560, "SIFdma block");
static_assert(sizeof(VifState) == 120, "EE-Subsystems block");
static_assert(sizeof(ipuDmaFlags) == 4 && sizeof(IpuDmaStatus) == 20, "IPUdma block");
static_assert(sizeof(spr0Finished) + sizeof(spr1Finished) + sizeof(spr0MfifoPending) == 6, "SPRdma block");
static_assert(sizeof(Sio2State) == 8628, "sio2 block");
static_assert(sizeof(CdromState) == 39348, "cdrom block");
static_assert(sizeof(deci2Addr) + sizeof(deci2Handler) + sizeof(deci2Buffer) == 264, "deci2 block");
static_assert(sizeof(iopPendingEeCycles) + sizeof(iopLastSyncEeCycle) + sizeof(eeNextEventCycle)
		+ sizeof(iopNextEventCycle) + sizeof(eeCountLastCycle) + sizeof(eePerfLastCycle) == 28,
	"Cycles block");

namespace
{
	const u32 iopSifAreaOffset = IOP_RAM_SIZE + 0x10000;
	const u32 iopSifAreaSize = 0x100;
	static_assert(iopSifAreaOffset + iopSifAreaSize == IOP_MEMORY_BLOCK_SIZE, "the SIF area ends the IOP block");

	// Section 1, in order.
	static_assert(EEMEM_RAM_SIZE + EEMEM_SCRATCHPAD_SIZE + sizeof(EeHwRegisterBlock) + IOP_RAM_SIZE + sizeof(iopHw)
			+ iopSifAreaSize == SaveStateMainMemorySize,
		"the MainMemory section's size");

	const s32 sizePlaceholder = 0xDEAD;
	const int pluginCount = PluginId_Count;

	const char* const invalidStateText = "The savestate data is invalid or corrupted.";

	// The UTF-8 text of a BIOS description in a 128-byte field: cut at a character boundary so
	// that at least one zero byte remains.
	void FillBiosField(char (&field)[SaveStateBiosVersionSize], const wxString& description)
	{
		std::memset(field, 0, sizeof(field));
		const wxScopedCharBuffer utf8 = description.utf8_str();
		size_t length = std::strlen(utf8.data());
		if (length > sizeof(field) - 1)
		{
			length = sizeof(field) - 1;
			while (length > 0 && (static_cast<u8>(utf8.data()[length]) & 0xc0) == 0x80)
				--length;
		}
		std::memcpy(field, utf8.data(), length);
	}

	std::string FieldText(const char* field, size_t size)
	{
		return std::string(field, strnlen(field, size));
	}
}

// ------------------------------------------------------------------------------------------
// StateStream

StateStream::StateStream(SafeArray<u8>& buffer)
	: buffer(buffer)
	, version(SaveStateVersion)
{
	std::memset(tagBuffer, 0, sizeof(tagBuffer));
}

void StateStream::ThrowCorrupt(const wxString& diagnostic) const
{
	Exception::SaveStateLoadError error;
	error.diagnosticMsg = diagnostic;
	error.userMsg = TranslateText(invalidStateText);
	throw error;
}

bool StateStream::FreezeAll()
{
	if (IsSaving())
	{
		sectionId = SaveStateSection_BiosVersion;
		pluginIndex = 0;
	}
	while (FreezeNextSection())
	{
	}
	return false;
}

void StateStream::FreezeTag(const char* name)
{
	std::memset(tagBuffer, 0, sizeof(tagBuffer));
	std::strncpy(tagBuffer, name, sizeof(tagBuffer) - 1);
	FreezeMem(tagBuffer, sizeof(tagBuffer));

	// All 32 bytes: the writer zero-pads, so anything after the name is damage too.
	char expected[SaveStateTagSize] = {};
	std::strncpy(expected, name, sizeof(expected) - 1);
	if (std::memcmp(tagBuffer, expected, sizeof(expected)) != 0)
	{
		Exception::SaveStateLoadError error;
		error.diagnosticMsg = wxString("Savestate data corruption detected while reading tag: ") + name;
		throw error;
	}
}

void StateStream::PrepBlock(int size)
{
	if (size < 0 || static_cast<s64>(position) + size > buffer.GetSize())
	{
		if (IsLoading() || size < 0)
			ThrowCorrupt(wxString::Format("Savestate data ends inside section '%s' (a block of %d bytes at %d).",
				sectionName, size, position));
		buffer.ExactAlloc(position + size);
	}
}

// A section whose size is fixed: a stored size that differs fails before the body is touched.
void StateStream::FreezeFixedSection(const char* name, s32 size, void (StateStream::*body)())
{
	sectionName = name;
	FreezeTag(name);
	s32 storedSize = size;
	Freeze(storedSize);
	if (storedSize != size)
		ThrowCorrupt(wxString::Format("Invalid size encountered on %s section.", name));
	(this->*body)();
}

// A section whose size field is patched after its body: the reader checks that the body took
// exactly the stored size.
void StateStream::FreezeSizedSection(const char* tag, const char* name, void (StateStream::*body)())
{
	sectionName = name;
	FreezeTag(tag);
	s32 storedSize = sizePlaceholder;
	Freeze(storedSize);
	const s32 sizeFieldEnd = position;
	(this->*body)();
	FreezeSectionEnd(sizeFieldEnd, storedSize, name);
}

void StateStream::FreezePluginSection()
{
	Freeze(pluginIndex);
	if (pluginIndex < 0 || pluginIndex >= pluginCount)
		ThrowCorrupt(wxString::Format("Invalid plugin index %d encountered on section 'Plugins'.", pluginIndex));
	corePlugins.Freeze(static_cast<PluginId>(pluginIndex), *this);
}

void StateStream::FreezeSectionEnd(s32 sizeFieldEnd, s32 storedSize, const char* name)
{
	const s32 length = position - sizeFieldEnd;
	if (IsSaving())
		std::memcpy(buffer.GetPtr(sizeFieldEnd - 4), &length, sizeof(length));
	else if (storedSize != length)
		ThrowCorrupt(wxString::Format("Invalid size encountered on section '%s'.", name));
}

void StateStream::SkipUnknownSection()
{
	FreezeMem(tagBuffer, sizeof(tagBuffer));
	tagBuffer[sizeof(tagBuffer) - 1] = 0;
	s32 size = 0;
	Freeze(size);
	ConsoleWarning(MainConsole, "Warning: Unknown tag encountered while loading savestate; going to ignore it!\n\tTagname: %s, Size: %d",
		tagBuffer, size);
	if (size < 0 || static_cast<s64>(position) + size > buffer.GetSize())
		ThrowCorrupt(wxString::Format("Invalid size encountered on unknown section '%s'.", tagBuffer));
	position += size;
}

bool StateStream::FreezeNextSection()
{
	sectionName = "section id";
	Freeze(sectionId);

	switch (sectionId)
	{
		case SaveStateSection_End:
		case SaveStateSection_EndAlternate:
			return false;

		case SaveStateSection_BiosVersion:
			FreezeFixedSection("BiosVersion", SaveStateBiosVersionSize, &StateStream::FreezeBiosVersion);
			++sectionId;
			break;

		case SaveStateSection_MainMemory:
			FreezeFixedSection("MainMemory", SaveStateMainMemorySize, &StateStream::FreezeMainMemory);
			++sectionId;
			break;

		case SaveStateSection_HardwareRegisters:
			FreezeSizedSection("HardwareRegisters", "HardwareRegisters", &StateStream::FreezeRegisters);
			++sectionId;
			break;

		case SaveStateSection_Plugin:
			FreezeSizedSection("Plugin", "Plugins", &StateStream::FreezePluginSection);
			if (++pluginIndex == pluginCount)
				sectionId = SaveStateSection_End;
			break;

		default:
			// Only a reader gets here: the writer produces the sections above alone.
			sectionName = "unknown";
			SkipUnknownSection();
			break;
	}

	// Long saves and loads on the GUI thread keep the GUI responsive.
	if (Threading::UseGuiWait())
		Threading::YieldGui();
	return true;
}

void StateStream::FreezeBiosVersion()
{
	wxString description;
	biosDescribeFile(emuConfig.biosFile.GetFullPath(), description);

	char stored[SaveStateBiosVersionSize];
	char current[SaveStateBiosVersionSize];
	FillBiosField(stored, description);
	FillBiosField(current, description);

	// The size field of 128 is already written: a writer always writes the body with it, even
	// on a second pass of the same stream.
	FreezeMem(stored, sizeof(stored));

	if (!biosCompared && std::memcmp(stored, current, sizeof(stored)) != 0)
	{
		ConsoleWriteLine(MainConsole, "%s", "");
		{
			ConsoleIndentGuard indent(1);
			ConsoleError(MainConsole, "Warning: BIOS Version Mismatch, savestate may be unstable!");
		}
		ConsoleIndentGuard indent(2);
		ConsoleError(MainConsole, "Current Version:   %s\nSavestate Version: %s\n",
			FieldText(current, sizeof(current)).c_str(), FieldText(stored, sizeof(stored)).c_str());
	}
	biosCompared = true;
}

void StateStream::FreezeMainMemory()
{
	if (IsLoading())
		SysClearExecutionCache();

	FreezeMem(eeMemory + EEMEM_RAM, EEMEM_RAM_SIZE);
	FreezeMem(eeMemory + EEMEM_SCRATCHPAD, EEMEM_SCRATCHPAD_SIZE);
	FreezeMem(eeHwRegs.image, sizeof(eeHwRegs.image));
	FreezeMem(iopRam, IOP_RAM_SIZE);
	FreezeMem(iopHw, sizeof(iopHw));
	FreezeMem(iopRam + iopSifAreaOffset, iopSifAreaSize);
}

// The units' blocks in their fixed order. A unit that keeps state of its own adds its freeze
// routine at its step here.
void StateStream::FreezeRegisters()
{
	if (IsLoading())
		SysClearExecutionCache();

	FreezeTag("cpuRegs");
	Freeze(eeRegs);
	Freeze(iopRegs);
	Freeze(eeFpuRegs);
	FreezeMem(eeTlb, sizeof(eeTlb));
	// Mapping an entry walks its page mask: a mask no TLB write can produce would walk for ever.
	if (IsLoading())
	{
		for (int i = 0; i < R5900TlbEntryCount; ++i)
			if (eeTlb[i].Mask > 0xfff)
				ThrowCorrupt(wxString::Format("Invalid TLB entry %d encountered on section 'HardwareRegisters'.", i));
	}

	FreezeTag("Cycles");
	Freeze(iopPendingEeCycles);
	Freeze(iopLastSyncEeCycle);
	Freeze(eeNextEventCycle);
	Freeze(iopNextEventCycle);
	Freeze(eeCountLastCycle);
	FreezeMem(eePerfLastCycle, sizeof(eePerfLastCycle));

	FreezeTag("EE-Subsystems");
	eeCountersFreeze(*this);
	gsRegsFreeze(*this);
	vuStateFreeze(*this);
	vifDmaFreeze(*this);
	vifTransferFreeze(*this, 1);

	FreezeTag("SIFdma");
	// The FIFO counts size the copies of the transfer loops: refuse them before they are used.
	SifState sifStates[2] = {sif0, sif1};
	Freeze(sifStates[0]);
	Freeze(sifStates[1]);
	if (IsLoading())
	{
		for (const SifState& sif : sifStates)
			if (sif.fifo.count < 0 || sif.fifo.count > 128)
				ThrowCorrupt(wxString::Format("Invalid SIF FIFO count %d encountered on section 'SIFdma'.", sif.fifo.count));
		sif0 = sifStates[0];
		sif1 = sifStates[1];
	}
	ipuStateFreeze(*this);

	FreezeTag("IPUdma");
	Freeze(ipuDmaFlags);
	Freeze(ipuDmaStatus);
	gifDmaFreeze(*this);

	FreezeTag("SPRdma");
	Freeze(spr0Finished);
	Freeze(spr1Finished);
	Freeze(spr0MfifoPending);

	FreezeTag("IOP-Subsystems");
	psxCounterStateFreeze(*this);
	sioStateFreeze(*this);

	sio2StateFreeze(*this);

	cdromStateFreeze(*this);
	cdvdStateFreeze(*this);

	FreezeTag("deci2");
	Freeze(deci2Addr);
	Freeze(deci2Handler);
	FreezeMem(deci2Buffer, sizeof(deci2Buffer));

	if (IsLoading())
	{
		for (int i = 0; i < R5900TlbEntryCount; ++i)
			cop0MapTlbEntry(i);
		UpdateVSyncRate();
	}
}

// ------------------------------------------------------------------------------------------
// StateWriter and StateReader

StateWriter::StateWriter(SafeArray<u8>& buffer)
	: StateStream(buffer)
{
}

bool StateWriter::FreezeAll()
{
	// A normal save never reallocates: the main memory alone is 0x2224100 bytes.
	buffer.chunkSize = 0x200000;
	if (buffer.GetSize() < 0x2b00000)
		buffer.ExactAlloc(0x2b00000);
	return StateStream::FreezeAll();
}

void StateWriter::FreezeMem(void* data, int size)
{
	PrepBlock(size);
	if (size == 0)
		return;
	std::memcpy(buffer.GetPtr(position), data, size);
	position += size;
}

StateReader::StateReader(SafeArray<u8>& buffer)
	: StateStream(buffer)
{
}

void StateReader::FreezeMem(void* data, int size)
{
	PrepBlock(size);
	if (size == 0)
		return;
	std::memcpy(data, buffer.GetPtr(position), size);
	position += size;
}

wxString SaveStateFile(int slot)
{
	return wxFileName(sysAppPaths().savestatesFolder, wxString::Format("%8.8X.%3.3d", bootElfCrc, slot)).GetFullPath();
}
