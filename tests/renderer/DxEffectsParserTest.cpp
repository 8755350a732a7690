// The effect text parser: tagging, trees, values and the syntax-error messages
// on standard error.
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using namespace DxEffectsParser;

namespace
{
	// Keeps the return value next to the captured messages, because a failed parse shows itself in
	// both and a clean one must leave err empty.
	struct ParseResult
	{
		bool ok = false;
		std::string err;
	};

	/** Parses text named "fx" and returns the result with what went to stderr. */
	ParseResult Parse(const std::string& text, DxEffectsTree& tree)
	{
		// The driver ends with this call, but its results stay in the caller's tree, so tests read
		// code and techniques after it is gone.
		Driver driver(tree);
		// Capture has to start before the parse, and the matching GetCapturedStderr both ends it
		// and hands over the text. Googletest allows one stderr capture at a time, so a path that
		// skipped the second call would break the next Parse.
		testing::internal::CaptureStderr();
		ParseResult r;
		r.ok = driver.parse_string(text, "fx");
		r.err = testing::internal::GetCapturedStderr();
		return r;
	}

	// Runs the tagging step alone, without a tree or a parser, so its output can be compared as
	// plain text.
	std::string Tag(const std::string& text)
	{
		std::istringstream in(text);
		return Driver::InsertCodeBlockTag(in);
	}

	const char* kPass = "float4 f() { return 0; }\ntechnique T\n{\n pass P\n {\n";
	// The line break before the closing braces matters to the expected positions: a missing
	// semicolon after "ZFunc = 1" is noticed at the brace on the next line, 9.2.
	std::string InPass(const std::string& states) { return std::string(kPass) + states + "\n }\n}\n"; }
}

