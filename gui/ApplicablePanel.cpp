// The settings pages' framework (see ApplicablePanel.h).
#include "ApplicablePanel.h"

#include "AppConfig.h"
#include "ApplicableDialogs.h"
#include "FirstRunWizard.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"

#include <wx/bookctrl.h>

#include <algorithm>
#include <memory>

wxDEFINE_EVENT(EvtFinishCreation, wxCommandEvent);

Exception::CannotApplySettings::CannotApplySettings(BaseApplicablePanel* panel)
	: sourcePanel(panel)
{
	SetMessages("Cannot apply new settings, one of the settings is invalid.");
}

IApplicableOwner* FindApplicableOwner(const wxWindow* window)
{
	// The class test follows the object's state: an owner whose own destructor has run no
	// longer counts, so its pages do not reach into its freed list.
	for (wxWindow* parent = window->GetParent(); parent; parent = parent->GetParent())
	{
		if (parent->IsKindOf(wxCLASSINFO(BaseApplicableDialog)))
			return static_cast<BaseApplicableDialog*>(parent);
		if (parent->IsKindOf(wxCLASSINFO(ApplicableWizardPage)))
			return static_cast<ApplicableWizardPage*>(parent);
	}
	return nullptr;
}

void PanelApplyState::Remove(BaseApplicablePanel* panel)
{
	panels.erase(std::remove(panels.begin(), panels.end(), panel), panels.end());
}

bool PanelApplyState::ApplyPages()
{
	const DocumentsFolderMode savedMode = documentsFolderMode;
	const wxDirName savedSettingsFolder = settingsFolder;
	const bool savedUseDefault = useDefaultSettingsFolder;
	// The record is large; it lives on the heap for the length of the apply.
	const std::unique_ptr<AppSettings> previous(new AppSettings(appSettings));
	auto rollBack = [&] {
		documentsFolderMode = savedMode;
		settingsFolder = savedSettingsFolder;
		useDefaultSettingsFolder = savedUseDefault;
		appSettings = *previous;
	};

	try
	{
		// A page's apply may create or destroy windows; the pages to apply are those of now.
		const std::vector<BaseApplicablePanel*> pages = panels;
		for (BaseApplicablePanel* page : pages)
			page->Apply();
		if (OrvexApp* app = GetOrvexApp())
			app->ApplyAppSettings(previous.get());
		else
			ApplyAppSettings(previous.get());
	}
	catch (const Exception::CannotApplySettings& refusal)
	{
		rollBack();
		if (refusal.showPopup)
			MsgAlert(refusal.FormatForUser(), wxGetTranslation(L"Cannot apply settings..."));
		BaseApplicablePanel* source = refusal.sourcePanel;
		// Still one of ours after the alert's modal loop: only then is the pointer sound.
		if (source && std::find(panels.begin(), panels.end(), source) != panels.end() && source->ownerBook &&
			source->ownerPageId != wxID_NONE)
			source->ownerBook->SetSelection(source->ownerPageId);
		return false;
	}
	catch (...)
	{
		rollBack();
		throw;
	}
	return true;
}

// ----------------------------------------------------------------------------------------

void PanelAppEventListener::OnUiSettingsLoadSave(const AppEventInfo& info)
{
	panel.OnSettingsLoadSave(info);
}

void PanelAppEventListener::OnSettingsApplied()
{
	panel.OnSettingsChanged();
}

void PanelAppEventListener::OnAppExiting()
{
	panel.OnAppExiting();
}

BaseApplicablePanel::BaseApplicablePanel(wxWindow* parent, int orientation)
	: wxPanelWithHelpers(parent, orientation)
	, listener(*this)
{
	Register();
}

BaseApplicablePanel::BaseApplicablePanel(wxWindow* parent, const wxString& label)
	: wxPanelWithHelpers(parent, label)
	, listener(*this)
{
	Register();
}

BaseApplicablePanel::~BaseApplicablePanel()
{
	if (IApplicableOwner* owner = FindApplicableOwner(this))
		owner->GetApplyState().Remove(this);
}

void BaseApplicablePanel::Register()
{
	// Through a forwarder, so that a derived class's override runs.
	Bind(EvtFinishCreation, [this](wxCommandEvent& event) { OnFinishCreation(event); });
	if (IApplicableOwner* owner = FindApplicableOwner(this))
	{
		PanelApplyState& state = owner->GetApplyState();
		ownerPageId = state.currentPageId;
		ownerBook = state.pageBook;
		state.panels.push_back(this);
	}
	wxCommandEvent finish(EvtFinishCreation, GetId());
	GetEventHandler()->AddPendingEvent(finish);
}

void BaseApplicablePanel::OnFinishCreation(wxCommandEvent& event)
{
	// A command event: it travels on, so a page that holds pages sees theirs too.
	event.Skip();
	if (event.GetId() == GetId())
		OnSettingsChanged();
}
