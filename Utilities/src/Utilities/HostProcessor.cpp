// Host layer for CPU detection over <cpuid.h>, __rdtsc, sched_getaffinity,
// pthread_setaffinity_np and nanosleep.
#include "Utilities/HostProcessor.h"

#include <cerrno>
#include <cpuid.h>
#include <ctime>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <x86intrin.h>

void HostCpuid(u32 leaf, u32 subleaf, u32 regs[4])
{
	// The <cpuid.h> macro saves EBX itself, which position-independent code needs.
	unsigned int a, b, c, d;
	__cpuid_count(leaf, subleaf, a, b, c, d);
	// Callers index the registers in this order: EAX, EBX, ECX, EDX.
	regs[0] = a;
	regs[1] = b;
	regs[2] = c;
	regs[3] = d;
}

u64 HostReadTsc()
{
	return __rdtsc();
}

namespace
{
	// "0-3,8-11" from /sys/devices/system/cpu/online, processors 0-31 only.
	bool OnlineProcessorMask(u32& mask)
	{
		std::ifstream file("/sys/devices/system/cpu/online");
		std::string list;
		if (!std::getline(file, list))
			return false;
		mask = 0;
		size_t at = 0;
		while (at < list.size())
		{
			size_t used = 0;
			// stoul throws on text that is not a number; HostAffinityMasks catches that and falls
			// back to a processor count.
			const unsigned long first = std::stoul(list.substr(at), &used);
			at += used;
			unsigned long last = first;
			if (at < list.size() && list[at] == '-')
			{
				last = std::stoul(list.substr(at + 1), &used);
				// used counts the characters of the second number, and the extra one is the dash.
				// "0-3,8-11" thus sets 0xF, then 0xF00, giving 0xF0F.
				at += used + 1;
			}
			// Stops at 32 because the mask has no more bits and a wider shift is undefined.
			for (unsigned long cpu = first; cpu <= last && cpu < 32; cpu++)
				mask |= 1u << cpu;
			if (at < list.size() && list[at] == ',')
				at++;
			else if (at < list.size())
				return false;
		}
		return mask != 0;
	}

	u32 MaskOf(const cpu_set_t& set)
	{
		u32 mask = 0;
		for (int cpu = 0; cpu < 32; cpu++)
		{
			if (CPU_ISSET(cpu, &set))
				mask |= 1u << cpu;
		}
		return mask;
	}
} // namespace

bool HostAffinityMasks(u32& processMask, u32& systemMask)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return false;
	processMask = MaskOf(set);
	bool online = false;
	try
	{
		online = OnlineProcessorMask(systemMask);
	}
	catch (const std::exception&)
	{
		online = false; // a list the parser does not follow
	}
	if (!online)
	{
		// The fallback takes the online processors to be numbered from 0 without gaps: a count of
		// 4 gives 0xF. A count of 32 or more is handled apart, as shifting by 32 is undefined.
		const long count = sysconf(_SC_NPROCESSORS_ONLN);
		if (count <= 0)
			return false;
		systemMask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
	}
	// A process confined to processors above 31 has an empty mask here, which counts as failure.
	return processMask != 0;
}

// Returns the thread's previous mask so that a caller can restore it, or 0 on failure. Processors
// above 31 appear in neither mask, so setting one drops them from the thread's affinity.
u32 HostSetThreadAffinity(HostThreadHandle thread, u32 mask)
{
	cpu_set_t previous;
	CPU_ZERO(&previous);
	if (pthread_getaffinity_np(static_cast<pthread_t>(thread), sizeof(previous), &previous) != 0)
		return 0;
	cpu_set_t wanted;
	CPU_ZERO(&wanted);
	for (int cpu = 0; cpu < 32; cpu++)
	{
		if (mask & (1u << cpu))
			CPU_SET(cpu, &wanted);
	}
	if (pthread_setaffinity_np(static_cast<pthread_t>(thread), sizeof(wanted), &wanted) != 0)
		return 0;
	return MaskOf(previous);
}

void HostSleepMs(int milliseconds)
{
	timespec left;
	left.tv_sec = milliseconds / 1000;
	// The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
	left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
	// When a signal interrupts the sleep, nanosleep stores the time remaining in left, so the next
	// round sleeps only the rest.
	while (nanosleep(&left, &left) != 0 && errno == EINTR)
	{
	}
}

