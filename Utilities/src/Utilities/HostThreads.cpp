// Host thread layer over POSIX threads: mutexes, semaphores, thread creation and
// cancellation, and gettid.
#include "Utilities/HostThreads.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>
#include <sys/syscall.h>

static_assert(sizeof(HostMutexStorage) >= sizeof(pthread_mutex_t), "mutex storage too small");
static_assert(alignof(HostMutexStorage) >= alignof(pthread_mutex_t), "mutex storage misaligned");
static_assert(sizeof(HostSemaphoreStorage) >= sizeof(sem_t), "semaphore storage too small");
static_assert(alignof(HostSemaphoreStorage) >= alignof(sem_t), "semaphore storage misaligned");
static_assert(sizeof(HostThreadHandle) == sizeof(pthread_t), "thread handle size");

static pthread_mutex_t* AsMutex(HostMutexStorage& storage)
{
	return reinterpret_cast<pthread_mutex_t*>(storage.bytes);
}

static sem_t* AsSemaphore(HostSemaphoreStorage& storage)
{
	return reinterpret_cast<sem_t*>(storage.bytes);
}

// Absolute wall-clock deadline span milliseconds from now, as the timed pthread calls want
// it. A deadline past what a 32-bit time_t holds is clamped to the last second it can hold,
// so that a very long wait still waits instead of failing at once.
static timespec DeadlineAfter(int64_t spanMs)
{
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	int64_t deadline = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
	if (spanMs > INT64_MAX - deadline)
		deadline = INT64_MAX;
	else
		deadline += spanMs;

	timespec result;
	if (deadline < 0)
	{
		result.tv_sec = 0;
		result.tv_nsec = 0;
	}
	else if (deadline / 1000 >= INT_MAX)
	{
		result.tv_sec = INT_MAX;
		result.tv_nsec = 0;
	}
	else
	{
		result.tv_sec = time_t(deadline / 1000);
		result.tv_nsec = long(deadline % 1000) * 1000000;
	}
	return result;
}

// ---------------------------------------------------------------------------------------
// Mutexes

static pthread_mutexattr_t recursiveAttr;
static int recursiveAttrUsers = 0;
// Guards the count above: a second constructor must not use the attributes while the
// first is still creating them.
static pthread_mutex_t recursiveAttrLock = PTHREAD_MUTEX_INITIALIZER;

bool HostRecursiveAttrAcquire()
{
	pthread_mutex_lock(&recursiveAttrLock);
	bool ok = true;
	if (recursiveAttrUsers == 0)
	{
		ok = pthread_mutexattr_init(&recursiveAttr) == 0;
		if (ok)
			pthread_mutexattr_settype(&recursiveAttr, PTHREAD_MUTEX_RECURSIVE);
	}
	if (ok)
		++recursiveAttrUsers;
	pthread_mutex_unlock(&recursiveAttrLock);
	return ok;
}

void HostRecursiveAttrRelease()
{
	pthread_mutex_lock(&recursiveAttrLock);
	if (recursiveAttrUsers > 0 && --recursiveAttrUsers == 0)
		pthread_mutexattr_destroy(&recursiveAttr);
	pthread_mutex_unlock(&recursiveAttrLock);
}

void HostMutexInit(HostMutexStorage& mutex, bool recursive)
{
	memset(mutex.bytes, 0, sizeof(mutex.bytes));
	if (recursive)
	{
		// The attributes are only read here; the caller holds a use of them.
		pthread_mutex_lock(&recursiveAttrLock);
		pthread_mutex_init(AsMutex(mutex), &recursiveAttr);
		pthread_mutex_unlock(&recursiveAttrLock);
	}
	else
		pthread_mutex_init(AsMutex(mutex), nullptr);
}

bool HostMutexDestroy(HostMutexStorage& mutex)
{
	return pthread_mutex_destroy(AsMutex(mutex)) != EBUSY;
}

void HostMutexLock(HostMutexStorage& mutex)
{
	pthread_mutex_lock(AsMutex(mutex));
}

bool HostMutexTryLock(HostMutexStorage& mutex)
{
	return pthread_mutex_trylock(AsMutex(mutex)) == 0;
}

