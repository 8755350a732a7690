// XML documents parsed into Lua tables.
#include "IoTestSupport.h"

namespace
{
using IoTest::ScriptFixture;

class XmlReaderTest : public ScriptFixture
{
protected:
	void TearDown() override
	{
		// The setting is changed without going through a Lua state, so it does not end with the
		// fixture's one. Turning it back on here keeps a test that fails halfway from changing how
		// later tests parse.
		KelmScripting::KelmXML::SetCondenseWhiteSpace(true);
		ScriptFixture::TearDown();
	}
};

TEST_F(XmlReaderTest, ElementsBecomeTables)
{
	// Children sit at 1, 2 and so on in document order, text as plain strings and elements as
	// tables. Attribute values stay strings, so x is '1' and not a number, and an element without
	// attributes has no attr table.
	Run(R"(
		local doc = KelmXML.LuaXML_ParseString('<a x="1" y="two">hi<b/></a>')
		local a = doc[1]
		assert(a.name == 'a' and a.attr.x == '1' and type(a.attr.x) == 'string' and a.attr.y == 'two')
		assert(a[1] == 'hi' and a[2].name == 'b' and a[2].attr == nil and a[3] == nil)
		assert(doc.name == nil and doc.attr == nil and doc[2] == nil))");
}

TEST_F(XmlReaderTest, CommentsAndDeclarationsTakeNoNumber)
{
	// A skipped node leaves no gap: b is the third node inside r but lands at index 2.
	Run(R"(
		local doc = KelmXML.LuaXML_ParseString('<?xml version="1.0"?><r><a/><!-- note --><b/></r>')
		assert(doc[1].name == 'r' and doc[2] == nil)
		assert(doc[1][1].name == 'a' and doc[1][2].name == 'b' and doc[1][3] == nil))");
}

TEST_F(XmlReaderTest, DocumentTypeIsAnUnknownNode)
{
	// Here the node does take an index, so the root element moves from doc[1] to doc[2].
	Run(R"(
		local doc = KelmXML.LuaXML_ParseString('<!DOCTYPE note><note>x</note>')
		assert(doc[1].name == 'unknown' and type(doc[1][1]) == 'string' and doc[1][1]:find('DOCTYPE'))
		assert(doc[2].name == 'note' and doc[2][1] == 'x'))");
}

TEST_F(XmlReaderTest, CDataIsText)
{
	Run("local doc = KelmXML.LuaXML_ParseString('<a><![CDATA[<raw> & text]]></a>'); assert(doc[1][1] == '<raw> & text')");
}

TEST_F(XmlReaderTest, WhiteSpaceCondensedAndKept)
{
	// The doubled backslashes leave the \n escapes to Lua, which turns them into real line breaks.
	// Get evaluates the expression anew, so the text is parsed again under the setting in force at
	// that moment.
	const std::string text = "KelmXML.LuaXML_ParseString('<a>one   \\n\\n  two</a>')[1][1]";
	Run("assert(KelmXML.IsWhiteSpaceCondensed() == true)");
	EXPECT_EQ("one two", lua.Get<std::string>(text));
	Run("KelmXML.SetCondenseWhiteSpace(false); assert(KelmXML.IsWhiteSpaceCondensed() == false)");
	EXPECT_EQ("one   \n\n  two", lua.Get<std::string>(text));
	Run("KelmXML.SetCondenseWhiteSpace(true)");
	EXPECT_EQ("one two", lua.Get<std::string>(text));
}

TEST_F(XmlReaderTest, ArgumentsThatAreNotText)
{
	// select('#') counts the results, which tells returning nothing from returning nil.
	Run("assert(select('#', KelmXML.LuaXML_ParseString({})) == 0)");
	Run("assert(select('#', KelmXML.LuaXML_ParseString(nil)) == 0)");
	// A number passes as text; "42" holds no element, so the table has no first child.
	Run("local doc = KelmXML.LuaXML_ParseString(42); assert(type(doc) == 'table' and doc[1] == nil)");
	EXPECT_NE("", lua.Run("KelmXML.LuaXML_ParseFile({})"));
}

TEST_F(XmlReaderTest, MalformedTextKeepsWhatWasParsed)
{
	Run("local doc = KelmXML.LuaXML_ParseString('<a><b>x</b><c'); assert(type(doc) == 'table')");
	Run("local doc = KelmXML.LuaXML_ParseString(''); assert(type(doc) == 'table' and next(doc) == nil)");
}

TEST_F(XmlReaderTest, ParseFileAndZippedFile)
{
	WriteFile("doc.xml", "<root><item k=\"v\"/></root>");
	Run("local doc = KelmXML.LuaXML_ParseFile(TEST_DIR..'doc.xml'); assert(doc[1].name == 'root' and doc[1][1].attr.k == 'v')");
	Run("assert(select('#', KelmXML.LuaXML_ParseFile(TEST_DIR..'missing.xml')) == 0)");
	// The archive has a single entry, and its XML is what both following scripts get, by file name
	// or through a string read from the opened file.
	Run("local z = KelmIO.CreateZip(TEST_DIR..'doc.zip', ''); z:ZipAddData('inner.xml', '<zipped n=\"1\"/>'); z:close()");
	Run("local doc = KelmXML.LuaXML_ParseFile(TEST_DIR..'doc.zip'); assert(doc[1].name == 'zipped' and doc[1].attr.n == '1')");
	Run("local f = KelmIO.open(TEST_DIR..'doc.zip', 'r'); local doc = KelmXML.LuaXML_ParseString(f:ReadString(-1)); assert(doc[1].name == 'zipped')");
}

TEST_F(XmlReaderTest, OpenerMakesANewTableEachCall)
{
	Run("local t = luaopen_luaxml and luaopen_luaxml() or nil");
	lua_pushcfunction(lua.L, &luaopen_luaxml);
	lua_setglobal(lua.L, "luaopen_luaxml");
	Run("local a, b = luaopen_luaxml(), luaopen_luaxml(); assert(a ~= b and a.LuaXML_ParseString and a.LuaXML_ParseFile and a.SetCondenseWhiteSpace == nil)");
}
TEST_F(XmlReaderTest, DeepNestingIsAScriptErrorNotACrash)
{
	// DEEP is a global so that the next script run in the same state can use it. The depth limit
	// must lie between the 5000 levels accepted below and these 200000.
	Run("DEEP = string.rep('<a>', 200000) .. string.rep('</a>', 200000)");
	const std::string error = lua.Run("KelmXML.LuaXML_ParseString(DEEP)");
	EXPECT_NE(std::string::npos, error.find("LuaXML_ParseNode : recursion too deep")) << error;
	Run("local doc = KelmXML.LuaXML_ParseString(string.rep('<a>', 5000) .. 'x' .. string.rep('</a>', 5000)); assert(doc[1][1][1].name == 'a')");
	// markup inside comments, CDATA and attribute values does not count as nesting
	Run("local junk = string.rep('<b>', 9000); local doc = KelmXML.LuaXML_ParseString('<r t=\"' .. string.rep('&lt;', 3) .. '\"><!--' .. junk .. '--><![CDATA[' .. junk .. ']]></r>');"
		"assert(doc[1].name == 'r' and doc[1][1] == junk)");
}
} // namespace
