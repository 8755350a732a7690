// HLSL to GLSL translation without GL: the ten built-in effects parse with
// their technique and pass counts and every pass translates to GLSL 1.20 that
// glslangValidator accepts; names, swizzles, uniform lists and failures.
#include "EffectTestTables.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "renderer/EffectManager.h"
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"
#include "renderer/effects/HlslToGlsl.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace KelmEngine;
using namespace std::string_view_literals;

namespace
{
	/** True when glslangValidator accepts the text as a shader of that stage. */
	bool ValidatorAccepts(const std::string& glsl, const char* extension)
	{
		// glslangValidator picks the shader stage from the file's extension, so callers pass
		// "vert" or "frag". The process id keeps parallel test runs from overwriting each other's
		// file.
		const std::string path = "/tmp/kelm_hlsl_" + std::to_string(getpid()) + "." + extension;
		std::ofstream(path) << glsl;
		const std::string command = "glslangValidator " + path + " > /dev/null 2>&1";
		// Only the exit status counts, as the output is discarded. A validator that isn't
		// installed therefore looks the same as a rejected shader.
		const int status = std::system(command.c_str());
		std::remove(path.c_str());
		return status == 0;
	}

	// Registers the resources on each call, so a test can use it without any set-up and in any
	// order. A resource that is missing or empty gives an empty string, which callers can check.
	std::string EmbeddedText(const char* name)
	{
		CStaticInitRes::StaticInit();
		CKelmFile file(name);
		return file.isEof() || !file.getBuffer() ? std::string() : std::string(file.getBuffer(), (size_t)file.getSize());
	}

	// Each uniform is here for a reason: tint is used only by the vertex stage, tex0Sampler only
	// by the pixel stage, and sharedValue by both. Multiplying sharedValue by 0.0 makes the vertex
	// stage refer to it without moving the position.
	const char* const kLitEffect = R"(
float4x4 mWorldViewProj : worldviewprojection;
float4 tint;
float4 sharedValue : ConstVector0;
sampler tex0Sampler : register(s0);
struct VIn { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VOut vs(VIn i) { VOut o; o.pos = mul(i.pos, mWorldViewProj) + sharedValue * 0.0; o.color = i.color * tint; o.uv = i.uv; return o; }
float4 ps(VOut i) : COLOR { return tex2D(tex0Sampler, i.uv) * i.color + sharedValue; }
)";
}

TEST(HlslToGlslTest, BuiltinEffectsParseAndEveryPassTranslatesToValidGlsl120)
{
	for (const KelmTest::BuiltinEffectCase& c : KelmTest::BuiltinEffectCases())
	{
		SCOPED_TRACE(c.resource);
		const std::string text = EmbeddedText(c.resource);
		// Without this check a resource that failed to load would show up later as a confusing
		// parse failure.
		ASSERT_FALSE(text.empty());
		DxEffectsTree tree;
		DxEffectsParser::Driver driver(tree);
		ASSERT_TRUE(driver.parse_string(text, c.resource));
		// Must stop the test on a mismatch, since t indexes both lists in the loop below.
		ASSERT_EQ(tree.techniques.size(), c.passesPerTechnique.size());
		// One code text serves all passes of the effect; a pass only chooses which functions in it
		// are the entry points.
		const std::string code = tree.code.str();
		for (size_t t = 0; t < tree.techniques.size(); ++t)
		{
			ASSERT_EQ((int)tree.techniques[t]->passes.size(), c.passesPerTechnique[t]);
			for (const auto& pass : tree.techniques[t]->passes)
			{
				// Index 0 takes the VertexShader state and index 1 the other compile state. States
				// with plain values, such as FogEnable, are passed over, and the type check is
				// what makes the cast to StateCompileValue valid.
				std::string entries[2];
				for (const auto& s : pass->states)
					if (s->value && s->value->GetType() == DxEffectsParser::StateAssignmentValue::Compile)
						entries[s->name == "VertexShader" ? 0 : 1] =
							static_cast<DxEffectsParser::StateCompileValue*>(s->value.get())->GetEntryPoint();
				// Both stages of a pass add to the same list, as they end up in one GL program.
				std::vector<UniformInfo> uniforms;
				std::string vs, fs;
				ASSERT_TRUE(hlsl2glsl(code, entries[0], EShLangVertex, ETargetGLSL_110, vs, uniforms)) << entries[0];
				ASSERT_TRUE(hlsl2glsl(code, entries[1], EShLangFragment, ETargetGLSL_110, fs, uniforms)) << entries[1];
				// rfind with position 0 can match only at the very start, so this means "begins
				// with". The version directive has to come first in a GLSL text, and it is 120
				// although the requested target is ETargetGLSL_110.
				EXPECT_EQ(vs.rfind("#version 120\n", 0), 0u);
				EXPECT_TRUE(ValidatorAccepts(vs, "vert")) << vs;
				EXPECT_TRUE(ValidatorAccepts(fs, "frag")) << fs;
				EXPECT_NE(vs.find("attribute vec4 a_position;"), std::string::npos);
			}
		}
	}
}

