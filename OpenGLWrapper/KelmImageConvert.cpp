#include "OpenGLWrapper/KelmImage.h"

#include "util/Logger.h"

#include <boost/gil.hpp>
#include <boost/gil/extension/numeric/resample.hpp>
#include <boost/gil/extension/numeric/sampler.hpp>

#include <cstdlib>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		inline unsigned Grey(unsigned r, unsigned g, unsigned b)
		{
			return (299 * r + 587 * g + 114 * b + 500) / 1000;
		}

		inline void PutWord(unsigned char* q, unsigned word)
		{
			q[0] = (unsigned char)(word & 0xFF);
			q[1] = (unsigned char)(word >> 8);
		}

		/** Converts every whole source pixel; trailing partial bytes are ignored. */
		template <int SrcBytes, int DstBytes, class F>
		void ForEachPixel(const unsigned char* data, int64_t dataLen, unsigned char* outData, F convert)
		{
			const int64_t n = dataLen / SrcBytes;
			for (int64_t i = 0; i < n; ++i)
				convert(data + i * SrcBytes, outData + i * DstBytes);
		}

		PixelFormat ConvertWith(const unsigned char* data, int64_t dataLen, PixelFormat source, PixelFormat target, int srcBytes, int dstBytes,
			void (*convert)(const unsigned char*, int64_t, unsigned char*), unsigned char** outData, int64_t* outDataLen)
		{
			const int64_t size = dataLen / srcBytes * dstBytes;
			auto* out = static_cast<unsigned char*>(malloc(size > 0 ? (size_t)size : 1));
			if (!out)
			{
				*outData = const_cast<unsigned char*>(data);
				*outDataLen = dataLen;
				return source;
			}
			convert(data, dataLen, out);
			*outData = out;
			*outDataLen = size;
			return target;
		}

		PixelFormat HandBack(const unsigned char* data, int64_t dataLen, PixelFormat source, PixelFormat target,
			unsigned char** outData, int64_t* outDataLen, const char* name)
		{
			if (target != PixelFormat::NONE && target != source)
				CLogger::GetSingleton().WriteFormated("Can not convert image format PixelFormat::%s to format ID:%d, we will use it's origin format PixelFormat::%s",
					name, (int)target, name);
			*outData = const_cast<unsigned char*>(data);
			*outDataLen = dataLen;
			return source;
		}

		template <class View>
		void ResizeInto(const unsigned char* src, int w, int h, unsigned char* dst, int nw, int nh, int channels)
		{
			using Pixel = typename View::value_type;
			auto srcView = boost::gil::interleaved_view(w, h, reinterpret_cast<const Pixel*>(src), (std::ptrdiff_t)w * channels);
			auto dstView = boost::gil::interleaved_view(nw, nh, reinterpret_cast<Pixel*>(dst), (std::ptrdiff_t)nw * channels);
			boost::gil::resize_view(srcView, dstView, boost::gil::bilinear_sampler());
		}
	}

	PixelFormat KelmImage::convertDataToFormat(const unsigned char* data, int64_t dataLen, PixelFormat originFormat, PixelFormat format,
		unsigned char** outData, int64_t* outDataLen)
	{
		if (format == originFormat || format == PixelFormat::NONE)
			return HandBack(data, dataLen, originFormat, format, outData, outDataLen, "");
		switch (originFormat)
		{
		case PixelFormat::I8: return convertI8ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::AI88: return convertAI88ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::RGB888: return convertRGB888ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::RGBA8888: return convertRGBA8888ToFormat(data, dataLen, format, outData, outDataLen);
		default:
			CLogger::GetSingleton().WriteFormated("unsupported conversion from format %d to format %d", (int)originFormat, (int)format);
			*outData = const_cast<unsigned char*>(data);
			*outDataLen = dataLen;
			return originFormat;
		}
	}

	void KelmImage::convertI8ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	void KelmImage::convertI8ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	void KelmImage::convertI8ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	void KelmImage::convertI8ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	void KelmImage::convertI8ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	void KelmImage::convertI8ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)(r); q[1] = (unsigned char)a;
		});
	}

	void KelmImage::convertAI88ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	void KelmImage::convertAI88ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	void KelmImage::convertAI88ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	void KelmImage::convertAI88ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	void KelmImage::convertAI88ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	void KelmImage::convertAI88ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)(a);
		});
	}

	void KelmImage::convertAI88ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)(r);
		});
	}

	void KelmImage::convertRGB888ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	void KelmImage::convertRGB888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	void KelmImage::convertRGB888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	void KelmImage::convertRGB888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	void KelmImage::convertRGB888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	void KelmImage::convertRGB888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	void KelmImage::convertRGB888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b)); q[1] = (unsigned char)a;
		});
	}

	void KelmImage::convertRGBA8888ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	void KelmImage::convertRGBA8888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	void KelmImage::convertRGBA8888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	void KelmImage::convertRGBA8888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	void KelmImage::convertRGBA8888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(a);
		});
	}

	void KelmImage::convertRGBA8888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	void KelmImage::convertRGBA8888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(Grey(r, g, b)); q[1] = (unsigned char)a;
		});
	}

	PixelFormat KelmImage::convertI8ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB888, 1, 3, convertI8ToRGB888, outData, outDataLen);
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGBA8888, 1, 4, convertI8ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB565, 1, 2, convertI8ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB5A1, 1, 2, convertI8ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGBA4444, 1, 2, convertI8ToRGBA4444, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::AI88, 1, 2, convertI8ToAI88, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::I8, format, outData, outDataLen, "I8");
		}
	}

	PixelFormat KelmImage::convertAI88ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB888, 2, 3, convertAI88ToRGB888, outData, outDataLen);
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGBA8888, 2, 4, convertAI88ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB565, 2, 2, convertAI88ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB5A1, 2, 2, convertAI88ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGBA4444, 2, 2, convertAI88ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::A8, 2, 1, convertAI88ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::I8, 2, 1, convertAI88ToI8, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::AI88, format, outData, outDataLen, "AI88");
		}
	}

	PixelFormat KelmImage::convertRGB888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGBA8888, 3, 4, convertRGB888ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGB565, 3, 2, convertRGB888ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGB5A1, 3, 2, convertRGB888ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGBA4444, 3, 2, convertRGB888ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::A8, 3, 1, convertRGB888ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::I8, 3, 1, convertRGB888ToI8, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::AI88, 3, 2, convertRGB888ToAI88, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::RGB888, format, outData, outDataLen, "RGB888");
		}
	}

	PixelFormat KelmImage::convertRGBA8888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB888, 4, 3, convertRGBA8888ToRGB888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB565, 4, 2, convertRGBA8888ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB5A1, 4, 2, convertRGBA8888ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGBA4444, 4, 2, convertRGBA8888ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::A8, 4, 1, convertRGBA8888ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::I8, 4, 1, convertRGBA8888ToI8, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::AI88, 4, 2, convertRGBA8888ToAI88, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::RGBA8888, format, outData, outDataLen, "RGBA8888");
		}
	}

	bool KelmImage::resize(int newWidth, int newHeight)
	{
		if (!data || newWidth <= 0 || newHeight <= 0)
			return false;
		const int w = getWidth(), h = getHeight();
		if (w == newWidth && h == newHeight)
			return true;
		int channels;
		switch (pixelFormat)
		{
		case PixelFormat::I8: channels = 1; break;
		case PixelFormat::RGB888: channels = 3; break;
		case PixelFormat::RGBA8888: channels = 4; break;
		default: return false;
		}
		if (newWidth > MaxTextureSize || newHeight > MaxTextureSize || (int64_t)w * h * channels > dataLen)
			return false;
		const int64_t size = (int64_t)newWidth * newHeight * channels;
		auto* out = static_cast<unsigned char*>(calloc((size_t)size, 1));
		if (!out)
			return false;
		if (channels == 1)
			ResizeInto<boost::gil::gray8_view_t>(data, w, h, out, newWidth, newHeight, channels);
		else if (channels == 3)
			ResizeInto<boost::gil::rgb8_view_t>(data, w, h, out, newWidth, newHeight, channels);
		else
			ResizeInto<boost::gil::rgba8_view_t>(data, w, h, out, newWidth, newHeight, channels);
		// The levels pointed into the old buffer; the resized image has none.
		FreeData();
		data = out;
		dataLen = (int)size;
		width = (float)newWidth;
		height = (float)newHeight;
		return true;
	}
}
