/*
 * Tests the lowest layer of X file reading and its counterpart for writing: header checks, tokens,
 * numbers, quoted strings, MSZIP inflation and the exporter's bytes. Most tests put a header in
 * front of a short body, build an XFileParser on it and pull tokens or numbers until the data
 * ends. Header and compression errors already come from the parser's constructor, the others from
 * the read calls. The file string is kept in a variable beside the parser, since the parser is
 * given only a pointer and a size.
 */
#include "model/xfile/XFileExporter.h"
#include "model/xfile/XFileParser.h"

#include "XFileTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::Le16;
using KelmTest::Le32;

namespace
{
	// Stops at the first empty token, which is how the parser reports the end. Data that is cut
	// off or holds an unknown token code ends the same way, so such rows just yield fewer tokens.
	std::vector<std::string> AllTokens(const std::string& file)
	{
		XFileParser parser(file.data(), file.size());
		std::vector<std::string> tokens;
		for (std::string t = parser.GetNextToken(); !t.empty(); t = parser.GetNextToken())
			tokens.push_back(t);
		return tokens;
	}

	struct HeaderCase
	{
		const char* header;
		const char* error; // null: accepted
		bool binary;
		uint32_t floatSize;
		uint32_t line;
	};

	TEST(XFileHeader, HeadersAreCheckedAndDecoded)
	{
		// The line is 1 when a line break follows the header and 0 when the data ends there or is
		// binary. The float size is the header's bit count in bytes, 64 / 8 = 8. The format name
		// is case-sensitive, so TXT is refused. Rows with an error never use the three last
		// fields.
		const HeaderCase cases[] = {
			{"xof 0302txt 0032\n", nullptr, false, 4, 1},
			{"xof 0303txt 0032\r\n", nullptr, false, 4, 1},
			{"xof 0303txt 0032", nullptr, false, 4, 0},
			{"xof 0302bin 0064", nullptr, true, 8, 0},
			{"xof 0302TXT 0032\n", "Unsupported xfile format ", false, 0, 0},
			{"xof 0302txt 0016\n", "Unknown float size specified in xfile header.", false, 0, 0},
			{"xog 0302txt 0032\n", "Header mismatch, file is not an XFile.", false, 0, 0},
			{"xof 03", "Header mismatch, file is not an XFile.", false, 0, 0},
		};
		for (const HeaderCase& c : cases)
		{
			SCOPED_TRACE(c.header);
			const std::string file = c.header;
			if (c.error)
			{
				try
				{
					XFileParser parser(file.data(), file.size());
					// Reached only when the constructor didn't throw, which is the failure here.
					ADD_FAILURE() << "accepted";
				}
				catch (const DeadlyImportError& e)
				{
					EXPECT_STREQ(e.what(), c.error);
				}
				continue;
			}
			XFileParser parser(file.data(), file.size());
			EXPECT_EQ(parser.IsBinary(), c.binary);
			EXPECT_EQ(parser.GetFloatSize(), c.floatSize);
			EXPECT_EQ(parser.GetLineNumber(), c.line);
			EXPECT_EQ(parser.GetMajorVersion(), 3);
			// Nothing but the header was in the file, so an empty token shows that the header and
			// its line break were fully consumed.
			EXPECT_EQ(parser.GetNextToken(), "");
		}
	}

	struct TokenCase
	{
		std::string body;
		std::vector<std::string> tokens;
	};

	TEST(XFileTokens, TextAndBinaryTokens)
	{
		const std::string txt = "xof 0302txt 0032\n";
		const std::string bin = "xof 0302bin 0032";
		// Number and GUID tokens come back as placeholders such as <integer>, with their data
		// skipped, so the next token code is found. A binary string swallows the separator code 20
		// after it, which is why "hi" is followed directly by "}". Bytes above 0x7F belong to a
		// name and must not end it.
		const TokenCase cases[] = {
			{txt + "# comment line\n// another\n{\nabc;\n", {"{", "abc", ";"}},
			{txt + "Mesh name{1,2;}", {"Mesh", "name", "{", "1", ",", "2", ";", "}"}},
			// "//" starts a comment only where a token could start
			{txt + "<3D82AB5E-62DA-11CF-AB39-0020AF71E433> x//y\n", {"<3D82AB5E-62DA-11CF-AB39-0020AF71E433>", "x//y"}},
			{txt + "caf\xC3\xA9\x85z", {"caf\xC3\xA9\x85z"}},
			{bin + Le16(1) + Le32(3) + "abc" + Le16(10), {"abc", "{"}},
			{bin + Le16(2) + Le32(2) + "hi" + Le16(20) + Le16(11), {"hi", "}"}},
			{bin + Le16(3) + Le32(7) + Le16(5) + std::string(16, 'g') + Le16(31), {"<integer>", "<guid>", "template"}},
			{bin + Le16(6) + Le32(2) + Le32(1) + Le32(2) + Le16(7) + Le32(1) + Le32(0) + Le16(49), {"<int_list>", "<flt_list>", "string"}},
			// a name longer than the data, then an unknown code: both end the data
			{bin + Le16(1) + Le32(1000) + "abc", {}},
			{bin + Le16(4) + Le16(10), {}},
			{bin + Le16(52) + Le16(45), {"array", "UCHAR"}},
		};
		for (const TokenCase& c : cases)
		{
			SCOPED_TRACE(c.body);
			EXPECT_EQ(AllTokens(c.body), c.tokens);
		}
	}

