// Host layer: thread names through pthread_setname_np, which takes at most 15 bytes.
#include "Utilities/HostThreadName.h"

#include <cstring>
#include <pthread.h>

void HostSetThreadName(const char* utf8Name)
{
	char name[16];
	std::size_t length = utf8Name ? std::strlen(utf8Name) : 0;
	if (length > 15)
	{
		length = 15;
		// Do not cut a multi-byte character in two.
		while (length > 0 && (static_cast<unsigned char>(utf8Name[length]) & 0xc0) == 0x80)
			--length;
	}
	if (length)
		std::memcpy(name, utf8Name, length);
	name[length] = 0;
	pthread_setname_np(pthread_self(), name);
}

const char* HostGetThreadName(char* buffer, int bufferSize)
{
	if (bufferSize <= 0)
		return "";
	if (pthread_getname_np(pthread_self(), buffer, bufferSize) != 0)
		buffer[0] = 0;
	return buffer;
}
