/*
 * Connects the model assets to the parsers: one object without state answers the reader interface,
 * making a new parser for each call, and a factory function makes static models. Registration
 * installs both by address and unregistration clears them in reverse order. A parsed model reaches
 * the caller as an owning pointer, which is null when the import gives nothing.
 */
#include "model/ModelFileReaders.h"

#include "assets/model/ModelRuntime.h"
#include "character/KelmXModel.h"
#include "model/fbx/FBXParser.h"
#include "model/static/KelmXStaticModel.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

namespace KelmEngine
{
	namespace
	{
		/** KelmX files and plain X files (read as static models) through one parser;
		* failures throw DeadlyImportError, which the asset's serializer logs. */
		class XFileModelReaders : public IKelmXModelReaders
		{
		public:
			KelmXModelPtr ParseKelmXModel(const char* bytes, size_t size, const std::string& fileName) override
			{
				XFileCharModelParser parser(bytes, size);
				parser.SetFilename(fileName);
				return KelmXModelPtr(parser.ParseKelmXModel());
			}

			bool ExportKelmXModel(const std::string& fileName, IKelmXRuntimeModel* model) override
			{
				// A null model or one of another class casts to null, so the export returns false
				// and writes nothing.
				CKelmXModel* kelmx = dynamic_cast<CKelmXModel*>(model);
				return kelmx != nullptr && XFileCharModelExporter::Export(fileName, kelmx);
			}

			KelmXModelPtr ParseImportedModel(const char* bytes, size_t size, const std::string& fileName, const std::string& extension) override
			{
				// The parser takes an int size; a larger buffer would wrap to a wrong length in
				// the cast below.
				if (size > (size_t)INT32_MAX)
					return nullptr;
				FBXParser parser(fileName);
				return KelmXModelPtr(parser.ParseKelmXModel(bytes, (int)size, extension.c_str()));
			}
		};

		XFileModelReaders g_modelFileReaders;

		CKelmXStaticBase* CreateStaticModel(const std::string& fileName) { return new CKelmXStaticModel(fileName); }
	}

	void RegisterModelFileReaders()
	{
		IKelmXModelReaders::SetInstance(&g_modelFileReaders);
		IKelmXModelRuntime::SetStaticModelFactory(&CreateStaticModel);
	}

	void UnregisterModelFileReaders()
	{
		IKelmXModelRuntime::SetStaticModelFactory(nullptr);
		IKelmXModelReaders::SetInstance(nullptr);
	}
}
