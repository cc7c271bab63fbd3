// Host layer: thread-specific keys (the thread-local variables of the library sit on them).
#pragma once

#include "Utilities/Types.h"

// Creates a key whose destructor runs for a thread's non-null value when that thread
// ends. Returns false (and sets the host's error number) when the host has no key left.
bool HostTlsCreateKey(u32* key, void (*destructor)(void*));
void HostTlsDeleteKey(u32 key);
void* HostTlsGet(u32 key);
void HostTlsSet(u32 key, void* value);
