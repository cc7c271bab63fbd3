// Keys from the PAD plug-in: the keysym table, and the events a PAD reports at a logical vsync
// reaching the application's key-down handler with the modifiers held before them.
#include "AppCoreFixture.h"

#include "Watchdog.h"
#include "gui/AppEventSources.h"
#include "gui/AppSaveStates.h"
#include "gui/GlobalCommands.h"
#include "System/CoreThread.h"
#include "System/PluginManager.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/event.h>

TEST(PadKeyRouting, KeysymsBecomeWxKeyCodes)
{
	struct Case
	{
		u32 keysym;
		int keyCode;
	};
	// wx's codes by hand: letters upper case, F1-F12 340-351, Shift 306, Alt 307, Control 308.
	const Case cases[] = {
		{XK_a, 'A'}, {XK_z, 'Z'}, {XK_A, 'A'}, {XK_Q, 'Q'}, {XK_0, '0'}, {XK_9, '9'},
		{XK_F1, 340}, {XK_F2, 341}, {XK_F4, 343}, {XK_F8, 347}, {XK_F9, 348}, {XK_F11, 350}, {XK_F12, 351},
		{XK_Shift_L, 306}, {XK_Shift_R, 306}, {XK_Alt_L, 307}, {XK_Alt_R, 307}, {XK_Meta_L, 307},
		{XK_Control_L, 308}, {XK_Control_R, 308},
		{XK_Tab, 9}, {XK_ISO_Left_Tab, 9}, {XK_Return, 13}, {XK_KP_Enter, 13}, {XK_Escape, 27},
		{XK_BackSpace, 8}, {XK_space, 32}, {XK_Delete, 127},
		{XK_Home, WXK_HOME}, {XK_End, WXK_END}, {XK_Left, WXK_LEFT}, {XK_Up, WXK_UP}, {XK_Right, WXK_RIGHT},
		{XK_Down, WXK_DOWN}, {XK_Prior, WXK_PAGEUP}, {XK_Next, WXK_PAGEDOWN}, {XK_Insert, WXK_INSERT},
		// Keys no command uses.
		{XK_F13, WXK_NONE}, {XK_Num_Lock, WXK_NONE}, {XK_Caps_Lock, WXK_NONE}, {0x10000e9, WXK_NONE},
	};
	for (const Case& test : cases)
		EXPECT_EQ(test.keyCode, KeysymToKeyCode(test.keysym)) << std::hex << test.keysym;
}

namespace
{
	class PadKeyRoutingTest : public AppCoreTest
	{
	protected:
		void SetUp() override
		{
			AppCoreTest::SetUp();
			savedMap = appCommandMap;
			InitGlobalCommandMap(commands);
			appCommandMap = &commands;
			MapKeyBindings(appKeys, AppWideKeyBindings);
			savedSlot = saveSlot;
			// Bound first, so it runs after the application's handler has passed an event on.
			wxTheApp->Bind(wxEVT_KEY_DOWN, &PadKeyRoutingTest::OnPassedOn, this, EmuKeyDownId);
			wxTheApp->Bind(wxEVT_KEY_DOWN, &PadKeyRoutingTest::OnEmuKey, this, EmuKeyDownId);
		}
		void TearDown() override
		{
			wxTheApp->Unbind(wxEVT_KEY_DOWN, &PadKeyRoutingTest::OnEmuKey, this, EmuKeyDownId);
			wxTheApp->Unbind(wxEVT_KEY_DOWN, &PadKeyRoutingTest::OnPassedOn, this, EmuKeyDownId);
			unsetenv("ORVEX_PAD_KEY_EVENTS");
			modifierKeysHeld = ModifierKeysHeld();
			saveSlot = savedSlot;
			appCommandMap = savedMap;
			AppCoreTest::TearDown();
		}

		// One logical vsync with the PAD reporting these events.
		void VsyncWithKeys(const char* events)
		{
			setenv("ORVEX_PAD_KEY_EVENTS", events, 1);
			LogicalVsync();
		}

		void OnEmuKey(wxKeyEvent& event)
		{
			seen.push_back(KeyAcceleratorCode(event).val32);
			EmuKeyDown(event, &appKeys);
		}
		void OnPassedOn(wxKeyEvent& event) { passedOn.push_back(KeyAcceleratorCode(event).val32); }

		GlobalCommandMap commands;
		GlobalCommandMap* savedMap = nullptr;
		AcceleratorMap appKeys;
		std::vector<u32> seen, passedOn;
		int savedSlot = 0;
	};
}

TEST_F(PadKeyRoutingTest, PadKeysReachTheApplicationsCommands)
{
	Watchdog watchdog(60, "pad keys");
	LoadPlugins("recording", "keys");

	// No machine yet: the PAD is not asked.
	calls.Clear();
	VsyncWithKeys("p0xffbf r0xffbf");
	EXPECT_EQ(savedSlot, saveSlot);
	EXPECT_TRUE(seen.empty());
	for (const std::string& line : calls.Lines())
		EXPECT_NE(0u, line.rfind("PADkeyEvent", 0)) << "asked without a machine";

	ResumeAndWaitRunning();
	saveSlot = 0;

	// Shift alone runs nothing and reaches no handler.
	VsyncWithKeys("p0xffe1");
	EXPECT_TRUE(seen.empty());
	EXPECT_EQ(0, saveSlot);

	// Shift held, then F2: the slot cycles backward.
	VsyncWithKeys("p0xffbf r0xffbf r0xffe1");
	EXPECT_EQ(std::vector<u32>{0x80155}, seen);
	EXPECT_EQ(9, saveSlot);
	EXPECT_TRUE(passedOn.empty());

	// Shift released: F2 cycles forward; a key without a command is passed on.
	seen.clear();
	VsyncWithKeys("p0xffbf r0xffbf p0x61 r0x61");
	EXPECT_EQ((std::vector<u32>{341, 'A'}), seen);
	EXPECT_EQ(0, saveSlot);
	EXPECT_EQ(std::vector<u32>{'A'}, passedOn);

	// No GS window: the pad is not updated.
	EXPECT_EQ(0, [&] {
		int count = 0;
		for (const std::string& line : calls.Lines())
			count += line.rfind("PADupdate", 0) == 0;
		return count;
	}());
}

TEST_F(PadKeyRoutingTest, ACoreThreadEventClearsTheHeldModifiers)
{
	Watchdog watchdog(60, "modifiers cleared");
	LoadPlugins("recording", "keys");
	ResumeAndWaitRunning();
	VsyncWithKeys("p0xffe1 p0xffe3");
	EXPECT_TRUE(modifierKeysHeld.shift);
	EXPECT_TRUE(modifierKeysHeld.control);
	coreThread.Suspend();
	ResumeAndWaitRunning();
	EXPECT_TRUE(PumpUntil([] { return !modifierKeysHeld.shift; }, 20000));
	EXPECT_FALSE(modifierKeysHeld.control);
	saveSlot = 4;
	VsyncWithKeys("p0xffbf");
	EXPECT_EQ(std::vector<u32>{341}, seen);
	EXPECT_EQ(5, saveSlot);
}
