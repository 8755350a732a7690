#include "io/watch/DirMonitor.h"

#include "util/Logger.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/filesystem.hpp>
#include <boost/system/system_error.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace KelmEngine
{
namespace
{
constexpr uint32_t kWatchMask =
	IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

std::string NormalizeDir(const std::string& dir)
{
	std::string s = dir;
	for (char& c : s)
		if (c == '\\')
			c = '/';
	while (s.size() > 1 && s.back() == '/')
		s.pop_back();
	return s;
}

bool IsUnder(const std::string& path, const std::string& root)
{
	return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

bool IsDigits(const char* begin, const char* end)
{
	if (begin == end)
		return false;
	for (const char* p = begin; p != end; ++p)
		if (*p < '0' || *p > '9')
			return false;
	return true;
}
} // namespace

bool dir_monitor::IsEngineTemporaryName(const std::string& name)
{
	// "<name>.<process id>-<counter>.tmp": the file every engine writer fills
	// beside its target before one rename puts it there
	static const char kTail[] = ".tmp";
	const size_t tail = sizeof(kTail) - 1;
	if (name.size() < tail + 4 || name.compare(name.size() - tail, tail, kTail) != 0)
		return false;
	const char* const end = name.data() + name.size() - tail;
	const char* dash = end;
	while (dash > name.data() && dash[-1] >= '0' && dash[-1] <= '9')
		--dash;
	if (dash == end || dash == name.data() || dash[-1] != '-')
		return false;
	const char* const pidEnd = dash - 1;
	const char* dot = pidEnd;
	while (dot > name.data() && dot[-1] >= '0' && dot[-1] <= '9')
		--dot;
	return dot > name.data() && dot[-1] == '.' && IsDigits(dot, pidEnd);
}

unsigned dir_monitor::GetWatchBound()
{
	// A fixed bound, and never more than half of what the kernel grants the
	// user, so that the user's other programs can still watch folders.
	static const unsigned bound = [] {
		unsigned b = kMaxWatchedFolders;
		std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
		long userWatches = 0;
		if (in >> userWatches && userWatches > 1)
			b = std::min<unsigned>(b, static_cast<unsigned>(std::min<long>(userWatches / 2, kMaxWatchedFolders)));
		return std::max(1u, b);
	}();
	return bound;
}

/// The one inotify instance of an I/O context, shared by every monitor made
/// on it: a watch per folder, each with the monitors (and the path each of
/// them knows the folder by) that subscribe to it. Events are read on the
/// I/O context's thread and handed to the subscribing monitors.
class InotifyHub : public std::enable_shared_from_this<InotifyHub>
{
public:
	static std::shared_ptr<InotifyHub> For(boost::asio::io_context& io)
	{
		static std::mutex s_lock;
		static std::map<boost::asio::io_context*, std::weak_ptr<InotifyHub>> s_hubs;
		std::lock_guard<std::mutex> guard(s_lock);
		for (auto it = s_hubs.begin(); it != s_hubs.end();)
			it = it->second.expired() ? s_hubs.erase(it) : std::next(it);
		std::shared_ptr<InotifyHub> hub = s_hubs[&io].lock();
		if (!hub)
		{
			hub = std::make_shared<InotifyHub>(io);
			s_hubs[&io] = hub;
		}
		return hub;
	}

	explicit InotifyHub(boost::asio::io_context& io) : m_stream(io)
	{
		const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fd < 0)
			throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()), "inotify_init1");
		m_stream.assign(fd);
	}

	/// Watches dir and every folder below it for the owner; throws, watching
	/// nothing more, when dir is no directory or the tree does not fit.
	void AddTree(dir_monitor::impl* owner, const std::string& dir)
	{
		boost::system::error_code ec;
		if (dir.empty() || !boost::filesystem::is_directory(dir, ec))
			throw boost::system::system_error(boost::system::errc::make_error_code(boost::system::errc::not_a_directory), dir);
		std::lock_guard<std::mutex> guard(m_mutex);
		std::set<std::string>& roots = m_roots[owner];
		if (roots.count(dir))
			return;
		std::vector<std::string> folders{dir};
		// -1: none; 0: past the bound; else the errno of the watch that failed
		int failure = CollectFolders_locked(dir, folders, dir_monitor::GetWatchBound() - 1) ? -1 : 0;
		std::vector<Added> added;
		for (size_t i = 0; failure < 0 && i < folders.size(); ++i)
		{
			int error = 0;
			Added one;
			if (Watch_locked(owner, folders[i], error, one))
				added.push_back(one);
			else if (i == 0 || error == 0 || error == ENOSPC)
				failure = error;
			// else a folder below that cannot be read stays unwatched
		}
		if (failure >= 0)
		{
			// an add watches the whole tree or nothing
			Undo_locked(owner, added);
			if (roots.empty())
				m_roots.erase(owner);
			if (failure == 0)
				CLogger::GetSingleton().WriteFormated(
					"warning: directory watchers watch at most %u folders in all: %s with the folders below it is not watched\n",
					dir_monitor::GetWatchBound(), dir.c_str());
			else if (failure == ENOSPC)
				CLogger::GetSingleton().WriteFormated(
					"warning: the system lets this user watch no more folders: %s with the folders below it is not watched\n", dir.c_str());
			throw boost::system::system_error(failure == 0 ? boost::system::errc::make_error_code(boost::system::errc::no_space_on_device)
														   : boost::system::error_code(failure, boost::system::system_category()),
				dir);
		}
		roots.insert(dir);
		StartRead_locked();
	}

	/// Stops watching the root dir (and what only it held) for the owner;
	/// throws when dir is no root of the owner.
	void RemoveTree(dir_monitor::impl* owner, const std::string& dir)
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		auto roots = m_roots.find(owner);
		if (roots == m_roots.end() || !roots->second.erase(dir))
			throw boost::system::system_error(boost::system::errc::make_error_code(boost::system::errc::invalid_argument), dir);
		const std::set<std::string> rest = roots->second;
		if (rest.empty())
			m_roots.erase(roots);
		Unsubscribe_locked(owner, [&](const std::string& path) {
			if (!IsUnder(path, dir))
				return false;
			for (const std::string& root : rest)
				if (IsUnder(path, root))
					return false;
			return true;
		});
	}

	/// Everything of the owner goes; the hub never reaches it again.
	void RemoveAll(dir_monitor::impl* owner)
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		m_roots.erase(owner);
		Unsubscribe_locked(owner, [](const std::string&) { return true; });
	}