	struct NumberCase
	{
		const char* text;
		std::vector<float> values;
	};

	TEST(XFileNumbers, TextFloatsWithSeparators)
	{
		// A comma directly followed by a digit is a decimal comma, so "1,5;" is one number; with a
		// space after it, "1, 5;" holds two. The printed forms of indefinite and NaN values read
		// as 0 instead of failing.
		const NumberCase cases[] = {
			{"1,5;", {1.5f}},
			{"1, 5;", {1.f, 5.f}},
			{"1.#IND00;", {0.f}},
			{"-1.#IND00;", {0.f}},
			{"1.#QNAN0,", {0.f}},
			{"1e2;", {100.f}},
			{"-2.25E-1;", {-0.225f}},
			{"+3.5;0.1234567890123456789;", {3.5f, 0.123456789f}},
		};
		for (const NumberCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			const std::string file = std::string("xof 0302txt 0032\n") + c.text;
			XFileParser parser(file.data(), file.size());
			// One parser reads all values of a row, so each read has to consume its own separator;
			// the empty token afterwards shows that none is left over.
			for (float expected : c.values)
				EXPECT_FLOAT_EQ(parser.ReadFloat(), expected);
			EXPECT_EQ(parser.GetNextToken(), "");
		}
	}

	TEST(XFileNumbers, BrokenTextNumbersThrow)
	{
		// Passes on whatever ReadFloat throws. Malformed digits raise standard exceptions and not
		// DeadlyImportError, so callers that catch only the latter don't see them.
		const auto read = [](const std::string& text) {
			const std::string file = "xof 0302txt 0032\n" + text;
			XFileParser parser(file.data(), file.size());
			parser.ReadFloat();
		};
		EXPECT_THROW(read(".5;"), std::invalid_argument);
		EXPECT_THROW(read("1.;"), std::invalid_argument);
		EXPECT_THROW(read("1e;"), std::invalid_argument);
		// Twenty nines are more than 64 bits can hold, which end at about 1.8 x 10^19.
		EXPECT_THROW(read("99999999999999999999;"), std::overflow_error);
		EXPECT_THROW(read("1 2"), DeadlyImportError); // no separator

		const std::string file = "xof 0302txt 0032\n-7;x;";
		XFileParser parser(file.data(), file.size());
		// The minus sign is accepted and the value wraps: -7 becomes 4294967289.
		EXPECT_EQ(parser.ReadInt(), static_cast<uint32_t>(-7));
		try
		{
			parser.ReadInt();
			ADD_FAILURE();
		}
		catch (const DeadlyImportError& e)
		{
			EXPECT_STREQ(e.what(), "Number expected.");
		}
	}

	TEST(XFileNumbers, BinaryListsCarryAcrossReads)
	{
		// A list of three integers, a single integer token and a list of one float. The float's
		// bytes are given with a length, because the literal starts with zeros that would
		// otherwise end it.
		const std::string file = "xof 0302bin 0032" + Le16(6) + Le32(3) + Le32(10) + Le32(11) + Le32(12) +
			Le16(3) + Le32(42) + Le16(7) + Le32(1) + std::string("\0\0\0\x3F", 4);
		XFileParser parser(file.data(), file.size());
		// The first read opens the list and the next two continue it without a new token, so the
		// parser remembers how many entries remain.
		EXPECT_EQ(parser.ReadInt(), 10u);
		EXPECT_EQ(parser.ReadInt(), 11u);
		EXPECT_EQ(parser.ReadInt(), 12u);
		EXPECT_EQ(parser.ReadInt(), 42u); // a single integer token, read afresh
		EXPECT_EQ(parser.ReadFloat(), 0.5f);
		EXPECT_EQ(parser.ReadInt(), 0u); // past the end: zero, no read outside
		EXPECT_TRUE(parser.IsEndOfFile());
	}

	TEST(XFileNumbers, BinaryDoublesNarrowToFloat)
	{
		// 2.5 is exact in both widths, so narrowing loses nothing and plain equality holds.
		double d = 2.5;
		std::string bits(reinterpret_cast<const char*>(&d), 8);
		const std::string file = "xof 0303bin 0064" + Le16(7) + Le32(1) + bits;
		XFileParser parser(file.data(), file.size());
		EXPECT_EQ(parser.ReadFloat(), 2.5f);
	}

