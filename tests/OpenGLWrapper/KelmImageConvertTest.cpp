// Pixel format conversions and bilinear resizing.
#include "OpenGLWrapper/KelmImage.h"
#include "LogSince.h"

#include <boost/gil.hpp>
#include <boost/gil/extension/numeric/resample.hpp>
#include <boost/gil/extension/numeric/sampler.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	typedef std::vector<unsigned char> Bytes;

	// Outcome of one conversion, copied so that it stays valid after the converter's buffer is
	// gone.
	struct Converted
	{
		PixelFormat format;
		Bytes bytes;
		// True when the converter returned the source pointer itself instead of a new buffer.
		bool handedBack;
		std::string log;
	};

	// Runs a conversion and takes care of its ownership rule: a new buffer belongs to the caller
	// and is freed here, while a returned source pointer still belongs to src.
	Converted Convert(const Bytes& src, PixelFormat from, PixelFormat to)
	{
		KelmTest::LogSince logged;
		unsigned char* out = nullptr;
		int64_t outLen = -1;
		Converted result;
		result.format = KelmImage::convertDataToFormat(src.data(), (int64_t)src.size(), from, to, &out, &outLen);
		// The pointer comparison and the copy both have to come before the free. Freeing without
		// the check would hand the vector's own memory to free.
		result.handedBack = out == src.data();
		result.bytes.assign(out, out + outLen);
		if (!result.handedBack)
			free(out);
		result.log = logged.Text();
		return result;
	}
}

TEST(KelmImageConvertTest, PairsProduceThePackedWords)
{
	struct Case { PixelFormat from; Bytes src; PixelFormat to; Bytes want; };
	const Bytes px = {255, 128, 64, 200};
	// Words are packed by dropping low bits and stored low byte first. For RGB5A1, px gives 31,
	// 16, 8 and alpha 1, so 0xF800 + 0x0400 + 0x10 + 1 = 0xFC11, written as 0x11, 0xFC. Grey is
	// the weighted sum 0.299 * 255 + 0.587 * 128 + 0.114 * 64 = 158.7, rounded to 159.
	const Case cases[] = {
		{PixelFormat::RGBA8888, px, PixelFormat::RGB5A1, {0x11, 0xFC}},
		{PixelFormat::RGBA8888, px, PixelFormat::RGBA4444, {0x4C, 0xF8}},
		{PixelFormat::RGBA8888, px, PixelFormat::RGB565, {0x08, 0xFC}},
		{PixelFormat::RGBA8888, px, PixelFormat::I8, {159}},
		{PixelFormat::RGBA8888, px, PixelFormat::AI88, {159, 200}},
		{PixelFormat::RGBA8888, px, PixelFormat::A8, {200}},
		{PixelFormat::RGBA8888, px, PixelFormat::RGB888, {255, 128, 64}},
		{PixelFormat::RGB888, {1, 2, 3, 4, 5, 6, 7, 8, 9}, PixelFormat::RGB5A1, {1, 0, 1, 0, 67, 0}},
		{PixelFormat::RGB888, {255, 128, 64}, PixelFormat::A8, {159}},
		{PixelFormat::RGB888, {255, 128, 64, 9}, PixelFormat::RGBA8888, {255, 128, 64, 255}}, // partial pixel ignored
		{PixelFormat::RGB888, {255, 128, 64}, PixelFormat::AI88, {159, 255}},
		{PixelFormat::I8, {200}, PixelFormat::RGBA8888, {200, 200, 200, 255}},
		{PixelFormat::I8, {255}, PixelFormat::RGBA4444, {0xFF, 0xFF}},
		{PixelFormat::I8, {0}, PixelFormat::RGB5A1, {0x01, 0x00}},
		{PixelFormat::I8, {7}, PixelFormat::AI88, {7, 255}},
		{PixelFormat::AI88, {200, 100}, PixelFormat::RGBA8888, {200, 200, 200, 100}},
		{PixelFormat::AI88, {200, 128}, PixelFormat::RGB5A1, {0x73, 0xCE}},
		{PixelFormat::AI88, {200, 100}, PixelFormat::A8, {100}},
		{PixelFormat::AI88, {200, 100}, PixelFormat::I8, {200}},
		{PixelFormat::AI88, {}, PixelFormat::I8, {}},
	};
	for (const Case& c : cases)
	{
		Converted r = Convert(c.src, c.from, c.to);
		EXPECT_EQ(r.format, c.to) << (int)c.from << "->" << (int)c.to;
		// Holds for the empty input too: even with nothing to convert, the result must not be the
		// source pointer.
		EXPECT_FALSE(r.handedBack);
		EXPECT_EQ(r.bytes, c.want) << (int)c.from << "->" << (int)c.to;
	}
}

