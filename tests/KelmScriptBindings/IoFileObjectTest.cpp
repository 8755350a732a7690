// The file object handle: open modes, text and binary reads and writes.
#include "IoTestSupport.h"

#include "KelmScriptBindings/KelmFileObject.h"
#include "qel/runtime/QELHelper.h"

#include <lua.hpp>

#include <memory>

namespace
{
using IoTest::ScriptFixture;

class IoFileObjectTest : public ScriptFixture
{
};

TEST_F(IoFileObjectTest, OpenModes)
{
	WriteFile("a.txt", "12345");
	Run("local f = KelmIO.open(TEST_DIR..'a.txt', 'a'); f:WriteString('67'); f:close()");
	EXPECT_EQ("1234567", ReadFile("a.txt"));
	Run("local f = KelmIO.open(TEST_DIR..'a.txt', 'rw'); f:WriteString('ab'); f:close()");
	EXPECT_EQ("ab34567", ReadFile("a.txt"));
	Run("local f = KelmIO.open(TEST_DIR..'a.txt', 'w'); assert(f:GetFileSize() == 0); f:WriteString('new'); f:close()");
	EXPECT_EQ("new", ReadFile("a.txt"));
	Run("local f = KelmIO.open('rel.txt', 'w'); f:writeline('line'); f:close()");
	EXPECT_EQ("line\n", ReadFile("rel.txt"));

	const char* empty[] = {
		"KelmIO.open(TEST_DIR..'missing.txt', 'r')",
		"KelmIO.open(TEST_DIR..'a.txt', 'x')",
		"KelmIO.open(12, 'r')",
		"KelmIO.open(TEST_DIR..'a.txt', nil)",
		"KelmIO.KelmFileObject()",
	};
	for (const char* expression : empty)
		EXPECT_FALSE(lua.Get<bool>(std::string(expression) + ":IsValid()")) << expression;
	Run("local f = KelmIO.open(TEST_DIR..'a.txt', 'r'); assert(f:IsValid() and f:GetText() == 'new')");
}

TEST_F(IoFileObjectTest, BufferModeKeepsZeroBytes)
{
	Run("local f = KelmIO.open('a\\0b\\0c', 'buffer'); assert(f:GetFileSize() == 5); assert(f:ReadString(-1) == 'a\\0b\\0c')");
	Run("local f = KelmIO.open('abcdef', 'buffer'); assert(f:ReadString(2) == 'ab' and f:getpos() == 2 and f:ReadString(100) == 'cdef' and f:ReadString(1) == '')");
}

// A position a seek put before the start or past the end reads nothing, in memory and
// from a file alike; the sanitizer builds see that it is never added to the content's address.
TEST_F(IoFileObjectTest, ReadStringAtAPositionOutsideTheContentGivesNothing)
{
	WriteFile("s.txt", "abcdef");
	struct Case
	{
		const char* move;
		const char* read;
	};
	const Case cases[] = {
		{"f:seek(-1)", ""},
		{"f:seek(-2147483647)", ""},
		{"f:seekRelative(-2)", ""},
		{"f:seek(6)", ""},
		{"f:seek(2147483647)", ""},
		{"f:seek(4)", "ef"},
	};
	for (const char* open : {"KelmIO.open('abcdef', 'buffer')", "KelmIO.open(TEST_DIR..'s.txt', 'r')"})
	{
		for (const Case& c : cases)
		{
			const std::string read = std::string("(function() local f = ") + open + " " + c.move + " return f:ReadString(4) end)()";
			EXPECT_EQ(c.read, lua.Get<std::string>(read)) << open << " " << c.move;
		}
	}
}

struct TextCase
{
	const char* name;
	std::string bytes;
	std::string text;
};

TEST_F(IoFileObjectTest, GetTextHandlesByteOrderMarks)
{
	const TextCase cases[] = {
		{"plain", "hello", "hello"},
		{"utf8 mark", "\xEF\xBB\xBFhi \xC3\xA9", "hi \xC3\xA9"},
		{"only utf8 mark", "\xEF\xBB\xBF", ""},
		{"utf16 little-endian", std::string("\xFF\xFE" "A\0B\0", 6), "AB"},
		{"utf16 big-endian", std::string("\xFE\xFF\0A\0B", 6), "AB"},
		{"utf16 odd last byte", std::string("\xFF\xFE" "A\0B\0C", 7), "AB"},
		{"utf16 non-ascii", std::string("\xFF\xFE\xE9\x00\xAC\x20", 6), "\xC3\xA9\xE2\x82\xAC"},
		{"text ends at zero byte", std::string("ab\0cd", 5), "ab"},
	};
	for (const auto& c : cases)
	{
		WriteFile("t.txt", c.bytes);
		EXPECT_EQ(c.text, lua.Get<std::string>("KelmIO.open(TEST_DIR..'t.txt', 'r'):GetText()")) << c.name;
	}
}

TEST_F(IoFileObjectTest, GetTextRangeDoesNotMove)
{
	WriteFile("t.bin", "abcd");
	Run("f = KelmIO.open(TEST_DIR..'t.bin', 'r'); f:seek(1)");
	Run("assert(f:GetText(2, 3) == 'cd\\0')");
	Run("assert(f:getpos() == 1)");
	Run("assert(f:GetText(1, -1) == 'bcd' and f:GetText(4, -1) == '' and f:GetText(0, 0) == '')");
}

TEST_F(IoFileObjectTest, ReadBytesIntoTableOrString)
{
	WriteFile("t.bin", std::string("\x01\xFF\x00\x7F", 4));
	Run("local f = KelmIO.open(TEST_DIR..'t.bin', 'r'); local t = {}; local r = f:ReadBytes(3, t);"
		"assert(r == t and t[1] == 1 and t[2] == 255 and t[3] == 0 and t[4] == nil)");
	Run("local f = KelmIO.open(TEST_DIR..'t.bin', 'r'); local s = f:ReadBytes(3, nil); assert(s == '\\1\\255\\0')");
	Run("local f = KelmIO.open(TEST_DIR..'t.bin', 'r'); f:seek(2); assert(f:ReadBytes(4, nil) == '\\0\\127\\0\\0')");
	Run("local f = KelmIO.open(TEST_DIR..'t.bin', 'r'); assert(#f:ReadBytes(0, nil) == 4)");
}

TEST_F(IoFileObjectTest, BinaryValuesRoundTrip)
{
	Run(R"(
		local f = KelmIO.open(TEST_DIR..'v.bin', 'w')
		f:WriteFloat(1.5); f:WriteDouble(-2.25); f:WriteInt(-7); f:WriteUInt(4000000000)
		f:WriteShort(-2); f:WriteUShort(65535); f:WriteWord(-1); f:WriteChar(200); f:WriteByte(-1)
		assert(f:WriteBytes(3, {1, 258, -1}) == 3)
		f:close())");
	const std::string bytes = ReadFile("v.bin");
	ASSERT_EQ(4u + 8 + 4 + 4 + 2 + 2 + 2 + 1 + 1 + 3, bytes.size());
	EXPECT_EQ(std::string("\xFE\xFF", 2), bytes.substr(20, 2));
	EXPECT_EQ(std::string("\x01\x02\xFF", 3), bytes.substr(28, 3));
	Run(R"(
		local f = KelmIO.open(TEST_DIR..'v.bin', 'r')
		assert(f:ReadFloat() == 1.5); assert(f:ReadDouble() == -2.25); assert(f:ReadInt() == -7)
		assert(f:ReadUInt() == 4000000000)
		local p = f:getpos(); assert(f:ReadShort() == -2); f:seek(p); assert(f:ReadUShort() == 65534)
		assert(f:ReadUShort() == 65535); assert(f:ReadWord() == 65535)
		p = f:getpos(); assert(f:ReadChar() == -56); f:seek(p); assert(f:ReadByte() == 200)
		assert(f:ReadByte() == 255)
		f:seek(f:GetFileSize() - 1); assert(f:ReadByte() == 255); assert(f:ReadInt() == 0))");
}

TEST_F(IoFileObjectTest, WriteBytesRejectsBadInput)
{
	Run("f = KelmIO.open(TEST_DIR..'w.bin', 'w')");
	EXPECT_NE("", lua.Run("f:WriteBytes(2, {1, 'x'})"));
	EXPECT_NE("", lua.Run("f:WriteBytes(-1, {})"));
	EXPECT_NE("", lua.Run("f:WriteBytes(2000000000, {1, 2})"));
	Run("assert(f:readline() == nil and f:ReadString(3) == '')");
	Run("assert(f:WriteBytes(0, {}) == 0); f:close()");
	EXPECT_EQ("", ReadFile("w.bin"));
}

TEST_F(IoFileObjectTest, ReadlineSkipsEmptyAndCommentLines)
{
	WriteFile("l.txt", "a\r\n\n--x\nb");
	Run("local f = KelmIO.open(TEST_DIR..'l.txt', 'r'); assert(f:readline() == 'a'); assert(f:readline() == 'b'); assert(f:readline() == nil)");
}

TEST_F(IoFileObjectTest, ReadlineReturnsLongLinesWhole)
{
	const std::string longLine(600, 'x');
	const std::string exact(511, 'y');
	WriteFile("l.txt", longLine + "\n" + exact + "\nnext\n");
	Run("f = KelmIO.open(TEST_DIR..'l.txt', 'r')");
	EXPECT_EQ(longLine, lua.Get<std::string>("f:readline()"));
	// a line that exactly fills the buffer is not joined with the next one
	EXPECT_EQ(exact, lua.Get<std::string>("f:readline()"));
	EXPECT_EQ("next", lua.Get<std::string>("f:readline()"));
	Run("assert(f:readline() == nil)");
}

TEST_F(IoFileObjectTest, ReadlineKeepsDashesThatContinueALongLine)
{
	// "--" right where the reader's buffer is cut continues the line; a long comment is skipped whole
	const std::string head(511, 'a');
	WriteFile("l.txt", head + "--tail\n--" + std::string(600, 'c') + "\nnext\n");
	Run("f = KelmIO.open(TEST_DIR..'l.txt', 'r')");
	EXPECT_EQ(head + "--tail", lua.Get<std::string>("f:readline()"));
	EXPECT_EQ("next", lua.Get<std::string>("f:readline()"));
	Run("assert(f:readline() == nil)");
}

TEST_F(IoFileObjectTest, Base64OfSegment)
{
	WriteFile("b.bin", "0123456789");
	Run("f = KelmIO.open(TEST_DIR..'b.bin', 'r')");
	EXPECT_EQ("MDEyMzQ1Njc4OQ==", lua.Get<std::string>("f:GetBase64String()"));
	EXPECT_EQ(-1, lua.Get<int>("f:SetSegment(4, 0)"));
	EXPECT_EQ("NDU2Nzg5", lua.Get<std::string>("f:GetBase64String()"));
	Run("f:SetSegment(4, 1000)");
	EXPECT_EQ("NDU2Nzg5", lua.Get<std::string>("f:GetBase64String()"));
	Run("f:SetSegment(4, 2)");
	EXPECT_EQ("NDU=", lua.Get<std::string>("f:GetBase64String()"));
	Run("f:SetSegment(10, 0)");
	EXPECT_EQ("", lua.Get<std::string>("f:GetBase64String()"));
	Run("f:SetSegment(-5, 2)");
	EXPECT_EQ("", lua.Get<std::string>("f:GetBase64String()"));
}

TEST_F(IoFileObjectTest, LargeFileIsNotSilentlyEmptyInAMessage)
{
	std::string big(800 * 1024, 'z');
	auto file = std::make_shared<KelmEngine::CKelmFile>(big.data(), static_cast<int>(big.size()), true);
	KelmScripting::KelmFileObject handle(file);
	MarkLog();
	EXPECT_EQ(nullptr, handle.GetBase64String());
	EXPECT_NE(std::string::npos, NewLog().find("error:"));
	std::string out = "msg={file=";
	std::string error;
	EXPECT_FALSE(handle.AppendMessageValue(out, &error));
	EXPECT_EQ("msg={file=", out);
	EXPECT_NE("", error);

	KelmScripting::KelmFileObject small(std::make_shared<KelmEngine::CKelmFile>(big.data(), 3, true));
	out.clear();
	EXPECT_TRUE(small.AppendMessageValue(out));
	EXPECT_EQ("\"enp6\"", out);
}

TEST_F(IoFileObjectTest, CloseLeavesOtherCopiesWorking)
{
	WriteFile("c.txt", "abc");
	Run("f = KelmIO.open(TEST_DIR..'c.txt', 'r'); f:close(); assert(not f:IsValid() and f:getpos() == 0 and f:GetText() == nil)");
	Run("assert(f:GetText(0, 2) == '' and f:readline() == nil and f:ReadBytes(2, 'x') == 'x' and f:SetSegment(1, 1) == -1)");

	std::string bytes = "abc";
	KelmScripting::KelmFileObject a(std::make_shared<KelmEngine::CKelmFile>(bytes.data(), 3, true));
	KelmScripting::KelmFileObject b = a;
	a.close();
	EXPECT_FALSE(a.IsValid());
	ASSERT_TRUE(b.IsValid());
	EXPECT_STREQ("abc", b.GetText());
}

TEST_F(IoFileObjectTest, MemoryFileForWriting)
{
	Run("f = KelmIO.open('<memory>', 'w'); f:WriteString('hello'); assert(f:GetFileSize() == 5)");
	Run("f:seek(0); assert(f:ReadString(-1) == 'hello')");
}
TEST_F(IoFileObjectTest, FileObjectsInMessagesAreTheirBase64TextOrLeftOut)
{
	QEL::QELHelper::SetUserdataMessageWriter(&KelmScripting::KelmFileObject::WriteMessageValue);
	WriteFile("b.bin", "0123456789");
	WriteFile("big.bin", std::string(800 * 1024, 'z'));
	Run("t = {small = KelmIO.open(TEST_DIR..'b.bin', 'r'), big = KelmIO.open(TEST_DIR..'big.bin', 'r'), n = 1}");
	lua_getglobal(lua.L, "t");
	std::string text;
	MarkLog();
	ASSERT_TRUE(QEL::QELHelper::SerializeToSCode("msg", lua.L, -1, text));
	lua_pop(lua.L, 1);
	EXPECT_NE(std::string::npos, text.find("small=\"MDEyMzQ1Njc4OQ==\""));
	EXPECT_EQ(std::string::npos, text.find("big=")) << text;
	EXPECT_NE(std::string::npos, text.find("n=1"));
	EXPECT_NE(std::string::npos, NewLog().find("error:"));
	QEL::QELHelper::SetUserdataMessageWriter(nullptr);
}
} // namespace
