// The program cache: programs (micro-memory snapshots with the stretches compiled from them)
// per start position, their block lists, the two run-time lookups that find or compile the
// block for a pc and a pipeline state, and the range bookkeeping of the block compiler.
#include "MicroVu.h"
#include "MicroVuCompile.h"

#include "emitter/Emitter.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/FastMem.h"
#include "vu/VuRegisters.h"

#include <cstring>
#include <new>

namespace
{
	MicroVuProgram* mVUallocProgram()
	{
		return new (std::nothrow) MicroVuProgram();
	}

	const u8* microMemOf(const MicroVuInstance& mvu)
	{
		return mVUregs(mvu).microMem;
	}

	// Every recorded stretch of the program still holds the words it was compiled from.
	bool mVUrangesMatch(const MicroVuInstance& mvu, const MicroVuProgram& program)
	{
		const u8* memory = microMemOf(mvu);
		const u8* snapshot = reinterpret_cast<const u8*>(program.data);
		for (const MicroVuRange& range : *program.ranges)
		{
			if (range.start < 0 || range.end < 0)
			{
				DevelError("microVU%d: Negative Range![%d][%d]", mvu.index, range.start, range.end);
				continue;
			}
			const u32 bytes = static_cast<u32>(range.end - range.start) + 8;
			if (FastMemCompare(snapshot + range.start, memory + range.start, bytes) != 0)
				return false;
		}
		return true;
	}

	u8* mVUsearchOrTranslate(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& wanted)
	{
		const MicroVuBlockList* list = mvu.quickRefs[pc / 8].blockList;
		if (const MicroVuBlock* block = list ? list->Search(wanted) : nullptr)
			return block->hostCode;
		return mVUtranslateBlock(mvu, pc, wanted);
	}

	// A program for start position p holding the current micro memory, or null when the heap
	// refuses it.
	MicroVuProgram* mVUcreateProgram(MicroVuInstance& mvu, u32 p)
	{
		MicroVuProgram* program = mVUprogramAlloc();
		if (!program)
			return nullptr;
		program->ranges = new (std::nothrow) std::list<MicroVuRange>;
		program->blockLists[p] = new (std::nothrow) MicroVuBlockList;
		if (!program->ranges || !program->blockLists[p])
		{
			mVUdeleteProgram(program);
			return nullptr;
		}
		program->startPos = p;
		program->number = static_cast<u32>(mvu.programCount);
		std::memcpy(program->data, microMemOf(mvu), mvu.microMemSize);
		return program;
	}

	// At a jump entry with the store full or the heap refusing a program, the running program
	// takes the start position as well. Starting over there would free the blocks (and their
	// end states) that the code running this program still uses, and a rewind would let the
	// next compilation overwrite the caller under its return address. Micro memory does not
	// change during a run, so the running program's snapshot holds for the new stretch.
	u8* mVUlendRunningProgram(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& wanted)
	{
		MicroVuProgram* program = mvu.curProgram;
		const u32 p = pc / 8;
		if (program && !program->blockLists[p])
			program->blockLists[p] = new (std::nothrow) MicroVuBlockList;
		if (!program || !program->blockLists[p])
			throw Exception::OutOfMemory(wxString::Format(L"microVU%d program", mvu.index));
		mvu.cleared = 0;
		mvu.quickRefs[p] = {program->blockLists[p], program};
		return mVUsearchOrTranslate(mvu, pc, wanted);
	}

	// Both entries: the pc is guest data (VCALLMS, CMSAR1, a TPC write), so it is wrapped to a
	// pair of micro memory as the interpreters fetch it.
	u8* mVUlookup(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& state, bool atRunEntry)
	{
		pc &= mvu.microMemSize - 8;
		const u32 p = pc / 8;
		// The wanted state may live in a block that a reset frees.
		MicroVuPipelineState wanted;
		std::memcpy(&wanted, &state, sizeof(wanted));

		if (mvu.quickRefs[p].program)
		{
			mvu.isSame = -1;
			mvu.curProgram = mvu.quickRefs[p].program;
			return mVUsearchOrTranslate(mvu, pc, wanted);
		}

		MicroVuProgramList& list = *mvu.programLists[p];
		for (auto it = list.begin(); it != list.end(); ++it)
		{
			MicroVuProgram* program = *it;
			if (!mVUrangesMatch(mvu, *program))
				continue;
			mvu.cleared = 0;
			mvu.curProgram = program;
			mvu.isSame = -1;
			mvu.quickRefs[p] = {program->blockLists[p], program};
			list.splice(list.begin(), list, it);
			return mVUsearchOrTranslate(mvu, pc, wanted);
		}

		MicroVuProgram* program = mvu.programCount < MicroVuProgramLimit ? mVUcreateProgram(mvu, p) : nullptr;
		if (!program && !atRunEntry)
			return mVUlendRunningProgram(mvu, pc, wanted);
		if (!program)
		{
			// No translated code runs yet: start over as a full cache does.
			mVUresetInstance(mvu);
			xSetEmitCursor(mvu.emitPos);
			program = mVUcreateProgram(mvu, p);
			if (!program)
				throw Exception::OutOfMemory(wxString::Format(L"microVU%d program", mvu.index));
		}
		try
		{
			list.push_front(program);
		}
		catch (const std::bad_alloc&)
		{
			mVUdeleteProgram(program);
			throw Exception::OutOfMemory(wxString::Format(L"microVU%d program", mvu.index));
		}
		mvu.cleared = 0;
		mvu.isSame = 1;
		mvu.programCount++;
		if (DevelLogEnabled)
		{
			const double used = 100.0 * static_cast<double>(mvu.emitPos - mvu.cacheStart)
				/ static_cast<double>(mvu.cacheLimit - mvu.cacheStart);
			ConsoleWriteLineColored(DevelConsole, 4,
				"microVU%d: Cached MicroPrograms = [%03d] [PC=%04x] [List=%02d] (Cache = %3.3f%%)", mvu.index,
				program->number, p, static_cast<int>(list.size()), used);
		}
		mvu.curProgram = program;
		mvu.quickRefs[p] = {program->blockLists[p], program};
		return mVUsearchOrTranslate(mvu, pc, wanted);
	}
}

