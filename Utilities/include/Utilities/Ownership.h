// Dropping owned objects for owners that may be re-entered while they drop one: the
// owning pointer is cleared before the old object is destroyed.
#pragma once

template <typename T>
void deleteOwnedObject(T*& owner)
{
	T* old = owner;
	owner = nullptr;
	delete old;
}

template <typename T>
void deleteOwnedArray(T*& owner)
{
	T* old = owner;
	owner = nullptr;
	delete[] old;
}
