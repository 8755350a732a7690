// Image buffers of KelmIO.open / openimage, and the older current-file entries.
#include "IoTestSupport.h"

#include "KelmScriptBindings/KelmScriptingIO.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
using IoTest::ScriptFixture;

/** Reads "W H" and W*H*4 bytes of pixels; the decoder the asset layer installs in kelm. */
bool DecodeTestImage(const char* path, int* width, int* height, unsigned char** pixels, int* bytesPerPixel)
{
	std::FILE* f = std::fopen(path, "rb");
	if (f == nullptr)
		return false;
	int w = 0;
	int h = 0;
	// Both sides must lie in 1 to 63, which keeps w * h * 4 at or below 15876 bytes. The text of
	// bad.png already fails at the first %d, so no buffer is allocated for it.
	bool ok = std::fscanf(f, "%d %d\n", &w, &h) == 2 && w > 0 && h > 0 && w < 64 && h < 64;
	if (ok)
	{
		*pixels = new unsigned char[static_cast<size_t>(w * h * 4)];
		// A short read frees the buffer here; after success it belongs to the caller, allocated
		// with new[].
		ok = std::fread(*pixels, 1, static_cast<size_t>(w * h * 4), f) == static_cast<size_t>(w * h * 4);
		if (!ok)
			delete[] *pixels;
	}
	std::fclose(f);
	*width = w;
	*height = h;
	*bytesPerPixel = 4;
	return ok;
}

class IoImageTest : public ScriptFixture
{
protected:
	void TearDown() override
	{
		// The decoder is set by a static call and would outlast this test, and
		// WithoutADecoderNoImageOpens needs none to be set.
		KelmScripting::KelmIO::SetImageFileDecoder(nullptr);
		ScriptFixture::TearDown();
	}
};

TEST_F(IoImageTest, WithoutADecoderNoImageOpens)
{
	// DecodeTestImage would accept this file, 1 x 1 with four bytes, so the refusal comes from the
	// absent decoder alone.
	WriteFile("img.raw", std::string("1 1\n") + std::string(4, '\x7f'));
	Run("assert(not KelmIO.open(TEST_DIR..'img.raw', 'image'):IsValid())");
	Run("assert(not KelmIO.openimage(TEST_DIR..'img.raw', 'r'):IsValid())");
}

TEST_F(IoImageTest, ImageModeGivesHeaderAndPixels)
{
	const unsigned char pixels[2 * 3 * 4] = {
		1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
	KelmScripting::KelmIO::SetImageFileDecoder(&DecodeTestImage);
	WriteFile("img.png", std::string("2 3\n") + std::string(reinterpret_cast<const char*>(pixels), sizeof(pixels)));
	for (const char* call : {"KelmIO.open(TEST_DIR..'img.png', 'image')", "KelmIO.openimage(TEST_DIR..'img.png', 'r')"})
	{
		Run(std::string("img = ") + call);
		// Four 4-byte integers come first: 0, width 2, height 3 and 4 bytes per pixel, 16 bytes in
		// all. The 2 * 3 * 4 = 24 pixel bytes follow.
		Run("assert(img:IsValid() and img:GetFileSize() == 16 + 24)");
		Run("assert(img:ReadInt() == 0 and img:ReadInt() == 2 and img:ReadInt() == 3 and img:ReadInt() == 4)");
		// The four ReadInt calls moved the position past the header, so -1 reads just the pixels.
		const std::string rest = lua.Get<std::string>("img:ReadString(-1)");
		ASSERT_EQ(24u, rest.size()) << call;
		EXPECT_EQ(0, std::memcmp(rest.data(), pixels, 24)) << call;
	}
	Run("assert(not KelmIO.open(TEST_DIR..'missing.png', 'image'):IsValid())");
	WriteFile("bad.png", "not an image");
	Run("assert(not KelmIO.open(TEST_DIR..'bad.png', 'image'):IsValid())");
	// Given a table, openimage returns an invalid file even for a good image and leaves the table
	// empty.
	Run("local info = {}; assert(not KelmIO.openimage(TEST_DIR..'img.png', 'r', info):IsValid() and next(info) == nil)");
}

class IoCurrentFileTest : public ScriptFixture
{
protected:
	void TearDown() override
	{
		lua.Run("KelmIO.CloseFile()");
		ScriptFixture::TearDown();
	}
};

TEST_F(IoCurrentFileTest, OlderEntriesWorkOnOneCurrentFile)
{
	MarkLog();
	Run("assert(KelmIO.CreateNewFile(TEST_DIR..'cur.txt'))");
	EXPECT_NE(std::string::npos, NewLog().find("warning: KelmIO::CreateNewFile is absoleted. Use KelmIO.open() instead."));
	// A count of 7 covers 'second' and its line break, so 'ignored' is not written.
	Run("KelmIO.WriteString('first\\n'); KelmIO.write('second\\nignored', 7); KelmIO.CloseFile()");
	EXPECT_EQ("first\nsecond\n", ReadFile("cur.txt"));

	Run("assert(KelmIO.OpenFile(TEST_DIR..'cur.txt'))");
	EXPECT_NE(std::string::npos, NewLog().find("warning: KelmIO::OpenFile is absoleted."));
	Run("assert(KelmIO.readline() == 'first' and KelmIO.readline() == 'second')");
	Run("KelmIO.CloseFile()");

	// A nil path fails, yet the warning is still logged.
	Run("assert(not KelmIO.OpenFileWrite(nil))");
	EXPECT_NE(std::string::npos, NewLog().find("warning: KelmIO::OpenFileWrite is absoleted."));
}

TEST_F(IoCurrentFileTest, WriteStringWithoutAFileGoesToStandardOutput)
{
	// With no current file left, WriteString has nowhere else to send the text.
	Run("KelmIO.CloseFile()");
	testing::internal::CaptureStdout();
	Run("KelmIO.WriteString('to stdout')");
	EXPECT_EQ("to stdout", testing::internal::GetCapturedStdout());
}
} // namespace