private:
	struct Subscriber
	{
		dir_monitor::impl* owner;
		std::string path;
	};
	/// What one watch call did: the watch, whether it is new, whether the owner's subscription is.
	struct Added
	{
		int wd = -1;
		bool fresh = false;
		bool subscribed = false;
	};

	size_t Room_locked() const
	{
		const size_t bound = dir_monitor::GetWatchBound();
		return m_watches.size() < bound ? bound - m_watches.size() : 0;
	}

	// Appends the folders below dir, depth first (links are not followed); false
	// when there are more than `most`.
	static bool CollectFolders_locked(const std::string& dir, std::vector<std::string>& out, size_t most)
	{
		boost::system::error_code ec;
		boost::filesystem::recursive_directory_iterator it(dir, boost::filesystem::directory_options::skip_permission_denied, ec), end;
		size_t found = 0;
		for (; !ec && it != end; it.increment(ec))
		{
			boost::system::error_code sec;
			if (!boost::filesystem::is_directory(it->symlink_status(sec)))
				continue;
			if (++found > most)
				return false;
			out.push_back(NormalizeDir(it->path().generic_string()));
		}
		return true;
	}

	// Adds the folder's watch (a folder already watched keeps its watch) and the
	// owner's subscription. False with error 0 past the bound, else with errno.
	bool Watch_locked(dir_monitor::impl* owner, const std::string& folder, int& error, Added& added)
	{
		error = 0;
		added = Added();
		const int wd = inotify_add_watch(m_stream.native_handle(), folder.c_str(), kWatchMask);
		if (wd < 0)
		{
			error = errno;
			return false;
		}
		auto it = m_watches.find(wd);
		if (it == m_watches.end())
		{
			if (Room_locked() == 0)
			{
				inotify_rm_watch(m_stream.native_handle(), wd);
				return false;
			}
			added.fresh = true;
			it = m_watches.emplace(wd, std::vector<Subscriber>()).first;
		}
		added.wd = wd;
		for (const Subscriber& s : it->second)
			if (s.owner == owner)
				return true; // the owner knows this folder already (by its first path)
		it->second.push_back(Subscriber{owner, folder});
		added.subscribed = true;
		return true;
	}

	void Undo_locked(dir_monitor::impl* owner, const std::vector<Added>& added)
	{
		for (const Added& a : added)
		{
			auto it = m_watches.find(a.wd);
			if (it == m_watches.end() || !a.subscribed)
				continue;
			auto& subs = it->second;
			subs.erase(std::remove_if(subs.begin(), subs.end(), [&](const Subscriber& s) { return s.owner == owner; }), subs.end());
			if (a.fresh && subs.empty())
			{
				inotify_rm_watch(m_stream.native_handle(), a.wd);
				m_watches.erase(it);
			}
		}
	}

	template <class Pred>
	void Unsubscribe_locked(dir_monitor::impl* owner, Pred drop)
	{
		for (auto it = m_watches.begin(); it != m_watches.end();)
		{
			auto& subs = it->second;
			subs.erase(std::remove_if(subs.begin(), subs.end(), [&](const Subscriber& s) { return s.owner == owner && drop(s.path); }),
				subs.end());
			if (subs.empty())
			{
				inotify_rm_watch(m_stream.native_handle(), it->first);
				it = m_watches.erase(it);
			}
			else
				++it;
		}
		if (m_watches.size() < dir_monitor::GetWatchBound())
			m_fullNoted = false;
		// a hub nobody watches through keeps no read pending, so the I/O thread can end
		if (m_watches.empty() && m_reading)
		{
			boost::system::error_code ec;
			m_stream.cancel(ec);
		}
	}

	// Watches a folder that appeared below one the owner watches, with its
	// folders; reports what is already in it as added when `found` is given.
	void AddSubtree_locked(dir_monitor::impl* owner, const std::string& dir, std::vector<dir_monitor_event>* found)
	{
		int error = 0;
		Added added;
		if (!Watch_locked(owner, dir, error, added))
		{
			NoteFull_locked(dir, error);
			return;
		}
		boost::system::error_code ec;
		boost::filesystem::recursive_directory_iterator it(dir, boost::filesystem::directory_options::skip_permission_denied, ec), end;
		for (; !ec && it != end; it.increment(ec))
		{
			const std::string path = NormalizeDir(it->path().generic_string());
			boost::system::error_code sec;
			const bool isDir = boost::filesystem::is_directory(it->symlink_status(sec));
			if (!isDir && dir_monitor::IsEngineTemporaryName(it->path().filename().string()))
				continue;
			if (found)
				found->emplace_back(path, dir_monitor_event::added);
			if (isDir && !Watch_locked(owner, path, error, added))
			{
				NoteFull_locked(path, error);
				if (error == 0 || error == ENOSPC)
					it.disable_recursion_pending();
			}
		}
	}

	// One line while the bound stays reached: a flood of new folders logs once.
	void NoteFull_locked(const std::string& path, int error)
	{
		if ((error != 0 && error != ENOSPC) || m_fullNoted)
			return;
		m_fullNoted = true;
		CLogger::GetSingleton().WriteFormated("warning: directory watchers watch at most %u folders in all: %s is not watched\n",
			dir_monitor::GetWatchBound(), path.c_str());
	}

	void StartRead_locked()
	{
		if (m_reading || m_watches.empty())
			return;
		m_reading = true;
		auto self = shared_from_this();
		m_stream.async_read_some(boost::asio::buffer(m_buffer, sizeof(m_buffer)),
			[self](const boost::system::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
	}

	void RenamePrefix_locked(dir_monitor::impl* owner, const std::string& from, const std::string& to)
	{
		for (auto& watch : m_watches)
			for (Subscriber& s : watch.second)
				if (s.owner == owner && IsUnder(s.path, from))
					s.path = to + s.path.substr(from.size());
	}

	struct Delivery
	{
		dir_monitor::impl* owner;
		dir_monitor_event event;
	};

	void OnRead(const boost::system::error_code& ec, std::size_t n);

	boost::asio::posix::stream_descriptor m_stream;
	std::mutex m_mutex;
	std::map<int, std::vector<Subscriber>> m_watches;
	std::map<dir_monitor::impl*, std::set<std::string>> m_roots;
	bool m_reading = false;
	bool m_fullNoted = false;
	alignas(inotify_event) char m_buffer[64 * 1024];
};

// The state of one monitor: the events waiting for a wait, and the wait.
class dir_monitor::impl
{
public:
	explicit impl(boost::asio::io_context& io) : m_io(io), m_hub(InotifyHub::For(io)) {}

	void add_directory(const std::string& dirname) { m_hub->AddTree(this, NormalizeDir(dirname)); }
	void remove_directory(const std::string& dirname) { m_hub->RemoveTree(this, NormalizeDir(dirname)); }

	void async_monitor(handler_type handler)
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		if (m_closed)
		{
			Complete_locked(std::move(handler), boost::asio::error::operation_aborted, dir_monitor_event());
			return;
		}
		if (!m_pending.empty())
		{
			dir_monitor_event ev = std::move(m_pending.front());
			m_pending.pop_front();
			Complete_locked(std::move(handler), boost::system::error_code(), ev);
			return;
		}
		m_handler = std::move(handler);
	}

	/// One event from the hub (on the I/O thread, under the hub's lock).
	void Deliver(dir_monitor_event ev)
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		if (m_closed)
			return;
		if (m_handler)
		{
			handler_type h = std::move(m_handler);
			m_handler = nullptr;
			Complete_locked(std::move(h), boost::system::error_code(), ev);
			return;
		}
		m_pending.push_back(std::move(ev));
	}

	void shutdown()
	{
		m_hub->RemoveAll(this);
		std::lock_guard<std::mutex> guard(m_mutex);
		m_closed = true;
		m_pending.clear();
		if (m_handler)
		{
			handler_type h = std::move(m_handler);
			m_handler = nullptr;
			Complete_locked(std::move(h), boost::asio::error::operation_aborted, dir_monitor_event());
		}
	}

