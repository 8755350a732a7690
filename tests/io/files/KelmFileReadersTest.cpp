/*
 * Runs the text, bit and number readers of CKelmFile on content held in memory. TextFile joins a
 * string with a file object over it, and the readers of one object share its read position, so the
 * order of calls within a test matters. The text cases pin when a failed read restores that
 * position and when it does not. The binary cases cover bit fields, little-endian words and
 * variable-length integers, the last also written and read back.
 */
#include "io/KelmFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** a file object over a copy of the text */
	struct TextFile
	{
		explicit TextFile(const std::string& text) : data(text), file(data.data(), static_cast<int>(data.size()), true) {}
		// Must stay declared before file: members are initialised in this order, and file is built
		// from the pointer and size of data.
		std::string data;
		CKelmFile file;
	};

	TEST(KelmFileReaders, AttributesInOrder)
	{
		TextFile t("-- a comment line\r\n\r\nsize = 12 \r\nname=  a b  \nratio=0.5\ndepth 2.25\nflag = false\nflag2 = False\nflag3 = 0\n");
		int size = 0;
		// The comment and the blank line are passed over before the name is matched. The value
		// ends before the trailing blank and the carriage return.
		EXPECT_TRUE(t.file.GetNextAttribute("size", size));
		EXPECT_EQ(size, 12);
		std::string name;
		EXPECT_TRUE(t.file.GetNextAttribute("name", name));
		EXPECT_EQ(name, "a b");
		float ratio = 0;
		EXPECT_TRUE(t.file.GetNextAttribute("ratio", ratio));
		EXPECT_FLOAT_EQ(ratio, 0.5f);
		double depth = 0;
		EXPECT_TRUE(t.file.GetNextAttribute("depth", depth));
		EXPECT_DOUBLE_EQ(depth, 2.25);
		// Each expected value differs from the one before it, so a read that left flag untouched
		// would fail. "False" reads as true, because the word is matched with its case.
		bool flag = true;
		EXPECT_TRUE(t.file.GetNextAttribute("flag", flag));
		EXPECT_FALSE(flag);
		EXPECT_TRUE(t.file.GetNextAttribute("flag2", flag));
		EXPECT_TRUE(flag);
		EXPECT_TRUE(t.file.GetNextAttribute("flag3", flag));
		EXPECT_FALSE(flag);
		EXPECT_FALSE(t.file.GetNextAttribute("anything", name));
	}

	TEST(KelmFileReaders, AttributeMismatchRestoresThePosition)
	{
		TextFile t("size\n");
		int size = 0;
		// The name matches but no value follows, so the position goes back to 0 and the overload
		// without a value can still take the same line.
		EXPECT_FALSE(t.file.GetNextAttribute("size", size));
		EXPECT_EQ(t.file.getPos(), 0u);
		EXPECT_TRUE(t.file.GetNextAttribute("size"));

		TextFile order("b = 1\na = 2\n");
		int a = 0;
		// Attributes are not searched for: only the next one is tried, and a miss moves nothing.
		// Optional attributes can thus be probed in file order.
		EXPECT_FALSE(order.file.GetNextAttribute("a", a));
		EXPECT_EQ(order.file.getPos(), 0u);
		EXPECT_FALSE(order.file.GetNextAttribute("", a));

		TextFile bad("count = x7\nnext = 3\n");
		int count = 5;
		// Here the name matches and the value does not parse: count keeps 5, yet the line is used
		// up, so the next call finds "next".
		EXPECT_FALSE(bad.file.GetNextAttribute("count", count));
		EXPECT_EQ(count, 5);
		int next = 0;
		EXPECT_TRUE(bad.file.GetNextAttribute("next", next));
		EXPECT_EQ(next, 3);

		TextFile noSep("sizeX = 1\n");
		// A name must be followed by a separator, so "size" does not match the start of "sizeX".
		EXPECT_FALSE(noSep.file.GetNextAttribute("size", size));
		EXPECT_EQ(noSep.file.getPos(), 0u);
	}

	TEST(KelmFileReaders, CommentsAndSkips)
	{
		TextFile t("-5\n");
		EXPECT_EQ(t.file.SkipComment(), 0);
		EXPECT_TRUE(t.file.GetNextAttribute("-5"));

		TextFile c("  -- note\r\nx");
		// The count is 10: two blanks, two dashes, five characters of text and one for the line
		// end, although "\r\n" is two bytes.
		EXPECT_EQ(c.file.SkipComment(), 2 + 2 + 5 + 1);
		EXPECT_EQ(c.file.SkipString("x"), 1);
		EXPECT_TRUE(c.file.isEof());
		EXPECT_EQ(c.file.SkipString("x"), 0);

		TextFile s("== =value\nnext");
		EXPECT_EQ(s.file.SkipString("=="), 2);
		// The blank before the mark is skipped and counted too.
		EXPECT_EQ(s.file.SkipEqualMark(), 2);
		EXPECT_EQ(s.file.SkipString("nope"), 0);
		// The failed SkipString moved nothing, so all of "value" is left. The line end is passed
		// but not counted.
		EXPECT_EQ(s.file.SkipCurrentLine(), 5);
		EXPECT_EQ(s.file.SkipString("next"), 4);
	}

	TEST(KelmFileReaders, GetNextLine)
	{
		TextFile t("a\r\n\r\n-- c\r\nbcdef\n");
		char buf[5];
		EXPECT_EQ(t.file.GetNextLine(buf, 5), 1);
		EXPECT_STREQ(buf, "a");
		// The blank line and the comment are skipped. Four characters and the terminator fill the
		// buffer, and the rest, "f", comes back as a line of its own.
		EXPECT_EQ(t.file.GetNextLine(buf, 5), 4);
		EXPECT_STREQ(buf, "bcde");
		EXPECT_EQ(t.file.GetNextLine(buf, 5), 1);
		EXPECT_STREQ(buf, "f");
		EXPECT_EQ(t.file.GetNextLine(buf, 5), 0);
		EXPECT_STREQ(buf, "");

		TextFile one("abc");
		char small[1] = { 'x' };
		// A buffer of one byte has room for the terminator only, so no input is used up.
		EXPECT_EQ(one.file.GetNextLine(small, 1), 0);
		EXPECT_EQ(small[0], '\0');
		EXPECT_EQ(one.file.getPos(), 0u);
	}

	TEST(KelmFileReaders, Bits)
	{
		// Bits are taken from the high end: 0xB4 is 101 101 00, which gives 5, 5 and 0. The next
		// four bits, 1111, are -1 when read as signed.
		TextFile t(std::string("\xB4\xF0\x0F", 3));
		EXPECT_EQ(t.file.readUBits(3), 5u);
		EXPECT_EQ(t.file.readUBits(3), 5u);
		EXPECT_EQ(t.file.readUBits(2), 0u);
		EXPECT_EQ(t.file.readSBits(4), -1);
		// the rest of 0xF0 and the high part of 0x0F across a byte boundary
		EXPECT_EQ(t.file.readUBits(8), 0x00u);
		t.file.synchBits();
		EXPECT_EQ(t.file.readUBits(0), 0u);

		TextFile w(std::string("\x12\x34\x56\x78\x9A", 5));
		// The first 12 bits are 0x12 and the high half of 0x34; the low half is kept for the next
		// read. Later 0x78 stays positive, while 0x9A has its top bit set and becomes -102.
		EXPECT_EQ(w.file.readUBits(12), 0x123u);
		EXPECT_EQ(w.file.readUBits(12), 0x456u);
		EXPECT_EQ(w.file.readSBits(8), 0x78);
		EXPECT_EQ(w.file.readSBits(8), static_cast<int32_t>(0xFFFFFF9A));
	}

	TEST(KelmFileReaders, LittleEndianWords)
	{
		TextFile t(std::string("\x04\x03\x02\x01\x06\x05\x01\x02", 8));
		EXPECT_EQ(t.file.ReadDWORD_LE(), 0x01020304u);
		EXPECT_EQ(t.file.ReadWORD_LE(), 0x0506u);
		// Only 01 02 are left; the missing high bytes count as zero. The position still moves by
		// four, from 6 to 10, past the size of 8.
		EXPECT_EQ(t.file.ReadDWORD_LE(), 0x0201u);
		EXPECT_TRUE(t.file.isEof());
		EXPECT_EQ(t.file.getPos(), 10u);
		EXPECT_EQ(t.file.ReadDWORD_LE(), 0u);
		EXPECT_EQ(t.file.ReadWORD_LE(), 0u);
	}

	TEST(KelmFileReaders, EncodedUInt)
	{
		// Each byte carries seven bits, lowest group first, and its high bit says that more
		// follow: 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. Input that breaks off after 0x80
		// gives 0.
		struct { std::string bytes; uint32_t value; } cases[] = {
			{ std::string("\xE5\x8E\x26", 3), 624485u },
			{ std::string("\x7F", 1), 127u },
			{ std::string("\x80\x80\x80\x80\x80", 5), 0u },
			{ std::string("\x80", 1), 0u },
			{ std::string("\xFF\xFF\xFF\xFF\x0F", 5), 0xFFFFFFFFu },
		};
		for (const auto& c : cases)
		{
			TextFile t(c.bytes);
			EXPECT_EQ(t.file.ReadEncodedUInt(), c.value);
		}

		CKelmFile out;
		ASSERT_TRUE(out.OpenFile("<memory>", false));
		for (uint32_t value : { 300u, 0u, 127u, 128u, 624485u, 0xFFFFFFFFu })
		{
			// Going back to the start and cutting there empties the buffer, so the bytes of one
			// value do not mix with those of the last.
			out.SetFilePointer(0, 0);
			out.SetEndOfFile();
			int n = out.WriteEncodedUInt(value);
			std::string bytes(out.getBuffer(), static_cast<size_t>(out.getSize()));
			EXPECT_EQ(static_cast<size_t>(n), bytes.size());
			if (value == 300u)
			{
				// 300 is 2 * 128 + 44: the low group 0x2C gets the high bit and becomes 0xAC, then
				// 2 follows.
				EXPECT_EQ(bytes, std::string("\xAC\x02", 2));
			}
			TextFile back(bytes);
			EXPECT_EQ(back.file.ReadEncodedUInt(), value);
			// Being at the end shows that the reader used exactly the bytes the writer made.
			EXPECT_TRUE(back.file.isEof());
		}
	}
}
