#include "assets/loader/FileAssetServices.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/FileReplaceMap.h"
#include "assets/manifest/AssetManifest.h"
#include "io/FileServices.h"

namespace KelmEngine
{
namespace
{
/** The file layer's view of the asset layer: replaced names and the loader's log. */
class CLoaderFileAssetServices : public IFileAssetServices
{
public:
	bool ReplaceFile(std::string& filename) override { return CFileReplaceMap::GetSingleton().ReplaceFile(filename); }
	/** A share of the entry: it outlives a Clear or reload of the manifest on another thread. */
	std::shared_ptr<IAssetFileEntry> GetAssetFile(const std::string& filename, bool useReplaceMap, bool ignoreLocalFiles) override
	{
		return CAssetManifest::GetSingleton().GetFile(filename, useReplaceMap, ignoreLocalFiles);
	}
	void LoaderLog(const std::string& text) override
	{
		if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
			loader->log(text.c_str());
	}
};

CLoaderFileAssetServices s_loaderFileAssetServices;

void LoadScriptReplaceFile(const char* fileNames, bool overwrite)
{
	CFileReplaceMap::GetSingleton().LoadReplaceFile(fileNames ? fileNames : "", overwrite);
}
} // namespace

void RegisterFileAssetServices()
{
	SetFileAssetServices(&s_loaderFileAssetServices);
	KelmScripting::KelmIO::SetReplaceFileLoader(&LoadScriptReplaceFile);
}

void UnregisterFileAssetServices()
{
	if (GetFileAssetServices() == &s_loaderFileAssetServices)
		SetFileAssetServices(nullptr);
	KelmScripting::KelmIO::SetReplaceFileLoader(nullptr);
}
} // namespace KelmEngine