private:
	// Completions always run as handlers of the I/O context, never inside the caller.
	void Complete_locked(handler_type handler, boost::system::error_code ec, dir_monitor_event ev)
	{
		boost::asio::post(m_io, [handler = std::move(handler), ec, ev = std::move(ev)]() { handler(ec, ev); });
	}

	boost::asio::io_context& m_io;
	std::shared_ptr<InotifyHub> m_hub;
	std::mutex m_mutex;
	std::deque<dir_monitor_event> m_pending;
	handler_type m_handler;
	bool m_closed = false;
};

void InotifyHub::OnRead(const boost::system::error_code& ec, std::size_t n)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_reading = false;
	if (ec)
	{
		// cancelled when the last watch went; watches added since want reading again
		if (ec == boost::asio::error::operation_aborted)
			StartRead_locked();
		return;
	}
	std::vector<Delivery> out;
	// folders moved within one read: cookie -> owner -> old path
	std::map<uint32_t, std::map<dir_monitor::impl*, std::string>> movedDirs;
	size_t pos = 0;
	while (pos + sizeof(inotify_event) <= n)
	{
		inotify_event ie;
		std::memcpy(&ie, m_buffer + pos, sizeof(ie));
		const char* name = m_buffer + pos + sizeof(inotify_event);
		if (pos + sizeof(inotify_event) + ie.len > n)
			break;
		pos += sizeof(inotify_event) + ie.len;
		if (ie.mask & IN_Q_OVERFLOW)
		{
			for (const auto& [owner, roots] : m_roots)
				for (const std::string& root : roots)
					out.push_back(Delivery{owner, dir_monitor_event(root, dir_monitor_event::recursive_rescan)});
			continue;
		}
		if (ie.mask & IN_IGNORED)
		{
			m_watches.erase(ie.wd);
			if (m_watches.size() < dir_monitor::GetWatchBound())
				m_fullNoted = false;
			continue;
		}
		auto wit = m_watches.find(ie.wd);
		if (wit == m_watches.end())
			continue;
		// the subscribers as they are now: watching new folders below changes the table
		const std::vector<Subscriber> subs = wit->second;
		if (ie.mask & IN_DELETE_SELF)
		{
			for (const Subscriber& s : subs)
				if (m_roots.count(s.owner) && m_roots[s.owner].count(s.path))
					out.push_back(Delivery{s.owner, dir_monitor_event(s.path, dir_monitor_event::removed)});
			continue;
		}
		const std::string leaf = ie.len ? std::string(name, strnlen(name, ie.len)) : std::string();
		const bool isDir = (ie.mask & IN_ISDIR) != 0;
		// the engine's own temporary files say nothing a script waits for: the
		// rename that lands one reports the real name
		if (!isDir && !leaf.empty() && dir_monitor::IsEngineTemporaryName(leaf))
			continue;
		for (const Subscriber& s : subs)
		{
			const std::string path = leaf.empty() ? s.path : s.path + "/" + leaf;
			if (ie.mask & IN_CREATE)
			{
				out.push_back(Delivery{s.owner, dir_monitor_event(path, dir_monitor_event::added)});
				if (isDir)
				{
					std::vector<dir_monitor_event> found;
					AddSubtree_locked(s.owner, path, &found);
					for (dir_monitor_event& ev : found)
						out.push_back(Delivery{s.owner, std::move(ev)});
				}
			}
			if (ie.mask & IN_DELETE)
				out.push_back(Delivery{s.owner, dir_monitor_event(path, dir_monitor_event::removed)});
			if (ie.mask & IN_MODIFY)
				out.push_back(Delivery{s.owner, dir_monitor_event(path, dir_monitor_event::modified)});
			if (ie.mask & IN_MOVED_FROM)
			{
				out.push_back(Delivery{s.owner, dir_monitor_event(path, dir_monitor_event::renamed_old_name)});
				if (isDir)
					movedDirs[ie.cookie][s.owner] = path;
			}
			if (ie.mask & IN_MOVED_TO)
			{
				out.push_back(Delivery{s.owner, dir_monitor_event(path, dir_monitor_event::renamed_new_name)});
				if (isDir)
				{
					auto& from = movedDirs[ie.cookie];
					auto mit = from.find(s.owner);
					if (mit != from.end())
					{
						RenamePrefix_locked(s.owner, mit->second, path);
						from.erase(mit);
					}
					else
						AddSubtree_locked(s.owner, path, nullptr);
				}
			}
		}
	}
	// Folders moved out of an owner's trees are no longer watched for it.
	for (const auto& moved : movedDirs)
		for (const auto& entry : moved.second)
		{
			dir_monitor::impl* const owner = entry.first;
			const std::string& gone = entry.second;
			const auto roots = m_roots.find(owner);
			Unsubscribe_locked(owner, [&](const std::string& sub) {
				if (!IsUnder(sub, gone))
					return false;
				if (roots != m_roots.end())
					for (const std::string& root : roots->second)
						if (IsUnder(root, gone) && IsUnder(sub, root))
							return false;
				return true;
			});
		}
	for (Delivery& d : out)
		d.owner->Deliver(std::move(d.event));
	StartRead_locked();
}

dir_monitor::dir_monitor(boost::asio::io_context& io) : m_impl(std::make_shared<impl>(io)) {}

dir_monitor::~dir_monitor() { m_impl->shutdown(); }

void dir_monitor::add_directory(const std::string& dirname) { m_impl->add_directory(dirname); }
void dir_monitor::remove_directory(const std::string& dirname) { m_impl->remove_directory(dirname); }
void dir_monitor::async_monitor(handler_type handler) { m_impl->async_monitor(std::move(handler)); }
}
