#include "qel/runtime/QELScriptFiles.h"

#ifdef KELM_QEL_HAVE_IO
#include "io/KelmFile.h"
#else
#include <filesystem>
#include <fstream>
#include <iterator>
#endif

namespace QEL
{
#ifdef KELM_QEL_HAVE_IO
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
	out.assign(buffer ? buffer : "", buffer ? (std::size_t)size : 0);
	return true;
}
#else
// Disk-only lookup, used while the file layer is not part of the build.
uint32_t FindScriptFile(const std::string& name, uint32_t where)
{
	std::error_code ec;
	if ((where & ScriptFile_Disk) && std::filesystem::is_regular_file(name, ec))
		return ScriptFile_Disk;
	return 0;
}

std::string GetScriptDevDirectory() { return std::string(); }

bool ReadScriptFile(const std::string& path, uint32_t location, std::string& out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return true;
}
#endif
} // namespace QEL
