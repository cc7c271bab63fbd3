// The capture of standard output and standard error into the console: a pipe put behind the
// stream's descriptor, and a reader thread that copies what arrives into MainConsole in a
// colour of its own. The application makes one per stream and deletes them at shutdown.
#pragma once

#include "Utilities/Console.h"
#include "Utilities/rvThread.h"

#include <cstdio>
#include <memory>
#include <mutex>

class PipeRedirectionBase
{
public:
	virtual ~PipeRedirectionBase() = default;
};

class StdioPipeRedirector;

class StdioPipeReaderThread : public Threading::rvThread
{
public:
	// Text goes out in chunks of at most this many bytes.
	static constexpr int ChunkBytes = 2048;

	StdioPipeReaderThread(StdioPipeRedirector& owner, const int& readEnd, ConsoleColor color);
	~StdioPipeReaderThread() override;

protected:
	void ExecuteTask() override;

private:
	StdioPipeRedirector& owner;
	const int& readEnd;
	ConsoleColor color;
};

class StdioPipeRedirector : public PipeRedirectionBase
{
public:
	// Throws when the capture cannot be set up, after undoing what it had done.
	explicit StdioPipeRedirector(FILE* stream);
	~StdioPipeRedirector() override;

	// Puts the stream's earlier target back behind its descriptor (once): a reader that ends
	// on an error does so first, so that nobody writes into a pipe that nobody reads.
	void RestoreStream();

private:
	void Cleanup();

	int standardFd;  // 1 or 2
	FILE* stream;
	int savedFd = -1; // the descriptor's earlier target
	int readEnd = -1;
	int writeEnd = -1;
	std::mutex restoreLock;
	// Made once the pipe is in place; it refers to the fields above.
	std::unique_ptr<StdioPipeReaderThread> reader;
};

// A redirector for stdout or stderr, or null when it could not be made (the error is logged).
PipeRedirectionBase* NewPipeRedirector(FILE* stream);

// The length of the text's longest prefix that ends on a whole UTF-8 sequence; the rest
// (at most three bytes) waits for the next chunk.
std::size_t CompleteUtf8Length(const char* bytes, std::size_t length);
