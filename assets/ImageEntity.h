#pragma once

#include "assets/AssetEntity.h"
#include "OpenGLWrapper/KelmImage.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	/** Hands image bytes from their producers to the texture assets: either the
	* encoded bytes of an image file or raw RGBA8888 pixels with their size. Made
	* with new by its producer, not kept by any manager, and used by one thread.
	* Not valid until bytes have been taken in. */
	class ImageEntity : public AssetEntity
	{
	public:
		ImageEntity();
		~ImageEntity() override;

		int GetAssetType() override { return image; }

		/** Not supported: always false. */
		bool LoadFromFile(const std::string& filename) { return false; }
		/** Takes file bytes; without a copy the caller keeps them alive. */
		bool LoadFromMemory(const unsigned char* bytes, uint64_t count, bool bCopy);
		/** Copies width x height RGBA pixels; false when the count is short. */
		bool LoadFromRawData(const unsigned char* bytes, uint64_t count, int width, int height, int bitsPerComponent, bool premultiplied);
		/** Writes the raw pixels as PNG or JPEG below the writable folder. */
		bool SaveToFile(const std::string& filename, bool isToRGB = true);

		int getBitPerPixel() const { return pixelFormat == PixelFormat::RGBA8888 ? 32 : 0; }
		bool hasAlpha() const { return false; }
		bool isCompressed() const { return false; }

		bool ownsData = true;
		unsigned char* data = nullptr;
		uint64_t dataLen = 0;
		int width = 0;
		int height = 0;
		PixelFormat pixelFormat = PixelFormat::NONE;
		bool premultiplied = false;
	};
}
