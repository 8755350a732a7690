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
		/** Writes an encoded picture whole, the one way files are written. */
		static bool WriteEncodedImage(const std::string& filePath, const void* bytes, size_t size);

		/** Converts pixels of one format to a new malloc'ed buffer of another. A
		* target the source cannot take (or NONE, or the same format) hands back
		* the source itself; callers free the output only when it differs. */
		static PixelFormat convertDataToFormat(const unsigned char* data, int64_t dataLen, PixelFormat originFormat, PixelFormat format, unsigned char** outData, int64_t* outDataLen);
		static PixelFormat convertI8ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen);
		static PixelFormat convertAI88ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen);
		static PixelFormat convertRGB888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen);
		static PixelFormat convertRGBA8888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen);
		// Per-pair converters: whole source pixels into a buffer the caller sized.
		static void convertI8ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertI8ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertI8ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertI8ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertI8ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertI8ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertAI88ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGB888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData);
		static void convertRGBA8888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData);

		/** Resamples RGB888, RGBA8888 or I8 pixels bilinearly to a new size; the
		* mipmap table is cleared. False for other formats or a side below 1. */
		bool resize(int newWidth, int newHeight);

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
