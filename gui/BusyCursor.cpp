// The busy-cursor scopes (see BusyCursor.h).
#include "BusyCursor.h"

#include <memory>
#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

// Keeps one entry per open scope, each at least as strong as the one below it, so the top is the
// level to show and closing a scope uncovers the previous one.
std::vector<BusyCursorLevel> busyCursorStack;
BusyCursorLevel defaultCursorLevel = BusyCursorLevel::Normal;

static void SetToolkitCursor(BusyCursorLevel level)
{
	switch (level)
	{
		case BusyCursorLevel::Normal: wxSetCursor(wxNullCursor); break;
		case BusyCursorLevel::ArrowWait:
		{
			// Made at first use, kept until the program ends.
			static wxCursor arrowWait(wxCURSOR_ARROWWAIT);
			wxSetCursor(arrowWait);
			break;
		}
		case BusyCursorLevel::Wait: wxSetCursor(*wxHOURGLASS_CURSOR); break;
	}
}

void (*setAppCursor)(BusyCursorLevel level) = SetToolkitCursor;

BusyCursorScope::BusyCursorScope(BusyCursorLevel level)
{
	// ArrowWait opened inside Wait pushes Wait again, so closing it finds Wait below and leaves
	// the cursor alone.
	if (busyCursorStack.empty() || busyCursorStack.back() < level)
	{
		setAppCursor(level);
		busyCursorStack.push_back(level);
	}
	else
		busyCursorStack.push_back(busyCursorStack.back());
}

BusyCursorScope::~BusyCursorScope()
{
	// A scope may outlive the application object, when there is no cursor left to restore.
	if (!wxTheApp || busyCursorStack.empty())
		return;
	const BusyCursorLevel popped = busyCursorStack.back();
	busyCursorStack.pop_back();
	const BusyCursorLevel now = busyCursorStack.empty() ? defaultCursorLevel : busyCursorStack.back();
	if (now != popped)
		setAppCursor(now);
}

void ResetDefaultCursorLevel()
{
	defaultCursorLevel = BusyCursorLevel::Normal;
	// With a scope open only the default changes, and it shows once the last scope closes.
	if (busyCursorStack.empty())
		setAppCursor(BusyCursorLevel::Normal);
}
