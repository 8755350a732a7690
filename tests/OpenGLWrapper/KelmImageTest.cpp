// Decoding, detection and saving of images, against files made and read back
// by Pillow and ImageMagick.
#include "OpenGLWrapper/KelmImage.h"
#include "util/Logger.h"
#include "LogSince.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
	// Holds the samples and the outputs for the whole suite. The process id in its name keeps two
	// runs at once apart. SetUpTestSuite must assign it before Python or Decode is called, since
	// both build their paths from it.
	fs::path g_dir;

	// Collects only what the command writes to standard output. A pipe that can't be opened gives
	// an empty string and the exit status is not passed on, so callers judge by the text or by the
	// files left behind.
	std::string Shell(const std::string& command)
	{
		std::string out;
		FILE* p = popen(command.c_str(), "r");
		if (!p)
			return out;
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
			out.append(buf, n);
		pclose(p);
		return out;
	}

	std::string Python(const std::string& script)
	{
		const fs::path file = g_dir / "script.py";
		// Streaming an fs::path writes it in double quotes, which makes it a ready Python string
		// literal for chdir. The temporary stream is destroyed at the end of this statement, so
		// the script is flushed and closed before the interpreter opens it.
		std::ofstream(file) << "import sys, os\nfrom PIL import Image\nos.chdir(" << g_dir << ")\n" << script;
		// Standard error is merged in, so a traceback ends up in the returned text and can be
		// printed by a failing assertion.
		return Shell("/usr/bin/python3 " + file.string() + " 2>&1");
	}

	// A file that can't be opened yields an empty vector rather than an error.
	std::vector<unsigned char> ReadAll(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
	}

	typedef KelmTest::LogSince LogCapture;

	class KelmImageTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			g_dir = fs::temp_directory_path() / ("kelm_image_" + std::to_string(getpid()));
			fs::create_directories(g_dir);
			// The .raw files keep Pillow's own decoded bytes for a later byte comparison. The
			// 16-bit PNG is assembled by hand: each row is filter byte 0 followed by four pixels
			// of big-endian channels, and each chunk's CRC covers its type and data. The final
			// print is reached only if no earlier statement raised.
			const std::string made = Python(R"(
rgba = Image.new('RGBA', (5, 3))
rgba.putdata([(x * 40, y * 60, 200, 10 + x * 30) for y in range(3) for x in range(5)])
rgba.save('rgba.png')
rgba.convert('RGB').save('rgb.png')
rgba.convert('RGB').save('interlaced.png', interlace=1)
rgba.convert('RGB').save('rgb.jpg', quality=95)
rgba.convert('RGB').save('progressive.jpg', quality=95, progressive=True)
rgba.convert('L').save('grey.jpg', quality=95)
Image.new('CMYK', (4, 4), (10, 20, 30, 40)).save('cmyk.jpg')
p = Image.new('P', (4, 2)); p.putpalette([255, 0, 0, 0, 255, 0]); p.putdata([0, 1] * 4)
p.save('palette.png', transparency=1)
g = Image.new('L', (3, 2), 100); g.putpixel((1, 0), 0); g.save('greytrns.png', transparency=0)
rgba.save('image.tif'); rgba.save('image.webp')
for f in ['rgb.jpg', 'progressive.jpg', 'grey.jpg', 'interlaced.png']:
    Image.open(f).tobytes() and open(f + '.raw', 'wb').write(Image.open(f).tobytes())
import struct, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
row = b'\x00' + struct.pack('>HHHH', 0xFFFF, 0x80FF, 0x01FF, 0x7F00) * 4
open('rgba16.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 2, 16, 6, 0, 0, 0))
    + chunk(b'IDAT', zlib.compress(row * 2)) + chunk(b'IEND', b''))
print('ok')
)");
			ASSERT_NE(made.find("ok"), std::string::npos) << made;
			// 2-bit grey comes from ImageMagick.
			Shell("/usr/bin/convert -size 4x2 gradient: -colorspace Gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 " + (g_dir / "grey2.png").string());
		}
		static void TearDownTestSuite() { fs::remove_all(g_dir); }

		// The byte buffer is gone once this returns, so tests that read image.data afterwards
		// depend on the image having pixel storage of its own.
		static bool Decode(KelmImage& image, const std::string& name)
		{
			auto bytes = ReadAll(g_dir / name);
			return image.initWithImageData(bytes.data(), (int64_t)bytes.size());
		}
	};
}

