// Feeds arbitrary bytes to the command-line reader as a process would hand it
// its arguments: the text is made canonical, its name="value" pairs parsed and
// looked up, and a second command line merged over the first.
#include "app/CommandLineParams.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// a command line is a C string: it ends at the first zero byte
	const std::string input(reinterpret_cast<const char*>(data), size);
	KelmEngine::CCommandLineParams params(input.c_str());
	for (const auto& pair : params.GetParams())
		params.GetAppCommandLineByParam(pair.first.c_str(), nullptr);
	params.GetAppCommandLineByParam("bootstrapper", "script/main.lua");

	// the second half again, over the pairs of the first
	params.SetAppCommandLine(input.c_str() + input.size() / 2);
	return 0;
}
