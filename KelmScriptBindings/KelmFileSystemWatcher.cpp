// Directory watcher handles and the callbacks that hand engine events to
// runtime states as code and activations.
#include "KelmScriptBindings/KelmFileSystemWatcher.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/watch/FileSystemWatcher.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELWriter.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

using KelmEngine::CFileUtils;

namespace KelmScripting
{
namespace
{
/** Whether the text before a callback's first ";" names a script file: one
 * word (an optional "(state)" before it) ending with ".lua" or ".qel". Code
 * there ("x = 1", "f()") never does. */
bool WatchCallbackNamesFile(const std::string& head)
{
	size_t from = 0;
	if (!head.empty() && head[0] == '(')
	{
		from = head.find(')');
		if (from == std::string::npos)
			return false;
		++from;
	}
	if (head.size() < from + 5)
		return false;
	for (size_t i = from; i < head.size(); ++i)
	{
		const char c = head[i];
		if (static_cast<unsigned char>(c) <= ' ' || std::strchr("=\"'()[]{},;", c) != nullptr)
			return false;
	}
	std::string tail = head.substr(head.size() - 4);
	std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return tail == ".lua" || tail == ".qel";
}

bool WatchIsFolder(const std::string& path)
{
	std::error_code ec;
	return std::filesystem::is_directory(path, ec);
}
} // namespace

FileSystemWatcher_QELCallback::FileSystemWatcher_QELCallback(const std::string& callback) { SplitCallback(callback, m_file, m_code); }

FileSystemWatcher_QELCallback::FileSystemWatcher_QELCallback(const std::string& callback, const std::weak_ptr<QEL::CQELRuntimeState>& state)
	: m_state(state), m_mainState(false)
{
	SplitCallback(callback, m_file, m_code);
}

void FileSystemWatcher_QELCallback::SplitCallback(const std::string& callback, std::string& file, std::string& code)
{
	file.clear();
	const size_t semicolon = callback.find(';');
	if (semicolon != std::string::npos && (semicolon == 0 || WatchCallbackNamesFile(callback.substr(0, semicolon))))
	{
		file = callback.substr(0, semicolon);
		code = callback.substr(semicolon + 1);
	}
	else
		code = callback;
}

std::string FileSystemWatcher_QELCallback::MakeEventCode(const std::string& path, int type, const std::string& code)
{
	const std::string dirname = KelmEngine::CKelmFile::GetParentDirectoryFromPath(path, 0);
	const std::string filename = KelmEngine::CKelmFile::GetFileName(path);
	QEL::CQELWriterT<std::string> writer;
	writer.WriteName("msg");
	writer.BeginTable();
	writer.WriteName("type");
	writer.WriteValue(type);
	writer.WriteName("dirname");
	// the folder of the path, ending with "/"
	writer.WriteValue(dirname.empty() ? std::string("/") : dirname);
	writer.WriteName("filename");
	writer.WriteValue(filename);
	writer.EndTable();
	writer.WriteParamDelimiter();
	writer.Append(code);
	return writer.ToString();
}

void FileSystemWatcher_QELCallback::operator()(const KelmEngine::dir_monitor_event& event) const
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	if (runtime == nullptr)
		return;
	const QEL::CQELRuntimeState_ptr state = m_mainState ? runtime->GetMainRuntimeState() : m_state.lock();
	if (!state)
		return; // the state that added the callback is gone
	const std::string text = MakeEventCode(event.path, event.type, m_code);
	// at the back of the state's queue, so events keep their order
	const int result = m_file.empty() ? state->PostActivation("", text.c_str(), static_cast<int>(text.size()), 0)
									  : runtime->QEL_Activate(state, m_file.c_str(), text.c_str(), static_cast<int>(text.size()), 0, 2, 3);
	if (result == QEL::QEL_QueueIsFull)
		KelmEngine::CLogger::GetSingleton().WriteFormated(
			"warning: a directory watcher's callback could not be queued in runtime state %s (its queue is full)\n", state->GetName().c_str());
}

