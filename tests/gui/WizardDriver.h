// Drives the first-run wizard from a timer while its modal loop runs, as a user would: clicks
// on its buttons, typing in its pickers, double clicks and answers to the questions it asks.
// Steps run in order; each waits until it can act, acts once, and the next follows. What a step
// does is queued to the event loop, so a click that opens a question returns to the loop in
// which the next tick answers it.
#pragma once

#include "GuiHarness.h"
#include "gui/FirstRunWizard.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class WizardDriver : public wxEvtHandler
{
public:
	// The wizard while it runs, and the question open over it (null when none). True when done.
	using Step = std::function<bool(FirstRunWizard& wizard, wxDialog* question)>;

	WizardDriver();
	~WizardDriver() override;

	WizardDriver& Then(Step step);
	// Waits for the page to be shown.
	WizardDriver& OnPage(int pageId);
	// A click on the wizard's button (wxID_FORWARD, wxID_BACKWARD, wxID_CANCEL) once it is
	// enabled and no question is open.
	WizardDriver& Click(int buttonId);
	// Waits until the wizard's button is enabled.
	WizardDriver& WaitEnabled(int buttonId);
	// Runs the action on the wizard once no question is open (a check, a selection, typing).
	WizardDriver& Do(std::function<void(FirstRunWizard& wizard)> action);
	// A checked screenshot of the wizard, or of the open question with the title.
	WizardDriver& Shot(const std::string& name);
	WizardDriver& ShotQuestion(const std::string& title, const std::string& name);
	// The wizard's close box.
	WizardDriver& Close();
	// The list's double-click event on the BIOS entry, once the list holds it.
	WizardDriver& DoubleClickBios(unsigned entry);
	// Next past every page with what they show, the first BIOS chosen by a double click, and
	// "Create" for the folders it asks about.
	WizardDriver& FinishWithDefaults();
	// The next question, which must have the title: a click on its button with the label, or,
	// with an id, its end with that id.
	WizardDriver& Answer(const std::string& title, const std::string& buttonLabel);
	WizardDriver& Answer(const std::string& title, int id);
	// The question's close box.
	WizardDriver& CloseQuestion(const std::string& title);
	// Every question with the title that no step takes ends with the id, or gets a click on
	// its button with the label.
	WizardDriver& Always(const std::string& title, int id);
	WizardDriver& Always(const std::string& title, const std::string& buttonLabel);

	bool Finished() const { return steps.empty(); }
	// Steps done so far: none when no wizard came.
	int StepsDone() const { return done; }
	// Every question that opened, in order; those no step or rule expected were cancelled.
	const std::vector<ModalAnswerer::Seen>& Questions() const { return questions; }
	std::vector<std::string> Unexpected() const { return unexpected; }

	// The current page's id, -1 without a page.
	static int PageId(FirstRunWizard& wizard);

private:
	void OnTick(wxTimerEvent&);
	// Queued on the window it acts on: a handler's own queued calls wait while one of them
	// runs a modal loop, so one queue for everything would stall the nested questions.
	void Queue(wxEvtHandler& target, std::function<void()> action);
	// Queued too, but the next step waits until it has run (it opens no question).
	void QueueHeld(wxEvtHandler& target, std::function<void()> action);
	bool Record(wxDialog& question, const std::string& title);
	// Ends the question with the id (wxID_CLOSE: its close box).
	void End(wxDialog& question, int id);

	std::deque<Step> steps;
	// Acts on the question; false when it could not.
	using Reply = std::function<bool(wxDialog& question)>;
	Reply Press(const std::string& title, const std::string& buttonLabel);
	std::map<std::string, Reply> rules;
	std::vector<ModalAnswerer::Seen> questions;
	std::vector<std::string> unexpected;
	std::vector<wxDialog*> ended; // ended, until they leave their modal loops
	bool pending = false;
	int done = 0;
	wxTimer timer;
};