bool HostMutexTimedLock(HostMutexStorage& mutex, int64_t spanMs)
{
	const timespec deadline = DeadlineAfter(spanMs);
	return pthread_mutex_timedlock(AsMutex(mutex), &deadline) == 0;
}

void HostMutexUnlock(HostMutexStorage& mutex)
{
	pthread_mutex_unlock(AsMutex(mutex));
}

// ---------------------------------------------------------------------------------------
// Semaphores

void HostSemaphoreInit(HostSemaphoreStorage& sema, unsigned int count)
{
	memset(sema.bytes, 0, sizeof(sema.bytes));
	sem_init(AsSemaphore(sema), 0, count);
}

void HostSemaphoreDestroy(HostSemaphoreStorage& sema)
{
	sem_destroy(AsSemaphore(sema));
}

void HostSemaphorePost(HostSemaphoreStorage& sema)
{
	sem_post(AsSemaphore(sema));
}

// sem_wait and sem_timedwait fail with EINTR when a signal handler runs on the waiting
// thread, even with SA_RESTART; returning then would be a wait without a post.
void HostSemaphoreWait(HostSemaphoreStorage& sema)
{
	while (sem_wait(AsSemaphore(sema)) != 0 && errno == EINTR)
	{
	}
}

bool HostSemaphoreTimedWait(HostSemaphoreStorage& sema, int64_t spanMs)
{
	const timespec deadline = DeadlineAfter(spanMs);
	for (;;)
	{
		if (sem_timedwait(AsSemaphore(sema), &deadline) == 0)
			return true;
		if (errno != EINTR)
			return false;
	}
}

int HostSemaphoreValue(HostSemaphoreStorage& sema)
{
	int value = 0;
	sem_getvalue(AsSemaphore(sema), &value);
	return value;
}

// ---------------------------------------------------------------------------------------
// Threads and cancellation

int HostThreadCreate(HostThreadHandle& handle, void* (*entry)(void*), void* arg)
{
	pthread_t thread;
	const int result = pthread_create(&thread, nullptr, entry, arg);
	if (result == 0)
		handle = thread;
	return result;
}

void HostThreadDetach(HostThreadHandle handle)
{
	pthread_detach(pthread_t(handle));
}

void HostThreadCancel(HostThreadHandle handle)
{
	pthread_cancel(pthread_t(handle));
}

HostThreadHandle HostThreadSelf()
{
	return pthread_self();
}

bool HostThreadEqual(HostThreadHandle a, HostThreadHandle b)
{
	return pthread_equal(pthread_t(a), pthread_t(b)) != 0;
}

// Cached per thread: every wait of an application's thread asks for it, and a system
// call per lock would be the one cost the plain path must not have. (The child of a fork
// would still see the forking thread's id; nothing here forks but the test harness.)
namespace
{
uint64_t ClockTime100ns(clockid_t clock, bool& ok)
{
	timespec t;
	ok = clock_gettime(clock, &t) == 0;
	return ok ? uint64_t(t.tv_sec) * 10000000u + uint64_t(t.tv_nsec) / 100u : 0;
}
}

bool HostThreadCpuTime(uint32_t threadId, uint64_t& time100ns)
{
	time100ns = 0;
	if (!threadId)
		return false;
	// The kernel's per-thread scheduler clock of a thread id (what pthread_getcpuclockid gives
	// for that thread's handle).
	const clockid_t clock = clockid_t((~threadId << 3) | 6);
	bool ok;
	time100ns = ClockTime100ns(clock, ok);
	return ok;
}

uint64_t HostCurrentThreadCpuTime()
{
	bool ok;
	return ClockTime100ns(CLOCK_THREAD_CPUTIME_ID, ok);
}

uint32_t HostThreadId()
{
	static thread_local uint32_t id = 0;
	if (!id)
		id = uint32_t(syscall(SYS_gettid));
	return id;
}

void HostTestCancel()
{
	pthread_testcancel();
}

bool HostSetCancelEnabled(bool enabled)
{
	int old = PTHREAD_CANCEL_ENABLE;
	pthread_setcancelstate(enabled ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &old);
	return old == PTHREAD_CANCEL_ENABLE;
}
