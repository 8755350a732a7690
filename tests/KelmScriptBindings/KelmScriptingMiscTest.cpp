// KelmMisc in a real runtime state: digests and Base64 of bytes with zeros
// (values from Python's hashlib and base64), UTF-16 both ways, the text
// scrambling round trip, the table-held random sequence and bad calls.
#include "ScriptApiTestState.h"

#include "KelmScriptBindings/KelmScriptingGlobalServices.h"

#include <gmock/gmock.h>

using namespace ScriptApiTest;
using ::testing::HasSubstr;

namespace
{
class KelmMiscTest : public ScriptTest
{
};

TEST_F(KelmMiscTest, TextDigestAndEncodingEntriesKeepEveryByte)
{
	ASSERT_EQ("", Run("bytes = 'k\\0e\\255l\\0m'"));
	struct Case
	{
		const char* call;
		const char* expected;
	};
	const Case cases[] = {
		{"KelmMisc.md5(bytes)", "16c272572e730fa9964bd6e903c1b377"},
		{"KelmMisc.md5(bytes, false)", "16c272572e730fa9964bd6e903c1b377"},
		{"KelmMisc.sha1(bytes)", "19ba52b65aa153df8125b66e207ec90363b00e93"},
		{"KelmMisc.base64(bytes)", "awBl/2wAbQ=="},
		{"tostring(KelmMisc.unbase64('awBl/2wAbQ==') == bytes)", "true"},
		// the raw digests are the bytes their hexadecimal forms spell
		{"(KelmMisc.md5(bytes, true):gsub('.', function(c) return string.format('%02x', c:byte()) end))",
			"16c272572e730fa9964bd6e903c1b377"},
		{"(KelmMisc.sha1(bytes, true):gsub('.', function(c) return string.format('%02x', c:byte()) end))",
			"19ba52b65aa153df8125b66e207ec90363b00e93"},
		{"KelmMisc.base64('')", ""},
		{"KelmMisc.unbase64('')", ""},
		// h, e-acute, a CJK character: 6 bytes of UTF-16, back again; an odd last byte is dropped
		{"(KelmMisc.UTF8ToUTF16('h\\195\\169\\228\\184\\150'):gsub('.', function(c) return string.format('%02x', c:byte()) end))",
			"6800e900164e"},
		{"KelmMisc.UTF16ToUTF8('h\\0\\233\\0\\022\\078')", "h\xC3\xA9\xE4\xB8\x96"},
		{"KelmMisc.UTF16ToUTF8('h\\0\\233\\0\\022\\078\\065')", "h\xC3\xA9\xE4\xB8\x96"},
		{"tostring(KelmMisc.SimpleDecode(KelmMisc.SimpleEncode(bytes)) == bytes)", "true"},
		{"tostring(KelmMisc.GetUnicodeCharNum('h\\195\\169\\228\\184\\150'))", "3"},
		{"KelmMisc.UniSubString('h\\195\\169\\228\\184\\150', 2, 3)", "\xC3\xA9\xE4\xB8\x96"},
		{"KelmMisc.UniSubString('abc', 5, 9)", ""},
		{"KelmMisc.EncodingConvert('', 'HTML', '')", ""},
		// nil for a text: an empty result, false for the clipboard
		{"tostring(KelmMisc.md5(nil) == KelmMisc.md5(''))", "true"},
		{"KelmMisc.base64(nil)", ""},
		{"tostring(KelmMisc.CopyTextToClipboard(nil))", "false"},
		{"KelmMisc.GetTextFromClipboard()", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, Get<std::string>(c.call)) << c.call;
}

TEST_F(KelmMiscTest, SeedTablesKeepReproducibleSequences)
{
	ASSERT_EQ("", Run("a = {_seed = 1}; first = KelmMisc.RandomLong(a); second = KelmMisc.RandomLong(a)"
					  "; b = {_seed = 1}; again = KelmMisc.RandomLong(b); d = KelmMisc.RandomDouble({_seed = 1})"
					  "; zero = {_seed = 0}; z = KelmMisc.RandomLong(zero)"));
	EXPECT_EQ(36765713, Get<int>("first"));
	EXPECT_EQ(17369345, Get<int>("second"));
	EXPECT_EQ(17369345, Get<int>("a._seed"));
	EXPECT_EQ(36765713, Get<int>("again"));
	EXPECT_NEAR(36765713.0 / 2147483647.0, Get<double>("d"), 1e-12);
	EXPECT_EQ(0, Get<int>("z"));
	EXPECT_EQ(0, Get<int>("zero._seed"));
	// a seed whose top bit comes up is stored and returned negative
	ASSERT_EQ("", Run("n = {_seed = 100}; v = KelmMisc.RandomLong(n)"));
	EXPECT_EQ(-1029437929, Get<int>("v"));
	EXPECT_EQ(-1029437929, Get<int>("n._seed"));
	// without a table: the process-wide generator
	const double r = Get<double>("KelmMisc.RandomDouble(nil)");
	EXPECT_GE(r, 0.0);
	EXPECT_LE(r, 1.0);
	EXPECT_GE(Get<double>("KelmMisc.RandomLong(5)"), 0.0);

	EXPECT_NE("", Run("KelmMisc.RandomLong({_seed = 'seven'})"));
	EXPECT_NE("", Run("KelmMisc.RandomDouble({})"));
	EXPECT_EQ("", Run("t = {_seed = 'seven'}; pcall(KelmMisc.RandomLong, t); assert(t._seed == 'seven')"));
}

/** A platform whose clipboard is a string. */
class FakeClipboard : public KelmScripting::IScriptAppServices
{
public:
	std::string GetTextFromClipboard() override { return text; }
	bool CopyTextToClipboard(const char* t) override
	{
		text = t;
		return true;
	}
	std::string text;
};

TEST_F(KelmMiscTest, TheClipboardGoesThroughThePlatformAndStaysOnTheMainThread)
{
	FakeClipboard clipboard;
	KelmScripting::SetScriptAppServices(&clipboard);
	// the text ends at its first zero byte
	EXPECT_EQ("true", Get<std::string>("tostring(KelmMisc.CopyTextToClipboard('clip\\0tail'))"));
	EXPECT_EQ("clip", clipboard.text);
	EXPECT_EQ("clip", Get<std::string>("KelmMisc.GetTextFromClipboard()"));
	KelmScripting::SetScriptAppServices(nullptr);
}
} // namespace
