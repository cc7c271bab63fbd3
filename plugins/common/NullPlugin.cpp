// Identification and common entries of our null plug-ins, compiled into every plug-in library with
// that component's definitions, and the call log of the recording variants.
#include "NullPlugin.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef ORVEX_PLUGIN_TEST_RESULT
#define ORVEX_PLUGIN_TEST_RESULT 0
#endif
#ifndef ORVEX_PLUGIN_INIT_RESULT
#define ORVEX_PLUGIN_INIT_RESULT 0
#endif

void RecordCall(const char* entry, const char* fmt, ...)
{
	const char* path = getenv("ORVEX_PLUGIN_CALL_LOG");
	if (!path || !*path)
		return;
	char line[640];
	int len = snprintf(line, sizeof(line), "%s", entry);
	if (fmt[0] && len < (int)sizeof(line) - 1)
	{
		line[len++] = ' ';
		va_list args;
		va_start(args, fmt);
		vsnprintf(line + len, sizeof(line) - len, fmt, args);
		va_end(args);
	}
	// One buffered fputs per line and an append-mode stream: lines from the GS and core threads
	// do not interleave.
	FILE* log = fopen(path, "a");
	if (!log)
		return;
	strncat(line, "\n", sizeof(line) - strlen(line) - 1);
	fputs(line, log);
	fclose(log);
}

int PS2E_CALLBACK NullPluginNoInterrupt(void)
{
	return 0;
}

PS2E_EXPORT PS2EgetLibNameFn PS2EgetLibName;
PS2E_EXPORT PS2EgetLibVersion2Fn PS2EgetLibVersion2;
PS2E_EXPORT PS2EsetEmuVersionFn PS2EsetEmuVersion;
PS2E_EXPORT PS2EgetLibTypeFn PS2EgetLibType;

const char* PS2E_CALLBACK PS2EgetLibName(void)
{
	RECORD("");
#ifdef ORVEX_PLUGIN_NULL_NAME
	return NULL;
#else
	return PLUGIN_LIB_NAME;
#endif
}

uint32_t PS2E_CALLBACK PS2EgetLibVersion2(uint32_t typeBit)
{
	RECORD("0x%x", typeBit);
	uint32_t api = PLUGIN_API_VERSION;
#ifdef ORVEX_PLUGIN_EXTRA_TYPE
	if (typeBit == ORVEX_PLUGIN_EXTRA_TYPE)
		api = ORVEX_PLUGIN_EXTRA_API;
#endif
	// API version in bits 16-23; our own version is major.minor.patch in bits 8-15, 0-7, 24-31.
	return (api << 16) | ((uint32_t)PLUGIN_VERSION_MAJOR << 8)
		| (uint32_t)PLUGIN_VERSION_MINOR | ((uint32_t)PLUGIN_VERSION_PATCH << 24);
}

void PS2E_CALLBACK PS2EsetEmuVersion(const char* emuId, uint32_t version)
{
	RECORD("%s 0x%08x", emuId ? emuId : "(null)", version);
}

#ifdef ORVEX_PLUGIN_HOLD
// A library stuck in its own code, for the callers' watchdogs: its type query for one file,
// the load of its saved state for another, so that a probe and a swap can be held apart; a
// forgotten file frees it after a minute.
static void HoldWhileTheFileExists(const char* variable)
{
	const char* hold = getenv(variable);
	for (int slice = 0; hold && *hold && access(hold, F_OK) == 0 && slice < 6000; ++slice)
		usleep(10000);
}
#else
static void HoldWhileTheFileExists(const char*) {}
#endif

uint32_t PS2E_CALLBACK PS2EgetLibType(void)
{
	RECORD("");
	HoldWhileTheFileExists("ORVEX_PLUGIN_HOLD_FILE");
#ifdef ORVEX_PLUGIN_EXTRA_TYPE
	// The test variants that claim a second type.
	return PLUGIN_TYPE_BIT | ORVEX_PLUGIN_EXTRA_TYPE;
#else
	return PLUGIN_TYPE_BIT;
#endif
}

// A null plug-in's saved state: a tag that names the component, so that loading a state of
// another component (or a damaged one) is refused.
struct NullPluginState
{
	char magic[4];
	uint32_t typeBit;
};

