// Stand-in application settings (see AppStubs.h).
#include "AppStubs.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <new>

AppSettings appSettings;

wxString AppSettings::BiosPath() const
{
	return wxFileName(biosFolder, biosFileName).GetFullPath();
}

wxDirName SettingsFolderInEffect()
{
	return wxDirName(appSettings.settingsFolder.IsEmpty() ? wxGetCwd() : appSettings.settingsFolder);
}

namespace
{
	void mcdStubOpen(McdComponentApi*, void*)
	{
	}

	void mcdStubClose(McdComponentApi*)
	{
	}

	const char* mcdStubGetName()
	{
		return "DezazUvor Mcd";
	}

	u32 mcdStubGetVersion(u32)
	{
		return 0;
	}

	s32 mcdStubTest(u32 type)
	{
		return type == 8 ? 0 : -1;
	}

	McdComponentApi* mcdStubNewInstance(u32 type)
	{
		if (type != 8)
			return nullptr;
		return new (std::nothrow) McdComponentApi{mcdStubOpen, mcdStubClose};
	}

	void mcdStubDeleteInstance(McdComponentApi* instance)
	{
		delete instance;
	}
}

const McdComponentLibrary mcdLibraryBuiltin = {
	mcdStubGetName, mcdStubGetVersion, mcdStubTest, mcdStubNewInstance, mcdStubDeleteInstance,
};
