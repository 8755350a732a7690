#pragma once
// Directory watchers: named watchers, each over one directory monitor, whose
// change events are queued by the service's I/O thread and fired on the main
// thread once per frame (DispatchEvents). Scripts of any runtime state reach
// them: the service's table of watchers has a lock of its own, and each
// watcher's directories and queue are guarded by the watcher's lock.

#include "core/RefCounted.h"
#include "io/watch/DirMonitor.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <map>
#include <memory>
#include <string>

namespace boost
{
class thread;
}

namespace KelmEngine
{
class mutex;

/// One watcher: a set of watched directories and the callbacks of their changes.
class CFileSystemWatcher
{
public:
	typedef boost::signals2::signal<void(const dir_monitor_event&)> FileSystemEvent_t;

	CFileSystemWatcher();
	explicit CFileSystemWatcher(const std::string& filename);
	virtual ~CFileSystemWatcher();
	CFileSystemWatcher(const CFileSystemWatcher&) = delete;
	CFileSystemWatcher& operator=(const CFileSystemWatcher&) = delete;

	/// Watches the directory (and the folders below it); false with a warning when it cannot.
	bool add_directory(const std::string& filename);
	bool remove_directory(const std::string& filename);

	/// Callbacks run in the order they were added.
	boost::signals2::connection AddEventCallback(const FileSystemEvent_t::slot_type& slot);

	/// Fires the queued events (main thread); returns how many were fired.
	int DispatchEvents();

	bool IsDispatchInMainThread() const;
	void SetDispatchInMainThread(bool bValue);
	void SetName(const std::string& name);
	const std::string& GetName() const;

	/// Releases the monitor; its pending wait ends with "operation aborted".
	void Destroy();

	/// Completion of the monitor's wait, on the I/O thread.
	void FileHandler(const boost::system::error_code& ec, const dir_monitor_event& ev);

	/// What the I/O thread touches lives in a shared state, so a completion
	/// that runs late never reaches a destroyed watcher.
	struct State;

private:
	friend class CFileSystemWatcherService;
	void Init(const std::string& name);
	static int DispatchStateEvents(const std::shared_ptr<State>& state);
	std::shared_ptr<State> m_state;
};

typedef boost::shared_ptr<CFileSystemWatcher> CFileSystemWatcherPtr_t;

/// The process-wide owner of the watchers and of their I/O thread.
class CFileSystemWatcherService : public CRefCounted
{
public:
	CFileSystemWatcherService();
	~CFileSystemWatcherService() override;

	static CFileSystemWatcherService* GetInstance();
	/// Starts the I/O thread once; always true.
	bool Start();
	/// The I/O thread's body: runs the I/O context; returns the number of handlers run.
	int fileWatcherThreadMain();
	/// The watcher of that name, made when there is none (empty once the service is shut down).
	CFileSystemWatcherPtr_t GetDirWatcher(const std::string& name);
	/// Removes the watcher unless it is held elsewhere. Any thread (it waits
	/// 100 ms for the I/O thread, outside the table's lock).
	void DeleteDirWatcher(const std::string& name);
	/// Fires every watcher's queued events (main thread); 0 before Start.
	int DispatchEvents();
	/// Shuts the service down: releases the monitors, ends and joins the I/O thread.
	void Clear();

	boost::asio::io_context& GetIOService();

private:
	struct Impl;
	std::map<std::string, CFileSystemWatcherPtr_t> m_file_watchers; // under Impl::lock
	std::unique_ptr<Impl> m_impl;
};
}