TEST(HlslToGlslTest, TranslationsStartedAheadAreThoseMadeInPlaceForEveryThreadThatAsks)
{
	// every entry of the built-in effects, and one that fails
	std::vector<HlslTranslationRequest> requests;
	for (const KelmTest::BuiltinEffectCase& c : KelmTest::BuiltinEffectCases())
	{
		DxEffectsTree tree;
		DxEffectsParser::Driver driver(tree);
		ASSERT_TRUE(driver.parse_string(EmbeddedText(c.resource), c.resource)) << c.resource;
		// The requests of one effect share this copy of the code, and the shared pointer keeps it
		// alive after the tree is destroyed at the end of the iteration.
		auto code = std::make_shared<const std::string>(tree.code.str());
		for (const auto& tech : tree.techniques)
			for (const auto& pass : tech->passes)
				for (const auto& s : pass->states)
					if (s->value && s->value->GetType() == DxEffectsParser::StateAssignmentValue::Compile)
						requests.push_back({code, static_cast<DxEffectsParser::StateCompileValue*>(s->value.get())->GetEntryPoint(),
							s->name == "VertexShader" ? EShLangVertex : EShLangFragment});
	}
	// Kept last so that inPlace.back() below is the failing one.
	requests.push_back({std::make_shared<const std::string>("float4 ps( : COLOR { return 1; }"), "ps", EShLangFragment});

	// Holds what a caller can observe of one translation. The comparison includes the order of the
	// uniforms, so a result with the same names in another order counts as different.
	struct Translated
	{
		bool ok = false;
		std::string glsl;
		std::vector<std::string> uniforms;
		bool operator==(const Translated& o) const { return ok == o.ok && glsl == o.glsl && uniforms == o.uniforms; }
	};
	auto translate = [](const HlslTranslationRequest& r) {
		Translated t;
		std::vector<UniformInfo> uniforms;
		// A marker that a failed translation has to leave alone, which makes an overwritten output
		// visible in the comparison.
		t.glsl = "untouched";
		t.ok = hlsl2glsl(*r.code, r.entry, r.stage, ETargetGLSL_110, t.glsl, uniforms);
		for (const UniformInfo& u : uniforms)
			t.uniforms.push_back(u.name + " " + u.type + " " + u.semantic);
		return t;
	};
	// The results made in place are the reference for the second round, so they shouldn't depend
	// on translations that earlier tests asked for.
	ForgetHlslTranslations();
	std::vector<Translated> inPlace;
	for (const HlslTranslationRequest& r : requests)
		inPlace.push_back(translate(r));
	ASSERT_FALSE(inPlace.back().ok);
	EXPECT_EQ(inPlace.back().glsl, "untouched");

	// started ahead, then asked for at once by threads that each go through the list from
	// another place while the translations are still under way
	ForgetHlslTranslations();
	// Returns to the test while work may still be under way, so the threads below can ask for a
	// translation before, during or after its making.
	TranslateHlslAhead(requests);
	const size_t threads = 4;
	// All rows get their full size before a thread starts. Each thread then writes only to its own
	// row and nothing is resized, so no lock is needed.
	std::vector<std::vector<Translated>> asked(threads, std::vector<Translated>(requests.size()));
	std::vector<std::thread> askers;
	// The thread's number is captured by value because the loop goes on changing it. The rest is
	// captured by reference, which holds because the threads are joined before those variables go
	// away.
	for (size_t a = 0; a < threads; ++a)
		askers.emplace_back([&, a] {
			for (size_t i = 0; i < requests.size(); ++i)
			{
				// Spreads the starting points evenly and wraps at the end of the list. With 39
				// requests, for example, the four threads start at 0, 9, 19 and 29, and each still
				// visits all 39.
				const size_t at = (i + a * requests.size() / threads) % requests.size();
				asked[a][at] = translate(requests[at]);
			}
		});
	// The results may be read only after all threads have finished.
	for (std::thread& t : askers)
		t.join();
	for (size_t a = 0; a < threads; ++a)
		for (size_t i = 0; i < requests.size(); ++i)
			EXPECT_TRUE(asked[a][i] == inPlace[i]) << "thread " << a << ": " << requests[i].entry;
}

