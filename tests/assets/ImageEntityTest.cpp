// The image asset: taking bytes and pixels, and saving below the writable folder.
#include "assets/ImageEntity.h"
#include "io/KelmFile.h"
#include "tests/OpenGLWrapper/LogSince.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
	// Gives each test a writable folder inside a temporary directory named by process id, so test
	// processes running side by side do not share files. The folder lies one level below m_dir,
	// which leaves room beside it to look for files that a refused save must not create.
	class ImageEntityTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The writable path is process-wide state, so the old value is kept here for TearDown
			// to put back.
			m_old = CKelmFile::GetWritablePath();
			m_dir = fs::temp_directory_path() / ("kelm_image_entity_" + std::to_string(getpid()));
			fs::create_directories(m_dir / "writable");
			CKelmFile::SetWritablePath((m_dir / "writable").string() + "/");
			m_log.Restart();
		}
		void TearDown() override
		{
			CKelmFile::SetWritablePath(m_old);
			fs::remove_all(m_dir);
		}
		std::string Log() const { return m_log.Text(); }
		// canonical resolves symbolic links and throws when the folder does not exist, so this
		// works only after SetUp has made it.
		fs::path Writable() const { return fs::canonical(m_dir / "writable"); }

		std::string m_old;
		fs::path m_dir;
		KelmTest::LogSince m_log;
	};

	// Two by two pixels of four 8-bit channels: 2 * 2 * 4 = 16 bytes.
	const std::vector<unsigned char> kPixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9};
}

TEST_F(ImageEntityTest, TakesBytesAndPixels)
{
	ImageEntity empty;
	EXPECT_FALSE(empty.IsValid());
	EXPECT_EQ(empty.GetAssetType(), 14);
	EXPECT_FALSE(empty.LoadFromFile("a.png"));

	std::vector<unsigned char> bytes = {1, 2, 3};
	{
		ImageEntity borrowed;
		// With false as the last argument the entity keeps the caller's pointer, so the bytes must
		// outlive it.
		ASSERT_TRUE(borrowed.LoadFromMemory(bytes.data(), bytes.size(), false));
		EXPECT_EQ(borrowed.data, bytes.data());
		EXPECT_TRUE(borrowed.IsValid());
		EXPECT_EQ(borrowed.getBitPerPixel(), 0);
	} // the caller's bytes are not freed
	ImageEntity copied;
	ASSERT_TRUE(copied.LoadFromMemory(bytes.data(), bytes.size(), true));
	EXPECT_NE(copied.data, bytes.data());
	EXPECT_EQ(std::vector<unsigned char>(copied.data, copied.data + 3), bytes);

	struct Case { uint64_t count; int w, h; bool ok; };
	// A 2x2 image needs 16 bytes, so 15 is one short. A zero width or height is refused even
	// though the byte count is large enough.
	const Case cases[] = {{16, 2, 2, true}, {15, 2, 2, false}, {16, 0, 2, false}, {16, 2, 0, false}};
	for (const Case& c : cases)
	{
		ImageEntity raw;
		EXPECT_EQ(raw.LoadFromRawData(kPixels.data(), c.count, c.w, c.h, 8, false), c.ok) << c.count << " " << c.w << "x" << c.h;
		EXPECT_EQ(raw.IsValid(), c.ok);
		EXPECT_EQ(raw.getBitPerPixel(), c.ok ? 32 : 0);
	}
}

TEST_F(ImageEntityTest, SavesOnlyBelowTheWritableFolder)
{
	ImageEntity raw;
	ASSERT_TRUE(raw.LoadFromRawData(kPixels.data(), kPixels.size(), 2, 2, 8, false));

	ASSERT_TRUE(raw.SaveToFile("shots/a.png"));
	const fs::path saved = Writable() / "shots" / "a.png";
	EXPECT_TRUE(fs::exists(saved));
	EXPECT_NE(Log().find("successfully saved image to file :" + saved.string() + "\n"), std::string::npos) << Log();

	const fs::path absolute = Writable() / "abs.jpg";
	EXPECT_TRUE(raw.SaveToFile(absolute.string()));
	EXPECT_TRUE(fs::exists(absolute));

	// The link sits inside the writable folder but leads to its parent, so a path through it looks
	// inside by its text and lands outside.
	fs::create_directory_symlink(m_dir, Writable() / "link");
	struct Case { std::string name; fs::path mustNotExist; };
	// The first four names leave the folder: by a parent step, by parent steps after a real
	// subfolder, by an absolute path and through the link. The last two stay inside and are
	// refused for an upper-case extension and for having none.
	const Case refused[] = {
		{"../escape.png", m_dir / "escape.png"},
		{"shots/../../escape2.png", m_dir / "escape2.png"},
		{(m_dir / "outside.png").string(), m_dir / "outside.png"},
		{"link/viaLink.png", m_dir / "viaLink.png"},
		{"shots/b.PNG", Writable() / "shots" / "b.PNG"},
		{"nodot", Writable() / "nodot"},
	};
	for (const Case& c : refused)
	{
		EXPECT_FALSE(raw.SaveToFile(c.name)) << c.name;
		EXPECT_FALSE(fs::exists(c.mustNotExist)) << c.name;
	}
	EXPECT_NE(Log().find("failed to save image to file :"), std::string::npos);

	// These are the same 16 bytes, but taken without width, height or bit depth, so there is no
	// image to encode and no file may be left behind.
	ImageEntity fileBytes;
	ASSERT_TRUE(fileBytes.LoadFromMemory(kPixels.data(), kPixels.size(), true));
	EXPECT_FALSE(fileBytes.SaveToFile("bytes.png"));
	EXPECT_FALSE(fs::exists(Writable() / "bytes.png"));
}
