/*
 * Adapts the scripting runtime's file lookups and reads to CKelmFile, so the scripting state
 * itself needs no file handle.
 */
#include "qel/runtime/QELScriptFiles.h"

#include "io/KelmFile.h"

namespace QEL
{
uint32_t FindScriptFile(const std::string& name, uint32_t where)
{
	return KelmEngine::CKelmFile::DoesFileExist2(name.c_str(), where);
}

std::string GetScriptDevDirectory() { return KelmEngine::CKelmFile::GetDevDirectory(); }

bool ReadScriptFile(const std::string& path, uint32_t location, std::string& out)
{
	KelmEngine::CKelmFile file;
	if (!file.OpenFile(path.c_str(), true, nullptr, false, location))
		return false;
	const char* buffer = file.getBuffer();
	const uint64_t size = file.getSize();
	// The file may have no buffer: out then becomes empty, yet the read succeeds.
	out.assign(buffer ? buffer : "", buffer ? (std::size_t)size : 0);
	return true;
}
} // namespace QEL