TEST(HlslToGlslTest, StaticInitRegistersTheTenResourcesOnce)
{
	CStaticInitRes::StaticInit();
	for (const KelmTest::BuiltinEffectCase& c : KelmTest::BuiltinEffectCases())
		EXPECT_TRUE(CFileUtils::DoesResFileExist(c.resource)) << c.resource;
	// Taken between the two calls of StaticInit, so the comparison at the end shows whether
	// registering again changes the text.
	const std::string before = EmbeddedText(":IDR_FX_SKYDOME");
	EXPECT_NE(before.find("technique"), std::string::npos);
	CStaticInitRes::StaticInit();
	EXPECT_EQ(EmbeddedText(":IDR_FX_SKYDOME"), before);
}

TEST(HlslToGlslTest, NamesSwizzlesAndUniformLists)
{
	std::vector<UniformInfo> uniforms;
	std::string vs, fs;
	// The same uniforms list goes into both calls, so it ends up describing the whole program, not
	// one stage.
	ASSERT_TRUE(hlsl2glsl(kLitEffect, "vs", EShLangVertex, ETargetGLSL_110, vs, uniforms));
	ASSERT_TRUE(hlsl2glsl(kLitEffect, "ps", EShLangFragment, ETargetGLSL_110, fs, uniforms));

	// COLOR0 reads a_color swizzled once in the vertex stage; the pixel stage is not swizzled.
	EXPECT_NE(vs.find("attribute vec4 a_color;"), std::string::npos);
	// Finds the first swizzle and then searches on from the next character. This tells a single
	// swizzle from a doubled one, and two .bgra swizzles in a row would exchange red and blue
	// twice and so cancel out.
	size_t first = vs.find(".bgra");
	ASSERT_NE(first, std::string::npos);
	EXPECT_EQ(vs.find(".bgra", first + 1), std::string::npos);
	EXPECT_EQ(fs.find(".bgra"), std::string::npos);
	EXPECT_NE(vs.find("attribute vec2 a_texCoord;"), std::string::npos);
	// varyings agree across stages; samplers and uniforms keep their HLSL names
	EXPECT_NE(vs.find("varying vec2 kelm_TEXCOORD0;"), std::string::npos);
	EXPECT_NE(fs.find("varying vec2 kelm_TEXCOORD0;"), std::string::npos);
	EXPECT_NE(fs.find("uniform sampler2D tex0Sampler;"), std::string::npos);
	EXPECT_NE(vs.find("uniform mat4 mWorldViewProj;"), std::string::npos);
	// HLSL's mul(i.pos, mWorldViewProj) has the vector on the left, while the GLSL text has the
	// matrix on the left. Checking the written order catches a transposed transform that would
	// still compile.
	EXPECT_NE(vs.find("mWorldViewProj * a_position"), std::string::npos);

	struct Expected
	{
		const char* name;
		const char* semantic;
		const char* type;
	};
	// The list can be complete only if both stages contributed: tint comes from the vertex stage
	// and tex0Sampler from the pixel stage. A uniform without a semantic reports an empty string.
	const Expected expected[] = {{"mWorldViewProj", "worldviewprojection", "mat4"}, {"tint", "", "vec4"},
		{"sharedValue", "ConstVector0", "vec4"}, {"tex0Sampler", "", "sampler2D"}};
	for (const Expected& e : expected)
	{
		int count = 0;
		for (const UniformInfo& u : uniforms)
			if (u.name == e.name)
			{
				++count;
				EXPECT_EQ(u.semantic, e.semantic) << e.name;
				EXPECT_EQ(u.type, e.type) << e.name;
			}
		EXPECT_EQ(count, 1) << e.name; // used by both stages, listed once
	}
}