MicroVuProgram* (*mVUprogramAlloc)() = mVUallocProgram;

// ---------------------------------------------------------------------------------------
// Blocks

MicroVuBlockList::~MicroVuBlockList()
{
	for (MicroVuBlock* block = first; block;)
	{
		MicroVuBlock* next = block->next;
		delete block;
		block = next;
	}
}

bool mVUstateMatches(const MicroVuPipelineState& wanted, const MicroVuPipelineState& block)
{
	if (wanted.needExactMatch)
		return mVUstateCompare(&wanted, &block) == 0xF;
	const u8* a = reinterpret_cast<const u8*>(&wanted);
	const u8* b = reinterpret_cast<const u8*>(&block);
	return std::memcmp(a + 4, b + 4, 8) == 0;
}

MicroVuBlock* MicroVuBlockList::Search(const MicroVuPipelineState& wanted) const
{
	for (MicroVuBlock* block = first; block; block = block->next)
		if (mVUstateMatches(wanted, block->entryState))
			return block;
	return nullptr;
}

MicroVuBlock* MicroVuBlockList::Insert(const MicroVuBlock& blockTemplate)
{
	if (MicroVuBlock* found = Search(blockTemplate.entryState))
		return found;
	MicroVuBlock* block = new MicroVuBlock(blockTemplate);
	block->next = nullptr;
	if (last)
		last->next = block;
	else
		first = block;
	last = block;
	count++;
	return block;
}

void mVUdeleteProgram(MicroVuProgram* program)
{
	for (MicroVuBlockList* list : program->blockLists)
		delete list;
	delete program->ranges;
	delete program;
}

// ---------------------------------------------------------------------------------------
// Run-time entries

namespace
{
	// Blocks compiled during a run may have eaten the margin: grow or reset before the next.
	void mVUensureRoom(MicroVuInstance& mvu)
	{
		if (mVUhasRoom(mvu))
			return;
		mvu.emitPos = xGetEmitCursor();
		DevelWriteLine("microVU%d: Program cache limit reached. Size = 0x%x", mvu.index,
			static_cast<u32>(mvu.emitPos - mvu.cacheStart));
		mVUcacheReset(mvu, mvu.cacheSize + mVUcacheGrowthStep(mvu));
		xSetEmitCursor(mvu.emitPos);
	}
}

u8* mVUrunEntry(MicroVuInstance& mvu, u32 pc, u32 budget)
{
	mvu.totalCycles = budget;
	mvu.cycles = static_cast<s32>(budget);
	mvu.compileDepth = 0;
	xSetEmitCursor(mvu.emitPos);
	mVUensureRoom(mvu);
	return mVUlookup(mvu, pc, mvu.lastState, true);
}

u8* mVUjumpEntry(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& state)
{
	// The state lives in a block that a reset frees.
	MicroVuPipelineState wanted;
	std::memcpy(&wanted, &state, sizeof(wanted));
	mvu.compileDepth = 0;
	mVUensureRoom(mvu);
	return mVUlookup(mvu, pc, wanted, false);
}

// ---------------------------------------------------------------------------------------
// Ranges

void mVUrangeUpdate(MicroVuInstance& mvu, u32 pc, bool isStart)
{
	MicroVuProgram& program = *mvu.curProgram;
	std::list<MicroVuRange>& ranges = *program.ranges;
	const s32 at = static_cast<s32>(pc & (mvu.microMemSize - 8));
	if (isStart)
	{
		for (const MicroVuRange& range : ranges)
			if (range.start <= at && at <= range.end && range.start != range.end)
				return;
	}
	else if (ranges.empty() || ranges.front().end != -1)
	{
		return;
	}

	// A program taken from the cache may differ from micro memory outside its ranges: the
	// snapshot follows micro memory before a new stretch is recorded from it.
	if (mvu.isSame == -1)
		mvu.isSame = FastMemCompare(program.data, microMemOf(mvu), mvu.microMemSize) == 0 ? 1 : 0;
	if (mvu.isSame == 0)
	{
		std::memcpy(program.data, microMemOf(mvu), mvu.microMemSize);
		mvu.isSame = 1;
	}

	if (isStart)
	{
		ranges.push_front({at, -1});
		return;
	}

	MicroVuRange& cur = ranges.front();
	if (at < cur.start)
	{
		// The block ran past the end of micro memory and wrapped to its start.
		if (DevelLogEnabled)
			ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: Prog Range Wrap [%04x] [%d]", mvu.index, cur.start, cur.end);
		cur.end = static_cast<s32>(mvu.microMemSize - 8);
		ranges.push_front({0, at});
		return;
	}
	cur.end = at;
	bool merged = false;
	for (auto it = std::next(ranges.begin()); it != ranges.end(); ++it)
	{
		MicroVuRange& r = *it;
		const bool overlaps = (cur.start <= r.start && r.start <= cur.end) || (cur.start <= r.end && r.end <= cur.end);
		if (!overlaps)
			continue;
		r.start = std::min(r.start, cur.start);
		r.end = std::max(r.end, cur.end);
		merged = true;
	}
	if (merged)
		ranges.pop_front();
}
