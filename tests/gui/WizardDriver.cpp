// The first-run wizard's driver (see WizardDriver.h).
#include "WizardDriver.h"

#include "gui/EnumListPanels.h"
#include "gui/WaitForTaskDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>

#include <algorithm>

// The timer sends its events to this object. They also arrive inside a modal loop, which is how
// the steps go on while the call that runs the wizard has not returned.
WizardDriver::WizardDriver() : timer(this)
{
	Bind(wxEVT_TIMER, &WizardDriver::OnTick, this);
	timer.Start(30);
}

// Stops the ticks before the members go, so that none reaches a driver whose steps and rules are
// already destroyed.
WizardDriver::~WizardDriver()
{
	timer.Stop();
}

WizardDriver& WizardDriver::Then(Step step)
{
	steps.push_back(std::move(step));
	return *this;
}

// Answers -1 while no page is shown, so a step that waits for a page id from 0 up simply keeps
// waiting.
int WizardDriver::PageId(FirstRunWizard& wizard)
{
	wxWizardPage* page = wizard.GetCurrentPage();
	return page ? page->GetId() : -1;
}

// Notes the question as ended at once, but ends it only from its own queue. The tick therefore
// returns first, and OnTick leaves the question alone until its modal loop is over.
void WizardDriver::End(wxDialog& question, int id)
{
	// Until it has left its modal loop, it is not asked again.
	ended.push_back(&question);
	Queue(question, [&question, id] {
		if (id == wxID_CLOSE)
			question.Close();
		else
			question.EndModal(id);
	});
}

void WizardDriver::Queue(wxEvtHandler& target, std::function<void()> action)
{
	pending = true;
	target.CallAfter([this, action] {
		// Cleared before the action runs. A click may open a question and return only once that is
		// answered, and OnTick does nothing while the flag is set, so clearing it afterwards would
		// leave the question waiting for ever.
		pending = false;
		action();
	});
}

void WizardDriver::QueueHeld(wxEvtHandler& target, std::function<void()> action)
{
	pending = true;
	target.CallAfter([this, action] {
		action();
		// Cleared after the action, so ticks that arrive while it runs the event loop, as typing
		// or a screenshot may, do not start the next step.
		pending = false;
	});
}

WizardDriver& WizardDriver::WaitEnabled(int buttonId)
{
	return Then([buttonId](FirstRunWizard& wizard, wxDialog* question) {
		wxWindow* button = wizard.FindWindow(buttonId);
		return !question && button && button->IsEnabled();
	});
}

WizardDriver& WizardDriver::Do(std::function<void(FirstRunWizard& wizard)> action)
{
	return Then([this, action](FirstRunWizard& wizard, wxDialog* question) {
		if (question)
			return false;
		QueueHeld(wizard, [action, &wizard] { action(wizard); });
		return true;
	});
}

WizardDriver& WizardDriver::Shot(const std::string& name)
{
	return Do([name](FirstRunWizard& wizard) { CheckScreenshot(wizard, name); });
}

// Neither records the question nor ends it. It stays open for the next step, usually an Answer
// with the same title, or for a rule.
WizardDriver& WizardDriver::ShotQuestion(const std::string& title, const std::string& name)
{
	return Then([this, title, name](FirstRunWizard&, wxDialog* question) {
		if (!question || question->GetTitle().utf8_string() != title)
			return false;
		QueueHeld(*question, [question, name] { CheckScreenshot(*question, name); });
		return true;
	});
}

WizardDriver& WizardDriver::OnPage(int pageId)
{
	return Then([pageId](FirstRunWizard& wizard, wxDialog* question) { return !question && PageId(wizard) == pageId; });
}

// Handles the click at once and not through the event queue, so the call returns only when the
// button's handler has, including any question that handler opens.
static void ClickButton(wxButton& button)
{
	wxCommandEvent click(wxEVT_BUTTON, button.GetId());
	click.SetEventObject(&button);
	button.GetEventHandler()->ProcessEvent(click);
}

WizardDriver& WizardDriver::Click(int buttonId)
{
	return Then([this, buttonId](FirstRunWizard& wizard, wxDialog* question) {
		// Looked up on each try, since the button may be missing or disabled until the page allows
		// it. Until then the step answers false and is tried again on the next tick.
		auto* button = dynamic_cast<wxButton*>(wizard.FindWindow(buttonId));
		if (question || !button || !button->IsEnabled())
			return false;
		Queue(*button, [button] { ClickButton(*button); });
		return true;
	});
}

WizardDriver& WizardDriver::Close()
{
	return Then([this](FirstRunWizard& wizard, wxDialog* question) {
		if (question)
			return false;
		Queue(wizard, [&wizard] { wizard.Close(); });
		return true;
	});
}

WizardDriver& WizardDriver::DoubleClickBios(unsigned entry)
{
	return Then([this, entry](FirstRunWizard& wizard, wxDialog* question) {
		wxListBox* list = wizard.GetBiosSelector()->GetList();
		// The BIOS list belongs to page 2 and may still be filling. Entry 0 needs a count of at
		// least 1, so an empty list keeps the step waiting.
		if (question || PageId(wizard) != 2 || list->GetCount() <= entry)
			return false;
		Queue(*list, [list, entry] {
			// Selecting from code sends no event, so the double click is made by hand and carries
			// the entry's index as a real one would.
			list->SetSelection(int(entry));
			wxCommandEvent click(wxEVT_LISTBOX_DCLICK, list->GetId());
			click.SetEventObject(list);
			click.SetInt(int(entry));
			list->GetEventHandler()->ProcessEvent(click);
		});
		return true;
	});
}