TEST(HlslToGlslTest, FailuresLogAndLeaveTheArgumentsAsTheyWere)
{
	// The code is a string_view because one case contains NUL bytes. Its sv suffix keeps the full
	// length, where a plain C string would end at the first NUL and test a different text.
	const struct
	{
		const char* name;
		std::string_view code;
		const char* entry;
	} cases[] = {
		{"syntax error", "float4 ps( : COLOR { return 1; }", "ps"},
		{"unknown entry", "float4 ps() : COLOR { return float4(1,1,1,1); }", "missing"},
		{"undeclared name", "float4 ps() : COLOR { return nothing; }", "ps"},
		{"global declared twice", "float4x4 m; float4 m; float4 ps() : COLOR { return m; }", "ps"},
		{"global declared again with its struct", "float p; struct S { float4 a; } p; float4 ps() : COLOR { return 1; }", "ps"},
		{"global declared again with an unnamed struct", "float q; struct { float4 a; } q; float4 ps() : COLOR { return 1; }", "ps"},
		{"global named like a struct", "struct S { float a; }; float S; float g; float4 ps() : COLOR { return g; }", "ps"},
		{"prototype followed by more text", "sampler s; float4 v(float4 i) : COLOR s; float4 ps() : COLOR { return 1; }", "ps"},
		{"stray text before a function", "struct A { float4 c; }; A vs A i) { return (A)0; } float4 ps(A i) : COLOR { return 1; }", "ps"},
		{"stray closing bracket in a global", "float4 g ]; float4 ps() : COLOR { return g; }", "ps"},
		{"second declarator of a struct", "struct S { float a; } m, r; float r; float4 ps() : COLOR { return 1; }", "ps"},
		{"malformed global", "float4x4 m : a b; float4 x m float4 ps() : COLOR { return 1; }", "ps"},
		{"unnamed entry parameter", "struct V { float4 c : COLOR0; }; float4 ps(V : input) : COLOR { return 1; }", "ps"},
		{"unnamed parameter of the first of two entry functions",
			"struct V { float4 c : COLOR0; }; float4 ps(V : i) : COLOR { return 1; } float4 ps() : COLOR { return 1; }", "ps"},
		{"unnamed second parameter", "float4 main(float4 c : COLOR0, float2 : TEXCOORD0) : COLOR { return c; }", "main"},
		{"array size without a parameter name in another function", "struct V { float4 c; }; float4 other(V[ input) : COLOR { return 1; } float4 ps() : COLOR { return 1; }", "ps"},
		// The front end crashed on each of these.
		{"postfix decrement of an undeclared name returned", "float4 ps() : COLOR { return m--; }", "ps"},
		{"postfix increment of a uniform as an argument", "float g; float4 ps() : COLOR { return sin(g++); }", "ps"},
		{"postfix increment of a constant in a sum", "static const float k = 1; float4 ps() : COLOR { return 1 + k++; }", "ps"},
		{"postfix decrement of a number as a condition", "float4 ps() : COLOR { float4 a = 0; if (1--) a = 1; return a; }", "ps"},
		{"postfix decrement of an increment", "float4 ps(float p : TEXCOORD0) : COLOR { return p++--; }", "ps"},
		{"postfix increment of a call's result", "float f() { return 1; } float4 ps() : COLOR { return f()++; }", "ps"},
		{"postfix increment hidden in a macro", "float g;\n#define NEXT(x) x++\nfloat4 ps() : COLOR { return NEXT(g); }", "ps"},
		{"unclosed array size in a prototype", "float o(float[);\nfloat4 ps() : COLOR { return 1; }", "ps"},
		{"unclosed array size in a struct's method", "struct V { float4 c; }; struct U { float n(V[ }; float4 ps() : COLOR { return 1; }", "ps"},
		{"a type name between a function's parameters and its body",
			"struct I { float4 c; }; struct O { float4 c; }; O v() I { O o; return o; } float4 ps() : COLOR { return 1; }", "ps"},
		{"a NUL byte in an array size", "struct V { float4 c; }; struct U { float n(V[\0\0]); }; float4 ps() : COLOR { return 1; }"sv, "ps"},
		{"an entry function defined inside another function",
			"struct V { float4 c; }; V s() { float4 ps(V) : COLOR { return 1; } }", "ps"},
		{"a byte 255 in an array size", "struct V { float4 c; }; struct U { float n(V[\xff\x17]); }; float4 ps() : COLOR { return 1; }"sv, "ps"},
		{"two types before a function's name", "struct S { float4 c; }; bool S f(n) { return 1; } float4 ps() : COLOR { return 1; }", "ps"},
		{"a stray byte as a prototype's array size", "float o(float[\x17]);\nfloat4 ps() : COLOR { return 1; }", "ps"},
		{"a punctuation mark as a method's array size", "struct V { float4 c; }; struct U { float n(V x[;]); }; float4 ps() : COLOR { return 1; }", "ps"},
		{"an unfinished sum as the entry's array size", "float4 ps(float a[2 +]) : COLOR { return 1; }", "ps"},
		{"a global named like the entry function", "float ps; float4 ps() : COLOR { return 1; }", "ps"},
	};
	// texts too deep or too long for the front end's recursion
	const std::string deep = "float4 ps() : COLOR { return " + std::string(10000, '(') + "1" + std::string(10000, ')') + "; }";
	// One term plus 15000 additions gives the 15001 terms in the case's name. The sum has no
	// nesting in its source, but a parser that builds it from the left makes a tree about as deep
	// as the number of terms.
	std::string sum = "float4 ps(float a : TEXCOORD0) : COLOR { return a";
	for (int i = 0; i < 15000; ++i)
		sum += "+a";
	sum += "; }";
	const std::vector<std::pair<const char*, std::string>> generated = {{"parentheses nested 10000 deep", deep}, {"a sum of 15001 terms", sum}};
	for (const auto& [name, code] : generated)
	{
		SCOPED_TRACE(name);
		std::string glsl = "unchanged";
		std::vector<UniformInfo> uniforms;
		// These two cases check only the refusal and the untouched output; the log is compared for
		// the table cases below.
		EXPECT_FALSE(hlsl2glsl(code, "ps", EShLangFragment, ETargetGLSL_110, glsl, uniforms));
		EXPECT_EQ(glsl, "unchanged");
	}
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string glsl = "unchanged";
		// Starts with one entry, so a failure that clears the list shows up as well as one that
		// adds to it.
		std::vector<UniformInfo> uniforms(1, UniformInfo{"keep", "", "float"});
		// A line of its own before each call, so the log never folds one
		// case's failure into the previous one's.
		CLogger::GetSingleton().WriteFormated("case %s\n", c.name);
		// Measured after the case's own line has been written, so the text read back holds only
		// what the translation logged.
		const long at = KelmTest::EffectLogSize();
		// Building the string from the view keeps any NUL bytes inside the code.
		EXPECT_FALSE(hlsl2glsl(std::string(c.code), c.entry, EShLangFragment, ETargetGLSL_110, glsl, uniforms));
		EXPECT_EQ(glsl, "unchanged");
		ASSERT_EQ(uniforms.size(), 1u);
		// The log is read from the position taken just before the call. It must not be empty,
		// because the return value alone doesn't say why an effect failed to load.
		const std::string firstLog = KelmTest::EffectLogFrom(at);
		EXPECT_FALSE(firstLog.empty());
		// the same failure again logs the same text
		CLogger::GetSingleton().WriteFormated("case %s again\n", c.name);
		const long again = KelmTest::EffectLogSize();
		// The second call has the same code, entry and stage, so a translator that remembers
		// failures must still write the whole message again.
		EXPECT_FALSE(hlsl2glsl(std::string(c.code), c.entry, EShLangFragment, ETargetGLSL_110, glsl, uniforms));
		EXPECT_EQ(KelmTest::EffectLogFrom(again), firstLog);
	}
}

