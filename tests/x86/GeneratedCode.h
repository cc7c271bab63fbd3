// Generated code for the tests of the recompilers' shared layer: a small code cache taken
// like the real ones, routines emitted into it inside the platform's aligned entry frame,
// and run from C++.
#pragma once

#include "x86/RecPlatform.h"

#include "emitter/Emitter.h"

#include <gtest/gtest.h>

class GeneratedCode
{
public:
	explicit GeneratedCode(u32 size = 64 * 1024) : size(size), start(recAllocCodeCache(size, 0, "test code cache"))
	{
		xSetEmitCursor(start);
	}
	~GeneratedCode() { recFreeCodeCache(start, size); }
	GeneratedCode(const GeneratedCode&) = delete;
	GeneratedCode& operator=(const GeneratedCode&) = delete;

	// Starts a routine at the emit position (16-byte aligned) with the entry frame.
	u8* BeginRoutine()
	{
		u8* entry = xAlignEmitCursor16Get();
		recEmitFrameEnter();
		return entry;
	}
	void EndRoutine()
	{
		recEmitFrameLeave();
		EXPECT_LE(xGetEmitCursor(), start + size) << "the emitted code overran its cache";
	}
	// Emits a whole routine around body and returns its entry.
	template <typename Body>
	u8* Routine(Body&& body)
	{
		u8* entry = BeginRoutine();
		body();
		EndRoutine();
		return entry;
	}
	static void Run(const u8* entry) { reinterpret_cast<void (*)()>(const_cast<u8*>(entry))(); }

	u8* Start() const { return start; }

private:
	u32 size;
	u8* start;
};
