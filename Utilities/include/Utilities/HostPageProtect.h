// Host layer: page protection of a memory range (guest RAM pages that hold translated
// code, the recompilers' code caches).
#pragma once

#include <cstddef>

// Access of the pages. A zero value is no level: a mode built from it changes nothing.
enum class PageAccessLevel
{
	None = 1,
	Read = 2,
	ReadWrite = 3,
};

struct PageProtectionMode
{
	PageAccessLevel access;
	bool execute;
};

inline PageProtectionMode PageAccess_None()
{
	return {PageAccessLevel::None, false};
}
inline PageProtectionMode PageAccess_ReadOnly()
{
	return {PageAccessLevel::Read, false};
}
inline PageProtectionMode PageAccess_ReadWrite()
{
	return {PageAccessLevel::ReadWrite, false};
}
inline PageProtectionMode PageAccess_ExecReadOnly()
{
	return {PageAccessLevel::Read, true};
}
inline PageProtectionMode PageAccess_ExecReadWrite()
{
	return {PageAccessLevel::ReadWrite, true};
}

// Sets the protection of every page that the range touches; a refusal is logged.
void HostPageProtect(void* address, size_t size, const PageProtectionMode& mode);

// The host's page size in bytes.
size_t HostPageSize();
