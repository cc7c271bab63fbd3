// Host thread layer: POSIX mutexes, semaphores, threads and cancellation (thread keys and
// thread names are HostTls.h and HostThreadName.h).
// The storage types are opaque so that only HostThreads.cpp sees <pthread.h>; their sizes
// are checked against the real types there.
#pragma once

#include <cstdint>

// Holds a pthread_mutex_t.
struct HostMutexStorage
{
	alignas(4) unsigned char bytes[24];
};

// Holds a sem_t.
struct HostSemaphoreStorage
{
	alignas(4) unsigned char bytes[16];
};

typedef unsigned long HostThreadHandle; // pthread_t

// Mutexes. A recursive mutex is initialised with the shared recursive attributes, of
// which the caller must hold a use (HostRecursiveAttrAcquire) at that moment.
void HostMutexInit(HostMutexStorage& mutex, bool recursive);
bool HostMutexDestroy(HostMutexStorage& mutex);			// false: still locked (EBUSY)
void HostMutexLock(HostMutexStorage& mutex);
bool HostMutexTryLock(HostMutexStorage& mutex);			// true only when the lock was taken
bool HostMutexTimedLock(HostMutexStorage& mutex, int64_t spanMs);
void HostMutexUnlock(HostMutexStorage& mutex);

// The one attribute object of all recursive mutexes: the first user creates it, the last
// destroys it. Acquire returns false when the attributes cannot be created.
bool HostRecursiveAttrAcquire();
void HostRecursiveAttrRelease();

// Counting semaphores (not shared between processes). The waits retry when a signal
// interrupts them, so they return only for a post or a time-out.
void HostSemaphoreInit(HostSemaphoreStorage& sema, unsigned int count);
void HostSemaphoreDestroy(HostSemaphoreStorage& sema);
void HostSemaphorePost(HostSemaphoreStorage& sema);
void HostSemaphoreWait(HostSemaphoreStorage& sema);
bool HostSemaphoreTimedWait(HostSemaphoreStorage& sema, int64_t spanMs);
int HostSemaphoreValue(HostSemaphoreStorage& sema);

// Threads. Create returns 0 or the error number of pthread_create.
int HostThreadCreate(HostThreadHandle& handle, void* (*entry)(void*), void* arg);
void HostThreadDetach(HostThreadHandle handle);
void HostThreadCancel(HostThreadHandle handle);
HostThreadHandle HostThreadSelf();
bool HostThreadEqual(HostThreadHandle a, HostThreadHandle b);
uint32_t HostThreadId(); // the kernel's id of the calling thread (gettid)

// Processor time (kernel plus user) a thread of this process has used, in 100-ns units, from its
// CPU clock. By kernel id, so a thread that has ended reads false instead of touching the
// freed state of its pthread handle; the kernel never resolves an id outside this process.
bool HostThreadCpuTime(uint32_t threadId, uint64_t& time100ns);
uint64_t HostCurrentThreadCpuTime();

// Cancellation: a cancellation point, and a switch that returns the previous state.
void HostTestCancel();
bool HostSetCancelEnabled(bool enabled);

// Scope that keeps cancellation off: clean-up code and destructors must not be cancelled
// halfway (a second forced unwind during one would terminate the process).
class HostCancelDisabledScope
{
public:
	HostCancelDisabledScope() : wasEnabled(HostSetCancelEnabled(false)) {}
	~HostCancelDisabledScope() { HostSetCancelEnabled(wasEnabled); }
	HostCancelDisabledScope(const HostCancelDisabledScope&) = delete;
	HostCancelDisabledScope& operator=(const HostCancelDisabledScope&) = delete;

private:
	bool wasEnabled;
};
