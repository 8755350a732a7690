/*
 * Checks the process-wide settings object: the media path, the mask size and the properties read
 * and written as text. Both tests work on the one shared instance, so a value left by a test stays
 * for whatever runs next.
 */
#include "app/TerrainSettings.h"

#include <gtest/gtest.h>

#include <memory>

using KelmTerrain::Settings;
using KelmTerrain::TerrainException;

namespace
{
	TEST(TerrainSettings, MediaPathIsTheDirectoryWithBackslashes)
	{
		struct Case
		{
			const char* path;
			const char* media;
		};
		const Case cases[] = {
			{ "worlds/A/config/A_0_0.config.txt", "worlds\\A\\config\\" },
			{ "worlds\\A\\x.txt", "worlds\\A\\" },
			{ "A.txt", "" },
		};
		Settings& settings = Settings::GetInstance();
		for (const Case& c : cases)
		{
			settings.SetMediaPath(c.path);
			EXPECT_STREQ(settings.GetMediaPath(), c.media) << c.path;
		}
		settings.SetMediaPath(nullptr);
		EXPECT_STREQ(settings.GetMediaPath(), "");

		// paths of any length
		const std::string longDir(3000, 'd');
		settings.SetMediaPath((longDir + "/f.txt").c_str());
		EXPECT_EQ(std::string(settings.GetMediaPath()), longDir + "\\");
		char* copy = nullptr;
		// This overload hands out a copy made with new[], which the caller has to free with
		// delete[].
		settings.GetMediaPath(&copy);
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(std::string(copy), longDir + "\\");
		delete[] copy;

		settings.SetMediaPath("w/x.txt");
		char out[16];
		settings.PrependMediaPath("a.raw", out, sizeof(out));
		EXPECT_STREQ(out, "w\\a.raw");
		try
		{
			// 2 characters of path, 22 of name and the terminator make 25 bytes, more than the 16
			// available; the short name above needed 8.
			settings.PrependMediaPath("a-much-longer-name.raw", out, sizeof(out));
			ADD_FAILURE() << "a name that does not fit must throw";
		}
		catch (const TerrainException& e)
		{
			EXPECT_EQ(e.GetMessage(), "TERRAIN ERROR: string buffer is too small to contain requested data");
		}
		// A path without a separator leaves the media path empty, as "A.txt" did above.
		settings.SetMediaPath("x");
	}

	TEST(TerrainSettings, MaskIsSquareAndVerboseIsAProperty)
	{
		Settings& settings = Settings::GetInstance();
		settings.SetTextureMaskHeight(64);
		EXPECT_EQ(settings.GetTextureMaskWidth(), 64);
		settings.SetTextureMaskWidth(128);
		EXPECT_EQ(settings.GetTextureMaskHeight(), 128);

		// GetProperty is given no size, so the buffer must be large enough beforehand: "false"
		// takes 6 bytes with its terminator.
		char out[8] = "";
		EXPECT_TRUE(settings.GetProperty("verbose", out));
		EXPECT_STREQ(out, "false");
		EXPECT_TRUE(settings.SetProperty("verbose", "true"));
		EXPECT_TRUE(settings.IsVerbose());
		EXPECT_TRUE(settings.GetProperty("verbose", out));
		EXPECT_STREQ(out, "true");
		// The write is accepted, but "yes" does not count as true and switches the flag off.
		EXPECT_TRUE(settings.SetProperty("verbose", "yes"));
		EXPECT_FALSE(settings.IsVerbose());
		EXPECT_FALSE(settings.SetProperty("editor", "false"));
		EXPECT_TRUE(settings.IsEditor());
		EXPECT_TRUE(settings.GetProperty("glinfo", out));
		EXPECT_FALSE(settings.GetProperty("other", out));

		for (int w : { 0, -1, 257, 100000 })
			EXPECT_FALSE(Settings::IsEncodableMaskWidth(w)) << w;
		for (int w : { 1, 128, 256 })
			EXPECT_TRUE(Settings::IsEncodableMaskWidth(w)) << w;
	}
}
