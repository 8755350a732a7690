// Feeds arbitrary bytes to the X readers: the static model reader (scene with
// frame folding and XRef section, then the static model built from its meshes)
// and the KelmX object tree, whose buffers are then written back.
// Reads must stay inside the input and refuse what they cannot read.
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileExporter.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"
#include "model/xfile/XFileStaticModelParser.h"
#include "character/KelmXModel.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace
{
	// keeps each input's inflation small so the fuzzer stays fast
	constexpr size_t kFuzzInflateLimit = size_t(8) << 20;

	void ReadXScene(const uint8_t* data, size_t size)
	{
		KelmEngine::XFileStaticModelParser parser(reinterpret_cast<const char*>(data), size, kFuzzInflateLimit);
		std::unique_ptr<KelmEngine::XFile::Scene> scene(parser.ParseKelmXStaticModel());
		// the scene's meshes as a static model
		std::unique_ptr<KelmEngine::CKelmXModel> model(KelmEngine::XFileStaticModelParser::LoadKelmXModelFromScene(scene.get()));
	}

	void ReadKelmXTree(const uint8_t* data, size_t size)
	{
		KelmEngine::XFileParser parser(reinterpret_cast<const char*>(data), size, kFuzzInflateLimit);
		KelmEngine::ref_ptr<KelmEngine::XFileDataObject> root = parser.CreateEnumObject();
		std::ostringstream out;
		KelmEngine::XFileExporter exporter(out);
		root->Write(out, exporter);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	for (auto read : {ReadXScene, ReadKelmXTree})
	{
		try
		{
			read(data, size);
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
	}
	return 0;
}
