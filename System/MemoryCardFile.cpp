// The built-in memory-card component: each card is a host file of 528-byte pages (PS1 images
// with a header of 64 or 3904 bytes before the data). The SIO calls the table on the core
// thread; writes can only clear bits, as in the card's flash, and only an erase sets them.
#include "MemoryCardFile.h"
#include "SysAlert.h"
#include "SysSettings.h"
#include "EmuConfig.h"

#include "Utilities/Console.h"
#include "Utilities/SafeArray.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstring>
#include <new>

namespace
{
	// Serves memory-card requests from host files through a table of plain functions. newInstance
	// builds a component, and each table entry casts its first argument back to that component and
	// forwards to FileMemoryCard. Until Open has opened a card's file, card() yields null for it:
	// reads then give zeros, and writes and erases report success without storing anything. Reads,
	// writes and erases go through seekInside, which checks the bounds and skips a PS1 header.
	// Blank cards are built in a temporary file and renamed into place, so a failed creation
	// leaves no half-written card under the real name.
	const u32 PS1_CARD_SIZE = 0x20000;
	// 33792 bytes are 64 pages of 528 bytes and 4224 whole u64 words, so GetCrc never has to split
	// a word.
	const u32 MCD_CRC_CHUNK = 0x8400;

	// Bytes in front of the card data: PS1 images of two known lengths carry a header.
	u32 headerLength(s64 fileLength)
	{
		// The whole length must match: 131072 + 64 = 131136 bytes means a 64-byte header, while a
		// file one byte longer counts as having none.
		if (fileLength == PS1_CARD_SIZE + 64)
			return 64;
		if (fileLength == PS1_CARD_SIZE + 3904)
			return 3904;
		return 0;
	}

	wxString cardDisabledText(u32 index)
	{
		return wxString::Format(L"The memory card in slot %d has been automatically disabled.  You can correct the "
								L"problem\nand re-enable the memory card at any time using Config:Memory cards from the "
								L"main menu.",
			static_cast<int>(index));
	}

	class FileMemoryCard
	{
	public:
		FileMemoryCard() : workBuffer(L"Unnamed") { std::memset(eraseBlock, 0xff, sizeof(eraseBlock)); }

		void Open();
		void Close();

		s32 IsPresent(u32 port, u32 slot) { return card(port, slot) ? 1 : 0; }
		void GetSizeInfo(u32 port, u32 slot, McdSizeInfo& out);
		s32 Read(u32 port, u32 slot, u8* dest, u32 offset, int size);
		s32 Save(u32 port, u32 slot, const u8* src, u32 offset, int size);
		s32 EraseBlock(u32 port, u32 slot, u32 offset);
		u64 GetCrc(u32 port, u32 slot);

	private:
		struct Card
		{
			wxFFile file;
			// The whole file's length, header included, taken at opening. It stays right because
			// no write grows the file.
			s64 length = 0;
		};

		// The open card of a (port, slot) pair, or null.
		Card* card(u32 port, u32 slot)
		{
			// An invalid port or slot gives -1 here and so behaves like an absent card.
			const int index = McdCardIndex(port, slot);
			return index >= 0 && cards[index].file.IsOpened() ? &cards[index] : nullptr;
		}
		// Seeks to the card data's offset when size bytes from there lie inside the card, so a
		// write never grows the file.
		static bool seekInside(Card& c, u32 offset, u32 size);
		void openCard(u32 index);

		Card cards[MCD_CARD_COUNT];
		u8 eraseBlock[MCD_ERASE_BLOCK_SIZE];
		SafeArray<u8> workBuffer;
	};

	bool FileMemoryCard::seekInside(Card& c, u32 offset, u32 size)
	{
		const u32 header = headerLength(c.length);
		// The sum is made in 64 bits, so a large offset cannot wrap round and pass. In a file of
		// 131136 bytes, offset 130560 with size 512 ends exactly at 131072 and is accepted; one
		// byte further is refused.
		if (static_cast<s64>(offset) + size > c.length - header)
			return false;
		wxLogNull quiet;
		return c.file.Seek(static_cast<wxFileOffset>(header) + offset);
	}

