// The plug-in selector page: one list per plug-in type, filled by the background probe of the
// plug-in folder, a "Configure..." button per type, and the swap of the running system's
// plug-ins when the page applies a changed choice (with the machine saved and restored around
// it). GUI thread, except the swap, which runs on the executor behind a wait dialog.
#pragma once

#include "EnumListPanels.h"
#include "PluginProbe.h"
#include "SysExecutor.h"
#include "WaitForTaskDialog.h"

#include <memory>
#include <mutex>

class wxComboBox;
class wxGauge;
class wxStaticText;

// The page posts it to itself: the status panel is placed once the page has its size.
wxDECLARE_EVENT(EvtShowStatusBar, wxCommandEvent);

// The id every "Configure..." button has.
enum { PluginConfigureButtonId = 51 };

class PluginSelectorPanel : public BaseEnumListPanel
{
public:
	class ComboBoxPanel : public wxPanelWithHelpers
	{
	public:
		explicit ComboBoxPanel(PluginSelectorPanel* parent);
		wxComboBox& GetCombo(int id) { return *combos[id]; }
		wxButton& GetConfigButton(int id) { return *configButtons[id]; }
		DirPickerPanel& GetDirPicker() { return *folderPicker; }

	private:
		wxComboBox* combos[PluginId_Count];
		wxButton* configButtons[PluginId_Count];
		DirPickerPanel* folderPicker;
	};

	class StatusPanel : public wxPanelWithHelpers
	{
	public:
		explicit StatusPanel(wxWindow* parent);
		void SetGaugeLength(int length);
		void AdvanceProgress(const wxString& message);
		void Reset();
		wxGauge& GetGauge() { return *gauge; }
		wxStaticText& GetLabel() { return *label; }

	private:
		wxGauge* gauge;
		wxStaticText* label;
		int progress = 0;
	};

	explicit PluginSelectorPanel(wxWindow* parent);
	~PluginSelectorPanel() override;

	void Apply() override;
	void OnSettingsChanged() override;
	void Repopulate() override;
	bool IsEnumerationCurrent() override;

	virtual void OnProgress(wxCommandEvent& event);
	virtual void OnEnumComplete(wxCommandEvent& event);

	ComboBoxPanel& GetComboPanel() { return *comboPanel; }
	StatusPanel& GetStatusPanel() { return *statusPanel; }
	// The candidate files, null while there are none.
	const wxArrayString* GetFileList() const { return fileList.get(); }
	const PluginProbeThread* GetEnumerator() const { return enumerator.get(); }

protected:
	void OnConfigure_Clicked(wxCommandEvent& event);
	void OnShowStatusBar(wxCommandEvent& event);
	void OnPluginSelected(wxCommandEvent& event);
	// Loaded or Unloaded: each selected type's button follows whether its file is the loaded one.
	void OnPluginsLoadedOrUnloaded();
	// The file of the type's selected item, empty without a selection.
	wxString SelectedFile(int id) const;
	// The wizard's forward button, when the page sits in one.
	void EnableForward(bool enable);

	class PluginListener : public IEventListener_PluginEvents
	{
	public:
		explicit PluginListener(PluginSelectorPanel& page) : page(page) {}

	protected:
		void OnPluginsLoaded() override { page.OnPluginsLoadedOrUnloaded(); }
		void OnPluginsUnloaded() override { page.OnPluginsLoadedOrUnloaded(); }

	private:
		PluginSelectorPanel& page;
	};

	PluginListener pluginListener;
	StatusPanel* statusPanel;
	ComboBoxPanel* comboPanel;
	std::unique_ptr<wxArrayString> fileList;
	std::unique_ptr<PluginProbeThread> enumerator;
};

class ApplyPluginsDialog;

// The swap's way to its dialog. The dialog clears it, under the lock, once its modal loop has
// ended (a forced close may end it while the swap still runs); the swap takes the lock for
// each use of the dialog or its wait state, so it never reaches either after that.
struct ApplyPluginsLink
{
	std::mutex lock;
	ApplyPluginsDialog* dialog = nullptr;
};

// The swap of the configured plug-ins, run by the executor while its dialog waits.
class SysExecEvent_ApplyPlugins : public SysExecEvent
{
public:
	explicit SysExecEvent_ApplyPlugins(std::shared_ptr<ApplyPluginsLink> link = nullptr);
	SysExecEvent_ApplyPlugins* Clone() const override { return new SysExecEvent_ApplyPlugins(*this); }
	wxString Name() const override { return L"PluginSelectorPanel::ApplyPlugins"; }
	void SignalDone() override;
	s32 ResultCode() const override;
	void StoreException(Exception::BaseException* error) override;

protected:
	void Invoke() override;
	void Finish() override;
	// Posts the task-complete event to the dialog once, while there is one.
	void TellDialog();
	// The apply has been given up: its dialog ended before the swap began.
	bool Abandoned() const;

	std::shared_ptr<ApplyPluginsLink> link;
	bool told = false;
};

class ApplyPluginsDialog : public WaitForTaskDialog
{
public:
	// Starts the swap at once.
	explicit ApplyPluginsDialog(PluginSelectorPanel* page);
	~ApplyPluginsDialog() override;
	int ShowModal() override;
	PluginSelectorPanel* GetApplyingPanel() const { return page; }

protected:
	// From here on the swap no longer reaches this dialog.
	void Detach();

	PluginSelectorPanel* page;
	std::shared_ptr<ApplyPluginsLink> link;

private:
	wxDECLARE_ABSTRACT_CLASS(ApplyPluginsDialog);
};

// Asks, on the GUI thread, whether the machine may be shut down for the swap; refuses the
// apply quietly on Cancel, or when its dialog has ended already.
class ConfirmPluginShutdownEvent : public rvActionEvent
{
public:
	explicit ConfirmPluginShutdownEvent(std::shared_ptr<ApplyPluginsLink> link = nullptr) : link(std::move(link)) {}
	wxEvent* Clone() const override { return new ConfirmPluginShutdownEvent(*this); }

protected:
	void Invoke() override;

	std::shared_ptr<ApplyPluginsLink> link;
};
