/*
 * Carries directory changes from one I/O thread to the watchers' callbacks. Each one-shot wait on
 * a watcher's monitor completes in HandleEvent on that thread, which queues the event or fires it
 * at once, then arms the next wait. The service owns the I/O context, its thread and the table of
 * watchers, and its DispatchEvents drains the queues on the calling thread. A watcher's lock
 * guards its monitor and queue; the service's lock guards the table. Shutdown releases the
 * monitors before it joins the thread and lets the context go.
 */
#include "io/watch/FileSystemWatcher.h"

#include "io/FileServices.h"
#include "util/Logger.h"
#include "util/mutex.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/thread.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace KelmEngine
{
// Shared by the watcher, the handler of its pending wait and the service's dispatch copies. The
// pending wait holds this state, which in turn holds the monitor; resetting the monitor breaks
// that ring.
struct CFileSystemWatcher::State
{
	mutex lock;
	std::deque<dir_monitor_event> queue;
	std::unique_ptr<dir_monitor> monitor;
	FileSystemEvent_t signal;
	std::string name;
	std::atomic<bool> dispatchInMainThread{true};
};

namespace
{
void ArmWait_locked(const std::shared_ptr<CFileSystemWatcher::State>& state);

void HandleEvent(const std::shared_ptr<CFileSystemWatcher::State>& state, const boost::system::error_code& ec,
	const dir_monitor_event& ev)
{
	// An error, such as the abort that follows the monitor's release, arms no further wait, so the
	// chain of handlers holding the state ends here.
	if (ec)
	{
		CLogger::GetSingleton().WriteFormated("warning: in KelmEngine::CFileSystemWatcher::FileHandler. msg is %s\n", ec.message().c_str());
		return;
	}
	if (state->dispatchInMainThread)
	{
		std::lock_guard<mutex> guard(state->lock);
		state->queue.push_back(ev);
		ArmWait_locked(state);
	}
	else
	{
		// The callbacks run on the I/O thread without the lock, and the next wait is armed after
		// they return, so events keep their order.
		state->signal(ev);
		std::lock_guard<mutex> guard(state->lock);
		ArmWait_locked(state);
	}
}

void ArmWait_locked(const std::shared_ptr<CFileSystemWatcher::State>& state)
{
	if (!state->monitor)
		return;
	state->monitor->async_monitor(
		[state](const boost::system::error_code& ec, const dir_monitor_event& ev) { HandleEvent(state, ec, ev); });
}
}

CFileSystemWatcher::CFileSystemWatcher() { Init("default"); }
CFileSystemWatcher::CFileSystemWatcher(const std::string& filename) { Init(filename); }

void CFileSystemWatcher::Init(const std::string& name)
{
	m_state = std::make_shared<State>();
	CFileSystemWatcherService* service = CFileSystemWatcherService::GetInstance();
	{
		std::lock_guard<mutex> guard(m_state->lock);
		m_state->monitor = std::make_unique<dir_monitor>(service->GetIOService());
		ArmWait_locked(m_state);
	}
	service->Start();
	m_state->name = name;
	CLogger::GetSingleton().WriteFormated("FileSystemWatcher: %s created\n", name.c_str());
}

CFileSystemWatcher::~CFileSystemWatcher()
{
	// The monitor's pending wait holds the shared state; releasing the monitor
	// here ends that wait, so the state does not outlive the watcher for ever.
	Destroy();
	CLogger::GetSingleton().WriteFormated("FileSystemWatcher removed\n");
}

bool CFileSystemWatcher::add_directory(const std::string& filename)
{
	try
	{
		std::lock_guard<mutex> guard(m_state->lock);
		// Thrown only to reach the handler below: a released monitor gives the same warning and
		// false as a directory that cannot be watched.
		if (!m_state->monitor)
			throw std::runtime_error("monitor released");
		m_state->monitor->add_directory(filename);
	}
	catch (const std::exception&)
	{
		CLogger::GetSingleton().WriteFormated("warning: failed adding dir %s to monitor \n", filename.c_str());
		return false;
	}
	CLogger::GetSingleton().WriteFormated("FileSystemWatcher %s begins monitoring all files in %s\n", m_state->name.c_str(), filename.c_str());
	return true;
}

bool CFileSystemWatcher::remove_directory(const std::string& filename)
{
	try
	{
		std::lock_guard<mutex> guard(m_state->lock);
		if (!m_state->monitor)
			throw std::runtime_error("monitor released");
		m_state->monitor->remove_directory(filename);
	}
	catch (const std::exception&)
	{
		CLogger::GetSingleton().WriteFormated("warning: failed removing dir %s to monitor \n", filename.c_str());
		return false;
	}
	CLogger::GetSingleton().WriteFormated("FileSystemWatcher %s stops monitoring in %s\n", m_state->name.c_str(), filename.c_str());
	return true;
}

boost::signals2::connection CFileSystemWatcher::AddEventCallback(const FileSystemEvent_t::slot_type& slot)
{
	return m_state->signal.connect(slot, boost::signals2::at_back);
}

int CFileSystemWatcher::DispatchEvents() { return DispatchStateEvents(m_state); }

int CFileSystemWatcher::DispatchStateEvents(const std::shared_ptr<State>& held)
{
	// Hold the state so a callback that deletes this watcher cannot free it mid-drain.
	std::shared_ptr<State> state = held;
	// Held for the whole drain: an event completing meanwhile on the I/O thread waits for the lock
	// and is left for a later call.
	std::lock_guard<mutex> guard(state->lock);
	// Events queued before the watcher was switched to firing on the I/O thread are dropped here,
	// not fired.
	if (!state->dispatchInMainThread)
	{
		state->queue.clear();
		return 0;
	}
	int count = 0;
	while (!state->queue.empty())
	{
		const dir_monitor_event ev = state->queue.front();
		state->signal(ev);
		state->queue.pop_front();
		++count;
	}
	return count;
}

bool CFileSystemWatcher::IsDispatchInMainThread() const { return m_state->dispatchInMainThread; }
void CFileSystemWatcher::SetDispatchInMainThread(bool bValue) { m_state->dispatchInMainThread = bValue; }
void CFileSystemWatcher::SetName(const std::string& name) { m_state->name = name; }
const std::string& CFileSystemWatcher::GetName() const { return m_state->name; }

void CFileSystemWatcher::Destroy()
{
	std::lock_guard<mutex> guard(m_state->lock);
	m_state->monitor.reset();
}

void CFileSystemWatcher::FileHandler(const boost::system::error_code& ec, const dir_monitor_event& ev)
{
	HandleEvent(m_state, ec, ev);
}

struct CFileSystemWatcherService::Impl
{
	std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
	// Keeps run() from returning while no wait is pending. When empty, it also tells Start,
	// GetDirWatcher and Clear that the service is shut down.
	std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
	std::shared_ptr<boost::thread> thread;
	/// Guards the table of watchers, the thread's start and the shutdown.
	std::recursive_mutex lock;
	std::atomic<bool> started{false};
	/// The states of the watchers, copied from the table for each dispatch:
	/// they hold no reference to a watcher, so a delete on another thread
	/// meanwhile is not refused for them.
	std::vector<std::shared_ptr<CFileSystemWatcher::State>> dispatching;
};

CFileSystemWatcherService::CFileSystemWatcherService() : m_impl(std::make_unique<Impl>())
{
	m_impl->work.emplace(m_impl->io->get_executor());
}

namespace
{
/// The current service; cleared when the release pool that owns it frees it,
/// so that the next GetInstance makes a new one instead of returning freed memory.
std::mutex g_serviceLock;
CFileSystemWatcherService* g_service = nullptr;
} // namespace

CFileSystemWatcherService::~CFileSystemWatcherService()
{
	{
		std::lock_guard<std::mutex> guard(g_serviceLock);
		if (g_service == this)
			g_service = nullptr;
	}
	Clear();
	// A thread Clear could not join (it failed) is left to run out on its own.
	if (m_impl->thread && m_impl->thread->joinable())
		m_impl->thread->detach();
}

CFileSystemWatcherService* CFileSystemWatcherService::GetInstance()
{
	std::lock_guard<std::mutex> guard(g_serviceLock);
	if (g_service == nullptr)
	{
		g_service = new CFileSystemWatcherService();
		GetFileAppServices()->AddToSingletonReleasePool(g_service);
	}
	return g_service;
}

boost::asio::io_context& CFileSystemWatcherService::GetIOService() { return *m_impl->io; }

bool CFileSystemWatcherService::Start()
{
	std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
	m_impl->started = true;
	// Every new watcher calls Start, but the thread is made once. After Clear has released the
	// work guard, none is started.
	if (!m_impl->thread && m_impl->work)
		m_impl->thread = std::make_shared<boost::thread>([this] { fileWatcherThreadMain(); });
	return true;
}

int CFileSystemWatcherService::fileWatcherThreadMain()
{
	// This copy keeps the context alive until run() returns, even if the thread was detached and
	// the service is gone.
	std::shared_ptr<boost::asio::io_context> io = m_impl->io;
	if (!io)
		return 0;
	try
	{
		return static_cast<int>(io->run());
	}
	catch (...)
	{
		CLogger::GetSingleton().WriteFormated("error: directory monitor throwed an exception. May be it is not supported on your platform.\n");
		return 0;
	}
}

CFileSystemWatcherPtr_t CFileSystemWatcherService::GetDirWatcher(const std::string& name)
{
	// The lock spans lookup and insertion, so two threads asking for one name get one watcher. The
	// watcher's constructor calls Start, which takes this lock again; hence the recursive mutex.
	std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
	auto it = m_file_watchers.find(name);
	if (it != m_file_watchers.end())
		return it->second;
	if (!m_impl->work)
		return CFileSystemWatcherPtr_t(); // shut down: no new watcher
	CFileSystemWatcherPtr_t watcher(new CFileSystemWatcher(name));
	m_file_watchers[name] = watcher;
	return watcher;
}

void CFileSystemWatcherService::DeleteDirWatcher(const std::string& name)
{
	CFileSystemWatcherPtr_t watcher;
	{
		std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
		auto it = m_file_watchers.find(name);
		if (it == m_file_watchers.end())
			return;
		// A count of 1 is the table's own reference. While a caller still holds the pointer it is
		// 2 or more, and the watcher stays in the table with its monitor running.
		if (it->second.use_count() != 1)
		{
			CLogger::GetSingleton().WriteFormated("warning: CFileSystemWatcherService::DeleteDirWatcher can not delete %s because there is some external references\n", name.c_str());
			return;
		}
		it->second->Destroy();
		// out of the table at once: a watcher made meanwhile under the name is a new one
		watcher = std::move(it->second);
		m_file_watchers.erase(it);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	watcher.reset();
}

int CFileSystemWatcherService::DispatchEvents()
{
	if (!m_impl->started)
		return 0;
	std::vector<std::shared_ptr<CFileSystemWatcher::State>> states;
	{
		std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
		// the list's room is kept from frame to frame
		states.swap(m_impl->dispatching);
		states.clear();
		for (const auto& entry : m_file_watchers)
			states.push_back(entry.second->m_state);
	}
	// the callbacks run outside the table's lock: they may get and delete watchers
	int count = 0;
	for (const auto& state : states)
		count += CFileSystemWatcher::DispatchStateEvents(state);
	states.clear();
	std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
	// The swap above left the member without room, so a list with room for 8 goes back against 0.
	// If a callback ran a dispatch of its own and put back a list at least as large, that one
	// stays and this one is freed.
	if (m_impl->dispatching.capacity() < states.capacity())
		m_impl->dispatching.swap(states);
	return count;
}

void CFileSystemWatcherService::Clear()
{
	std::map<std::string, CFileSystemWatcherPtr_t> watchers;
	{
		std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
		if (!m_impl->work)
			return;
		try
		{
			for (auto& entry : m_file_watchers)
			{
				if (entry.second.use_count() != 1)
					CLogger::GetSingleton().WriteFormated("error: CFileSystemWatcherService has external references\n");
				entry.second->Destroy();
			}
			// The order matters: with the monitors gone and the guard released, run() finishes the
			// aborted waits and returns. With the guard still in place the join below would never
			// end.
			m_impl->work.reset();
			if (m_impl->thread)
			{
				// A callback fired on the I/O thread may lead here. A thread cannot join itself,
				// so the throw goes to the handler below, which leaves the context and the table
				// in place.
				if (m_impl->thread->get_id() == boost::this_thread::get_id())
					throw boost::thread_resource_error(0, "boost thread: trying joining itself");
				m_impl->thread->join();
			}
		}
		catch (...)
		{
			CLogger::GetSingleton().WriteFormated("warning: CFileSystemWatcherService service exit\n");
			return;
		}
		// Reached only when no thread runs the context any more and the monitors built on it have
		// been released.
		m_impl->io.reset();
		watchers.swap(m_file_watchers);
		m_impl->dispatching.clear();
	}
	// the watchers are destroyed outside the lock
	watchers.clear();
}
}