	void FileMemoryCard::openCard(u32 index)
	{
		Card& c = cards[index];
		const SysAppPaths settings = sysAppPaths();
		const wxString path = settings.McdPath(index);
		// Only the last part of the path counts, so a folder without a file name is treated as
		// unnamed.
		const bool unnamed = wxFileName(path).GetFullName().IsEmpty();
		const bool disabled = !settings.memoryCards[index].enabled;
		const wxString shown = unnamed ? wxString(L"[empty filename]") : disabled ? wxString(L"[disabled]") : path;
		ConsoleWriteLineColored(MainConsole, unnamed || disabled ? 6 : 1, "McdSlot %u: %s", index,
			static_cast<const char*>(shown.utf8_str()));
		if (unnamed || disabled)
			return;

		wxLogNull quiet;
		// Only a missing or empty file is formatted: a card whose size cannot be read may still
		// hold the user's saves.
		const bool exists = wxFileExists(path);
		// The size query fails for a missing file too, so existence is checked first and a missing
		// file counts as length 0. That leaves a negative length to mean a file that is there but
		// cannot be measured.
		const s64 length = exists ? mcdQueryFileLength(path) : 0;
		if (length < 0)
		{
			SysAlert(wxString::Format(L"Access denied to memory card file: \n\n%s\n\n", path) + cardDisabledText(index),
				L"ORVEX Message");
			return;
		}
		// A file thought missing is never replaced, so that one which appeared after all is
		// kept; an empty one is.
		if (length == 0 && !WriteBlankCard(path, 8, exists))
			SysAlert(wxString::Format(L"Could not create a memory card file: \n\n%s\n\n", path) + cardDisabledText(index),
				L"ORVEX Message");
		NtfsSetCompression(path, settings.mcdCompressNtfs);

		// The mode r+b neither creates nor truncates the file. The length is read only now, after
		// a blank card may have been written.
		if (!c.file.Open(path, L"r+b") || (c.length = c.file.Length()) < 0)
		{
			// The file may have opened with only its length failing; closing it makes the card
			// count as absent.
			c.file.Close();
			SysAlert(wxString::Format(L"Access denied to memory card file: \n\n%s\n\n", path) + cardDisabledText(index),
				L"ORVEX Message");
		}
	}

	void FileMemoryCard::Open()
	{
		for (u32 i = 0; i < MCD_CARD_COUNT; ++i)
		{
			// Closing comes before the multitap check, so a card whose multitap has been turned
			// off disappears when Open runs again.
			cards[i].file.Close();
			// Multitap cards exist only while their port's multitap is on.
			if (i >= 2 && !emuConfig.options.Get(i < 5 ? EmuOption_MultitapPort0 : EmuOption_MultitapPort1))
				continue;
			openCard(i);
		}
	}

	void FileMemoryCard::Close()
	{
		for (Card& c : cards)
			c.file.Close();
	}

	void FileMemoryCard::GetSizeInfo(u32 port, u32 slot, McdSizeInfo& out)
	{
		out.SectorSize = 512;
		out.EraseBlockSizeInSectors = 16;
		const Card* c = card(port, slot);
		// The file stores 528 bytes for each 512-byte sector, so 8650752 bytes give 16384 sectors.
		// An absent card reports that same 8 MB size.
		out.McdSizeInSectors = c ? static_cast<u32>(c->length / MCD_PAGE_SIZE) : 0x4000;
	}

	s32 FileMemoryCard::Read(u32 port, u32 slot, u8* dest, u32 offset, int size)
	{
		// A negative size would become a huge unsigned count in the calls below.
		if (size < 0)
			return 0;
		Card* c = card(port, slot);
		if (!c)
		{
			DevelError("(FileMcd) Ignoring attempted read from disabled card.");
			std::memset(dest, 0, static_cast<size_t>(size));
			return 1;
		}
		if (!seekInside(*c, offset, static_cast<u32>(size)))
			return 0;
		// A short read would hand the guest bytes that are not on the card.
		return c->file.Read(dest, static_cast<size_t>(size)) == static_cast<size_t>(size) ? 1 : 0;
	}

