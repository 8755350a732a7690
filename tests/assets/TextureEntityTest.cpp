// The texture asset: frame counts and rates from animated file names, format
// codes by file name, held raw bytes, texture info, and reading image files
// into RGBA pixels.
#include "app/KelmEngineSettings.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntity.h"
#include "io/KelmFile.h"
#include "tests/OpenGLWrapper/LogSince.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
	/** A texture that counts its device passes. */
	class CountingTexture : public TextureEntity
	{
	public:
		using TextureEntity::TextureEntity;
		// Only counts, so a test can tell whether a setter asked for the device objects to be
		// rebuilt.
		int RestoreDeviceObjects() override { ++restores; return 0; }
		// Sets the flag without making anything, which is enough for the base class to treat the
		// texture as having device objects.
		int InitDeviceObjects() override { m_bIsInitialized = true; return 0; }
		int restores = 0;
	};

	TEST(TextureEntityTest, AnimatedFileNames)
	{
		struct Case { const char* name; int frames; float fps; };
		// The digits after _a give the frame count and those after _fps the rate, which is 15 when
		// absent. The rate must stand before the count: fx_a005_fps30 yields neither. A name
		// without the underscore has 0 frames, digits broken by a letter give -1, and a rate that
		// is no number becomes 0.
		const Case cases[] = {
			{"Texture/a/water_a032.dds", 32, 15.f},
			{"lava_fps8_a016.png", 16, 8.f},
			{"fx_fps12.5_a005.png", 5, 12.5f},
			{"fx_a005_fps30.png", 0, 15.f},
			{"a001.dds", 0, 15.f},
			{"x_a1b2.png", -1, 15.f},
			{"fx_fpsab_a002.png", 2, 0.f},
		};
		for (const Case& c : cases)
		{
			TextureEntity texture(c.name);
			texture.SetLocalFileName(c.name);
			// The surface type decides whether the name is read as a sequence at all; the next
			// test has such a name on a static texture and gets no animation.
			texture.SetSurfaceType(TextureEntity::TextureSequence);
			const TextureEntity::AnimatedTextureInfo* info = texture.GetAnimatedTextureInfo();
			ASSERT_NE(nullptr, info) << c.name;
			EXPECT_EQ(c.frames, texture.GetFrameCount()) << c.name;
			EXPECT_FLOAT_EQ(c.fps, info->framesPerSecond) << c.name;
			EXPECT_EQ(0, texture.GetCurrentFrameNumber()) << c.name;
			EXPECT_TRUE(info->autoAnimation) << c.name;
		}
	}

	TEST(TextureEntityTest, StaticTextureHasNoAnimation)
	{
		TextureEntity texture("Texture/water_a032.dds");
		texture.SetLocalFileName("Texture/water_a032.dds");
		// Both setters have nothing to act on in a static texture, and must be harmless there.
		texture.SetTextureFPS(30.f);
		texture.SetCurrentFrameNumber(3);
		EXPECT_EQ(nullptr, texture.GetAnimatedTextureInfo());
		EXPECT_EQ(0, texture.GetFrameCount());
		EXPECT_EQ(0, texture.GetCurrentFrameNumber());
		EXPECT_EQ(nullptr, texture.GetTextureInfo());
		EXPECT_EQ(0, texture.GetWidth());
	}

	TEST(TextureEntityTest, FormatByFileName)
	{
		// The results fit a comparison of the last three letters in either case: xdds counts
		// although it has no dot, while photo.jpeg ends in peg and is unknown. Names shorter than
		// that, the empty one included, give -1.
		const std::pair<const char*, int> cases[] = {
			{"A.PNG", 13}, {"photo.jpeg", -1}, {"xdds", 24}, {"ds", -1}, {"a.jpg", 2}, {"b.Tga", 17}, {"", -1}};
		for (const auto& [name, format] : cases)
			EXPECT_EQ(format, TextureEntity::GetFormatByFileName(name)) << name;
	}

	TEST(TextureEntityTest, RenderTargetResizesOnlyOnANewSize)
	{
		CountingTexture target("rt");
		target.SetSurfaceType(TextureEntity::RenderTarget);
		target.SetTextureInfo(TextureEntity::TextureInfo(300, 200));
		EXPECT_EQ(0, target.restores) << "the first info is stored without device work";
		// Only from here on can a new size cause device work, since the texture now counts as
		// initialised.
		target.InitDeviceObjects();
		target.SetTextureInfo(TextureEntity::TextureInfo(300, 200));
		EXPECT_EQ(0, target.restores);
		// The second info of 300x200 changed nothing; this one differs in size and causes exactly
		// one restore.
		target.SetTextureInfo(TextureEntity::TextureInfo(512, 256));
		EXPECT_EQ(1, target.restores);
		EXPECT_EQ(512, target.GetWidth());
		EXPECT_EQ(256, target.GetHeight());
	}

	TEST(TextureEntityTest, RawDataOwnership)
	{
		auto texture = std::make_unique<TextureEntity>("t");
		// A failed state is set first, to show that handing over raw bytes clears it.
		texture->SetState(7);
		char* bytes = new char[8];
		texture->SetRawData(bytes, 8);
		EXPECT_EQ(0, texture->GetState());
		EXPECT_EQ(8, texture->GetRawDataSize());
		// After this the texture has forgotten the pointer, and the array is the caller's to
		// delete. Without the call, the delete[] below would free it a second time.
		EXPECT_TRUE(texture->GiveupRawDataOwnership());
		EXPECT_EQ(nullptr, texture->GetRawData());
		texture.reset();
		bytes[0] = 1; // still ours: the texture freed nothing
		delete[] bytes;
	}

	TEST(TextureEntityTest, ThirtyTwoBitSwitchIsTheSettingsValue)
	{
		KelmEngineSettings::Enable32bitsTexture(false);
		EXPECT_FALSE(TextureEntity::g_bEnable32bitsTexture);
		// Setting and reading go through different names in both directions, which shows that they
		// share one value. It is left on for the tests that follow.
		TextureEntity::g_bEnable32bitsTexture = true;
		EXPECT_TRUE(KelmEngineSettings::Is32bitsTextureEnabled());
	}

	class LoadImageOfFormatTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_texture_entity_" + std::to_string(getpid()));
			fs::create_directories(m_dir);
		}
		void TearDown() override { fs::remove_all(m_dir); }
		std::string Make(const std::string& name, const std::string& args)
		{
			// The arguments go to the shell as they are, so a colour with parentheses must bring
			// its own quotes.
			const std::string path = (m_dir / name).string();
			EXPECT_EQ(0, std::system(("/usr/bin/convert " + args + " " + path).c_str()));
			return path;
		}
		fs::path m_dir;
		// Constructed with the fixture, before SetUp(), so it covers what is logged during the
		// whole test.
		KelmTest::LogSince m_log;
	};

	TEST_F(LoadImageOfFormatTest, EveryFileGivesFourBytesPerPixel)
	{
		struct Case { std::string path; int width, height; unsigned char r, g, b, a; };
		// DXT1 keeps red in five bits: full red is 31, and 31 * 8 gives 248, not 255. The grey
		// file has one channel, which is spread over red, green and blue, and files without alpha
		// get 255.
		const Case cases[] = {
			{Make("rgb.png", "-size 3x2 xc:'rgb(10,20,30)' -type TrueColor"), 3, 2, 10, 20, 30, 255},
			{Make("grey.jpg", "-size 8x8 xc:'gray(128)' -colorspace Gray -quality 100"), 8, 8, 128, 128, 128, 255},
			{Make("red.dds", "-size 8x4 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0"), 8, 4, 248, 0, 0, 255},
		};
		for (const Case& c : cases)
		{
			int w = 0, h = 0, bpp = 0;
			unsigned char* pixels = nullptr;
			ASSERT_TRUE(TextureEntity::LoadImageOfFormat(c.path, nullptr, 0, &w, &h, &pixels, &bpp, -1)) << c.path;
			// The pixels come back as an array that the caller must delete; the holder does so
			// even when a check below ends the test.
			const std::unique_ptr<unsigned char[]> owned(pixels);
			EXPECT_EQ(c.width, w) << c.path;
			EXPECT_EQ(c.height, h) << c.path;
			EXPECT_EQ(4, bpp) << c.path;
			// Byte offset of the last pixel: for 3x2 it is (6 - 1) * 4 = 20. Checking both ends
			// catches a decoder that fills only part of the buffer.
			const int last = (w * h - 1) * 4;
			for (int at : {0, last})
			{
				// JPEG and DXT1 are lossy, so colours may be off by one; alpha is compared
				// exactly.
				EXPECT_NEAR(c.r, pixels[at], 1) << c.path;
				EXPECT_NEAR(c.g, pixels[at + 1], 1) << c.path;
				EXPECT_NEAR(c.b, pixels[at + 2], 1) << c.path;
				EXPECT_EQ(c.a, pixels[at + 3]) << c.path;
			}
		}
	}

	TEST_F(LoadImageOfFormatTest, RefusalsAreLogged)
	{
		const std::string png = Make("ok.png", "-size 2x2 xc:blue");
		int w = 0, h = 0;
		unsigned char* pixels = nullptr;
		// The file is a valid PNG, so the refusal comes from the format argument alone.
		EXPECT_FALSE(TextureEntity::LoadImageOfFormat(png, nullptr, 0, &w, &h, &pixels, nullptr, 0)) << "format 0 is not served";
		EXPECT_EQ(nullptr, pixels);

		const std::string missing = (m_dir / "missing.png").string();
		EXPECT_FALSE(TextureEntity::LoadImageOfFormat(missing, nullptr, 0, &w, &h, &pixels));
		EXPECT_TRUE(m_log.Contains("warning:unable to open file when doing GetImageInfo, " + missing)) << m_log.Text();

		// This file can be opened but not decoded, so it gets a different message from the missing
		// one.
		const std::string bad = (m_dir / "bad.png").string();
		std::ofstream(bad) << "not an image";
		EXPECT_FALSE(TextureEntity::LoadImageOfFormat(bad, nullptr, 0, &w, &h, &pixels));
		EXPECT_TRUE(m_log.Contains("warning:unable to load image when doing GetImageInfo, " + bad)) << m_log.Text();
		EXPECT_EQ(nullptr, pixels);
	}
} // namespace