// These are the accepted counterparts of refused cases above. A static global may be incremented
// where a uniform may not, and so may locals, parameters, components and array indices. In the
// array case N * (1 + 1) - (4 >> 1) is 4 - 2 = 2, which matches float b[2].
TEST(HlslToGlslTest, IncrementsOfVariablesAndOneComponentVectorsWithoutMulTranslate)
{
	// What the checks for the front end's crashes must still let through.
	const char* const cases[] = {
		"float4 ps(float p : TEXCOORD0, in float q : TEXCOORD1) : COLOR\n"
		"{ float4 a = 0; float b[2] = {0, 0}; int i = 0; b[i++] = 1; for (int j = 0; j < 2; j++) a += 1;\n"
		"  a.x++; i--; ++i; return a++ + b[0] + p-- + q++; }",
		"static float g; float4 ps() : COLOR { g++; return 1 - g; }",
		"float4 ps(float1 v : TEXCOORD0) : COLOR { float1 w = v * 2; return float4(w, w.x, dot(v, w), 1); }",
		"float4x4 m; float4 ps(float4 v : TEXCOORD0) : COLOR { return mul(v, m) + mul(v.x, m)[0]; }",
		"static const int N = 2; float f(float a[N * (1 + 1) - (4 >> 1)]) { return a[0]; } float4 ps() : COLOR { float b[2] = {1, 2}; return f(b); }",
	};
	for (const char* code : cases)
	{
		SCOPED_TRACE(code);
		std::string glsl;
		std::vector<UniformInfo> uniforms;
		ASSERT_TRUE(hlsl2glsl(code, "ps", EShLangFragment, ETargetGLSL_110, glsl, uniforms));
		// Success from the translator isn't enough, as it could still produce text that a GLSL
		// compiler refuses.
		EXPECT_TRUE(ValidatorAccepts(glsl, "frag")) << glsl;
	}
}

