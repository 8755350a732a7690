// GL 2D textures on llvmpipe: every format of the table uploaded and read
// back, unpack alignment, mip levels, refusals and filtering switches.
#include "OpenGLWrapper/GLProgramCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "LogSince.h"
#include "OffscreenGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Fixture with one GL context for the suite and a log watcher for each test. The helpers read
	// pixels and parameters back from the driver, so the tests check what GL stored as well as
	// what the texture object reports.
	class GLTexture2DTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { s_gl = new KelmTest::OffscreenGL(); }
		static void TearDownTestSuite()
		{
			// The cached programs go first, while the context they belong to still exists.
			GLProgramCache::destroyInstance();
			delete s_gl;
		}
		void SetUp() override { ASSERT_TRUE(s_gl->IsValid()); }
		std::string Log() const { return m_log.Text(); }
		// Leaves the texture bound. The buffer covers the whole level because glGetTexImage writes
		// all of it, even though only the first texel is returned.
		static std::array<int, 4> FirstTexel(GLTexture2D& t)
		{
			t.bind();
			std::vector<unsigned char> rgba((size_t)t.getPixelsWide() * t.getPixelsHigh() * 4);
			// Alignment 1 means rows without padding, which is what the buffer size assumes.
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
			return {rgba[0], rgba[1], rgba[2], rgba[3]};
		}
		// Reads the texture bound at that moment, so the one under test must be bound before the
		// call.
		static GLint Param(GLenum p)
		{
			GLint v = 0;
			glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
			return v;
		}

		static KelmTest::OffscreenGL* s_gl;
		KelmTest::LogSince m_log;
	};
	KelmTest::OffscreenGL* GLTexture2DTest::s_gl = nullptr;
}

TEST_F(GLTexture2DTest, EveryFormatUploadsAndReadsBack)
{
	struct Case { PixelFormat format; std::vector<unsigned char> texel; std::array<int, 4> want; };
	// The 16-bit formats are stored low byte first. {0x4C, 0xF8} is the word 0xF84C, whose digits
	// F, 8, 4 and C each widen by 17 to 255, 136, 68 and 204. {0xE0, 0x07} is 0x07E0, which is
	// full green alone.
	const Case cases[] = {
		{PixelFormat::RGBA8888, {10, 20, 30, 40}, {10, 20, 30, 40}},
		{PixelFormat::BGRA8888, {10, 20, 30, 40}, {30, 20, 10, 40}},
		{PixelFormat::RGBA4444, {0x4C, 0xF8}, {255, 136, 68, 204}},
		{PixelFormat::RGB5A1, {0x01, 0xF8}, {255, 0, 0, 255}},
		{PixelFormat::RGB565, {0xE0, 0x07}, {0, 255, 0, 255}},
		{PixelFormat::RGB888, {1, 2, 3}, {1, 2, 3, 255}},
		{PixelFormat::A8, {77}, {0, 0, 0, 77}},
		{PixelFormat::I8, {90}, {90, 0, 0, 255}}, // GL reads luminance back into red
		{PixelFormat::AI88, {90, 12}, {90, 0, 0, 12}},
	};
	for (const Case& c : cases)
	{
		GLTexture2D t;
		ASSERT_TRUE(t.initWithData(c.texel.data(), (int64_t)c.texel.size(), c.format, 1, 1, Size(1, 1))) << (int)c.format;
		EXPECT_NE(t.getName(), 0u);
		EXPECT_EQ(t.getPixelFormat(), c.format);
		EXPECT_EQ(FirstTexel(t), c.want) << (int)c.format;
		EXPECT_EQ(t.getGLProgram(), GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture"));
	}
}

TEST_F(GLTexture2DTest, UnpackAlignmentFollowsTheRowLength)
{
	struct Case { PixelFormat format; int width; int alignment; };
	// The expected value is the largest of 8, 4, 2 and 1 that divides the row's bytes: 3 RGBA
	// pixels take 12 bytes and give 4, 5 RGB pixels take 15 and give 1, 3 AI88 pixels take 6 and
	// give 2.
	const Case cases[] = {{PixelFormat::RGBA8888, 3, 4}, {PixelFormat::RGB888, 5, 1}, {PixelFormat::RGB565, 2, 4},
		{PixelFormat::A8, 8, 8}, {PixelFormat::AI88, 3, 2}};
	// Longer than any row in the table, which also shows that surplus data is accepted.
	const std::vector<unsigned char> pixels(64, 200);
	for (const Case& c : cases)
	{
		GLTexture2D t;
		ASSERT_TRUE(t.initWithData(pixels.data(), (int64_t)pixels.size(), c.format, c.width, 1, Size()));
		GLint alignment = 0;
		glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
		EXPECT_EQ(alignment, c.alignment) << (int)c.format << " width " << c.width;
	}
}

TEST_F(GLTexture2DTest, MipLevelsAndTheirWarnings)
{
	struct Case { int w, h, levels; bool warns; };
	// The warning is about unequal sides, not about powers of two: 64 x 32 warns as well. The 4 x
	// 1 case has one side that is already at its minimum.
	const Case cases[] = {{64, 64, 3, false}, {64, 32, 3, true}, {4, 1, 3, true}};
	for (const Case& c : cases)
	{
		std::vector<std::vector<unsigned char>> data;
		std::vector<_MipmapInfo> levels(c.levels);
		int w = c.w, h = c.h;
		for (int i = 0; i < c.levels; ++i)
		{
			data.emplace_back((size_t)w * h * 4, (unsigned char)(i * 50));
			// This address stays valid while data grows: moving the inner vectors keeps their heap
			// buffers where they are.
			levels[i].address = data.back().data();
			levels[i].len = (int)data.back().size();
			// A side stops at 1 instead of reaching 0, so 4 x 1 goes to 2 x 1 and then 1 x 1.
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
		}
		// Drops the log of the previous case, whose warning would otherwise be found again.
		m_log.Restart();
		GLTexture2D t;
		ASSERT_TRUE(t.initWithMipmaps(levels.data(), c.levels, PixelFormat::RGBA8888, c.w, c.h));
		EXPECT_TRUE(t.hasMipmaps());
		// Relies on initWithMipmaps leaving the texture bound.
		EXPECT_EQ(Param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
		w = c.w, h = c.h;
		for (int i = 0; i < c.levels; ++i)
		{
			GLint lw = 0, lh = 0;
			glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_WIDTH, &lw);
			glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_HEIGHT, &lh);
			EXPECT_EQ(lw, w) << c.w << "x" << c.h << " level " << i;
			EXPECT_EQ(lh, h) << c.w << "x" << c.h << " level " << i;
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
		}
		EXPECT_EQ(Log().find("is not squared") != std::string::npos, c.warns) << c.w << "x" << c.h;
	}
}