TEST(KelmImageConvertTest, UnconvertibleTargetsHandTheSourceBack)
{
	struct Case { PixelFormat from, to; const char* log; };
	// The last two cases, a target of NONE and a target equal to the source, ask for no conversion
	// and so must not log anything.
	const Case cases[] = {
		{PixelFormat::I8, PixelFormat::A8, "Can not convert image format PixelFormat::I8 to format ID:9, we will use it's origin format PixelFormat::I8"},
		{PixelFormat::RGBA8888, PixelFormat::BGRA8888, "Can not convert image format PixelFormat::RGBA8888 to format ID:13, we will use it's origin format PixelFormat::RGBA8888"},
		{PixelFormat::RGB888, PixelFormat::S3TC_DXT1, "PixelFormat::RGB888 to format ID:33"},
		{PixelFormat::RGB565, PixelFormat::RGBA8888, "unsupported conversion from format 4 to format 2"},
		{PixelFormat::RGB888, PixelFormat::NONE, ""},
		{PixelFormat::AI88, PixelFormat::AI88, ""},
	};
	const Bytes src = {1, 2, 3, 4, 5, 6};
	for (const Case& c : cases)
	{
		Converted r = Convert(src, c.from, c.to);
		EXPECT_EQ(r.format, c.from);
		EXPECT_TRUE(r.handedBack);
		EXPECT_EQ(r.bytes, src);
		// An empty text means that nothing may be logged. It needs its own branch because
		// searching for an empty string succeeds in any log.
		if (c.log[0])
			EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
		else
			EXPECT_EQ(r.log, "");
	}
}

TEST(KelmImageConvertTest, ResizeSamplesBilinearly)
{
	KelmImage grey;
	const Bytes pixels = {10, 20, 30, 41};
	// The image gets a malloc'd copy because resize puts another buffer in its place, which can't
	// be done with the vector's memory.
	grey.data = static_cast<unsigned char*>(malloc(4));
	memcpy(grey.data, pixels.data(), 4);
	grey.dataLen = 4;
	grey.width = grey.height = 2;
	grey.pixelFormat = PixelFormat::I8;
	ASSERT_TRUE(grey.resize(3, 3));
	ASSERT_EQ(grey.dataLen, 9);
	// Going from 2 to 3 samples each way reads the source at 0, 0.5 and 1. The middle is the
	// average 25.25 and becomes 25, while 30.5 and 35.5 become 30 and 35: fractions are cut, not
	// rounded.
	EXPECT_EQ(Bytes(grey.data, grey.data + 9), (Bytes{10, 15, 20, 20, 25, 30, 30, 35, 41}));

	// Own size keeps the same buffer.
	unsigned char* before = grey.data;
	EXPECT_TRUE(grey.resize(3, 3));
	EXPECT_EQ(grey.data, before);

	// One pixel wide to three: the last column falls outside and stays zero.
	KelmImage column;
	const Bytes one = {100, 110, 120, 130};
	ASSERT_TRUE(column.initWithRawData(one.data(), 4, 1, 1, 8));
	ASSERT_TRUE(column.resize(3, 1));
	EXPECT_EQ(Bytes(column.data, column.data + 12), (Bytes{100, 110, 120, 130, 100, 110, 120, 130, 0, 0, 0, 0}));
}

namespace
{
template <class View>
Bytes GilResize(const Bytes& source, int w, int h, int nw, int nh, int channels)
{
	using Pixel = typename View::value_type;
	// Starts at zero because GIL leaves a target pixel untouched when its sample falls outside the
	// source. Those zeros are part of the expected result.
	Bytes out((size_t)nw * nh * channels, 0);
	// The last argument is the row length in bytes, not pixels, hence the multiplication by the
	// channel count.
	auto from = boost::gil::interleaved_view(w, h, reinterpret_cast<const Pixel*>(source.data()), (std::ptrdiff_t)w * channels);
	auto to = boost::gil::interleaved_view(nw, nh, reinterpret_cast<Pixel*>(out.data()), (std::ptrdiff_t)nw * channels);
	// The view type must match the channel count, since it decides how the raw bytes are grouped
	// into pixels.
	boost::gil::resize_view(from, to, boost::gil::bilinear_sampler());
	return out;
}
} // namespace

