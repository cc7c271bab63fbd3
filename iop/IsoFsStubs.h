// The stand-in disc of the ISO9660 reader until the disc layer exists: files are served from
// this table, so that readers of disc files can be tested against a fake disc.
#pragma once

#include <map>
#include <string>
#include <wx/string.h>

// Path on the disc (for instance "SYSTEM.CNF;1") to the file's bytes.
extern std::map<wxString, std::string> isoFsStubFiles;
// When set, every read of a disc file fails with Exception::BadStream.
extern bool isoFsStubReadFails;