TEST_F(GLTexture2DTest, RefusalsLeaveTheTextureUnchanged)
{
	// Only the size and format are filled in. One pixel above the limit is enough, and the refusal
	// has to come before any pixel data is needed.
	KelmImage wide;
	wide.width = 8193;
	wide.height = 10;
	wide.pixelFormat = PixelFormat::RGBA8888;
	GLTexture2D t;
	EXPECT_FALSE(t.initWithImage(&wide));
	EXPECT_NE(Log().find("WARNING: Image (8193 x 10) is bigger than the supported 8192 x 8192"), std::string::npos);
	EXPECT_FALSE(t.initWithImage(nullptr));

	const unsigned char texel[4] = {1, 2, 3, 4};
	EXPECT_FALSE(t.initWithData(texel, 4, (PixelFormat)5, 1, 1, Size()));
	EXPECT_NE(Log().find("WARNING: unsupported pixelformat: 5"), std::string::npos);
	EXPECT_FALSE(t.initWithMipmaps(nullptr, 0, PixelFormat::RGBA8888, 1, 1));
	EXPECT_NE(Log().find("WARNING: mipmap number is less than 1"), std::string::npos);
	// A level shorter than its pixels is refused instead of read past its end.
	EXPECT_FALSE(t.initWithData(texel, 4, PixelFormat::RGBA8888, 2, 1, Size()));
	// None of the refused calls above may have left a GL name or a size behind.
	EXPECT_EQ(t.getName(), 0u);
	EXPECT_EQ(t.getPixelsWide(), 0);

	// A single compressed level gets a name and stays black.
	const unsigned char block[8] = {0};
	// Eight bytes are exactly one DXT1 block, which covers 4 x 4 pixels.
	GLTexture2D dxt;
	m_log.Restart();
	EXPECT_TRUE(dxt.initWithData(block, 8, PixelFormat::S3TC_DXT1, 4, 4, Size()));
	EXPECT_NE(dxt.getName(), 0u);
	EXPECT_EQ(dxt.getPixelsWide(), 4);
	EXPECT_NE(Log().find("Compressed Texture found and will render as black"), std::string::npos);
}