	TEST(XFileStrings, QuotedStringsNeedQuoteAndSemicolon)
	{
		// The semicolon has to follow the closing quote at once; even a space between them is
		// refused. Text that runs out before or inside the string gives the same end-of-file
		// message.
		const struct
		{
			const char* text;
			const char* error;
		} cases[] = {
			{"\"a\\\\b.png\";", nullptr},
			{"a.png;", "Expected quotation mark."},
			{"\"a.png\" ;", "Expected quotation mark and semicolon at the end of a string."},
			{"\"a.png", "Unexpected end of file while parsing string"},
			{"  ", "Unexpected end of file while parsing string"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.text);
			const std::string file = std::string("xof 0302txt 0032\n") + c.text;
			XFileParser parser(file.data(), file.size());
			std::string out;
			if (!c.error)
			{
				parser.GetNextTokenAsString(out);
				// Both backslashes stay as they are in the file. Reducing them is left to the code
				// that reads texture names.
				EXPECT_EQ(out, "a\\\\b.png");
				continue;
			}
			try
			{
				parser.GetNextTokenAsString(out);
				ADD_FAILURE();
			}
			catch (const DeadlyImportError& e)
			{
				EXPECT_STREQ(e.what(), c.error);
			}
		}
	}

	TEST(XFileExporter, WritesNumbersAsListTokens)
	{
		std::ostringstream out;
		XFileExporter exporter(out);
		// Numbers of one kind are gathered before they are written, because a list token holds its
		// count ahead of its values. The two integers share one list with count 2, the float gets
		// its own, and the semicolon closes both off as code 20 (0x14).
		exporter.WriteInt(out, 1);
		exporter.WriteInt(out, 2);
		exporter.WriteFloat(out, 0.5f);
		EXPECT_TRUE(exporter.WriteToken(out, ";"));
		const unsigned char expected[] = {0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
			0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x14, 0x00};
		EXPECT_EQ(out.str(), "xof 0303bin 0032" + std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
	}

	TEST(XFileExporter, WritesNothingForEmptyNamesAndUnknownTexts)
	{
		std::ostringstream out;
		XFileExporter exporter(out);
		// An empty name and a text WriteToken doesn't know leave the stream unchanged; all it
		// holds is the header the constructor wrote.
		exporter.WriteName(out, "");
		EXPECT_FALSE(exporter.WriteToken(out, "template"));
		EXPECT_EQ(out.str(), "xof 0303bin 0032");
		exporter.WriteName(out, "Mesh");
		exporter.WriteString(out, "t.png");
		// The byte is widened as a signed char to a 32-bit integer, so 0xFF becomes 0xFFFFFFFF and
		// not 0x000000FF.
		exporter.WriteCharArray(out, "\xFF", 1);
		// Writes out the pending list; without it the integer from the char array would still be
		// missing from the stream.
		exporter.WriteIntAndFloatArray(out);
		EXPECT_EQ(out.str(), "xof 0303bin 0032" + Le16(1) + Le32(4) + "Mesh" + Le16(2) + Le32(5) + "t.png" + Le16(20) +
			Le16(6) + Le32(1) + Le32(0xFFFFFFFFu));
	}

	TEST(XFileMSZip, BlocksInflateWithDictionariesAndBadBlocksFail)
	{
		// Fifty words take 10 x 5 + 40 x 6 = 290 bytes, so 3000 take 17400, which makes five
		// blocks of up to 4096 bytes. Words cross block edges and later blocks need their
		// dictionary, so an error at a seam changes the token count or the last word, 2999 % 50 =
		// 49.
		std::string text;
		for (int i = 0; i < 3000; ++i)
			text += "tok" + std::to_string(i % 50) + " ";
		const std::string file = "xof 0302tzip0032" + KelmTest::MakeMSZip(text, 4096);
		std::vector<std::string> tokens = AllTokens(file);
		ASSERT_EQ(tokens.size(), 3000u);
		EXPECT_EQ(tokens.back(), "tok49");

		// One byte is too short for a block length. It is ignored, and the file reads as empty.
		EXPECT_TRUE(AllTokens("xof 0302tzip0032" + std::string(6, '\0') + "\x01").empty());
		// Building the parser is enough to get the error, since the blocks are inflated in its
		// constructor.
		const auto fails = [](const std::string& blocks) {
			const std::string f = "xof 0302bzip0032" + std::string(6, '\0') + blocks;
			try
			{
				XFileParser parser(f.data(), f.size());
			}
			catch (const DeadlyImportError& e)
			{
				return std::string(e.what());
			}
			return std::string();
		};
		EXPECT_EQ(fails(Le16(32786) + "CK" + "xx"), "X: Invalid offset to next MSZIP compressed block");
		EXPECT_EQ(fails(Le16(2) + "ZZ" + "xx"), "X: Unsupported compressed format, expected MSZIP header");
		// The low three bits of 0xFF mark a last block of the reserved type 3, which no deflate
		// stream may contain.
		EXPECT_EQ(fails(Le16(2) + "CK" + "\xFF\xFF"), "X: Failed to decompress MSZIP-compressed data");
	}
}
