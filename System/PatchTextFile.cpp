// The cheat-file reader: byte-order mark detection and the UTF-16/UTF-32 to UTF-8 transcoding
// stream that lets every encoding go through the one shared line reader.
#include "PatchTextFile.h"

#include "Utilities/Console.h"
#include "Utilities/Types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <wx/filename.h>
#include <wx/stream.h>
#include <wx/wfstream.h>

namespace
{
	const u32 REPLACEMENT_CHARACTER = 0xfffd;

	// Decodes 2- or 4-byte code units of the source and hands their UTF-8 bytes to the reader.
	// Broken text (an unpaired surrogate, a value beyond U+10FFFF, a unit cut off by the end of
	// the file) becomes U+FFFD, so nothing the file holds can make a line invalid UTF-8.
	class UnicodeToUtf8Stream : public wxInputStream
	{
	public:
		UnicodeToUtf8Stream(wxInputStream& source, int unitSize, bool bigEndian)
			: source(source)
			, unitSize(unitSize)
			, bigEndian(bigEndian)
		{
		}

	protected:
		size_t OnSysRead(void* buffer, size_t size) override
		{
			u8* out = static_cast<u8*>(buffer);
			size_t done = 0;
			while (done < size)
			{
				if (pendingPos == pending.size())
				{
					pending.clear();
					pendingPos = 0;
					if (!DecodeNext())
						break;
				}
				const size_t n = std::min(size - done, pending.size() - pendingPos);
				std::memcpy(out + done, pending.data() + pendingPos, n);
				done += n;
				pendingPos += n;
			}
			return done;
		}

	private:
		wxInputStream& source;
		const int unitSize;
		const bool bigEndian;
		std::string pending;  // UTF-8 bytes of the last code point not yet handed out
		size_t pendingPos = 0;
		bool heldUnit = false;  // a unit read after a high surrogate that did not pair with it
		u32 held = 0;

		enum UnitResult
		{
			UnitRead,
			UnitCut,
			UnitEnd,
		};

		UnitResult ReadUnit(u32& unit)
		{
			if (heldUnit)
			{
				heldUnit = false;
				unit = held;
				return UnitRead;
			}
			u8 bytes[4];
			source.Read(bytes, unitSize);
			const size_t got = source.LastRead();
			if (got < static_cast<size_t>(unitSize))
			{
				m_lasterror = (source.GetLastError() == wxSTREAM_READ_ERROR) ? wxSTREAM_READ_ERROR : wxSTREAM_EOF;
				return got ? UnitCut : UnitEnd;
			}
			unit = 0;
			for (int n = 0; n < unitSize; n++)
				unit |= u32(bytes[n]) << (8 * (bigEndian ? unitSize - 1 - n : n));
			return UnitRead;
		}

		bool DecodeNext()
		{
			u32 unit;
			const UnitResult result = ReadUnit(unit);
			if (result == UnitEnd)
				return false;
			u32 codePoint = REPLACEMENT_CHARACTER;
			if (result == UnitRead)
				codePoint = (unitSize == 2) ? CombineSurrogates(unit) : unit;
			if (codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
				codePoint = REPLACEMENT_CHARACTER;
			AppendUtf8(codePoint);
			return true;
		}

		u32 CombineSurrogates(u32 unit)
		{
			if (unit < 0xd800 || unit > 0xdbff)
				return unit;
			u32 low;
			if (ReadUnit(low) != UnitRead)
				return REPLACEMENT_CHARACTER;
			if (low < 0xdc00 || low > 0xdfff)
			{
				heldUnit = true;
				held = low;
				return REPLACEMENT_CHARACTER;
			}
			return 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
		}

		void AppendUtf8(u32 c)
		{
			if (c < 0x80)
				pending += static_cast<char>(c);
			else if (c < 0x800)
			{
				pending += static_cast<char>(0xc0 | (c >> 6));
				pending += static_cast<char>(0x80 | (c & 0x3f));
			}
			else if (c < 0x10000)
			{
				pending += static_cast<char>(0xe0 | (c >> 12));
				pending += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
				pending += static_cast<char>(0x80 | (c & 0x3f));
			}
			else
			{
				pending += static_cast<char>(0xf0 | (c >> 18));
				pending += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
				pending += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
				pending += static_cast<char>(0x80 | (c & 0x3f));
			}
		}
	};

	struct ByteOrderMark
	{
		u8 bytes[4];
		size_t length;
		int unitSize;  // 1: UTF-8 or 8-bit text, read as it stands
		bool bigEndian;
	};

	// UTF-32 first: its little-endian mark begins with UTF-16's.
	const ByteOrderMark byteOrderMarks[] = {
		{{0xff, 0xfe, 0x00, 0x00}, 4, 4, false},
		{{0x00, 0x00, 0xfe, 0xff}, 4, 4, true},
		{{0xef, 0xbb, 0xbf}, 3, 1, false},
		{{0xff, 0xfe}, 2, 2, false},
		{{0xfe, 0xff}, 2, 2, true},
	};

	// The encoding from the first bytes; the mark's length is 0 when there is none. Without a
	// mark, text in 2- or 4-byte units still shows itself: its first character, plain ASCII in
	// any cheat file, comes with zero bytes that no 8-bit text holds.
	ByteOrderMark detectEncoding(const u8* head, size_t got)
	{
		for (const ByteOrderMark& m : byteOrderMarks)
		{
			if (got >= m.length && std::memcmp(head, m.bytes, m.length) == 0)
				return m;
		}
		if (got == 4 && head[0] && !head[1] && !head[2] && !head[3])
			return {{}, 0, 4, false};
		if (got == 4 && !head[0] && !head[1] && !head[2] && head[3])
			return {{}, 0, 4, true};
		if (got >= 2 && head[0] && !head[1])
			return {{}, 0, 2, false};
		if (got >= 2 && !head[0] && head[1])
			return {{}, 0, 2, true};
		return {{}, 0, 1, false};
	}
}

PatchTextFile::PatchTextFile(const wxString& path)
	: path(path)
{
	if (!wxFileName::FileExists(path))
		return;
	std::FILE* handle = std::fopen(path.utf8_str().data(), "rb");
	if (!handle)
		return;
	file.reset(new wxFFileInputStream(handle));  // closes the handle

	u8 head[4];
	file->Read(head, sizeof(head));
	const size_t got = file->LastRead();
	const ByteOrderMark encoding = detectEncoding(head, got);
	if (got > encoding.length)
		file->Ungetch(head + encoding.length, got - encoding.length);
	// The look-ahead may have hit the end of a short file; the bytes given back still count.
	file->Reset();

	if (encoding.unitSize > 1)
	{
		transcoder.reset(new UnicodeToUtf8Stream(*file, encoding.unitSize, encoding.bigEndian));
		text = transcoder.get();
	}
	else
		text = file.get();
}

PatchTextFile::~PatchTextFile() = default;

bool PatchTextFile::ReadLine(wxString& line)
{
	if (!text || ended)
		return false;
	ReadTextLine(reader, *text, line);
	if (!text->IsOk())
	{
		ended = true;
		if (text->GetLastError() != wxSTREAM_EOF)
			ConsoleErrorW(MainConsole, L"(Patch) Read error in %ls; the rest of the file is ignored.", path.wc_str());
	}
	return true;
}