WizardDriver& WizardDriver::FinishWithDefaults()
{
	// The rule for the folder question comes first and takes no place in the order of steps, so it
	// answers however many such questions appear. The double click on page 2 is the last step,
	// with no click on a finish button.
	return Always("Create folder?", wxID_OK).OnPage(0).Click(wxID_FORWARD).OnPage(1).Click(wxID_FORWARD).OnPage(2).DoubleClickBios(0);
}

// Adds the question to the list only when its title matches; otherwise it answers false and
// changes nothing, so the calling step keeps waiting. A message dialog gives its message, and for
// other dialogs the text is gathered from their controls.
bool WizardDriver::Record(wxDialog& question, const std::string& title)
{
	ModalAnswerer::Seen seen{question.GetTitle().utf8_string(), std::string()};
	if (seen.title != title)
		return false;
	if (auto* message = dynamic_cast<wxMessageDialogBase*>(&question))
		seen.text = message->GetMessage().utf8_string();
	else
		CollectTexts(&question, seen.text);
	questions.push_back(seen);
	return true;
}

// Builds a reply that looks for the button only when a question is open. Menu codes are stripped
// from the labels, so "&Create" matches "Create". Only direct children of the dialog are searched.
WizardDriver::Reply WizardDriver::Press(const std::string& title, const std::string& buttonLabel)
{
	return [this, title, buttonLabel](wxDialog& question) {
		wxButton* target = nullptr;
		for (wxWindow* child : question.GetChildren())
			if (auto* button = dynamic_cast<wxButton*>(child))
				if (wxStripMenuCodes(button->GetLabel()).utf8_string() == buttonLabel)
					target = button;
		if (!target)
		{
			// A missing button is noted as unexpected and the question cancelled, so the run does
			// not hang on it.
			unexpected.push_back("no button \"" + buttonLabel + "\" in \"" + title + "\"");
			End(question, wxID_CANCEL);
			return false;
		}
		Queue(*target, [target] { ClickButton(*target); });
		return true;
	};
}

WizardDriver& WizardDriver::Answer(const std::string& title, const std::string& buttonLabel)
{
	Reply press = Press(title, buttonLabel);
	return Then([this, title, press](FirstRunWizard&, wxDialog* question) {
		if (!question || !Record(*question, title))
			return false;
		// The result is not used: the step counts as done even when the button was missing, and
		// Unexpected() then tells of it.
		press(*question);
		return true;
	});
}

WizardDriver& WizardDriver::Answer(const std::string& title, int id)
{
	return Then([this, title, id](FirstRunWizard&, wxDialog* question) {
		if (!question || !Record(*question, title))
			return false;
		End(*question, id);
		return true;
	});
}

WizardDriver& WizardDriver::CloseQuestion(const std::string& title)
{
	return Then([this, title](FirstRunWizard&, wxDialog* question) {
		if (!question || !Record(*question, title))
			return false;
		End(*question, wxID_CLOSE);
		return true;
	});
}

WizardDriver& WizardDriver::Always(const std::string& title, int id)
{
	// One rule for each title, so a later call with the same title replaces the earlier one.
	// Unlike a step, a rule is not used up and answers as often as the question comes.
	rules[title] = [this, id](wxDialog& question) {
		End(question, id);
		return true;
	};
	return *this;
}

WizardDriver& WizardDriver::Always(const std::string& title, const std::string& buttonLabel)
{
	rules[title] = Press(title, buttonLabel);
	return *this;
}

void WizardDriver::OnTick(wxTimerEvent&)
{
	// An action is still waiting in a queue or being held. Acting now could click twice or
	// overtake it.
	if (pending)
		return;
	FirstRunWizard* wizard = nullptr;
	wxDialog* question = nullptr;
	for (wxWindow* window : wxTopLevelWindows)
	{
		auto* dialog = dynamic_cast<wxDialog*>(window);
		// Only dialogs inside their modal loop count, which leaves out ones not yet run or already
		// on their way to deletion.
		if (!dialog || !dialog->IsModal() || dialog->IsBeingDeleted())
			continue;
		if (auto* found = dynamic_cast<FirstRunWizard*>(dialog))
			wizard = found;
		// A wait dialog ends itself when its task is done; nobody answers it.
		else if (!dynamic_cast<WaitForTaskDialog*>(dialog))
			question = dialog;
	}
	// Ended questions still in their modal loops are not asked again.
	ended.erase(std::remove_if(ended.begin(), ended.end(),
					[](wxDialog* dialog) {
						// The pointer is looked up among the living windows before it is used,
						// since the dialog may have been deleted meanwhile. IsModal() is reached
						// only for one that is still there.
						return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), dialog) == wxTopLevelWindows.end() ||
							!dialog->IsModal();
					}),
		ended.end());
	if (question && std::find(ended.begin(), ended.end(), question) != ended.end())
		return;
	// A question not yet on the screen is left for a later tick, so that it is not answered or
	// photographed before it shows.
	if (!wizard || (question && !question->IsShownOnScreen()))
		return;

	// Steps come before rules, so an Answer takes a question even if a rule has the same title. At
	// most one step is done in a tick, and one that answers false stays at the front.
	if (!steps.empty() && steps.front()(*wizard, question))
	{
		steps.pop_front();
		++done;
		return;
	}
	if (question)
	{
		const std::string title = question->GetTitle().utf8_string();
		const auto rule = rules.find(title);
		if (rule != rules.end())
		{
			// A rule's reply does not record the question itself, as an Answer step does, so it is
			// done here to keep Questions() complete.
			Record(*question, title);
			rule->second(*question);
			return;
		}
		// Nothing expected it: recorded, and cancelled so the run goes on to fail plainly.
		Record(*question, title);
		unexpected.push_back(title);
		End(*question, wxID_CANCEL);
	}
}