TEST_F(KelmImageTest, DecodesFilesToTheirLayouts)
{
	struct Case { const char* file; PixelFormat format; int w, h; };
	// Transparency decides the wider layouts: the palette file carries it and expands to RGBA8888,
	// and the grey file with a transparent value becomes AI88. The 2-bit grey is widened to one
	// byte per pixel.
	const Case cases[] = {
		{"rgba.png", PixelFormat::RGBA8888, 5, 3},
		{"rgba16.png", PixelFormat::RGBA8888, 4, 2},
		{"palette.png", PixelFormat::RGBA8888, 4, 2},
		{"grey2.png", PixelFormat::I8, 4, 2},
		{"greytrns.png", PixelFormat::AI88, 3, 2},
		{"rgb.png", PixelFormat::RGB888, 5, 3},
		{"interlaced.png", PixelFormat::RGB888, 5, 3},
		{"grey.jpg", PixelFormat::I8, 5, 3},
		{"rgb.jpg", PixelFormat::RGB888, 5, 3},
		{"progressive.jpg", PixelFormat::RGB888, 5, 3},
	};
	for (const Case& c : cases)
	{
		KelmImage image;
		ASSERT_TRUE(Decode(image, c.file)) << c.file;
		EXPECT_EQ(image.pixelFormat, c.format) << c.file;
		EXPECT_EQ(image.getWidth(), c.w) << c.file;
		EXPECT_EQ(image.getHeight(), c.h) << c.file;
		// Rows are packed without padding: 5x3 in RGB888 is 5 * 3 * 24 / 8 = 45 bytes, where rows
		// aligned to 4 bytes would take 48.
		EXPECT_EQ(image.dataLen, c.w * c.h * image.getBitsPrePixel() / 8) << c.file;
		EXPECT_EQ(image.mipmapCount, 0);
	}
}

TEST_F(KelmImageTest, PixelsMatchTheReference)
{
	KelmImage rgba16;
	ASSERT_TRUE(Decode(rgba16, "rgba16.png"));
	// Each 16-bit channel keeps its high byte. 0x01FF is the telling one: it must read 1, while
	// scaling with rounding (511 / 257) would give 2.
	EXPECT_EQ(std::vector<int>(rgba16.data, rgba16.data + 4), (std::vector<int>{255, 128, 1, 127}));

	KelmImage palette;
	ASSERT_TRUE(Decode(palette, "palette.png"));
	// Index 1 is the transparent entry. Its green survives beside alpha 0, so decoding does not
	// multiply colour by alpha.
	EXPECT_EQ(std::vector<int>(palette.data, palette.data + 8), (std::vector<int>{255, 0, 0, 255, 0, 255, 0, 0}));

	KelmImage grey;
	ASSERT_TRUE(Decode(grey, "greytrns.png"));
	// Bytes alternate grey and alpha. Pixel 0 is 100 and opaque; pixel 1 has the grey value 0 that
	// the file marks as transparent, so its alpha is 0.
	EXPECT_EQ(std::vector<int>(grey.data, grey.data + 4), (std::vector<int>{100, 255, 0, 0}));

	// Lossy and interlaced files are byte-equal to Pillow's decode.
	for (const char* file : {"rgb.jpg", "progressive.jpg", "grey.jpg", "interlaced.png"})
	{
		KelmImage image;
		ASSERT_TRUE(Decode(image, file));
		auto reference = ReadAll(g_dir / (std::string(file) + ".raw"));
		EXPECT_EQ(std::vector<unsigned char>(image.data, image.data + image.dataLen), reference) << file;
	}
}

