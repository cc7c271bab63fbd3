// The in-memory game database: records of text settings keyed by the game's serial, held in
// blocks of 256 so that a record never moves once created.
#pragma once

#include "Utilities/Types.h"

#include <sparsehash/dense_hash_map>
#include <vector>
#include <wx/string.h>

struct GameKeyValue
{
	wxString key;
	wxString value;
};

// Keys compare case-insensitively; values are free text, and an empty value is never stored.
struct GameRecord
{
	wxString serial;
	std::vector<GameKeyValue> keyValues;  // in the order the keys were first written

	GameRecord() = default;
	explicit GameRecord(const wxString& serial)
		: serial(serial)
	{
	}

	bool KeyExists(const wxString& key) const;
	wxString GetString(const wxString& key) const;
	void WriteString(const wxString& key, const wxString& value);

private:
	const GameKeyValue* Find(const wxString& key) const;
};

// The hash of a serial: SuperFastHash over the UTF-16 code units of the lower-cased text.
struct GameSerialHash
{
	size_t operator()(const wxString& serial) const;
};

// The store; the file-backed database of the application derives from it.
class GameDatabaseBase
{
public:
	GameDatabaseBase();
	virtual ~GameDatabaseBase();
	GameDatabaseBase(const GameDatabaseBase&) = delete;
	GameDatabaseBase& operator=(const GameDatabaseBase&) = delete;

	virtual wxString GetBaseKey() const;
	virtual bool FindGame(GameRecord& out, const wxString& serial);
	virtual GameRecord* AddNewGame(const wxString& serial);
	virtual void UpdateGame(const GameRecord& record);

protected:
	google::dense_hash_map<wxString, GameRecord*, GameSerialHash> serialIndex;
	wxString baseKey;
	std::vector<GameRecord*> blocks;  // the last entry is the block being filled, null while empty
	int currentBlock;
	int currentCount;
	int blockSize;
};