namespace
{
	TEST(TextureEntityTest, HeldImagesFromPixelsAndFileBytes)
	{
		TextureEntity texture("t");
		// Sixteen bytes, 2 * 2 pixels of four bytes. The last argument passes the array to the
		// texture, so the test does not delete it.
		auto* pixels = new unsigned char[2 * 2 * 4]();
		EXPECT_TRUE(texture.SetRawDataForImage(pixels, 16, 2, 2, 8, false, true));
		ASSERT_NE(nullptr, texture.GetImage());
		EXPECT_EQ(2, texture.GetImage()->getWidth());

		const unsigned char shortPixels[8] = {};
		// Eight bytes where 2x2 needs sixteen. A refused call also drops the image held before, so
		// GetImage() is null afterwards and not the old picture.
		EXPECT_FALSE(texture.SetRawDataForImage(shortPixels, 8, 2, 2, 8, false, false)) << "too few bytes";
		EXPECT_EQ(nullptr, texture.GetImage());
		const unsigned char notAnImage[4] = {1, 2, 3, 4};
		EXPECT_FALSE(texture.SetRawDataForImage(notAnImage, 4, false));
		EXPECT_EQ(nullptr, texture.GetImage());

		TextureEntity other("o");
		// The vector is gone after this statement, so with the last argument false the texture has
		// to keep its own copy.
		EXPECT_TRUE(other.SetRawDataForImage(std::vector<unsigned char>(16, 0).data(), 16, 2, 2, 8, false, false));
		KelmImage* held = other.GetImage();
		// The image object itself changes hands, without a copy: the pointer taken before is now
		// found in the other texture, whose partner gets the null.
		texture.SwapImage(&other);
		EXPECT_EQ(held, texture.GetImage());
		EXPECT_EQ(nullptr, other.GetImage());
	}
} // namespace