	s32 FileMemoryCard::Save(u32 port, u32 slot, const u8* src, u32 offset, int size)
	{
		if (size < 0)
			return 0;
		Card* c = card(port, slot);
		if (!c)
		{
			DevelError("(FileMcd) Ignoring attempted save/write to disabled card.");
			return 1;
		}
		if (!seekInside(*c, offset, static_cast<u32>(size)))
			return 0;
		if (workBuffer.GetSize() < size)
			workBuffer.ExactAlloc(size);
		u8* current = workBuffer.GetPtr();
		if (c->file.Read(current, static_cast<size_t>(size)) != static_cast<size_t>(size))
			return 0;
		for (int i = 0; i < size; ++i)
		{
			// True when src wants a bit that the card has already cleared. With 0x0f on the card
			// and 0x3c in src, the AND is 0x0c: the warning is logged, 0x0c is stored and the
			// write goes on.
			if ((src[i] & current[i]) != src[i])
				ConsoleWarning(MainConsole, "(FileMcd) Warning: writing to uncleared data.");
			current[i] &= src[i];
		}
		// The read has moved the position past the range, and a C stream needs a seek between
		// reading and writing.
		if (!seekInside(*c, offset, static_cast<u32>(size)))
			return 0;
		// A partial write is a failure: the emulated program must not believe its save landed.
		return c->file.Write(current, static_cast<size_t>(size)) == static_cast<size_t>(size) && c->file.Flush() ? 1 : 0;
	}

	s32 FileMemoryCard::EraseBlock(u32 port, u32 slot, u32 offset)
	{
		Card* c = card(port, slot);
		if (!c)
		{
			DevelError("MemoryCard: Ignoring erase for disabled card.");
			return 1;
		}
		// The offset is used as given, without rounding to a block boundary, and the whole block
		// must fit inside the card.
		if (!seekInside(*c, offset, sizeof(eraseBlock)))
			return 0;
		return c->file.Write(eraseBlock, sizeof(eraseBlock)) == sizeof(eraseBlock) && c->file.Flush() ? 1 : 0;
	}

	u64 FileMemoryCard::GetCrc(u32 port, u32 slot)
	{
		Card* c = card(port, slot);
		if (!c)
			return 0;
		wxLogNull quiet;
		if (!c->file.Seek(headerLength(c->length)))
			return 0;
		u64 chunk[MCD_CRC_CHUNK / sizeof(u64)];
		u64 crc = 0;
		// Only whole chunks count, so a tail shorter than 33792 bytes does not affect the result;
		// an 8 MB card of 8650752 bytes has 256 chunks.
		for (s64 n = c->length / MCD_CRC_CHUNK; n > 0; --n)
		{
			if (c->file.Read(chunk, sizeof(chunk)) != sizeof(chunk))
				break;
			// This is a plain XOR of words, so swapping two words leaves the result unchanged, and
			// 0 can come from a present card as well as an absent one.
			for (u64 word : chunk)
				crc ^= word;
		}
		return crc;
	}

	// The table first: its functions find the cards right behind it.
	struct Component_FileMcd
	{
		McdComponentApi api;
		FileMemoryCard impl;
	};

	FileMemoryCard& cardsOf(McdComponentApi* instance)
	{
		// Valid only for pointers that newInstance returned.
		return reinterpret_cast<Component_FileMcd*>(instance)->impl;
	}

	McdComponentApi* newInstance(u32 componentId)
	{
		if (componentId != 8)
			return nullptr;
		// The empty parentheses zero the component before its constructors run, so the table holds
		// no random pointers before the assignments below.
		Component_FileMcd* component = new (std::nothrow) Component_FileMcd();
		if (!component)
		{
			ConsoleError(MainConsole, "Allocation failed on Component_FileMcd! (out of memory?)");
			return nullptr;
		}
		McdComponentApi& api = component->api;
		// The lambdas capture nothing, which lets them convert to plain function pointers; their
		// state comes in through self.
		api.Open = [](McdComponentApi* self, void*) { cardsOf(self).Open(); };
		api.Close = [](McdComponentApi* self) { cardsOf(self).Close(); };
		api.IsPresent = [](McdComponentApi* self, u32 port, u32 slot) { return cardsOf(self).IsPresent(port, slot); };
		api.GetSizeInfo = [](McdComponentApi* self, u32 port, u32 slot, McdSizeInfo* out) {
			cardsOf(self).GetSizeInfo(port, slot, *out);
		};
		api.Read = [](McdComponentApi* self, u32 port, u32 slot, u8* dest, u32 offset, int size) {
			return cardsOf(self).Read(port, slot, dest, offset, size);
		};
		api.Save = [](McdComponentApi* self, u32 port, u32 slot, const u8* src, u32 offset, int size) {
			return cardsOf(self).Save(port, slot, src, offset, size);
		};
		api.EraseBlock = [](McdComponentApi* self, u32 port, u32 slot, u32 offset) {
			return cardsOf(self).EraseBlock(port, slot, offset);
		};
		api.GetCrc = [](McdComponentApi* self, u32 port, u32 slot) { return cardsOf(self).GetCrc(port, slot); };
		return &component->api;
	}

