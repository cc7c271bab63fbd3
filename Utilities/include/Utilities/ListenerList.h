// Lists of listeners that any thread may change while another dispatches to them. Every
// change publishes a fresh immutable snapshot; dispatch walks the snapshot and takes no
// lock and allocates nothing, so it may run inside a signal handler (the page faults).
#pragma once

#include "Utilities/Exceptions.h"
#include "Utilities/Threading.h"

#include <atomic>
#include <list>
#include <vector>

template <typename EvtType>
class IEventDispatcher
{
public:
	typedef EvtType EvtParams;

	virtual ~IEventDispatcher() = default;
	virtual void DispatchEvent(const EvtType& evt) = 0;
};

// Out of line: the console lines of ListenerList::Dispatch for an error of a listener.
void ListenerReportError(const Exception::BaseException& ex);

template <typename ListenerType, typename EvtType = typename ListenerType::EvtParams>
class ListenerList
{
public:
	typedef std::list<ListenerType*> ListenerContainer;
	typedef typename ListenerContainer::iterator ListenerHandle;

	ListenerList() = default;
	ListenerList(const ListenerList&) = delete;
	ListenerList& operator=(const ListenerList&) = delete;

	// No dispatch may be in progress when the list goes.
	virtual ~ListenerList()
	{
		delete snapshot.load();
		for (Snapshot* old : retired)
			delete old;
	}

	virtual ListenerHandle Add(ListenerType& listener)
	{
		MutexLock lock(listMutex);
		return AddFast(listener);
	}

	virtual void Remove(const ListenerHandle& handle)
	{
		MutexLock lock(listMutex);
		listeners.erase(handle);
		Publish();
	}

	// Removes every entry of the listener.
	virtual void Remove(ListenerType& listener)
	{
		MutexLock lock(listMutex);
		listeners.remove(&listener);
		Publish();
	}

	// The body of Add: the caller holds listMutex.
	virtual ListenerHandle AddFast(ListenerType& listener)
	{
		listeners.push_back(&listener);
		Publish();
		return --listeners.end();
	}

	// The walk over a snapshot: each listener in turn; an error of a listener is logged and
	// the walk goes on.
	virtual void Dispatch(ListenerType* const* list, std::size_t count, const EvtType& evt)
	{
		for (std::size_t i = 0; i < count; ++i)
		{
			try
			{
				list[i]->DispatchEvent(evt);
			}
			catch (const Exception::BaseException& ex)
			{
				ListenerReportError(ex);
			}
		}
	}

	void DispatchEvent(const EvtType& evt)
	{
		ReaderScope reading(readers);
		const Snapshot* current = snapshot.load();
		if (current && !current->listeners.empty())
			Dispatch(current->listeners.data(), current->listeners.size(), evt);
	}

	bool IsEmpty()
	{
		MutexLock lock(listMutex);
		return listeners.empty();
	}

protected:
	struct Snapshot
	{
		std::vector<ListenerType*> listeners;
	};

	// Counts the dispatches in progress for the time a snapshot is read.
	class ReaderScope
	{
	public:
		explicit ReaderScope(std::atomic<int>& count) : count(count) { count.fetch_add(1); }
		~ReaderScope() { count.fetch_sub(1); }

	private:
		std::atomic<int>& count;
	};

	// Under listMutex. An old snapshot is freed only once no dispatch is in progress: a
	// dispatch that began before the exchange below holds readers above zero, and one that
	// begins after it reads the new snapshot (both sides use sequentially consistent order).
	void Publish()
	{
		Snapshot* fresh = nullptr;
		if (!listeners.empty())
		{
			fresh = new Snapshot;
			fresh->listeners.assign(listeners.begin(), listeners.end());
		}
		if (Snapshot* old = snapshot.exchange(fresh))
			retired.push_back(old);
		if (readers.load() == 0)
		{
			for (Snapshot* old : retired)
				delete old;
			retired.clear();
		}
	}

	Threading::Mutex listMutex;
	ListenerContainer listeners;
	std::atomic<Snapshot*> snapshot{nullptr};
	std::vector<Snapshot*> retired;
	std::atomic<int> readers{0};
};
