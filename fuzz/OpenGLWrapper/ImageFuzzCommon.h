#pragma once
// Shared body of the image decoder fuzz targets: decode, convert to every
// target format, and resize to a size taken from the input.
#include "OpenGLWrapper/KelmImage.h"

#include <cstdint>
#include <cstdlib>

namespace KelmFuzz
{
	inline void DecodeConvertResize(const uint8_t* data, size_t size)
	{
		using namespace KelmEngine;
		KelmImage image;
		if (!image.initWithImageData(data, (int64_t)size))
			return;
		static const PixelFormat targets[] = {PixelFormat::NONE, PixelFormat::RGB888, PixelFormat::RGBA8888, PixelFormat::RGB565,
			PixelFormat::RGB5A1, PixelFormat::RGBA4444, PixelFormat::A8, PixelFormat::BGRA8888, PixelFormat::I8,
			PixelFormat::AI88, PixelFormat::S3TC_DXT1, PixelFormat::AUTO};
		for (PixelFormat target : targets)
		{
			unsigned char* out = nullptr;
			int64_t outLen = 0;
			KelmImage::convertDataToFormat(image.data, image.dataLen, image.pixelFormat, target, &out, &outLen);
			if (out != image.data)
				free(out);
		}
		// A small size from the input's last bytes keeps each run quick.
		const int w = 1 + (size > 0 ? data[size - 1] % 64 : 0);
		const int h = 1 + (size > 1 ? data[size - 2] % 64 : 0);
		image.resize(w, h);
	}
}
