#include "io/watch/DirMonitor.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/filesystem.hpp>
#include <boost/system/system_error.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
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
}

// The shared state of a monitor; read completions keep it alive until the
// descriptor is closed.
class dir_monitor::impl : public std::enable_shared_from_this<dir_monitor::impl>
{
public:
	explicit impl(boost::asio::io_context& io) : m_io(io), m_stream(io)
	{
		const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fd < 0)
			throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()), "inotify_init1");
		m_stream.assign(fd);
	}

	void add_directory(const std::string& dirname)
	{
		const std::string dir = NormalizeDir(dirname);
		boost::system::error_code ec;
		if (dir.empty() || !boost::filesystem::is_directory(dir, ec))
			throw boost::system::system_error(boost::system::errc::make_error_code(boost::system::errc::not_a_directory), dir);
		std::lock_guard<std::mutex> guard(m_mutex);
		if (m_roots.count(dir))
			return;
		if (AddWatch_locked(dir) < 0)
			throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()), dir);
		m_roots[dir] = true;
		AddTree_locked(dir, nullptr);
		StartRead_locked();
	}

	void remove_directory(const std::string& dirname)
	{
		const std::string dir = NormalizeDir(dirname);
		std::lock_guard<std::mutex> guard(m_mutex);
		if (!m_roots.erase(dir))
			throw boost::system::system_error(boost::system::errc::make_error_code(boost::system::errc::invalid_argument), dir);
		for (auto it = m_wdToPath.begin(); it != m_wdToPath.end();)
		{
			bool stillWatched = false;
			for (const auto& root : m_roots)
				stillWatched = stillWatched || IsUnder(it->second, root.first);
			if (IsUnder(it->second, dir) && !stillWatched)
			{
				inotify_rm_watch(m_stream.native_handle(), it->first);
				it = m_wdToPath.erase(it);
			}
			else
				++it;
		}
	}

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
			dir_monitor_event ev = m_pending.front();
			m_pending.pop_front();
			Complete_locked(std::move(handler), boost::system::error_code(), ev);
			return;
		}
		m_handler = std::move(handler);
		StartRead_locked();
	}

	void shutdown()
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		m_closed = true;
		boost::system::error_code ec;
		m_stream.cancel(ec);
		m_stream.close(ec);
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
		boost::asio::post(m_io, [handler = std::move(handler), ec, ev]() { handler(ec, ev); });
	}

	int AddWatch_locked(const std::string& dir)
	{
		const int wd = inotify_add_watch(m_stream.native_handle(), dir.c_str(), kWatchMask);
		if (wd >= 0)
			m_wdToPath[wd] = dir;
		return wd;
	}

	// Watches every folder below dir; with `found`, reports what is already there as added.
	void AddTree_locked(const std::string& dir, std::vector<dir_monitor_event>* found)
	{
		boost::system::error_code ec;
		boost::filesystem::recursive_directory_iterator it(dir, boost::filesystem::directory_options::skip_permission_denied, ec), end;
		for (; !ec && it != end; it.increment(ec))
		{
			const std::string path = NormalizeDir(it->path().generic_string());
			boost::system::error_code sec;
			const bool isDir = boost::filesystem::is_directory(it->symlink_status(sec));
			if (isDir)
				AddWatch_locked(path);
			if (found)
				found->emplace_back(path, dir_monitor_event::added);
		}
	}

	void StartRead_locked()
	{
		if (m_reading || m_closed)
			return;
		m_reading = true;
		auto self = shared_from_this();
		m_stream.async_read_some(boost::asio::buffer(m_buffer, sizeof(m_buffer)),
			[self](const boost::system::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
	}

	void RenamePrefix_locked(const std::string& from, const std::string& to)
	{
		for (auto& entry : m_wdToPath)
			if (IsUnder(entry.second, from))
				entry.second = to + entry.second.substr(from.size());
	}

	void OnRead(const boost::system::error_code& ec, std::size_t n)
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		m_reading = false;
		if (ec || m_closed)
			return;
		std::map<uint32_t, std::string> movedDirs;
		size_t pos = 0;
		while (pos + sizeof(inotify_event) <= n)
		{
			const auto* ie = reinterpret_cast<const inotify_event*>(m_buffer + pos);
			pos += sizeof(inotify_event) + ie->len;
			if (ie->mask & IN_Q_OVERFLOW)
			{
				for (const auto& root : m_roots)
					m_pending.emplace_back(root.first, dir_monitor_event::recursive_rescan);
				continue;
			}
			if (ie->mask & IN_IGNORED)
			{
				m_wdToPath.erase(ie->wd);
				continue;
			}
			auto wit = m_wdToPath.find(ie->wd);
			if (wit == m_wdToPath.end())
				continue;
			const std::string base = wit->second;
			if (ie->mask & IN_DELETE_SELF)
			{
				if (m_roots.count(base))
					m_pending.emplace_back(base, dir_monitor_event::removed);
				continue;
			}
			const std::string path = ie->len ? base + "/" + ie->name : base;
			const bool isDir = (ie->mask & IN_ISDIR) != 0;
			if (ie->mask & IN_CREATE)
			{
				m_pending.emplace_back(path, dir_monitor_event::added);
				if (isDir)
				{
					std::vector<dir_monitor_event> found;
					AddWatch_locked(path);
					AddTree_locked(path, &found);
					m_pending.insert(m_pending.end(), found.begin(), found.end());
				}
			}
			if (ie->mask & IN_DELETE)
				m_pending.emplace_back(path, dir_monitor_event::removed);
			if (ie->mask & IN_MODIFY)
				m_pending.emplace_back(path, dir_monitor_event::modified);
			if (ie->mask & IN_MOVED_FROM)
			{
				m_pending.emplace_back(path, dir_monitor_event::renamed_old_name);
				if (isDir)
					movedDirs[ie->cookie] = path;
			}
			if (ie->mask & IN_MOVED_TO)
			{
				m_pending.emplace_back(path, dir_monitor_event::renamed_new_name);
				if (isDir)
				{
					auto mit = movedDirs.find(ie->cookie);
					if (mit != movedDirs.end())
					{
						RenamePrefix_locked(mit->second, path);
						movedDirs.erase(mit);
					}
					else
					{
						AddWatch_locked(path);
						AddTree_locked(path, nullptr);
					}
				}
			}
		}
		// Folders moved out of the watched trees are no longer watched.
		for (const auto& moved : movedDirs)
		{
			for (auto it = m_wdToPath.begin(); it != m_wdToPath.end();)
			{
				if (IsUnder(it->second, moved.second))
				{
					inotify_rm_watch(m_stream.native_handle(), it->first);
					it = m_wdToPath.erase(it);
				}
				else
					++it;
			}
		}
		if (m_handler && !m_pending.empty())
		{
			handler_type h = std::move(m_handler);
			m_handler = nullptr;
			dir_monitor_event ev = m_pending.front();
			m_pending.pop_front();
			Complete_locked(std::move(h), boost::system::error_code(), ev);
		}
		StartRead_locked();
	}

	boost::asio::io_context& m_io;
	boost::asio::posix::stream_descriptor m_stream;
	std::mutex m_mutex;
	std::map<int, std::string> m_wdToPath;
	std::map<std::string, bool> m_roots;
	std::deque<dir_monitor_event> m_pending;
	handler_type m_handler;
	bool m_reading = false;
	bool m_closed = false;
	alignas(inotify_event) char m_buffer[64 * 1024];
};

dir_monitor::dir_monitor(boost::asio::io_context& io) : m_impl(std::make_shared<impl>(io)) {}

dir_monitor::~dir_monitor() { m_impl->shutdown(); }

void dir_monitor::add_directory(const std::string& dirname) { m_impl->add_directory(dirname); }
void dir_monitor::remove_directory(const std::string& dirname) { m_impl->remove_directory(dirname); }
void dir_monitor::async_monitor(handler_type handler) { m_impl->async_monitor(std::move(handler)); }
}