std::vector<std::string> KelmFileSystemWatcher::FolderPlaces(const std::string& folder, bool create)
{
	std::vector<std::string> places;
	std::string name = folder;
	std::replace(name.begin(), name.end(), '\\', '/');
	if (name.empty())
		return places;
	if (CFileUtils::IsAbsolutePath(name))
	{
		places.push_back(name);
		return places;
	}
	// where reads look, in their order, and where writes land
	const std::string& dev = CFileUtils::GetDevDirectory();
	const std::string writable = CFileUtils::GetWritableFullPathForFilename(name);
	std::vector<std::string> candidates;
	if (!dev.empty())
		candidates.push_back(dev + name);
	candidates.push_back(writable);
	candidates.push_back(name);
	std::vector<std::filesystem::path> seen;
	bool writableThere = false;
	for (const std::string& candidate : candidates)
	{
		if (!WatchIsFolder(candidate))
			continue;
		std::error_code ec;
		const std::filesystem::path canonical = std::filesystem::weakly_canonical(candidate, ec);
		if (ec || std::find(seen.begin(), seen.end(), canonical) != seen.end())
			continue;
		seen.push_back(canonical);
		places.push_back(candidate);
		writableThere = writableThere || candidate == writable;
	}
	// a folder another place has gets its writable copy, where the script's writes will land
	if (!writableThere && create && !places.empty() && KelmIO::CreateDirectory((name.back() == '/' ? name : name + "/").c_str()) &&
		WatchIsFolder(writable))
		places.push_back(writable);
	return places;
}

void KelmFileSystemWatcher::AddDirectory(const char* folder)
{
	// A relative folder is watched wherever the script's reads and writes reach
	// it, so the changes of the files it writes there reach its callbacks. In
	// sandbox mode a folder outside the allowed ones is not watched.
	auto watcher = m_watcher.lock();
	if (!watcher || folder == nullptr || !KelmIO::IsScriptPathAllowed(folder))
		return;
	const std::vector<std::string> places = FolderPlaces(folder, true);
	if (places.empty())
	{
		// nowhere to be found: the watcher says so
		watcher->add_directory(folder);
		return;
	}
	for (const std::string& place : places)
		if (KelmIO::IsScriptPathAllowed(place.c_str()))
			watcher->add_directory(place);
}

void KelmFileSystemWatcher::RemoveDirectory(const char* folder)
{
	auto watcher = m_watcher.lock();
	if (!watcher || folder == nullptr)
		return;
	const std::vector<std::string> places = FolderPlaces(folder, false);
	if (places.empty())
		watcher->remove_directory(folder);
	for (const std::string& place : places)
		watcher->remove_directory(place);
}

void KelmFileSystemWatcher::AddCallback(lua_State* L, const char* callback)
{
	auto watcher = m_watcher.lock();
	if (!watcher)
		return;
	const std::string text = callback ? callback : "";
	// a Lua state of no runtime state (a tool's) has its callbacks run in the main state
	if (QEL::CQELRuntimeState_ptr state = CQELScriptingState::GetRuntimeStateFromLuaState(L))
		watcher->AddEventCallback(FileSystemWatcher_QELCallback(text, std::weak_ptr<QEL::CQELRuntimeState>(state)));
	else
		watcher->AddEventCallback(FileSystemWatcher_QELCallback(text));
}

bool CAssetScriptCallbackData::MakeActivation(int errorCode, std::string& file, std::string& code) const
{
	if (m_callback.empty())
		return false;
	std::string rest;
	KelmEngine::StringHelper::DevideString(m_callback, file, rest, ';');
	code = (errorCode == 0 ? "msg={res=0};" : "msg={res=-1};") + rest;
	return !file.empty();
}

void CAssetScriptCallbackData::operator()(int errorCode) const
{
	std::string file;
	std::string code;
	if (!MakeActivation(errorCode, file, code))
		return;
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	if (runtime != nullptr)
		runtime->QEL_Activate(runtime->GetMainRuntimeState(), file.c_str(), code.c_str(), static_cast<int>(code.size()), 0, 2, 3);
}
} // namespace KelmScripting
