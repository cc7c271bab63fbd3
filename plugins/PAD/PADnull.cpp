// The null PAD plug-in: one port with nothing plugged in; polls answer 0xff as an empty port does,
// and no key events are ever produced. The digital variant (ORVEX_PAD_DIGITAL) is a digital pad
// with Select held: a poll answers 0x41, 0x5a and the two button bytes 0xfe 0xff. The keys
// variant (ORVEX_PAD_KEYS) reports the key events listed in ORVEX_PAD_KEY_EVENTS, one per call,
// as "p0xffe1 r0xffe1 ..." (p a press, r a release, then the keysym); a new list starts over.
#include "NullPlugin.h"

#ifdef ORVEX_PAD_KEYS
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#endif

PS2E_EXPORT PADstartPollFn PADstartPoll;
PS2E_EXPORT PADpollFn PADpoll;
PS2E_EXPORT PADqueryFn PADquery;
PS2E_EXPORT PADkeyEventFn PADkeyEvent;
PS2E_EXPORT PADsetSlotFn PADsetSlot;
PS2E_EXPORT PADqueryMtapFn PADqueryMtap;
PS2E_EXPORT PADupdateFn PADupdate;

NULL_PLUGIN_OPEN(PADopen)

#ifdef ORVEX_PAD_DIGITAL
static unsigned padPollIndex;
#endif

uint8_t PS2E_CALLBACK PADstartPoll(int pad)
{
	RECORD("%d", pad);
#ifdef ORVEX_PAD_DIGITAL
	padPollIndex = 0;
#endif
	return 0xff;
}

uint8_t PS2E_CALLBACK PADpoll(uint8_t value)
{
	RECORD("0x%02x", value);
#ifdef ORVEX_PAD_DIGITAL
	static const uint8_t answer[4] = {0x41, 0x5a, 0xfe, 0xff};
	return padPollIndex < 4 ? answer[padPollIndex++] : 0xff;
#else
	return 0xff;
#endif
}

uint32_t PS2E_CALLBACK PADquery(void)
{
	RECORD("");
	return 3;    // both ports
}

PluginKeyEvent* PS2E_CALLBACK PADkeyEvent(void)
{
	RECORD("");
#ifdef ORVEX_PAD_KEYS
	static char list[1024];
	static const char* next;
	static PluginKeyEvent event;
	const char* keys = getenv("ORVEX_PAD_KEY_EVENTS");
	if (!keys)
		keys = "";
	if (!next || strcmp(keys, list) != 0)
	{
		snprintf(list, sizeof(list), "%s", keys);
		next = list;
	}
	while (*next == ' ')
		++next;
	if (*next != 'p' && *next != 'r')
		return 0;
	event.evt = *next == 'p' ? PluginKeyEvent_Press : PluginKeyEvent_Release;
	char* end;
	event.key = (uint32_t)strtoul(next + 1, &end, 0);
	next = end;
	return &event;
#else
	return 0;
#endif
}

// No multitap: only the first slot of a port exists.
int32_t PS2E_CALLBACK PADsetSlot(uint8_t port, uint8_t slot)
{
	RECORD("%u %u", port, slot);
	return slot == 1;
}

int32_t PS2E_CALLBACK PADqueryMtap(uint8_t port)
{
	RECORD("%u", port);
	return 0;
}

void PS2E_CALLBACK PADupdate(int pad)
{
	RECORD("%d", pad);
}
