#include "assets/AssetLayer.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "assets/TextureEntity.h"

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
	}
} // namespace KelmEngine
