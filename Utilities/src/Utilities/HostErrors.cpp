// Host layer: error numbers of failed host calls and their texts.
#include "Utilities/HostErrors.h"

#include <cerrno>
#include <cstring>

int HostLastError()
{
	return errno;
}

wxString HostErrorText(int errorCode)
{
	// strerror_r makes up "Unknown error N" for numbers it does not know; only a number
	// with a name has a real text.
	if (!strerrorname_np(errorCode))
		return wxString();
	char buffer[256];
	const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
	return wxString::FromUTF8(text);
}
