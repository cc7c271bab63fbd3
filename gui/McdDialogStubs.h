// Stand-in for the memory-card manager until it is built: the main window's "&Memory cards"
// opens the window named "Dialog:McdConfig" through this one function.
#pragma once

class wxWindow;

// Brings the open memory-card dialog to the front, or shows a new one without a modal loop.
void ShowMcdConfigDialog(wxWindow* parent);
