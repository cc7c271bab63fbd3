// The drive's N-commands (mechanics: seek, read, stop, table of contents) and S-commands (the
// housekeeping controller: clock, NVM, tray, configuration). Register writes 0x04 and 0x16
// start them; reads end through the read engine, seeks and stops through event 5.
#include "CdvdDrive.h"

#include "CdromState.h"
#include "CdvdSource.h"
#include "IopHw.h"
#include "IopMemory.h"
#include "R3000.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"

#include <cstring>

namespace
{
	// Each nibble is one decimal digit, so 0x59 gives 5 * 10 + 9 = 59. The nibbles are not
	// checked: 0x1F gives 25 and 0xFF gives 165, so callers must bound the result themselves.
	u32 fromBcd(u8 value) { return (value >> 4) * 10 + (value & 0x0f); }

	// Assembles a little-endian word from four parameter bytes: 10 00 00 00 gives 16. The top byte
	// is widened to u32 first, because shifting a promoted int by 24 could reach the sign bit. It
	// does not look at paramCount, so bytes the guest did not send keep what earlier commands left
	// in the buffer.
	u32 paramWord(u32 at)
	{
		const u8* p = cdvdState.params + at;
		return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24);
	}

	// Indexed by the first MEC byte in readRegionParams, which checks for a value below 8 before
	// it uses the table.
	const char* const regionNames[8] = {"Japan", "USA", "Europe", "Oceania", "Asia", "Russia", "China", "Mexico"};

	// The last tray-open flag that sceCdTrayState reported.
	u8 lastReportedTrayFlag = 0;

	// Selects how startRead interprets the speed and sector-format parameters, and whether CD or
	// DVD timing applies.
	enum ReadKind
	{
		ReadCd,
		ReadCdda,
		ReadDvd,
	};

	// Common start of the three read commands. It decodes the parameters, times the seek, and asks
	// the source for the first sector; cdvdReadInterrupt then delivers the sectors one at a time
	// until sectorsLeft reaches zero.
	void startRead(ReadKind kind)
	{
		// Bytes 0-3 hold the first sector, 4-7 the sector count, 8 the retry limit, 9 the spindle
		// control and 10 the sector format. A retry byte of zero stands for 256, a value the byte
		// itself cannot express.
		cdvdState.seekSector = paramWord(0);
		cdvdState.sectorsLeft = paramWord(4);
		cdvdState.retryLimit = cdvdState.params[8] ? cdvdState.params[8] : 256;
		cdvdState.spindleCtrl = cdvdState.params[9];

		const char* format = nullptr;
		switch (kind)
		{
			case ReadCd:
				cdvdState.speed = 24;
				switch (cdvdState.params[10])
				{
					case 1: cdvdState.readMode = CdvdRead_NoHeader2328; cdvdState.blockSize = 2328; break;
					case 2: cdvdState.readMode = CdvdRead_NoSync2340; cdvdState.blockSize = 2340; break;
					default: cdvdState.readMode = CdvdRead_User2048; cdvdState.blockSize = 2048; break;
				}
				format = "CdRead: Reading Sector %d(%d Blocks of Size %d) at Speed=%dx";
				break;
			case ReadCdda:
			{
				// The speed code indexes this table, so code 3 gives 4x; codes above 4 fall back
				// to 24x. Speeds set here must stay in the list that cdvdStateFreeze accepts, or a
				// savestate made afterwards will not load.
				static const u32 speeds[5] = {24, 1, 2, 4, 12};
				cdvdState.speed = cdvdState.params[9] <= 4 ? speeds[cdvdState.params[9]] : 24;
				switch (cdvdState.params[10])
				{
					case 0:
					case 2: cdvdState.readMode = CdvdRead_Raw2352; cdvdState.blockSize = 2352; break;
					case 1: cdvdState.readMode = CDVD_READ_AUDIO_2368; cdvdState.blockSize = 2368; break;
					default: break;
				}
				format = "CdAudioRead: Reading Sector %d(%d Blocks of Size %d) at Speed=%dx";
				break;
			}
			case ReadDvd:
				cdvdState.speed = 4;
				// The source is asked for 2048 user bytes although the guest receives 2064:
				// cdvdDmaTransfer recognises the size 2064 and adds a 12-byte header and 4
				// trailing bytes around the data.
				cdvdState.readMode = CdvdRead_User2048;
				cdvdState.blockSize = 2064;
				format = "DvdRead: Reading Sector %d(%d Blocks of Size %d) at Speed=%dx";
				break;
		}
		if (emuConfig.options.Get(EmuOption_CdvdVerboseReads))
			ConsoleWriteLine(MainConsole, format, cdvdState.seekSector, cdvdState.sectorsLeft, cdvdState.blockSize,
				cdvdState.speed);

		// The order matters. The read time needs the speed and block size chosen above, and
		// cdvdStartSeek bases short seeks on that read time. The seek also clears the reading
		// flag, so the flag is set only after it.
		const bool dvd = kind == ReadDvd;
		cdvdSetReadTime(dvd);
		cdvdScheduleReadIrq(cdvdStartSeek(cdvdState.seekSector, dvd));
		cdvdState.readResult = cdvdSourceReadTrack(cdvdState.seekSector, static_cast<int>(cdvdState.readMode));
		cdvdState.reading = 1;
	}

	void getToc()
	{
		DevelWriteLine("CDGetToc Param[0]=%d, Param[1]=%d", cdvdState.params[0], cdvdState.params[1]);
		// The source writes into a buffer of its largest table; the guest gets the table of the
		// source's kind of disc, 1024 bytes for a CD and 2048 otherwise, wrapping inside IOP RAM.
		u8 toc[2064] = {};
		cdvdActiveApi->getTOC(toc);
		u32 size = 2048;
		switch (cdvdActiveApi->getDiskType())
		{
			case CdvdDisc_Cd:
			case CdvdDisc_Ps1Cd:
			case CdvdDisc_Ps1CdAudio:
			case CdvdDisc_Ps2Cd:
			case CdvdDisc_Ps2CdAudio:
			case CdvdDisc_AudioCd: size = 1024; break;
			default: break;
		}
		cdvdCopyToIopRam(iopHwLoad<u32>(CDVD_DMA3_MADR), toc, size);
		// The table is already in IOP RAM when the two interrupts are raised, so a guest handler
		// that runs on them finds complete data.
		cdvdCommandDone();
		cdvdDma3Complete();
	}
}

