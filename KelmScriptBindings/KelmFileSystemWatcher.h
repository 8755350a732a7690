#pragma once
// Script handle of a named directory watcher (KelmIO.KelmFileSystemWatcher)
// and the callback that turns each directory event into a message for the
// runtime state that added it. The watcher service owns the watchers; a
// handle holds a weak reference and does nothing once its watcher is deleted.
// Any runtime state may use a handle.

#include <boost/weak_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace KelmEngine
{
class CFileSystemWatcher;
struct dir_monitor_event;
}

namespace QEL
{
class CQELRuntimeState;
}

namespace KelmScripting
{
/** Runs a watcher callback text for each event in one runtime state (the main
 * state when none is given): "file;code" activates the file with
 * "msg={type=..,dirname=..,filename=..,};" followed by the code, ";code" and
 * a text that names no script file before its first ";" run as code after
 * that message table. A callback of a state that is gone does nothing. */
class FileSystemWatcher_QELCallback
{
public:
	explicit FileSystemWatcher_QELCallback(const std::string& callback);
	FileSystemWatcher_QELCallback(const std::string& callback, const std::weak_ptr<QEL::CQELRuntimeState>& state);
	void operator()(const KelmEngine::dir_monitor_event& event) const;
	/** The code text posted for an event. */
	static std::string MakeEventCode(const std::string& path, int type, const std::string& code);
	/** Splits a callback text into the file it activates ("" for none) and its code. */
	static void SplitCallback(const std::string& callback, std::string& file, std::string& code);

private:
	std::string m_file;
	std::string m_code;
	std::weak_ptr<QEL::CQELRuntimeState> m_state;
	bool m_mainState = true;
};

class KelmFileSystemWatcher
{
public:
	KelmFileSystemWatcher() = default;
	explicit KelmFileSystemWatcher(const boost::weak_ptr<KelmEngine::CFileSystemWatcher>& watcher) : m_watcher(watcher) {}

	bool IsValid() const { return !m_watcher.expired(); }
	void AddDirectory(const char* folder);
	void RemoveDirectory(const char* folder);
	/** The callback runs in the runtime state that adds it. */
	void AddCallback(lua_State* L, const char* callback);

	/** The disk folders a script's folder name reaches: an absolute one as it
	 * is; a relative one in each place where the script's reads find it (the
	 * development folder, the writable folder, the working folder) and in the
	 * writable folder, where its writes land (listed only when it is there or
	 * when create is true and another place has it: then it is made). */
	static std::vector<std::string> FolderPlaces(const std::string& folder, bool create);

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