namespace
{
	/** A texture without a device that records what reaches its upload entries. */
	class RecordingTexture : public TextureEntity
	{
	public:
		using TextureEntity::TextureEntity;
		int LoadFromMemory(const char* bytes, int64_t count, int mipLevels, PixelFormat format, GLTexture2D** textureOut) override
		{
			// Copied, because the caller's bytes need not outlive the call.
			memoryBytes.assign(bytes, bytes + count);
			memoryMips = mipLevels;
			return memoryResult;
		}
		// Overriding this overload would hide the base's one for image assets, which the
		// using-declaration below brings back.
		bool LoadFromImage(KelmImage* image, int mipLevels, PixelFormat format, GLTexture2D** textureOut) override
		{
			heldImage = image;
			return true;
		}
		using TextureEntity::LoadFromImage;

		std::string memoryBytes;
		int memoryMips = 0;
		int memoryResult = 0;
		KelmImage* heldImage = nullptr;
	};

	TEST(TextureEntityTest, BaseClassHasNoDevice)
	{
		TextureEntity texture("t");
		const char bytes[] = "bytes";
		// The failure code has its top bit set, so it is negative as an int, and the cast keeps
		// the comparison between equal types.
		EXPECT_EQ(static_cast<int>(0x80000008), texture.LoadFromMemory(bytes, 5, 0, PixelFormat::NONE, nullptr));
		KelmImage image;
		EXPECT_FALSE(texture.LoadFromImage(&image, 0, PixelFormat::NONE, nullptr));
		// The cast picks the overload for image assets; a null image is refused.
		EXPECT_FALSE(texture.LoadFromImage(static_cast<ImageEntity*>(nullptr), PixelFormat::NONE, 0, nullptr));
		texture.SetSamplerStateBlocky(true);
		EXPECT_FALSE(texture.IsSamplerStateBlocky());

		const fs::path target = fs::temp_directory_path() / ("kelm_texture_save_" + std::to_string(getpid()) + ".png");
		// Returns 0 although no file is written, so the result tells a caller nothing about
		// whether the file exists.
		EXPECT_EQ(0, texture.SaveToFile(target.string().c_str(), PixelFormat::RGBA8888, 4, 4));
		EXPECT_FALSE(fs::exists(target)) << "saving textures writes nothing";

		int w = -1, h = -1;
		unsigned char* pixels = nullptr;
		ImageExtendInfo info;
		EXPECT_FALSE(TextureEntity::LoadImageOfFormatEx(target.string(), nullptr, 0, &w, &h, &pixels, nullptr, -1, &info));
		EXPECT_EQ(nullptr, pixels);
		// The outputs keep the values they were given, so callers must look at the result before
		// using them.
		EXPECT_EQ(-1, w);
	}

