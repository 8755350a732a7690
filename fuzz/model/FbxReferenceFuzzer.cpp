// Reference animation files of the FBX import: the input is written as two model
// files in a folder whose name looks like a reference animation name, one named like
// that reference (d_RAF(a)/a.fbx) and one naming it (d_RAF(a)/b_RAF(a).fbx); the
// first byte picks which one is imported through the file layer.
#include "model/fbx/FBXParser.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
	std::string g_root;

	void RemoveRoot()
	{
		std::error_code ec;
		std::filesystem::remove_all(g_root, ec);
	}

	/** A fresh folder "<tmp>/kelm_fbx_reference_XXXXXX/d_RAF(a)", removed at exit. */
	const std::string& Folder()
	{
		static const std::string folder = [] {
			std::string pattern = (std::filesystem::temp_directory_path() / "kelm_fbx_reference_XXXXXX").string();
			g_root = ::mkdtemp(pattern.data()) ? pattern : std::string();
			std::atexit(RemoveRoot);
			const std::string dir = g_root + "/d_RAF(a)";
			std::filesystem::create_directories(dir);
			return dir;
		}();
		return folder;
	}

	void Write(const std::string& path, const uint8_t* data, size_t size)
	{
		std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), (std::streamsize)size);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	if (size < 1 || size > 262144)
		return 0;
	const std::string& dir = Folder();
	if (g_root.empty())
		return 0;
	Write(dir + "/a.fbx", data + 1, size - 1);
	Write(dir + "/b_RAF(a).fbx", data + 1, size - 1);
	FBXParser parser(dir + ((data[0] & 1) ? "/b_RAF(a).fbx" : "/a.fbx"));
	std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
	if (model && model->IsValid() && !model->FindInvalidIndex().empty())
		__builtin_trap();
	return 0;
}