static const NullPluginState ourState = {{'O', 'N', 'U', 'L'}, PLUGIN_TYPE_BIT};

#ifdef PLUGIN_IS_PAD
PS2E_EXPORT PADinitFn PLUGIN_ENTRY(init);
int32_t PS2E_CALLBACK PLUGIN_ENTRY(init)(uint32_t flags)
{
	RECORD("%u", flags);
	return ORVEX_PLUGIN_INIT_RESULT;
}
#else
PS2E_EXPORT PluginInitFn PLUGIN_ENTRY(init);
int32_t PS2E_CALLBACK PLUGIN_ENTRY(init)(void)
{
	RECORD("");
	return ORVEX_PLUGIN_INIT_RESULT;
}

// The PAD's "keyEvent" name belongs to its per-type PADkeyEvent.
PS2E_EXPORT PluginKeyEventFn PLUGIN_ENTRY(keyEvent);
void PS2E_CALLBACK PLUGIN_ENTRY(keyEvent)(PluginKeyEvent* ev)
{
	RECORD("%u %u", ev ? ev->key : 0, ev ? ev->evt : 0);
}
#endif

PS2E_EXPORT PluginCloseFn PLUGIN_ENTRY(close);
PS2E_EXPORT PluginShutdownFn PLUGIN_ENTRY(shutdown);
PS2E_EXPORT PluginSetDirFn PLUGIN_ENTRY(setSettingsDir);
PS2E_EXPORT PluginSetDirFn PLUGIN_ENTRY(setLogDir);
PS2E_EXPORT PluginFreezeFn PLUGIN_ENTRY(freeze);
PS2E_EXPORT PluginTestFn PLUGIN_ENTRY(test);
PS2E_EXPORT PluginConfigureFn PLUGIN_ENTRY(configure);
PS2E_EXPORT PluginAboutFn PLUGIN_ENTRY(about);

void PS2E_CALLBACK PLUGIN_ENTRY(close)(void)
{
	RECORD("");
#ifdef ORVEX_GS_DRAW
	GsDrawClose();
#endif
}

void PS2E_CALLBACK PLUGIN_ENTRY(shutdown)(void)
{
	RECORD("");
}

void PS2E_CALLBACK PLUGIN_ENTRY(setSettingsDir)(const char* dir)
{
	RECORD("%s", dir ? dir : "(null)");
}

void PS2E_CALLBACK PLUGIN_ENTRY(setLogDir)(const char* dir)
{
	RECORD("%s", dir ? dir : "(null)");
}

int32_t PS2E_CALLBACK PLUGIN_ENTRY(freeze)(int mode, PluginFreezeData* data)
{
	RECORD("%d %d", mode, data ? data->size : -1);
	if (!data)
		return -1;
	switch (mode)
	{
		case PluginFreezeMode_Size:
#ifdef ORVEX_PLUGIN_FREEZE_SIZE
			data->size = ORVEX_PLUGIN_FREEZE_SIZE;  // the test variant that reports a broken size
#else
			data->size = sizeof(ourState);
#endif
			return 0;
		case PluginFreezeMode_Save:
#ifdef ORVEX_PLUGIN_FREEZE_FAIL
			return -1;    // the test variant that cannot save its state
#endif
			if (!data->data || data->size < (int32_t)sizeof(ourState))
				return -1;
			memcpy(data->data, &ourState, sizeof(ourState));
			data->size = sizeof(ourState);
			return 0;
		case PluginFreezeMode_Load:
			HoldWhileTheFileExists("ORVEX_PLUGIN_LOAD_HOLD_FILE");
			if (!data->data || data->size < (int32_t)sizeof(ourState)
				|| memcmp(data->data, &ourState, sizeof(ourState)) != 0)
				return -1;
			data->size = sizeof(ourState);
			return 0;
	}
	return -1;
}

int32_t PS2E_CALLBACK PLUGIN_ENTRY(test)(void)
{
	RECORD("");
	return ORVEX_PLUGIN_TEST_RESULT;
}

void PS2E_CALLBACK PLUGIN_ENTRY(configure)(void)
{
	RECORD("");
}

void PS2E_CALLBACK PLUGIN_ENTRY(about)(void)
{
	RECORD("");
}