TEST_F(GLTexture2DTest, ImagesConvertAndDdsLevelsDoNot)
{
	const unsigned char rgba[4] = {255, 128, 64, 200};
	KelmImage image;
	ASSERT_TRUE(image.initWithRawData(rgba, 4, 1, 1, 8));
	GLTexture2D t;
	ASSERT_TRUE(t.initWithImage(&image, PixelFormat::RGBA4444));
	EXPECT_EQ(t.getPixelFormat(), PixelFormat::RGBA4444);
	// Four bits per channel keep only the upper half of each byte: 128 becomes 8 and reads back as
	// 136, and 200 becomes 12 and reads back as 204.
	EXPECT_EQ(FirstTexel(t), (std::array<int, 4>{255, 136, 68, 204}));

	// A DDS header takes 128 bytes with its magic. The levels are 4 x 4, 2 x 2 and 1 x 1, and each
	// needs one whole 8-byte block.
	std::vector<unsigned char> dds(128 + 3 * 8, 0);
	memcpy(dds.data(), "DDS ", 4);
	// Height, width and level count are little-endian 32-bit fields, so for small values setting
	// the lowest byte is enough.
	dds[12] = 4, dds[16] = 4, dds[28] = 3;
	memcpy(dds.data() + 84, "DXT1", 4);
	KelmImage levels;
	ASSERT_TRUE(levels.initWithImageData(dds.data(), (int64_t)dds.size()));
	GLTexture2D mipped;
	m_log.Restart();
	ASSERT_TRUE(mipped.initWithImage(&levels, PixelFormat::RGB565));
	// The requested RGB565 is passed over: an image with several levels keeps its own format and
	// all its levels.
	EXPECT_EQ(mipped.getPixelFormat(), PixelFormat::RGBA8888);
	EXPECT_TRUE(mipped.hasMipmaps());
	EXPECT_NE(Log().find("WARNING: This image has more than 1 mipmaps and we will not convert the data format"), std::string::npos);
}

TEST_F(GLTexture2DTest, FilteringSwitchesAndRecreation)
{
	const unsigned char texel[4] = {1, 2, 3, 4};
	GLTexture2D t;
	t.setAliasTexParameters(); // no name yet: only the flag
	ASSERT_TRUE(t.initWithData(texel, 4, PixelFormat::RGBA8888, 1, 1, Size()));
	t.bind();
	// The flag set before the texture had a name must take effect when the texture is created.
	EXPECT_EQ(Param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
	EXPECT_EQ(Param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
	t.setAntiAliasTexParameters();
	EXPECT_EQ(Param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
	t.setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT});
	EXPECT_EQ(Param(GL_TEXTURE_WRAP_T), GL_REPEAT);
	// Setting parameters directly leaves the antialias flag alone, so it still says true although
	// both filters are now GL_NEAREST.
	EXPECT_TRUE(t.isAntialiasEnabled());

	const unsigned char update[4] = {9, 8, 7, 6};
	EXPECT_TRUE(t.updateWithData(update, 0, 0, 1, 1));
	EXPECT_EQ(FirstTexel(t), (std::array<int, 4>{9, 8, 7, 6}));

	// Kept because the texture object forgets its name on the next line, and the last check needs
	// it.
	const GLuint name = t.getName();
	t.RendererRecreated();
	EXPECT_EQ(t.getName(), 0u);
	EXPECT_FALSE(t.updateWithData(update, 0, 0, 1, 1));
	EXPECT_TRUE(glIsTexture(name)); // forgotten, not deleted

	struct Pot { uint32_t in, out; };
	// Powers of two stay as they are, other values go up to the next one, and 0 stays 0.
	for (Pot p : {Pot{0, 0}, Pot{1, 1}, Pot{2, 2}, Pot{3, 4}, Pot{1000, 1024}, Pot{1024, 1024}})
		EXPECT_EQ(GLTexture2D::ccNextPOT(p.in), p.out) << p.in;
}
