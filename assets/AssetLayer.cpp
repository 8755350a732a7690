#include "assets/AssetLayer.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/FileAssetServices.h"
#include "assets/loader/UrlRequestSink.h"

namespace KelmEngine
{
	namespace
	{
		bool DecodeScriptImage(const char* path, int* width, int* height, unsigned char** pixels, int* bytesPerPixel)
		{
			return TextureEntity::LoadImageOfFormat(path, nullptr, 0, width, height, pixels, bytesPerPixel, -1);
		}
	} // namespace

	void RegisterAssetLayer()
	{
		KelmScripting::KelmIO::SetImageFileDecoder(&DecodeScriptImage);
		// the loader's threads: one I/O thread and a worker per queue 0 to 4
		CAsyncLoader& loader = CAsyncLoader::GetSingleton();
		loader.Start(2);
		IAsyncLoader::SetInstance(&loader);
		// scripts' URL requests and the runtime's downloads run on it
		RegisterUrlRequestSink();
		// the file object reads replaced names; scripts fill the replace map
		RegisterFileAssetServices();
	}

	void ShutdownAssetLayer()
	{
		if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
		{
			UnregisterUrlRequestSink();
			UnregisterFileAssetServices();
			IAsyncLoader::SetInstance(nullptr);
			loader->Stop();
		}
	}
} // namespace KelmEngine
