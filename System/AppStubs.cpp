// Stand-in application settings (see AppStubs.h).
#include "AppStubs.h"

#include <wx/filename.h>

AppSettings appSettings;

wxString AppSettings::BiosPath() const
{
	return wxFileName(biosFolder, biosFileName).GetFullPath();
}
