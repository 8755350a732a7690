#pragma once
// The directory monitor: change notification for whole directory trees,
// delivered as one-shot asynchronous waits on an Asio I/O context. On Linux it
// is built on inotify: every monitor of one I/O context shares one inotify
// instance, with a watch per folder (a folder several monitors watch has one
// watch); folders that appear below a watched directory are watched as they
// appear. The folder watches of all monitors together are bounded
// (GetWatchBound).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace boost
{
namespace asio
{
class io_context;
}
namespace system
{
class error_code;
}
}

namespace KelmEngine
{
/// One change below a watched directory.
struct dir_monitor_event
{
	enum event_type
	{
		null = 0,            ///< empty event; comes only with an error
		added = 1,           ///< the item was created
		removed = 2,         ///< the item was deleted
		modified = 3,        ///< the item's content changed
		renamed_old_name = 4,///< the item got another name; nothing is at this path any more
		renamed_new_name = 5,///< the item got this name
		recursive_rescan = 6 ///< notifications below this directory were dropped
	};

	dir_monitor_event() = default;
	dir_monitor_event(const std::string& p, int t) : path(p), type(t) {}

	std::string path; ///< full path, '/' separators
	int type = null;
};

/// Watches directory trees and hands their changes to one-shot waits. Waits
/// complete on the I/O context's thread. Destroying the monitor completes a
/// pending wait with "operation aborted" and an empty event.
class dir_monitor
{
public:
	using handler_type = std::function<void(const boost::system::error_code&, const dir_monitor_event&)>;

	explicit dir_monitor(boost::asio::io_context& io);
	~dir_monitor();
	dir_monitor(const dir_monitor&) = delete;
	dir_monitor& operator=(const dir_monitor&) = delete;

	/// Watches the directory and every folder below it; throws
	/// boost::system::system_error, watching none of it, when it is not an
	/// existing directory, cannot be watched, or its folders would pass the
	/// bound (logged). A directory already watched adds nothing. Any thread.
	void add_directory(const std::string& dirname);
	/// Stops watching the directory and the folders below it; throws when it is not watched.
	void remove_directory(const std::string& dirname);
	/// Calls the handler once with the next event (events that arrive while no
	/// wait is pending are held, in order, for the next wait).
	void async_monitor(handler_type handler);

	/// The most folders the monitors of an I/O context watch together: at most
	/// kMaxWatchedFolders, and at most half of what the system grants the user.
	static unsigned GetWatchBound();
	static constexpr unsigned kMaxWatchedFolders = 4096;
	/// Whether a file name is one of the temporary names the engine's writers
	/// fill before a rename puts the file in place ("<name>.<pid>-<n>.tmp"):
	/// the monitor reports no change of such a file.
	static bool IsEngineTemporaryName(const std::string& name);

	class impl;

private:
	std::shared_ptr<impl> m_impl;
};
}
