// Stand-ins for the application settings (see SettingsStubs.h).
#include "SettingsStubs.h"

void SaveAppSettings()
{
}
