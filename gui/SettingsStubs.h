// Stand-ins for the application settings, until the settings file exists.
#pragma once

// Writes the settings file; the stand-in has no file and writes nothing.
void SaveAppSettings();
