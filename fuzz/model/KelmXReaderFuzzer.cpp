// Feeds arbitrary bytes to the KelmX reader (KelmX bodies and plain X meshes as
// static models). A file is refused or becomes a model whose every index lies
// inside its lists; such a model is then written back as a KelmX file.
#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace
{
	// keeps each input's inflation small so the fuzzer stays fast
	constexpr size_t kFuzzInflateLimit = size_t(8) << 20;

	void ReadKelmXModel(const uint8_t* data, size_t size)
	{
		KelmEngine::XFileCharModelParser parser(reinterpret_cast<const char*>(data), size, kFuzzInflateLimit);
		parser.SetFilename("fuzz.x");
		std::unique_ptr<KelmEngine::CKelmXModel> model(parser.ParseKelmXModel());
		if (!model)
			return;
		if (!model->FindInvalidIndex().empty())
			std::abort(); // the reader let an index out of its list through
		std::ostringstream out;
		KelmEngine::XFileCharModelExporter exporter(out, model.get());
		exporter.ExportKelmXModel(out);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	try
	{
		ReadKelmXModel(data, size);
	}
	catch (const KelmEngine::DeadlyImportError&)
	{
	}
	catch (const std::invalid_argument&)
	{
	}
	catch (const std::overflow_error&)
	{
	}
	return 0;
}
