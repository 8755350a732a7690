#pragma once

#include "core/RefCounted.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	/** Pixel layouts shared by images, conversions, GL textures and glyph atlases.
	* Values not named here are reserved numbers no part of the engine produces. */
	enum class PixelFormat : uint32_t
	{
		NONE = 0,
		RGB888 = 1,
		RGBA8888 = 2,
		RGB565 = 4,
		RGB5A1 = 6,
		RGBA4444 = 7,
		A8 = 9,
		BGRA8888 = 13,
		I8 = 20,
		AI88 = 21,
		S3TC_DXT1 = 33,
		S3TC_DXT3 = 35,
		S3TC_DXT5 = 37,
		AUTO = 58,
	};

	/** What format detection found in a file's first bytes. */
	enum class ImageFileKind : int32_t
	{
		JPG = 0,
		PNG = 1,
		TIFF = 2,
		WEBP = 3,
		S3TC = 6,
		UNRECOGNIZED = 10,
	};

	/** One mipmap level: its first byte inside the image's data and its byte count. */
	struct _MipmapInfo
	{
		unsigned char* address = nullptr;
		int len = 0;
	};

	/** A decoded image in memory: pixels (malloc'ed, rows top to bottom, tightly
	* packed), size, pixel format and, for DDS files, the mipmap levels. Decodes
	* PNG, JPEG and DDS (DXT1/3/5) files, wraps raw RGBA pixels, and writes PNG and
	* JPEG files. Created with one reference. One thread at a time. */
	class KelmImage : public CRefCountedOne
	{
	public:
		/** The largest side any decoder accepts and the GL texture uploads. */
		static const int MaxTextureSize = 8192;
		static const int MaxMipmaps = 16;

		KelmImage();
		~KelmImage() override;
		KelmImage(const KelmImage&) = delete;
		KelmImage& operator=(const KelmImage&) = delete;

		/** Detects the kind of file, records it in fileKind and decodes it. */
		bool initWithImageData(const unsigned char* data, int64_t dataLen);
		/** Copies width x height RGBA pixels; false when the count is short. */
		bool initWithRawData(const unsigned char* data, int64_t dataLen, int width, int height, int bitsPerComponent, bool preMulti = false);
		bool initWithPngData(const unsigned char* data, int64_t dataLen);
		bool initWithJpgData(const unsigned char* data, int64_t dataLen);
		bool initWithS3TCData(const unsigned char* data, int64_t dataLen);

		static ImageFileKind detectFormat(const unsigned char* data, int64_t dataLen);
		static bool isPng(const unsigned char* data, int64_t dataLen);
		static bool isJpg(const unsigned char* data, int64_t dataLen);
		static bool isTiff(const unsigned char* data, int64_t dataLen);
		static bool isWebp(const unsigned char* data, int64_t dataLen);
		static bool isS3TC(const unsigned char* data, int64_t dataLen);
		static bool isEtc(const unsigned char* data, int64_t dataLen) { return false; }
		static bool isATITC(const unsigned char* data, int64_t dataLen) { return false; }
		static bool isPvr(const unsigned char* data, int64_t dataLen) { return false; }

		/** Bits per pixel of a format; -1 when it has no fixed size. */
		static int getBitsPerPixel(PixelFormat format);
		int getBitsPrePixel() const { return getBitsPerPixel(pixelFormat); }
		/** Marks the pixels as not premultiplied; the pixels are not changed. */
		void premultipliedAlpha() { premultiplied = false; }

		/** Writes a PNG (".png") or JPEG (".jpg") file chosen by the extension. */
		bool saveToFile(const std::string& filename, bool isToRGB = true);
		bool saveImageToPNG(const std::string& filePath, bool isToRGB);
		bool saveImageToJPG(const std::string& filePath);

		int getWidth() const { return (int)width; }
		int getHeight() const { return (int)height; }
		unsigned char* getData() const { return data; }

		float width = 0;
		float height = 0;
		bool premultiplied = false;
		int dataLen = 0;
		unsigned char* data = nullptr;
		PixelFormat pixelFormat = PixelFormat::NONE;
		ImageFileKind fileKind = ImageFileKind::UNRECOGNIZED;
		int mipmapCount = 0;
		_MipmapInfo mipmaps[MaxMipmaps];

	protected:
		/** Frees the pixels and forgets the levels that pointed into them. */
		void FreeData();
		/** Allocates dataLen bytes for a sides-checked image; false when refused. */
		bool AllocateData(int64_t byteCount);
	};

	/** The short-lived image of the image and texture assets. */
	class GLImage : public KelmImage
	{
	public:
		~GLImage() override;
	};
}