// Shaders that call mul with one-component vectors or matrices (the front end
// crashes on them as they are written) translate with those types as scalars.
TEST(HlslToGlslTest, OneComponentTypesWithMulTranslateAsScalars)
{
	struct Case
	{
		const char* name;
		const char* code;
	} cases[] = {
		{"a float1 local", "float4x4 m; float4 ps(float4 p : TEXCOORD0) : COLOR { float1 v = 0.5; return mul(v, m)[0] + mul(p, m) * v; }"},
		{"a template vector", "float4x4 m; float4 ps(float4 p : TEXCOORD0) : COLOR { return mul(p, m) * vector<float, 1>(0.5); }"},
		{"a struct member", "struct V { float1 w : TEXCOORD0; float4 p : TEXCOORD1; }; float4x4 m;\n"
							 "float4 ps(V i) : COLOR { return mul(i.p, m) * i.w + mul(i.w, m)[1]; }"},
		{"a uniform, a parameter and a return value", "float1 g; float4x4 m; float1 f(float1 a) { return a * g; }\n"
													  "float4 ps(float4 p : TEXCOORD0) : COLOR { return mul(p, m) * f(2); }"},
		{"a 1 x 1 matrix", "float4x4 m; float4 ps(float4 p : TEXCOORD0) : COLOR { float1x1 s = 2; matrix<float, 1, 1> t = 3; return mul(s, m)[0] * t; }"},
		{"a type from a macro", "#define SCALE half1\nfloat4x4 m; float4 ps(float4 p : TEXCOORD0) : COLOR { SCALE s = 2; return mul(s, m)[2] + p; }"},
		{"a swizzle of one", "float4x4 m; float4 ps(float1 v : TEXCOORD0) : COLOR { return mul(float4(v.xxx, 1), m) * v.x; }"},
	};
	// The cases cover the places where such a type can be written: locals, template forms, struct
	// members, uniforms, parameters, return values, 1 x 1 matrices and macros. Indexing a result,
	// as in mul(v, m)[0], needs the scalar product to remain a vector.
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string glsl;
		std::vector<UniformInfo> uniforms;
		ASSERT_TRUE(hlsl2glsl(c.code, "ps", EShLangFragment, ETargetGLSL_110, glsl, uniforms));
		EXPECT_TRUE(ValidatorAccepts(glsl, "frag")) << glsl;
	}
	// a one-component uniform is reported as the scalar it is uploaded as
	std::string glsl;
	std::vector<UniformInfo> uniforms;
	// Index 3 is the case that declares the uniform float1 g. A new case has to go after it, or
	// this index must change.
	ASSERT_TRUE(hlsl2glsl(cases[3].code, "ps", EShLangFragment, ETargetGLSL_110, glsl, uniforms));
	// Without the flag the loop would pass silently when g is missing from the list.
	bool found = false;
	for (const UniformInfo& u : uniforms)
		if (u.name == "g")
		{
			found = true;
			EXPECT_EQ(u.type, "float");
		}
	EXPECT_TRUE(found);
	// names that only end in 1 are left alone
	std::string names = "float1x4 a; int2 b1; float11 c; vector<float, 2> d; float1 e; vector<half1, 1> f;";
	// Works on the string in place. float1x4 and float11 merely start like float1 and stay, and
	// vector<float, 2> has two components. vector<half1, 1> needs two reductions: half1 is half,
	// and a vector of one half is again half.
	ASSERT_TRUE(RewriteOneComponentTypes(names));
	EXPECT_EQ(names, "float1x4 a; int2 b1; float11 c; vector<float, 2> d; float e; half f;");
}