TEST_F(KelmImageTest, RefusedData)
{
	// A bare PNG signature with nothing after it has to be reported as an unsupported format, not
	// as a damaged PNG.
	const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
	{
		// The capture marks the log position when it is constructed, so it has to precede the
		// decode. A new one in each block keeps an earlier message from satisfying a later search.
		LogCapture log;
		KelmImage image;
		EXPECT_FALSE(image.initWithImageData(signature, 8));
		EXPECT_NE(log.Text().find("unsupported image format!"), std::string::npos);
	}
	for (const char* file : {"image.tif", "image.webp"})
	{
		LogCapture log;
		KelmImage image;
		EXPECT_FALSE(Decode(image, file)) << file;
		EXPECT_NE(log.Text().find("unsupported image format!"), std::string::npos) << file;
	}
	{
		LogCapture log;
		KelmImage image;
		EXPECT_FALSE(Decode(image, "cmyk.jpg"));
		// The CMYK file is recognised as a JPEG, so its refusal carries the JPEG message instead
		// of the unsupported-format one.
		EXPECT_NE(log.Text().find("jpeg error: "), std::string::npos);
	}
	// A truncated PNG fails inside the library.
	auto png = ReadAll(g_dir / "rgba.png");
	KelmImage truncated;
	// The closing IEND chunk takes 12 bytes, so dropping 20 also removes the last 8 bytes of the
	// chunk before it.
	EXPECT_FALSE(truncated.initWithImageData(png.data(), (int64_t)png.size() - 20));
	KelmImage empty;
	EXPECT_FALSE(empty.initWithImageData(nullptr, 10));
}

TEST_F(KelmImageTest, OversizedSidesAreRefusedBeforeAllocating)
{
	// The PNG is only a header and an end chunk, with no pixel data at all. The JPEG is a complete
	// file of the kind other tests decode, set apart by its width.
	Python(R"(
import struct, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
ihdr = struct.pack('>IIBBBBB', 8193, 1, 8, 6, 0, 0, 0)
open('wide.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IEND', b''))
Image.new('RGB', (8193, 1)).save('wide.jpg')
)");
	for (const char* file : {"wide.png", "wide.jpg"})
	{
		KelmImage image;
		EXPECT_FALSE(Decode(image, file)) << file;
		EXPECT_EQ(image.data, nullptr) << file;
	}
}

TEST_F(KelmImageTest, RawPixelsAreCountChecked)
{
	std::vector<unsigned char> pixels(2 * 3 * 4, 7);
	struct Case { int64_t count; int w, h; bool ok; };
	// 2 x 3 pixels of 4 bytes need 24. One byte fewer is refused, and so is a zero side even
	// though the buffer would be more than large enough.
	const Case cases[] = {{24, 2, 3, true}, {23, 2, 3, false}, {24, 2, 0, false}, {24, 0, 3, false}};
	for (const Case& c : cases)
	{
		KelmImage image;
		EXPECT_EQ(image.initWithRawData(pixels.data(), c.count, c.w, c.h, 8, true), c.ok) << c.count << " " << c.h;
		EXPECT_EQ(image.data != nullptr, c.ok);
		if (c.ok)
		{
			EXPECT_EQ(image.pixelFormat, PixelFormat::RGBA8888);
			EXPECT_TRUE(image.premultiplied);
			EXPECT_EQ(image.dataLen, 24);
		}
	}
}

TEST_F(KelmImageTest, BitsPerPixel)
{
	struct Case { PixelFormat f; int bits; };
	// NONE and AUTO have no pixel size and give -1, so a caller must check before computing a
	// length. DXT1 stores 16 pixels in 8 bytes, hence 4 bits.
	const Case cases[] = {{PixelFormat::RGBA8888, 32}, {PixelFormat::RGB888, 24}, {PixelFormat::I8, 8},
		{PixelFormat::AI88, 16}, {PixelFormat::NONE, -1}, {PixelFormat::S3TC_DXT1, 4}, {PixelFormat::AUTO, -1}};
	for (const Case& c : cases)
		EXPECT_EQ(KelmImage::getBitsPerPixel(c.f), c.bits) << (int)c.f;
}

