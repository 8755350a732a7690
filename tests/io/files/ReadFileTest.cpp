/*
 * Checks the read streams over memory and over disk, which share the same calls for reading,
 * seeking and asking the size. A memory stream is built from a raw buffer, from a piece of another
 * stream, from a file or from an embedded resource. A stream that could not be built reports
 * itself closed, and that is how the tests detect failure.
 */
#include "FileTestSupport.h"

#include "io/ReadFile.h"

#include <cstring>

using namespace KelmEngine;
using namespace KelmFileTest;

namespace
{
	class ReadFileTest : public FileLayerTest {};

	TEST(MemReadFile, ReadsAreAllOrNothing)
	{
		uint8_t* bytes = new uint8_t[10];
		for (int i = 0; i < 10; ++i)
			bytes[i] = static_cast<uint8_t>(i);
		CMemReadFile stream(bytes, 10, true);
		uint8_t out[16] = {};
		EXPECT_EQ(stream.read(out, 4), 4u);
		EXPECT_EQ(stream.getPos(), 4u);
		// Six bytes remain at position 4, so asking for 7 returns nothing and leaves the position
		// alone, rather than giving a short read of 6.
		EXPECT_EQ(stream.read(out, 7), 0u);
		EXPECT_EQ(stream.getPos(), 4u);
		// The end itself, position 10, is a valid target, but one past it is not.
		EXPECT_TRUE(stream.seek(10, false));
		EXPECT_FALSE(stream.seek(11, false));
		EXPECT_TRUE(stream.seek(2, false));
		EXPECT_TRUE(stream.seek(3, true));
		// getBuffer points at the current position, not the start: 2 plus the relative 3 gives
		// byte 5.
		EXPECT_EQ(stream.getBuffer()[0], 5);
		EXPECT_EQ(stream.getSize(), 10u);
		EXPECT_STREQ(stream.getFileName(), "MemReadFile");

		CMemReadFile empty(nullptr, 5, false);
		EXPECT_FALSE(empty.isOpen());
		EXPECT_EQ(empty.read(out, 1), 0u);
		EXPECT_FALSE(empty.seek(0, false));
	}

	TEST(MemReadFile, CutFromASourceKeepsTheSourcePosition)
	{
		uint8_t* bytes = new uint8_t[200];
		for (int i = 0; i < 200; ++i)
			bytes[i] = static_cast<uint8_t>(i);
		CMemReadFile source(bytes, 200, true);
		ASSERT_TRUE(source.seek(100, false));
		// The cut covers bytes 100 to 107 and keeps the numbering of its source, so its positions
		// run from 100 to 108 and 109 is refused. Code that seeks a cut stream to 0 would be using
		// the wrong numbering.
		CMemReadFile cut(&source, 8);
		EXPECT_TRUE(cut.isOpen());
		EXPECT_EQ(cut.getSize(), 8u);
		EXPECT_EQ(cut.getPos(), 100u);
		EXPECT_EQ(source.getPos(), 100u);
		uint8_t out[8] = {};
		EXPECT_EQ(cut.read(out, 8), 8u);
		EXPECT_EQ(out[0], 100);
		EXPECT_TRUE(cut.seek(100, false));
		EXPECT_EQ(cut.getBuffer()[0], 100);
		EXPECT_FALSE(cut.seek(109, false));

		// Only 4 of the 200 bytes are left at 196, so a cut of 8 fails as a whole.
		ASSERT_TRUE(source.seek(196, false));
		CMemReadFile tooLong(&source, 8);
		EXPECT_FALSE(tooLong.isOpen());
	}

	TEST_F(ReadFileTest, DiskStreams)
	{
		CReadFile none("");
		EXPECT_FALSE(none.isOpen());
		char buf[8] = {};
		EXPECT_EQ(none.read(buf, 1), 0u);
		EXPECT_FALSE(none.seek(0));

		WriteFile(W("stream.bin"), "0123456789");
		CReadFileBoost stream(W("stream.bin"));
		ASSERT_TRUE(stream.isOpen());
		EXPECT_EQ(stream.getSize(), 10u);
		EXPECT_TRUE(stream.seek(4));
		EXPECT_EQ(stream.read(buf, 3), 3u);
		EXPECT_EQ(std::string(buf, 3), "456");
		EXPECT_EQ(stream.getPos(), 7u);

		// a relative name is found through the search paths
		WriteFile(W("sp/found.bin"), "sp");
		CFileManager::GetInstance()->AddSearchPath(W("sp/").c_str());
		CReadFile viaSearchPath("found.bin");
		EXPECT_TRUE(viaSearchPath.isOpen());
		EXPECT_EQ(viaSearchPath.getSize(), 2u);
	}

	TEST_F(ReadFileTest, MemStreamOverAFile)
	{
		WriteFile(W("whole.txt"), "whole file");
		CMemReadFile stream("whole.txt");
		ASSERT_TRUE(stream.isOpen());
		EXPECT_EQ(stream.getSize(), 10u);

		// The stream below points straight into this array without copying it, so the array must
		// outlive its use; static ensures that. The size leaves out the terminating zero.
		static const char res[] = "resource bytes";
		CFileUtils::AddEmbeddedResource(":MEM_STREAM_RES", res, sizeof(res) - 1);
		{
			// The scope destroys the stream before the array is compared again, to show that
			// borrowed bytes are neither freed nor changed.
			CMemReadFile borrowed(":MEM_STREAM_RES");
			ASSERT_TRUE(borrowed.isOpen());
			EXPECT_EQ(reinterpret_cast<const char*>(borrowed.getBuffer()), res);
		}
		EXPECT_STREQ(res, "resource bytes");

		CMemReadFile missing("missing.txt");
		EXPECT_FALSE(missing.isOpen());
	}
}