// Text that already has its tags comes back unchanged, empty text still gets both, and a last line
// without a line end gains one.
TEST(DxEffectsTagTest, TagLinesAddedOnlyWhereMissing)
{
	struct Case
	{
		const char* in;
		const char* out;
	} cases[] = {
		{"float x;\n  technique T {}\n", "//HLSL_CODE_BEGIN\nfloat x;\n//HLSL_CODE_END\n  technique T {}\n"},
		{"//HLSL_CODE_BEGIN\nfloat x;\n//HLSL_CODE_END\ntechnique T {}\n", "//HLSL_CODE_BEGIN\nfloat x;\n//HLSL_CODE_END\ntechnique T {}\n"},
		// only the lower-case word starts the technique part
		{"float x;\nTechnique T {}", "//HLSL_CODE_BEGIN\nfloat x;\nTechnique T {}\n//HLSL_CODE_END\n"},
		// a comment naming the word is code; a function name starting with it is not
		{"// technique\n\ttechniqueHelper();\n", "//HLSL_CODE_BEGIN\n// technique\n//HLSL_CODE_END\n\ttechniqueHelper();\n"},
		// a tag line with trailing text is no tag line
		{"//HLSL_CODE_BEGIN \n", "//HLSL_CODE_BEGIN\n//HLSL_CODE_BEGIN \n//HLSL_CODE_END\n"},
		{"", "//HLSL_CODE_BEGIN\n//HLSL_CODE_END\n"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Tag(c.in), c.out) << c.in;
}

TEST(DxEffectsParserTest, FullEffectGivesCodeTechniquesPassesAndStates)
{
	DxEffectsTree tree;
	// Mixes the spellings the parser has to tell apart: a state name used as an entry point, a
	// lower-case state name, an indexed state, a float with an f suffix and a dotted name with a
	// minus sign that stays one string.
	const std::string text =
		"float4x4 mWorld : world;\n"
		"/* block\n comment */ float4 vs(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
		"technique SimpleMesh_vs20_ps20\n{\n"
		"  pass P0\n  {\n"
		"    VertexShader = compile vs_2_0 vs();\n"
		"    PixelShader = compile ps_2_0 texture();\n"
		"    ZEnable = TRUE;\n"
		"    AlphaRef = 0.5;\n"
		"    StencilRef = 1.5f;\n"
		"    zfunc = 1;\n"
		"    Texture[2] = tex.main-1;\n"
		"    FogColor = float4<1, 0, 0.5, 1>;\n"
		"    FogStart = float2<1.25, 2>;\n"
		"    FogEnd = float3<1, 2, 3>;\n"
		"    CullMode = None;\n"
		"  }\n"
		"  pass P1 { }\n"
		"}\n"
		"technique Second { pass A { } }\n";
	const ParseResult r = Parse(text, tree);
	ASSERT_TRUE(r.ok) << r.err;
	EXPECT_EQ(r.err, "");
	// The block comment survives in the code, while the tag lines that enclosed it do not.
	EXPECT_EQ(tree.code.str(), "float4x4 mWorld : world;\n/* block\n comment */ float4 vs(float3 p : POSITION) : POSITION { return float4(p, 1); }\n");
	ASSERT_EQ(tree.techniques.size(), 2u);
	EXPECT_EQ(tree.techniques[0]->name, "SimpleMesh_vs20_ps20");
	EXPECT_EQ(tree.techniques[1]->name, "Second");
	ASSERT_EQ(tree.techniques[0]->passes.size(), 2u);
	EXPECT_TRUE(tree.techniques[0]->passes[1]->states.empty());
	const auto& states = tree.techniques[0]->passes[0]->states;
	struct Expected
	{
		const char* name;
		// The number in square brackets after the state name, as in Texture[2]; -1 when there is
		// none.
		int index;
		int type;
		const char* text;
	} expected[] = {
		{"VertexShader", -1, StateAssignmentValue::Compile, "Target:vs_2_0 EntryPoint:vs"},
		{"PixelShader", -1, StateAssignmentValue::Compile, "Target:ps_2_0 EntryPoint:texture"},
		{"ZEnable", -1, StateAssignmentValue::Boolean, "TRUE"},
		{"AlphaRef", -1, StateAssignmentValue::Float, "0.5"},
		{"StencilRef", -1, StateAssignmentValue::Float, "1.5"},
		{"zfunc", -1, StateAssignmentValue::Integer, "1"},
		{"Texture", 2, StateAssignmentValue::String, "tex.main-1"},
		{"FogColor", -1, StateAssignmentValue::Float4, "float4<1,0,0.5,1>"},
		{"FogStart", -1, StateAssignmentValue::Float2, "float2<1.25,2>"},
		{"FogEnd", -1, StateAssignmentValue::Float3, "float3<1,2,3>"},
		{"CullMode", -1, StateAssignmentValue::String, "None"},
	};
	// Must stop the test on a mismatch, since the loop indexes expected by the size of states.
	ASSERT_EQ(states.size(), std::size(expected));
	for (size_t i = 0; i < states.size(); ++i)
	{
		EXPECT_EQ(states[i]->name, expected[i].name);
		EXPECT_EQ(states[i]->index, expected[i].index) << expected[i].name;
		ASSERT_NE(states[i]->value, nullptr);
		EXPECT_EQ(states[i]->value->GetType(), expected[i].type) << expected[i].name;
		EXPECT_EQ(states[i]->value->ToString(), expected[i].text);
	}
}

TEST(DxEffectsParserTest, SyntaxErrorMessages)
{
	struct Case
	{
		// Owns its text, unlike the tag cases, because InPass returns temporaries that a plain
		// pointer would outlive.
		std::string text;
		std::string message;
	} cases[] = {
		{"float x;\nTechnique T { pass P { } }\n", "fx:5.1: syntax error, unexpected END, expecting TECHNIQUE\n"},
		{"float x;\n", "fx:4.1: syntax error, unexpected END, expecting TECHNIQUE\n"},
		{"technique T\n{\n}\n", "fx:5.1: syntax error, unexpected '}', expecting PASS\n"},
		{"technique T { pass { } }\n", "fx:3.20: syntax error, unexpected '{', expecting IDENTIFIER\n"},
		{"technique T { pass texture { } }\n", "fx:3.20-26: syntax error, unexpected STATE_NAME, expecting IDENTIFIER\n"},
		{InPass("ZFunc = -1;"), "fx:8.9: syntax error, unexpected $undefined\n"},
		{InPass("AlphaRef = 1e5;"), "fx:8.13-14: syntax error, unexpected IDENTIFIER, expecting ';'\n"},
		{InPass("ZFunc = 1"), "fx:9.2: syntax error, unexpected '}', expecting ';'\n"},
		{InPass("VertexShader = compile vs_2_0 vs(1);"), "fx:8.34: syntax error, unexpected INTEGER, expecting ')'\n"},
		{InPass("Texture = <tex>;"), "fx:8.11: syntax error, unexpected '<'\n"},
		{InPass("Bogus = 1;"), "fx:8.1-5: syntax error, unexpected IDENTIFIER, expecting '}'\n"},
		{"technique T { pass P { } }\nextra\n", "fx:4.1-5: syntax error, unexpected IDENTIFIER, expecting END\n"},
		{InPass("ZFunc = \xC3\xA9;"), "fx:8.9: syntax error, unexpected END\n"},
	};
	for (const Case& c : cases)
	{
		DxEffectsTree tree;
		const ParseResult r = Parse(c.text, tree);
		EXPECT_FALSE(r.ok) << c.text;
		EXPECT_EQ(r.err, c.message) << c.text;
		// Holds even for the cases with valid code before the error: code reaches the tree only
		// when the whole parse succeeds.
		EXPECT_EQ(tree.code.str(), "");
	}
}

TEST(DxEffectsParserTest, AcceptedEdgeInputs)
{
	// a byte of 128 or more after the last technique ends the input
	DxEffectsTree tree;
	// Here the grammar is already complete, so the early end is accepted; the same byte inside an
	// assignment is an unexpected END. The space after the escape is needed, because the "a" of
	// "anything" would otherwise be read as another hex digit.
	ParseResult r = Parse("float x;\ntechnique T { pass P { } }\n\xC3\xA9 anything", tree);
	EXPECT_TRUE(r.ok) << r.err;
	EXPECT_EQ(tree.code.str(), "float x;\n");

	// carriage-return line ends: an empty code line after each line
	DxEffectsTree crlf;
	r = Parse("float x;\r\nfloat y;\r\ntechnique T\r\n{ pass P { ZEnable = true; } }\r\n", crlf);
	EXPECT_TRUE(r.ok) << r.err;
	EXPECT_EQ(crlf.code.str(), "float x;\n\nfloat y;\n\n");

	// a failed parse keeps the finished techniques and no code
	DxEffectsTree partial;
	// Technique B fails for want of a pass, by which time A is complete and already in the tree.
	r = Parse("technique A { pass P { } }\ntechnique B { }\n", partial);
	EXPECT_FALSE(r.ok);
	ASSERT_EQ(partial.techniques.size(), 1u);
	EXPECT_EQ(partial.techniques[0]->name, "A");
}

// The false return is the sole sign of a file that cannot be opened, so a caller who wants a
// message has to write it.
TEST(DxEffectsParserTest, ParseFileThatCannotBeOpenedFailsSilently)
{
	DxEffectsTree tree;
	Driver driver(tree);
	testing::internal::CaptureStderr();
	EXPECT_FALSE(driver.parse_file("/nonexistent/effect.fx"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DxEffectsParserTest, HugeNumbersConvertWithoutOverflow)
{
	// About a million digits, far beyond any numeric type, so the conversion has to saturate:
	// integers stop at the largest 32-bit value and floats become infinite. 4294967296 is 2 to the
	// power 32, which would come out as 0 if it were merely cut to 32 bits.
	const std::string digits(1 << 20, '9');
	DxEffectsTree tree;
	ParseResult r = Parse(InPass("ZFunc = " + digits + ";\nAlphaRef = " + digits + ".5;\nStencilRef = 4294967296;"), tree);
	// Shortens the message, which might otherwise repeat a very long input.
	ASSERT_TRUE(r.ok) << r.err.substr(0, 200);
	const auto& states = tree.techniques[0]->passes[0]->states;
	ASSERT_EQ(states.size(), 3u);
	EXPECT_EQ(states[0]->value->ToString(), "2147483647");
	EXPECT_EQ(states[1]->value->ToString(), "inf");
	EXPECT_EQ(states[2]->value->ToString(), "2147483647");
}

TEST(DxEffectsParserTest, LongPassKeepsEveryAssignmentInOrder)
{
	// Each value equals its position, so a reversed list would show 99999 at the front, and a lost
	// or doubled entry would change the size.
	std::string states;
	for (int i = 0; i < 100000; ++i)
		states += "StencilRef = " + std::to_string(i) + ";\n";
	DxEffectsTree tree;
	const ParseResult r = Parse(InPass(states), tree);
	ASSERT_TRUE(r.ok);
	const auto& parsed = tree.techniques[0]->passes[0]->states;
	ASSERT_EQ(parsed.size(), 100000u);
	EXPECT_EQ(parsed.front()->value->ToString(), "0");
	EXPECT_EQ(parsed.back()->value->ToString(), "99999");
}