TEST_F(KelmImageTest, SavedFilesReadBackByPillow)
{
	KelmImage rgba;
	ASSERT_TRUE(Decode(rgba, "rgba.png"));
	KelmImage rgb;
	ASSERT_TRUE(Decode(rgb, "rgb.png"));
	KelmImage grey;
	ASSERT_TRUE(Decode(grey, "greytrns.png"));
	KelmImage luminance;
	ASSERT_TRUE(Decode(luminance, "grey.jpg"));

	struct Case { KelmImage* image; const char* name; bool isToRGB; bool ok; const char* mode; };
	// An RGBA image keeps its alpha in a PNG even with isToRGB set, but loses it in a JPEG. Grey
	// can be saved as PNG and not as JPEG. The last three names show that the extension must match
	// exactly: upper case, ".jpeg" and a missing extension are all refused.
	const Case cases[] = {
		{&rgba, "a.png", true, true, "RGBA"},
		{&rgba, "a.jpg", true, true, "RGB"},
		{&rgb, "b.png", false, true, "RGB"},
		{&grey, "c.png", false, true, "LA"},
		{&luminance, "d.png", true, true, "L"},
		{&luminance, "d.jpg", true, false, ""},
		{&rgba, "e.PNG", true, false, ""},
		{&rgba, "e.jpeg", true, false, ""},
		{&rgba, "nodot", true, false, ""},
	};
	for (const Case& c : cases)
	{
		const fs::path path = g_dir / c.name;
		EXPECT_EQ(c.image->saveToFile(path.string(), c.isToRGB), c.ok) << c.name;
		// A refused save must not leave a file behind, not even an empty one.
		EXPECT_EQ(fs::exists(path), c.ok) << c.name;
		if (!c.ok)
			continue;
		std::string mode = Python(std::string("im = Image.open('") + c.name + "'); print(im.mode, im.size[0], im.size[1], im.format)");
		EXPECT_EQ(mode.substr(0, mode.find(' ')), c.mode) << c.name << ": " << mode;
	}
	// Lossless saves keep the pixels exactly.
	KelmImage back;
	// This reads the file that the first case of the loop wrote, so it has to come after the loop.
	// Alpha runs from 10 to 130 across a row, so any change to alpha or colour would show.
	ASSERT_TRUE(Decode(back, "a.png"));
	EXPECT_EQ(std::vector<unsigned char>(back.data, back.data + back.dataLen), std::vector<unsigned char>(rgba.data, rgba.data + rgba.dataLen));
	const std::string identify = Shell("/usr/bin/identify -format '%m %w %h' " + (g_dir / "a.jpg").string());
	EXPECT_EQ(identify, "JPEG 5 3");
}

