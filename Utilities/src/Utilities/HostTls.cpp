// Host layer: thread-specific keys over POSIX threads.
#include "Utilities/HostTls.h"

#include <pthread.h>

static_assert(sizeof(pthread_key_t) <= sizeof(u32), "thread keys are kept in 32 bits");

bool HostTlsCreateKey(u32* key, void (*destructor)(void*))
{
	// The key is created in a local first, so *key stays untouched when creation fails.
	pthread_key_t created;
	if (pthread_key_create(&created, destructor) != 0)
		return false;
	*key = static_cast<u32>(created);
	return true;
}

void HostTlsDeleteKey(u32 key)
{
	// Deleting a key runs no destructor: values that threads still hold under it are left for the
	// caller to free.
	pthread_key_delete(static_cast<pthread_key_t>(key));
}

void* HostTlsGet(u32 key)
{
	return pthread_getspecific(static_cast<pthread_key_t>(key));
}

void HostTlsSet(u32 key, void* value)
{
	pthread_setspecific(static_cast<pthread_key_t>(key), value);
}
