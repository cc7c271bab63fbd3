// Stand-in for the memory-card manager (see McdDialogStubs.h): an empty helper dialog under the
// manager's name key.
#include "McdDialogStubs.h"

#include "DialogHelpers.h"
#include "Utilities/Translation.h"

namespace
{
	class StandInMcdConfigDialog : public wxDialogWithHelpers
	{
	public:
		explicit StandInMcdConfigDialog(wxWindow* parent) : wxDialogWithHelpers(parent, TranslateText("MemoryCard Manager"))
		{
			AddStandardButtons(*GetSizer());
		}
		wxString GetNameKey() const override { return L"McdConfig"; }
	};
}

void ShowMcdConfigDialog(wxWindow* parent)
{
	wxWindow* dialog = wxWindow::FindWindowByName(L"Dialog:McdConfig");
	if (!dialog)
		dialog = new StandInMcdConfigDialog(parent);
	dialog->Show();
	dialog->SetFocus();
}