void cdvdNCommand(u8 command)
{
	// Status and interrupt reason are cleared before the dispatch, because commands that finish at
	// once set the completion bit again inside the switch.
	cdvdState.nCommand = command;
	cdvdState.status = 0;
	cdvdState.intrReason = 0;

	switch (command)
	{
		case 0x00:  // CdSync
		case 0x01:  // CdNop
		case 0x04:  // CdPause
			cdvdCommandDone();
			break;
		case 0x02:  // CdStandby
			DevelWarning("CdStandby : %d", cdvdState.params[0]);
			// The action is stored before scheduling, since cdvdScheduleCommand runs
			// cdvdActionInterrupt directly when the delay is zero. Standby is a seek to sector 0,
			// timed like a DVD seek.
			cdvdState.action = CdvdAction_Standby;
			cdvdSetReadTime(true);
			cdvdScheduleCommand(cdvdStartSeek(0, true));
			break;
		case 0x03:  // CdStop
			DevelWarning("CdStop : %d", cdvdState.params[0]);
			cdvdState.action = CdvdAction_Stop;
			cdvdScheduleCommand(6144000);
			break;
		case 0x05:  // CdSeek
			cdvdState.action = CdvdAction_Seek;
			cdvdSetReadTime(true);
			// The target travels in seekSector, which cdvdStartSeek sets; cdvdActionInterrupt
			// copies it to the current sector when the event fires.
			cdvdScheduleCommand(cdvdStartSeek(paramWord(0), true));
			break;
		case 0x06: startRead(ReadCd); break;        // CdRead
		case 0x07:                                   // CdReadCDDA
		case 0x0E: startRead(ReadCdda); break;      // sceCdReadXCDDA
		case 0x08: startRead(ReadDvd); break;       // CdReadDVDV
		case 0x09: getToc(); break;                 // CdGetToc
		case 0x0F:                                   // sceCdChgSpdlCtrl
			ConsoleWarning(MainConsole, "sceCdChgSpdlCtrl(%d)", cdvdState.params[0]);
			cdvdCommandDone();
			break;
		default:
			ConsoleWarning(MainConsole, "NCMD Unknown %x", command);
			cdvdCommandDone();
			break;
	}
	// The parameters have been consumed, so the next register write starts again at params[0]. N-
	// and S-commands share this one buffer and its counts.
	cdvdState.paramCount = 0;
	cdvdState.paramCount2 = 0;
}