// Compares resize with Boost.GIL on generated pixels, for one, three and four channels and for
// growing and shrinking sides.
TEST(KelmImageConvertTest, ResizeGivesGilsBilinearResultByteForByte)
{
	struct Case { PixelFormat format; int channels, w, h, nw, nh; };
	const Case cases[] = {
		{PixelFormat::RGBA8888, 4, 37, 23, 101, 64},  // up, odd sides
		{PixelFormat::RGBA8888, 4, 64, 64, 17, 9},    // down
		{PixelFormat::RGB888, 3, 31, 40, 31, 77},     // one side kept
		{PixelFormat::I8, 1, 50, 3, 7, 120},          // down one way, up the other
		{PixelFormat::I8, 1, 1, 5, 4, 4},             // one source column
		{PixelFormat::RGBA8888, 4, 9, 9, 1, 1},       // to a single pixel
	};
	for (const Case& c : cases)
	{
		Bytes source((size_t)c.w * c.h * c.channels);
		// A fixed seed per width makes each run use the same bytes. The arithmetic wraps at 32
		// bits, and the top byte is taken because the low bits of such a generator repeat after a
		// short period.
		uint32_t seed = 77u + (uint32_t)c.w;
		for (unsigned char& b : source)
			b = (unsigned char)((seed = seed * 1664525u + 1013904223u) >> 24);
		KelmImage image;
		image.data = static_cast<unsigned char*>(malloc(source.size()));
		memcpy(image.data, source.data(), source.size());
		image.dataLen = (int)source.size();
		image.width = (float)c.w;
		image.height = (float)c.h;
		image.pixelFormat = c.format;
		ASSERT_TRUE(image.resize(c.nw, c.nh)) << c.w << "x" << c.h;
		const Bytes expected = c.channels == 4 ? GilResize<boost::gil::rgba8_view_t>(source, c.w, c.h, c.nw, c.nh, 4)
			: c.channels == 3 ? GilResize<boost::gil::rgb8_view_t>(source, c.w, c.h, c.nw, c.nh, 3)
			: GilResize<boost::gil::gray8_view_t>(source, c.w, c.h, c.nw, c.nh, 1);
		// Must stop the case on a mismatch, because the next line reads dataLen bytes from the
		// image.
		ASSERT_EQ((int64_t)expected.size(), (int64_t)image.dataLen);
		EXPECT_EQ(expected, Bytes(image.data, image.data + image.dataLen)) << c.w << "x" << c.h << " to " << c.nw << "x" << c.nh;
	}
}

TEST(KelmImageConvertTest, ResizeRefusals)
{
	const Bytes px(16, 1);
	KelmImage image;
	ASSERT_TRUE(image.initWithRawData(px.data(), 16, 2, 2, 8));
	// One zero and one negative side, each paired with a valid one, so both parameters have to be
	// checked.
	for (auto size : {std::pair{0, 3}, std::pair{3, -1}})
		EXPECT_FALSE(image.resize(size.first, size.second));
	// A refused resize must leave the image as it was.
	EXPECT_EQ(image.getWidth(), 2);
	// Only the format field changes; the pixels are still those of the 2 x 2 image. This is enough
	// to show that resize turns AI88 down.
	image.pixelFormat = PixelFormat::AI88;
	EXPECT_FALSE(image.resize(4, 4));
	KelmImage empty;
	EXPECT_FALSE(empty.resize(4, 4));
}

TEST(KelmImageConvertTest, ResizingADdsImageDropsItsLevels)
{
	// Header plus three levels of one 8-byte DXT1 block each, for 4 x 4, 2 x 2 and 1 x 1.
	std::vector<unsigned char> dds(128 + 8 + 8 + 8, 0);
	memcpy(dds.data(), "DDS ", 4);
	dds[12] = 4, dds[16] = 4, dds[28] = 3;
	memcpy(dds.data() + 84, "DXT1", 4);
	KelmImage image;
	ASSERT_TRUE(image.initWithImageData(dds.data(), (int64_t)dds.size()));
	ASSERT_EQ(image.mipmapCount, 3);
	ASSERT_TRUE(image.resize(8, 8));
	// The smaller levels belong to the old 4 x 4 picture and would not fit the new size, so both
	// their count and the first entry's address have to be cleared.
	EXPECT_EQ(image.mipmapCount, 0);
	EXPECT_EQ(image.mipmaps[0].address, nullptr);
	// 8 * 8 pixels at four bytes each: the resized image holds plain RGBA, not DXT1 blocks.
	EXPECT_EQ(image.dataLen, 256);
}
