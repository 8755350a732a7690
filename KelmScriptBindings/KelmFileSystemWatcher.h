#pragma once
// Script handle of a named directory watcher (KelmIO.KelmFileSystemWatcher)
// and the callback that turns each directory event into code run by the main
// runtime state. The watcher service owns the watchers; a handle holds a weak
// reference and does nothing once its watcher is deleted.

#include <boost/weak_ptr.hpp>

#include <string>

namespace KelmEngine
{
class CFileSystemWatcher;
struct dir_monitor_event;
}

namespace KelmScripting
{
/** Posts "msg={type=..,dirname=..,filename=..,};" and the code to the main state. */
class FileSystemWatcher_QELCallback
{
public:
	explicit FileSystemWatcher_QELCallback(const std::string& code) : m_code(code) {}
	void operator()(const KelmEngine::dir_monitor_event& event) const;
	/** The code text posted for an event. */
	static std::string MakeEventCode(const std::string& path, int type, const std::string& code);

private:
	std::string m_code;
};

class KelmFileSystemWatcher
{
public:
	KelmFileSystemWatcher() = default;
	explicit KelmFileSystemWatcher(const boost::weak_ptr<KelmEngine::CFileSystemWatcher>& watcher) : m_watcher(watcher) {}

	bool IsValid() const { return !m_watcher.expired(); }
	void AddDirectory(const char* folder);
	void RemoveDirectory(const char* folder);
	void AddCallback(const char* code);

private:
	boost::weak_ptr<KelmEngine::CFileSystemWatcher> m_watcher;
};

/** Runs when a background asset download ends: activates the file named before
 * the first ";" of the callback text in the main state with
 * "msg={res=0};" (or "msg={res=-1};" on error) followed by the code after it. */
class CAssetScriptCallbackData
{
public:
	explicit CAssetScriptCallbackData(const std::string& callback) : m_callback(callback) {}
	void operator()(int errorCode) const;
	/** The file name and the message text that a call with errorCode activates; false when nothing runs. */
	bool MakeActivation(int errorCode, std::string& file, std::string& code) const;

private:
	std::string m_callback;
};
} // namespace KelmScripting