	TEST(TextureEntityTest, ImageAssetBytesGoThroughLoadFromMemory)
	{
		RecordingTexture texture("t");
		ImageEntity image;
		const unsigned char bytes[] = {'p', 'n', 'g'};
		image.LoadFromMemory(bytes, 3, false);
		// Here the format stands before the mip count, while LoadFromMemory takes them the other
		// way round; the recorded 2 shows that they were not mixed up.
		EXPECT_TRUE(texture.LoadFromImage(&image, PixelFormat::NONE, 2, nullptr));
		EXPECT_EQ("png", texture.memoryBytes);
		EXPECT_EQ(2, texture.memoryMips);
		// The bytes still arrive, but the failure code of the upload has to come out as false.
		texture.memoryResult = static_cast<int>(0x80000008);
		EXPECT_FALSE(texture.LoadFromImage(&image, PixelFormat::NONE, 2, nullptr)) << "a failed upload";
	}

	TEST(TextureEntityTest, AsyncLoadTakesHeldBytesThenHeldImage)
	{
		const fs::path file = fs::temp_directory_path() / ("kelm_texture_async_" + std::to_string(getpid()) + ".bin");
		// The file exists and differs from both held sources, so the recorded bytes tell which
		// source was used.
		std::ofstream(file, std::ios::binary) << "file bytes";

		RecordingTexture fromBytes("a");
		fromBytes.SetLocalFileName(file.string().c_str());
		char* held = new char[4]{'r', 'a', 'w', '!'};
		// Bytes and an image are both held here, and the bytes must win. The array now belongs to
		// the texture and is not deleted by the test.
		fromBytes.SetRawData(held, 4);
		fromBytes.SetRawDataForImage(std::vector<unsigned char>(16, 0).data(), 16, 2, 2, 8, false, false);
		EXPECT_EQ(0, fromBytes.CreateTextureFromFile_Async(nullptr, nullptr, nullptr, nullptr));
		EXPECT_EQ("raw!", fromBytes.memoryBytes);
		EXPECT_EQ(nullptr, fromBytes.heldImage);

		RecordingTexture fromImage("b");
		fromImage.SetLocalFileName(file.string().c_str());
		fromImage.SetRawDataForImage(std::vector<unsigned char>(16, 0).data(), 16, 2, 2, 8, false, false);
		EXPECT_EQ(0, fromImage.CreateTextureFromFile_Async(nullptr, nullptr, nullptr, nullptr));
		// With no raw bytes held, the texture's own image goes to the upload entry, and the file's
		// content is not used.
		EXPECT_EQ(fromImage.GetImage(), fromImage.heldImage);
		EXPECT_TRUE(fromImage.memoryBytes.empty());

		fs::remove(file);
	}
} // namespace