// ---------------------------------------------------------------------------------------
// S-commands

static void answer(std::initializer_list<u8> bytes)
{
	// Bytes past the list keep their old contents in the result buffer; resultCount alone limits
	// what the guest can read back. A list must fit the 32 result bytes.
	u32 n = 0;
	for (u8 b : bytes)
		cdvdState.result[n++] = b;
	cdvdState.resultCount = static_cast<u8>(n);
}

static void answerCount(u32 count)
{
	// For commands that have already written their answer straight into the result buffer.
	cdvdState.resultCount = static_cast<u8>(count);
}

// Status byte and the 8 bytes of an NVM area.
static void answerArea(CdvdNvmArea area, u32 extraOffset)
{
	cdvdState.result[0] = static_cast<u8>(cdvdNvmReadArea(cdvdState.result + 1, extraOffset, 8, area));
	answerCount(9);
}

static void writeArea(CdvdNvmArea area, u32 extraOffset, u32 from)
{
	// Takes 8 bytes starting at params[from] and answers with the NVM status alone. The start
	// differs by command because some have a selector or offset byte ahead of the data.
	answer({static_cast<u8>(cdvdNvmWriteArea(cdvdState.params + from, extraOffset, 8, area))});
}

static void subcommand()
{
	// The first parameter selects the function, so the data of the console ID write begins at
	// params[1]. Function 0x00 answers with the four MEC bytes and puts no status byte ahead of
	// them.
	switch (cdvdState.params[0])
	{
		case 0x00:
			cdvdMecRead(cdvdState.result);
			answerCount(4);
			break;
		case 0x44: writeArea(CdvdNvm_ConsoleId, 0, 1); break;
		case 0x45: answerArea(CdvdNvm_ConsoleId, 0); break;
		case 0xFD: answer({0x00, 0x04, 0x12, 0x10, 0x01, 0x30}); break;
		default:
			answer({0x80});
			ConsoleWriteLine(MainConsole, "*Unknown Mecacon Command param[0]=%02X", cdvdState.params[0]);
			break;
	}
}

static void writeClock()
{
	// The seven bytes end at the last parameter written; missing ones count as zero, and
	// nothing before the first parameter is read.
	u8 p[7] = {};
	// With 8 parameters written, p[0] comes from params[1], so a leading extra byte is skipped.
	// With 3 written, p[0] to p[3] stay zero and p[4] comes from params[0].
	const u32 count = cdvdState.paramCount;
	for (u32 i = 0; i < 7; i++)
		if (count + i >= 7)
			p[i] = cdvdState.params[count + i - 7];
	// The new time is built in a copy, so a refused write leaves the running clock untouched.
	// Seconds, minutes and hours are reduced into range (0x75 seconds becomes 15), while the date
	// is not: 0x31 with month 0x02 is refused. p[3] is ignored, matching the zero that
	// sceCdReadClock sends in that place.
	CdvdState clock = cdvdState;
	clock.second = static_cast<u8>(fromBcd(p[0]) % 60);
	clock.minute = static_cast<u8>(fromBcd(p[1]) % 60);
	clock.hour = static_cast<u8>(fromBcd(p[2]) % 24);
	clock.day = static_cast<u8>(fromBcd(p[4]));
	clock.month = static_cast<u8>(fromBcd(p[5] & 0x7f));
	clock.year = static_cast<u8>(fromBcd(p[6]));
	// A date the clock cannot hold would index past the month table: such a write is refused.
	if (!cdvdClockIsValid(clock))
	{
		ConsoleWarning(MainConsole, "sceCdWriteClock: invalid date refused");
		answer({1});
		return;
	}
	cdvdState.second = clock.second;
	cdvdState.minute = clock.minute;
	cdvdState.hour = clock.hour;
	cdvdState.day = clock.day;
	cdvdState.month = clock.month;
	cdvdState.year = clock.year;
	cdvdState.clockZero = 0;
	answer({0});
}

