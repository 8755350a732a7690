// Directory watcher handles and the callbacks that hand engine events to the
// main runtime state as code and activations.
#include "KelmScriptBindings/KelmFileSystemWatcher.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "io/KelmFile.h"
#include "io/watch/FileSystemWatcher.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELWriter.h"
#include "util/StringHelper.h"

namespace KelmScripting
{
namespace
{
/** Queues code text at the back of the main state's queue, so events keep their order. */
void PostCodeToMainState(const std::string& code)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	if (QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetMainRuntimeState() : nullptr)
		state->Activate_async("", code.c_str(), static_cast<int>(code.size()), 0);
}
} // namespace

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
	PostCodeToMainState(MakeEventCode(event.path, event.type, m_code));
}

void KelmFileSystemWatcher::AddDirectory(const char* folder)
{
	// A relative folder is the one the script's reads and writes reach (the
	// development or writable folder before the working folder), so the
	// changes of the files it writes there reach its callbacks. In sandbox
	// mode a folder outside the allowed ones is not watched.
	if (auto watcher = m_watcher.lock(); watcher && folder != nullptr && KelmIO::IsScriptPathAllowed(folder))
	{
		const std::string disk = KelmIO::FindPathForRead(folder);
		if (KelmIO::IsScriptPathAllowed(disk.c_str()))
			watcher->add_directory(disk);
	}
}

void KelmFileSystemWatcher::RemoveDirectory(const char* folder)
{
	if (auto watcher = m_watcher.lock(); watcher && folder != nullptr)
		watcher->remove_directory(KelmIO::FindPathForRead(folder));
}

void KelmFileSystemWatcher::AddCallback(const char* code)
{
	if (auto watcher = m_watcher.lock())
		watcher->AddEventCallback(FileSystemWatcher_QELCallback(code ? code : ""));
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
