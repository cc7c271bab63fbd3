// Game database records (case-insensitive keys) and the block-allocated store behind the
// serial index.
#include "GameDatabase.h"

#include "Utilities/Exceptions.h"
#include "Utilities/StringHash.h"

#include <new>

// Looks up and edits the text settings of games and owns the memory their records live in. Records
// are constructed in place in raw blocks, so the pointers held by serialIndex stay valid as the
// store grows. blocks, currentBlock and currentCount together say which slots hold constructed
// records, and both AddNewGame and the destructor rely on them. FindGame hands out a copy, so an
// edit to it must go back through UpdateGame to reach the store.
const GameKeyValue* GameRecord::Find(const wxString& key) const
{
	for (const GameKeyValue& pair : keyValues)
	{
		if (pair.key.CmpNoCase(key) == 0)
			return &pair;
	}
	return nullptr;
}

bool GameRecord::KeyExists(const wxString& key) const
{
	return Find(key) != nullptr;
}

wxString GameRecord::GetString(const wxString& key) const
{
	const GameKeyValue* pair = Find(key);
	return pair ? pair->value : wxString();
}

void GameRecord::WriteString(const wxString& key, const wxString& value)
{
	for (auto it = keyValues.begin(); it != keyValues.end(); ++it)
	{
		if (it->key.CmpNoCase(key) != 0)
			continue;
		if (value.IsEmpty())
			keyValues.erase(it);
		else
			it->value = value;  // the stored key keeps its letter case
		// The erase above invalidates the iterator, so the loop must end here instead of advancing
		// it.
		return;
	}
	if (!value.IsEmpty())
		keyValues.push_back(GameKeyValue{key, value});
}

size_t GameSerialHash::operator()(const wxString& serial) const
{
	// wchar_t is 4 bytes here; the hash is defined over UTF-16 code units.
	std::vector<u16> units;
	units.reserve(serial.length());
	for (wxUniChar ch : serial.Lower())
	{
		u32 c = ch.GetValue();
		if (c > 0xffff)
		{
			// Splits a code point above 0xffff into a surrogate pair: 0x1f600 becomes 0xf600,
			// giving 0xd83d and 0xde00.
			c -= 0x10000;
			units.push_back(static_cast<u16>(0xd800 | (c >> 10)));
			units.push_back(static_cast<u16>(0xdc00 | (c & 0x3ff)));
		}
		else
			units.push_back(static_cast<u16>(c));
	}
	return SuperFastHash(static_cast<int>(units.size() * 2), units.data());
}

GameDatabaseBase::GameDatabaseBase()
	: baseKey(L"Serial")
	, currentBlock(0)
	, currentCount(0)
	, blockSize(256)
{
	// dense_hash_map needs its empty key before the first insertion, and neither marker may be
	// used as a serial.
	serialIndex.set_empty_key(L"@@-EMPTY-@@");
	serialIndex.set_deleted_key(L"@@-DELETED-@@");
	blocks.push_back(nullptr);
}

GameDatabaseBase::~GameDatabaseBase()
{
	for (int block = 0; block <= currentBlock && block < static_cast<int>(blocks.size()); block++)
	{
		GameRecord* records = blocks[block];
		if (!records)
			continue;
		// Blocks before the current one are full; the current one holds currentCount constructed
		// records.
		const int used = block < currentBlock ? blockSize : currentCount;
		for (int n = 0; n < used; n++)
			records[n].~GameRecord();
		::operator delete(records);
	}
}

wxString GameDatabaseBase::GetBaseKey() const
{
	return baseKey;
}

bool GameDatabaseBase::FindGame(GameRecord& out, const wxString& serial)
{
	auto it = serialIndex.find(serial);
	if (it == serialIndex.end())
	{
		out = GameRecord();
		return false;
	}
	out = *it->second;
	return true;
}

GameRecord* GameDatabaseBase::AddNewGame(const wxString& serial)
{
	GameRecord*& block = blocks[currentBlock];
	if (!block)
	{
		block = static_cast<GameRecord*>(::operator new(sizeof(GameRecord) * blockSize, std::nothrow));
		if (!block)
			throw Exception::OutOfMemory(L"game database block");
	}
	GameRecord* record = new (&block[currentCount]) GameRecord(serial);
	currentCount++;
	serialIndex[serial] = record;
	if (currentCount == blockSize)
	{
		currentBlock++;
		currentCount = 0;
		// Keeps blocks[currentBlock] valid for the next call: the 256th record moves on to block
		// 1, slot 0. The vector may reallocate, so the reference block must not be used
		// afterwards.
		blocks.push_back(nullptr);
	}
	return record;
}

void GameDatabaseBase::UpdateGame(const GameRecord& record)
{
	auto it = serialIndex.find(record.serial);
	GameRecord* stored = it != serialIndex.end() ? it->second : AddNewGame(record.serial);
	stored->serial = record.serial;
	stored->keyValues = record.keyValues;
}