static void readRegionParams()
{
	u8 mec[4] = {};
	cdvdMecRead(mec);
	// The four MEC bytes go to result[1] to result[4], then the NVM area is read over result[3]
	// onwards. Only the first MEC byte reaches the guest, as a bit mask, since result[2] is
	// cleared further down.
	std::memcpy(cdvdState.result + 1, mec, 4);
	cdvdState.result[0] = static_cast<u8>(cdvdNvmReadArea(cdvdState.result + 3, 0, 8, CdvdNvm_RegionParams));
	// The ninth byte stays zero, so the 8-byte area can be printed as a string even if it has no
	// terminator.
	char regionText[9] = {};
	std::memcpy(regionText, cdvdState.result + 3, 8);
	const u8 region = cdvdState.result[1];
	ConsoleWriteLine(MainConsole, "REGION PARAMS = %s %s", region < 8 ? regionNames[region] : "", regionText);
	// The region number is sent as one bit, so region 2 is logged as Europe and answered as 1 << 2
	// = 4. This must follow the saving of the number above, which the log line needs.
	cdvdState.result[1] = static_cast<u8>(1u << (region & 7));
	cdvdState.result[2] = 0;
	std::memset(cdvdState.result + 11, 0, 4);
	answerCount(15);
}

void cdvdSCommand(u8 command)
{
	cdvdState.sCommand = command;
	// Clearing bit 6 tells the guest that result bytes are waiting; cdvdReadResultByte sets it
	// again with the last byte. Rewinding both counters drops any unread answer to the previous
	// command.
	cdvdState.sStatus &= static_cast<u8>(~0x40);
	cdvdState.resultCount = 0;
	cdvdState.resultPos = 0;

	switch (command)
	{
		case 0x02:  // sceCdReadSubQ
		{
			CdvdSubQ subq = {};
			const int32_t r = cdvdActiveApi->readSubQ(cdvdState.sector, &subq);
			// A failed read is reported as 0x80, and 10 subchannel bytes follow the status in
			// either case.
			cdvdState.result[0] = r == -1 ? 0x80 : static_cast<u8>(r);
			std::memcpy(cdvdState.result + 1, &subq, 10);
			answerCount(11);
			break;
		}
		case 0x03: subcommand(); break;
		case 0x05:  // sceCdTrayState
			// Reports whether the tray flag changed since the last query, not whether the tray is
			// open. After one opening the first call answers 1 and the next answers 0, until the
			// tray closes.
			answer({static_cast<u8>(cdvdTrayOpenFlag != lastReportedTrayFlag ? 1 : 0)});
			lastReportedTrayFlag = cdvdTrayOpenFlag;
			break;
		case 0x06:  // sceCdTrayCtrl
			if (cdvdState.params[0] == 0)
				cdvdTrayOpen();
			else
				cdvdTrayClose();
			answer({0});
			break;
		case 0x08:  // sceCdReadClock
			answer({0, cdvdToBcd(cdvdState.second), cdvdToBcd(cdvdState.minute), cdvdToBcd(cdvdState.hour), 0,
				cdvdToBcd(cdvdState.day), cdvdToBcd(cdvdState.month), cdvdToBcd(cdvdState.year)});
			break;
		case 0x09: writeClock(); break;  // sceCdWriteClock
		case 0x0A:  // sceCdReadNVM
		case 0x0B:  // sceCdWriteNVM
		{
			// The address is big-endian and counts 16-bit words: parameters 0x00 0x10 select word
			// 16, at byte offset 32. The last valid word is 511, which covers bytes 1022 and 1023.
			const u32 address = (u32(cdvdState.params[0]) << 8) | cdvdState.params[1];
			if (address >= CDVD_NVM_SIZE / 2)
			{
				answer({0xFF});
				break;
			}
			if (command == 0x0A)
			{
				u8 word[2] = {};
				const u8 status = static_cast<u8>(cdvdNvmRead(word, address * 2, 2));
				// The NVM holds the low byte first while the command sends the high byte first, so
				// both directions swap the pair.
				answer({status, word[1], word[0]});
			}
			else
			{
				const u8 word[2] = {cdvdState.params[3], cdvdState.params[2]};
				answer({static_cast<u8>(cdvdNvmWrite(word, address * 2, 2))});
			}
			break;
		}
		case 0x0F:  // sceCdPowerOff
		case 0x14:  // sceAudioDigitalOut
		case 0x16:  // sceAutoAdjustCtrl
		case 0x1B:  // sceCdCancelPOffRdy
		case 0x1C:  // sceCdBlueLEDCtl
		case 0x24:  // sceCdRcBypassCtl
		case 0x29:  // sceCdNoticeGameStart
		case 0x31:  // sceCdSetMediumRemoval
			answer({0});
			break;
		case 0x12: answerArea(CdvdNvm_ILinkId, 0); break;     // sceCdReadILinkID
		case 0x13: writeArea(CdvdNvm_ILinkId, 0, 1); break;   // sceCdWriteILinkID
		case 0x15: answer({5}); break;                        // sceForbidDVDP
		case 0x17: answerArea(CdvdNvm_ModelNumber, cdvdState.params[0]); break;    // sceCdReadModelNumber
		case 0x18: writeArea(CdvdNvm_ModelNumber, cdvdState.params[0], 1); break;  // sceWriteModelNumber
		case 0x1E: answer({0x00, 0x14, 0x00, 0x00, 0x00}); break;  // sceRm2Read
		case 0x20: answer({0x00, 0x01, 0x00}); break;              // sceRemote2_6
		case 0x22:  // sceCdReadWakeUpTime
			std::memset(cdvdState.result, 0, 10);
			answerCount(10);
			break;
		case 0x32:  // sceCdGetMediumRemoval: the second byte is what earlier results left
			cdvdState.result[0] = 0;
			answerCount(2);
			break;
		case 0x36: readRegionParams(); break;                 // __sceCdReadRegionParams
		case 0x37: answerArea(CdvdNvm_Mac, 0); break;         // __sceCdReadMAC
		case 0x38: writeArea(CdvdNvm_Mac, 0, 0); break;       // __sceCdWriteMAC
		case 0x3E: writeArea(CdvdNvm_RegionParams, 0, 2); break;  // __sceCdWriteRegionParams
		case 0x40:  // sceCdOpenConfig
			// These four fields are the open configuration session. They are part of CdvdState, so
			// a savestate keeps a session that is halfway through, and sceCdCloseConfig zeroes
			// them.
			cdvdState.configMode = cdvdState.params[0];
			cdvdState.configBlock = cdvdState.params[1];
			cdvdState.configNumBlocks = cdvdState.params[2];
			cdvdState.configPos = 0;
			answer({0});
			break;
		case 0x41:  // sceCdReadConfig
			cdvdReadConfig(cdvdState.result);
			answerCount(16);
			break;
		case 0x42: answer({static_cast<u8>(cdvdWriteConfig(cdvdState.params))}); break;  // sceCdWriteConfig
		case 0x43:  // sceCdCloseConfig
			cdvdState.configMode = 0;
			cdvdState.configBlock = 0;
			cdvdState.configNumBlocks = 0;
			cdvdState.configPos = 0;
			answer({0});
			break;
		default:
			ConsoleWriteLine(MainConsole, "SCMD Unknown %x", command);
			answer({0});
			break;
	}
	cdvdState.paramCount = 0;
	cdvdState.paramCount2 = 0;
}
