// The settings pages' framework: a page loads its controls from the configuration and writes
// them back only when its owner (a settings dialog or a wizard page) applies all of its pages
// as one transaction, which a refusing page undoes for every page. GUI thread only.
#pragma once

#include "AppEventSources.h"
#include "DialogHelpers.h"

#include "Utilities/Exceptions.h"

#include <vector>

class wxBookCtrlBase;
class BaseApplicablePanel;

// Posted by every page and applicable dialog to itself at construction; handled once every
// derived constructor has run and the event loop turns.
wxDECLARE_EVENT(EvtFinishCreation, wxCommandEvent);

// One per owner: its pages in registration order (not owned), the book page that pages created
// from now on belong to, and the owner's book.
struct PanelApplyState
{
	std::vector<BaseApplicablePanel*> panels;
	int currentPageId = wxID_NONE;
	wxBookCtrlBase* pageBook = nullptr;

	// Applies every page, then puts the settings into effect; false when a page refused, the
	// configuration then being as it was before the call. Other errors leave after the same
	// rollback.
	bool ApplyPages();
	void Remove(BaseApplicablePanel* panel);
};

class IApplicableOwner
{
public:
	virtual ~IApplicableOwner() = default;
	virtual PanelApplyState& GetApplyState() = 0;
};

// The nearest owner among the window's parents, or null.
IApplicableOwner* FindApplicableOwner(const wxWindow* window);

namespace Exception
{
	// A page's refusal to apply; only PanelApplyState::ApplyPages catches it.
	class CannotApplySettings : public BaseException
	{
	public:
		bool showPopup = true;
		BaseApplicablePanel* sourcePanel = nullptr; // the refusing page (not owned)

		explicit CannotApplySettings(BaseApplicablePanel* panel = nullptr);
		ORVEX_EXCEPTION_CLONE(CannotApplySettings)
		// For a thrower that has told the user already.
		virtual CannotApplySettings& SuppressPopup()
		{
			showPopup = false;
			return *this;
		}
	};
}

// Forwards the application's status events to its page.
class PanelAppEventListener : public IEventListener_AppEvents
{
public:
	explicit PanelAppEventListener(BaseApplicablePanel& panel) : panel(panel) {}

protected:
	void OnUiSettingsLoadSave(const AppEventInfo& info) override;
	void OnSettingsApplied() override;
	void OnAppExiting() override;

private:
	BaseApplicablePanel& panel;
};

class BaseApplicablePanel : public wxPanelWithHelpers
{
public:
	BaseApplicablePanel(wxWindow* parent, int orientation);
	BaseApplicablePanel(wxWindow* parent, const wxString& label);
	~BaseApplicablePanel() override;

	// Writes the controls into the configuration; throws Exception::CannotApplySettings to refuse.
	virtual void Apply() = 0;
	// Loads the configuration into the controls.
	virtual void OnSettingsChanged() = 0;
	virtual void OnSettingsLoadSave(const AppEventInfo&) {}
	virtual void OnAppExiting() {}
	virtual void OnFinishCreation(wxCommandEvent& event);

	int ownerPageId = wxID_NONE; // the owner's book page, or none
	wxBookCtrlBase* ownerBook = nullptr;

private:
	void Register();

	PanelAppEventListener listener;
};