	const u8 mcdVersion[12] = {0, 0, 1, 0, 0, 0, 0, 0, 0x12, 0x0f, 0, 0};
}

s64 McdFileLength(const wxString& path)
{
	wxLogNull quiet;
	const wxULongLong size = wxFileName::GetSize(path);
	return size == wxInvalidSize ? -1 : static_cast<s64>(size.GetValue());
}

// openCard measures files through this pointer, so the query can be swapped. A replacement must
// return a negative value on failure, because 0 makes openCard format the card.
s64 (*mcdQueryFileLength)(const wxString& path) = McdFileLength;

// Slot 0 of ports 0 and 1 gives cards 0 and 1, slots 1 to 3 of port 0 give 2 to 4, and those of
// port 1 give 5 to 7. Open and McdDefaultFileName split the indices at 2 and 5 to match.
int McdCardIndex(u32 port, u32 slot)
{
	if (port > 1 || slot > 3)
		return -1;
	if (slot == 0)
		return static_cast<int>(port);
	return static_cast<int>(port == 0 ? slot + 1 : slot + 4);
}

wxString McdDefaultFileName(u32 index)
{
	if (index < 2)
		return wxString::Format(L"Mcd%03u.ps2", index + 1);
	const u32 port = index < 5 ? 1 : 2;
	// File names count from one: index 4 gives Multitap1-Slot04, and index 5 gives
	// Multitap2-Slot02.
	const u32 slot = (index < 5 ? index - 1 : index - 4) + 1;
	return wxString::Format(L"Mcd-Multitap%u-Slot%02u.ps2", port, slot);
}

wxString McdOpenTempBeside(const wxString& path, wxFFile& out)
{
	wxLogNull quiet;
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		const wxString temp = wxString::Format(L"%s.new%d", path, attempt);
		// The x makes the open fail if the file has appeared since the check, so nothing existing
		// is overwritten.
		if (!wxFileExists(temp) && out.Open(temp, L"wbx"))
			return temp;
	}
	return wxString();
}

bool WriteBlankCard(const wxString& path, u32 sizeInMB, bool replaceExisting)
{
	ConsoleWriteLine(MainConsole, "(FileMcd) Creating new %uMB memory card: %s", sizeInMB,
		static_cast<const char*>(path.utf8_str()));
	wxLogNull quiet;
	wxFFile out;
	const wxString temp = McdOpenTempBeside(path, out);
	if (temp.empty())
		return false;
	u8 block[MCD_ERASE_BLOCK_SIZE];
	std::memset(block, 0xff, sizeof(block));
	const u32 blocks = sizeInMB * (MCD_BYTES_PER_MB / MCD_ERASE_BLOCK_SIZE);
	bool written = true;
	for (u32 i = 0; written && i < blocks; ++i)
		written = out.Write(block, sizeof(block)) == sizeof(block);
	// Close comes first in the expression so that it runs even after a failed write. Its result
	// counts because buffered data may reach the disk only then.
	written = out.Close() && written;
	// Without replaceExisting the rename fails if the path exists by now, and the temporary file
	// is removed.
	if (written && wxRenameFile(temp, path, replaceExisting))
		return true;
	wxRemoveFile(temp);
	return false;
}

// The deleting entry casts back to the full component, so the destructors run and close any open
// card files.
const McdComponentLibrary mcdLibraryBuiltin = {
	[]() { return "DezazUvor Mcd"; },
	[](u32) { return mcdVersion; },
	[](u32 componentId) -> s32 { return componentId == 8; },
	newInstance,
	[](McdComponentApi* instance) { delete reinterpret_cast<Component_FileMcd*>(instance); },
	[]() {},
	[]() {},
	nullptr,
};
