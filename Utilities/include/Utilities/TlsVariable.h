// Thread-local variables over a host thread-specific key: each thread gets its own T,
// created on first use and destroyed when the thread ends.
#pragma once

#include "Utilities/Exceptions.h"
#include "Utilities/HostTls.h"
#include "Utilities/SafeArray.h"
#include "Utilities/Types.h"

#include <new>

namespace Threading
{
	// Reports the failed key creation as an assertion (execution continues).
	void TlsReportKeyCreationFailure(const char* function);

	template <typename T>
	class BaseTlsVariable
	{
	public:
		BaseTlsVariable() { CreateKey(); }
		virtual ~BaseTlsVariable() { Dispose(); }
		BaseTlsVariable(const BaseTlsVariable&) = delete;
		BaseTlsVariable& operator=(const BaseTlsVariable&) = delete;

		// The calling thread's T, created on first use.
		T& GetInstance()
		{
			if (T* instance = PeekInstance())
				return *instance;
			if (!hasKey)
				throw Exception::OutOfMemory(L"thread local storage variable instance");
			void* memory = AlignedMalloc(sizeof(T));
			if (!memory)
				throw Exception::OutOfMemory(L"thread local storage variable instance");
			// Stored before construction, so a construction that itself uses the variable
			// finds the instance (the formatting buffers guard against that case).
			HostTlsSet(key, memory);
			try
			{
				CreateInstance(memory);
			}
			catch (...)
			{
				HostTlsSet(key, nullptr);
				AlignedFree(memory);
				throw;
			}
			return *static_cast<T*>(memory);
		}

		// The calling thread's T if it has one; never creates or throws.
		T* PeekInstance() const { return hasKey ? static_cast<T*>(HostTlsGet(key)) : nullptr; }

		operator T&() { return GetInstance(); }
		T* operator->() { return &GetInstance(); }

		// Once only: destroys the calling thread's instance and deletes the key.
		void Dispose()
		{
			if (disposed)
				return;
			disposed = true;
			KillKey();
		}

		bool HasKey() const { return hasKey; }

	protected:
		virtual void CreateInstance(void* memory) { new (memory) T(); }

		void CreateKey()
		{
			if (hasKey)
				return;
			// Key 0 is a valid key, so the key's presence is kept apart from its value.
			hasKey = HostTlsCreateKey(&key, &DestroyInstance);
			if (!hasKey)
				TlsReportKeyCreationFailure(__PRETTY_FUNCTION__);
		}

		void KillKey()
		{
			if (!hasKey)
				return;
			DestroyInstance(HostTlsGet(key));
			HostTlsSet(key, nullptr);
			HostTlsDeleteKey(key);
			hasKey = false;
			key = 0;
		}

		static void DestroyInstance(void* instance)
		{
			if (!instance)
				return;
			static_cast<T*>(instance)->~T();
			AlignedFree(instance);
		}

		u32 key = 0;
		bool hasKey = false;
		bool disposed = false;
	};
}