// Uniforms declared in constant buffers are uploaded as plain uniforms of
// their own names, with their semantics, beside the global ones.
TEST(HlslToGlslTest, ConstantBufferUniformsBecomePlainUniforms)
{
	// The two buffers differ on purpose in form: one has a register and a closing semicolon, the
	// other has neither. The vertex stage reads from both, while bright is read only by the pixel
	// stage.
	const char* const code = R"(
float4 globalTint;
cbuffer Transforms : register(b0) { float4x4 mWorldViewProj : worldviewprojection; float4 scale; };
cbuffer Colours { float4 tint; bool bright : boolean0; }
struct VOut { float4 pos : POSITION; float4 color : COLOR0; };
VOut vs(float4 pos : POSITION, float4 color : COLOR0) { VOut o; o.pos = mul(pos, mWorldViewProj) * scale; o.color = color * tint * globalTint; return o; }
float4 ps(VOut i) : COLOR { return bright ? i.color * 2 : i.color; }
)";
	std::vector<UniformInfo> uniforms;
	std::string vs, fs;
	ASSERT_TRUE(hlsl2glsl(code, "vs", EShLangVertex, ETargetGLSL_110, vs, uniforms));
	ASSERT_TRUE(hlsl2glsl(code, "ps", EShLangFragment, ETargetGLSL_110, fs, uniforms));
	EXPECT_TRUE(ValidatorAccepts(vs, "vert")) << vs;
	EXPECT_TRUE(ValidatorAccepts(fs, "frag")) << fs;
	// The uniforms must stand alone under their HLSL names, since that is how they are looked up
	// when values are uploaded. bright is absent here because only the pixel stage uses it.
	for (const char* decl : {"uniform mat4 mWorldViewProj;", "uniform vec4 scale;", "uniform vec4 tint;", "uniform vec4 globalTint;"})
		EXPECT_NE(vs.find(decl), std::string::npos) << decl << "\n" << vs;
	// A block name left in either text would mean that a buffer was still a block or that its
	// members were still reached through one.
	EXPECT_EQ(vs.find("kelm_block"), std::string::npos) << vs;
	EXPECT_EQ(fs.find("kelm_block"), std::string::npos) << fs;
	struct Expected
	{
		const char* name;
		const char* semantic;
		const char* type;
	};
	// bright is reported as bool even though the source preparation declares bool uniforms as int,
	// as PrepassTable shows, so the list keeps the type the effect was written with.
	const Expected expected[] = {{"mWorldViewProj", "worldviewprojection", "mat4"}, {"scale", "", "vec4"}, {"tint", "", "vec4"},
		{"globalTint", "", "vec4"}, {"bright", "boolean0", "bool"}};
	for (const Expected& e : expected)
	{
		int count = 0;
		for (const UniformInfo& u : uniforms)
			if (u.name == e.name)
			{
				++count;
				EXPECT_EQ(u.semantic, e.semantic) << e.name;
				EXPECT_EQ(u.type, e.type) << e.name;
			}
		// More than one entry would mean that the second stage added a uniform the first had
		// already listed; none would mean that it was lost with its buffer.
		EXPECT_EQ(count, 1) << e.name;
	}
}

TEST(HlslToGlslTest, AStrayParenthesisAfterAFunctionsParametersIsRefusedInEitherStage)
{
	// The front end crashed on this text: the parameters' list closes early and a type, a name
	// and a second ')' follow before the body.
	const std::string code =
		"float4x4 mWorldViewProj : worldviewprojection;\n"
		"struct VIn { float4 pos : POSITION; float4 color : COLOR0; };\n"
		"struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
		"VOut vertexMain()VIn input)\n"
		"{ VOut output; output.pos = mul(input.pos, mWorldViewProj); output.color = input.color; return output; }\n"
		"float4 pixelMain(VOut input) : COLOR { return input.color; }\n";
	// Only vertexMain is malformed, yet asking for pixelMain must fail too, because both stages
	// are translated from the same complete text.
	for (const auto& [entry, stage] : {std::pair{"vertexMain", EShLangVertex}, std::pair{"pixelMain", EShLangFragment}})
	{
		SCOPED_TRACE(entry);
		std::string glsl = "unchanged";
		std::vector<UniformInfo> uniforms;
		EXPECT_FALSE(hlsl2glsl(code, entry, stage, ETargetGLSL_110, glsl, uniforms));
		EXPECT_EQ(glsl, "unchanged");
	}
}