TEST_F(KelmImageTest, DdsFilesFromImageMagickDecodeEveryLevel)
{
	for (const char* compression : {"dxt1", "dxt5"})
	{
		const fs::path file = g_dir / (std::string("red_") + compression + ".dds");
		// Asking for 8 mipmaps gives 9 levels, because the 256x64 base is counted as well.
		Shell("/usr/bin/convert -size 256x64 xc:red -define dds:compression=" + std::string(compression) +
			" -define dds:mipmaps=8 " + file.string());
		KelmImage image;
		ASSERT_TRUE(Decode(image, file.filename().string())) << compression;
		// The file kind still names the compressed source, while the pixel format describes the
		// decoded data.
		EXPECT_EQ(image.fileKind, ImageFileKind::S3TC);
		EXPECT_EQ(image.pixelFormat, PixelFormat::RGBA8888);
		// The count is asserted, not just expected, because the loop below indexes nine entries.
		ASSERT_EQ(image.mipmapCount, 9) << compression;
		// Each side halves until it reaches 1 and then stays there, so 4x1 is followed by 2x1 and
		// 1x1.
		const int sides[9][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
		int total = 0;
		for (int i = 0; i < 9; ++i)
		{
			EXPECT_EQ(image.mipmaps[i].len, sides[i][0] * sides[i][1] * 4) << i;
			// Levels lie back to back in one buffer, largest first: level 1 starts at 256 * 64 * 4
			// = 65536 and level 2 at 65536 + 16384 = 81920.
			EXPECT_EQ(image.mipmaps[i].address, image.data + total) << i;
			total += image.mipmaps[i].len;
			// Every level, the smallest included, is solid red (5-bit red reads 248).
			const unsigned char* last = image.mipmaps[i].address + image.mipmaps[i].len - 4;
			EXPECT_EQ(std::vector<int>(last, last + 4), (std::vector<int>{248, 0, 0, 255})) << compression << " level " << i;
		}
		EXPECT_EQ(image.dataLen, total);
	}
}

TEST_F(KelmImageTest, HostileDdsHeadersAreRefused)
{
	// Builds a 128-byte DDS header followed by zeroed blocks. Fields that are not set stay 0, and
	// numbers are written low byte first whatever the host's order: 8193 becomes 01 20 00 00.
	auto header = [](uint32_t w, uint32_t h, uint32_t levels, const char* fourcc, size_t blockBytes) {
		std::vector<unsigned char> d(128 + blockBytes, 0);
		memcpy(d.data(), "DDS ", 4);
		auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = (unsigned char)(v >> (8 * i)); };
		put(12, h);
		put(16, w);
		put(28, levels);
		memcpy(d.data() + 84, fourcc, 4);
		return d;
	};
	std::vector<unsigned char> shortHeader = header(4, 4, 1, "DXT1", 8);
	// The cut falls after the FourCC at bytes 84 to 87, so the fields set above are intact and
	// only the length is wrong.
	shortHeader.resize(100);
	struct Case { const char* what; std::vector<unsigned char> data; bool ok; int levels; };
	// Block counts decide several cases. 8x8 in DXT1 needs four 8-byte blocks, 32 bytes, and gets
	// 24. Three DXT5 levels from 4x4 need one 16-byte block each, 48 bytes, and get 16. A stated
	// count of 16 levels is cut to the three that exist (4x4, 2x2, 1x1), and a count of 0 means
	// one level. The huge sides have a product that does not fit in 32 bits.
	const Case cases[] = {
		{"4x4 one block", header(4, 4, 1, "DXT1", 8), true, 1},
		{"unknown fourcc stays black", header(4, 4, 0, "ABCD", 16), true, 1},
		{"short header", shortHeader, false, 0},
		{"blocks missing", header(8, 8, 1, "DXT1", 24), false, 0},
		{"mip blocks missing", header(4, 4, 3, "DXT5", 16), false, 0},
		{"zero side", header(0, 4, 1, "DXT1", 8), false, 0},
		{"huge side", header(0x7FFFFFFF, 0x7FFFFFFF, 1, "DXT1", 8), false, 0},
		{"8193 wide", header(8193, 1, 1, "DXT1", 8), false, 0},
		{"levels past the chain", header(4, 4, 16, "DXT1", 24), true, 3},
	};
	for (const Case& c : cases)
	{
		KelmImage image;
		EXPECT_EQ(image.initWithImageData(c.data.data(), (int64_t)c.data.size()), c.ok) << c.what;
		EXPECT_EQ(image.mipmapCount, c.levels) << c.what;
		if (!c.ok)
		{
			EXPECT_EQ(image.data, nullptr) << c.what;
		}
	}
	KelmImage black;
	auto d = header(4, 4, 0, "ABCD", 16);
	ASSERT_TRUE(black.initWithImageData(d.data(), (int64_t)d.size()));
	// 4 x 4 pixels of 4 bytes make 64, all zero, so alpha is 0 too.
	EXPECT_EQ(std::vector<unsigned char>(black.data, black.data + black.dataLen), std::vector<unsigned char>(64, 0));
}