TEST(HlslToGlslTest, CleaningDropsLineAndLaterVersionLinesAndKeepsLongLines)
{
	// Longer than a small fixed line buffer would hold, so a cleaner that cut or split long lines
	// would change the result.
	const std::string longLine(5000, 'x');
	// The first line is the version directive that must survive. The comment goes because it
	// mentions #version on a later line, and the #line directive goes as well, while the
	// declarations around them stay in order.
	const std::string text = "#version 120\n#line 3\nint a;\n// see #version 330 notes\n" + longLine + "\nint b;\n";
	EXPECT_EQ(CleanTranslatedGlsl(text), "#version 120\nint a;\n" + longLine + "\nint b;\n");
}

TEST(HlslToGlslTest, LongGeneratedLinesSurviveTranslation)
{
	// One long expression: the generated line is far beyond 1,024 characters.
	std::string sum = "0.0";
	// Each term adds at least 17 characters, as in " + sin(v.x * 0.5)", so 120 of them make more
	// than 2000 characters in one expression. The differing factors keep the terms from being
	// equal.
	for (int i = 0; i < 120; ++i)
		sum += " + sin(v.x * " + std::to_string(i) + ".5)";
	const std::string code = "float4 v; float4 ps() : COLOR { return float4(" + sum + ", 0, 0, 1); }";
	std::string fs;
	std::vector<UniformInfo> uniforms;
	ASSERT_TRUE(hlsl2glsl(code, "ps", EShLangFragment, ETargetGLSL_110, fs, uniforms));
	// The pixel stage writes its COLOR result here. Together with the validator's check, this
	// shows that the statement reached its end, since a line cut in the middle of the expression
	// wouldn't parse.
	EXPECT_NE(fs.find("gl_FragData[0]"), std::string::npos);
	EXPECT_TRUE(ValidatorAccepts(fs, "frag"));
}

TEST(HlslToGlslTest, PrepassTable)
{
	const struct
	{
		const char* name;
		const char* code;
		EShLanguage stage;
		const char* present;
		const char* absent;
	} cases[] = {
		{"texture declarations go", "texture tex0 : TEXTURE;\nfloat4 f;", EShLangFragment, "float4 f;", "texture tex0"},
		{"sampler_state initialisers go", "sampler s : register(s0) = sampler_state { Texture = <t>; };", EShLangFragment,
			"sampler s : register(s0) ;", "sampler_state"},
		{"bool uniforms become int", "bool b : boolean3 = true;", EShLangFragment, "int b : boolean3 = 1;", "bool b"},
		{"static bools stay", "static const bool k = true;", EShLangFragment, "static const bool k = true;", "int k"},
		{"vertex output position", "struct O { float4 p : POSITION; }; struct I { float4 p : POSITION; }; O main(I i) { O o; return o; }",
			EShLangVertex, "struct O { float4 p : SV_Position; }; struct I { float4 p : POSITION; }", ""},
		{"a struct that also declares a global is still known", "struct O { float4 p : POSITION; } g; O main() { O o; return o; }",
			EShLangVertex, "struct O { float4 p : SV_Position; } g;", ""},
		{"out parameter position", "void main(float4 i : POSITION, out float4 o : POSITION0) { o = i; }", EShLangVertex,
			"float4 i : POSITION, out float4 o : SV_Position", ""},
		{"VPOS and VFACE", "float4 main(float2 p : VPOS, float f : VFACE) : COLOR { return 1; }", EShLangFragment,
			"float2 p : SV_Position, float f : SV_IsFrontFace", ""},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string out = PrepareHlslSource(c.code, "main", c.stage);
		EXPECT_EQ(out.rfind("#pragma pack_matrix(row_major)\n", 0), 0u);
		EXPECT_NE(out.find(c.present), std::string::npos) << out;
		// An empty string means that there is nothing to look for. Searching for it would always
		// succeed and fail the check.
		if (*c.absent)
		{
			EXPECT_EQ(out.find(c.absent, 32), std::string::npos) << out;
		}
	}
}

TEST(HlslToGlslTest, UniformTypeNames)
{
	// The names are compared exactly, including the capital letters in "Sampler2DShadow" and
	// "Struct". Numbers 0 and 32 are valid, while 33 and -1, just outside the range at either end,
	// give the fallback text instead of reading past the names.
	EXPECT_STREQ(HlslUniformTypeName(0), "void");
	EXPECT_STREQ(HlslUniformTypeName(21), "mat4");
	EXPECT_STREQ(HlslUniformTypeName(26), "Sampler2DShadow");
	EXPECT_STREQ(HlslUniformTypeName(32), "Struct");
	EXPECT_STREQ(HlslUniformTypeName(33), "unkonw");
	EXPECT_STREQ(HlslUniformTypeName(-1), "unkonw");
}
