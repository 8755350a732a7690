// The GL state cache, shader programs and the program cache on a real
// (offscreen, llvmpipe) context. Driver calls are counted by swapping
// libepoxy's function pointers after their first use.
#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLProgramCache.h"
#include "OpenGLWrapper/GLStateCache.h"
#include "LogSince.h"
#include "OffscreenGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Recorded driver calls: name and the values passed.
	struct Call
	{
		std::string name;
		// Doubles hold 32-bit integers and floats exactly, so one vector serves each kind of
		// argument and can be compared with ==.
		std::vector<double> args;
	};
	// Global because GL entry points are plain function pointers, and the counting functions have
	// no way to reach the fixture.
	std::vector<Call> g_calls;

	// The driver's own functions, saved by Count and put back by Restore. The counting functions
	// forward to them, so calls still take effect while they are recorded.
	PFNGLACTIVETEXTUREPROC g_realActiveTexture;
	PFNGLBINDTEXTUREPROC g_realBindTexture;
	PFNGLENABLEVERTEXATTRIBARRAYPROC g_realEnable;
	PFNGLDISABLEVERTEXATTRIBARRAYPROC g_realDisable;
	PFNGLUNIFORM4FPROC g_realUniform4f;
	PFNGLUNIFORM1IPROC g_realUniform1i;
	PFNGLUNIFORM2FVPROC g_realUniform2fv;
	PFNGLUNIFORMMATRIX4FVPROC g_realMatrix4fv;

	void APIENTRY CountActiveTexture(GLenum u) { g_calls.push_back({"glActiveTexture", {double(u - GL_TEXTURE0)}}); g_realActiveTexture(u); }
	void APIENTRY CountBindTexture(GLenum t, GLuint n) { g_calls.push_back({"glBindTexture", {double(n)}}); g_realBindTexture(t, n); }
	void APIENTRY CountEnable(GLuint i) { g_calls.push_back({"enable", {double(i)}}); g_realEnable(i); }
	void APIENTRY CountDisable(GLuint i) { g_calls.push_back({"disable", {double(i)}}); g_realDisable(i); }
	void APIENTRY CountUniform4f(GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d) { g_calls.push_back({"glUniform4f", {a, b, c, d}}); g_realUniform4f(l, a, b, c, d); }
	void APIENTRY CountUniform1i(GLint l, GLint a) { g_calls.push_back({"glUniform1i", {double(a)}}); g_realUniform1i(l, a); }
	// Records the count, the first float and the sixth. Reading v[5] needs at least three vec2
	// values, which is what the uniform test passes.
	void APIENTRY CountUniform2fv(GLint l, GLsizei n, const GLfloat* v) { g_calls.push_back({"glUniform2fv", {double(n), v[0], v[5]}}); g_realUniform2fv(l, n, v); }
	void APIENTRY CountMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { g_calls.push_back({"glUniformMatrix4fv", {double(n)}}); g_realMatrix4fv(l, n, t, v); }

	// Each attribute feeds the output, since a linker may drop unused ones and they would then
	// have no location to check.
	const char* kVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
attribute vec4 a_color2;
attribute vec2 a_texCoord1;
attribute vec2 a_texCoord2;
attribute vec2 a_texCoord3;
attribute vec3 a_normal;
varying vec2 v_texCoord;
uniform mat4 mvp;
void main()
{
	v_texCoord = a_texCoord + a_texCoord1 + a_texCoord2 + a_texCoord3 + a_color.xy + a_color2.xy + a_normal.xy;
	gl_Position = mvp * a_position;
}
)";
	// The small weights keep all samplers and uniforms in use. Indexing the last element of each
	// array matters too: a driver may report an array only as long as its highest used index, and
	// a test expects lights to have size 4.
	const char* kFragment = R"(
varying vec2 v_texCoord;
uniform sampler2D tex0Sampler;
uniform sampler2D tex1Sampler;
uniform sampler2D tex2Sampler;
uniform sampler2D tex3Sampler;
uniform vec4 tint;
uniform vec2 offsets[3];
uniform vec4 lights[4];
void main()
{
	gl_FragColor = texture2D(tex0Sampler, v_texCoord) + texture2D(tex1Sampler, v_texCoord) * 0.001
		+ texture2D(tex2Sampler, v_texCoord) * 0.001 + texture2D(tex3Sampler, v_texCoord) * 0.001
		+ tint * 0.001 + vec4(offsets[2], 0.0, 0.0) * 0.001 + lights[3] * 0.001;
}
)";

	// Fixture with one GL context for the whole suite. Tests do their setup, call Count when the
	// driver calls start to matter, and then compare Names or g_calls with the calls they expect.
	class GLTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { s_gl = new KelmTest::OffscreenGL(); }
		static void TearDownTestSuite() { delete s_gl; }
		void SetUp() override
		{
			ASSERT_TRUE(s_gl->IsValid());
			// The state cache outlives a single test, so it is emptied here; otherwise the calls a
			// test sees would depend on which test ran before it.
			GL::ClearCache();
			g_calls.clear();
		}
		// Runs even when an ASSERT has ended the test early, so the counting functions can't leak
		// into the next test.
		void TearDown() override { Restore(); }

		/** Starts counting after the real entry points were resolved once. */
		void Count()
		{
			GLint dummy = 0;
			glGetIntegerv(GL_ACTIVE_TEXTURE, &dummy);
			// An epoxy pointer first leads to a resolver, which overwrites that pointer when
			// called. Swapping before this would save the resolver, and its first run would then
			// throw the counting function out again. Hence one harmless call of each function to
			// be swapped.
			glActiveTexture(GL_TEXTURE0);
			glBindTexture(GL_TEXTURE_2D, 0);
			glDisableVertexAttribArray(15);
			glEnableVertexAttribArray(15);
			glDisableVertexAttribArray(15);
			// Location -1 names no uniform, so these calls change nothing.
			glUniform4f(-1, 0, 0, 0, 0);
			glUniform1i(-1, 0);
			glUniform2fv(-1, 0, nullptr);
			glUniformMatrix4fv(-1, 0, GL_FALSE, nullptr);
			// The uniform calls raise an error when no program is current; reading it here keeps
			// it from surfacing later.
			glGetError();
			// In each of these lines the save must come before the swap. The other way round the
			// saved pointer would be the counting function, which would then call itself forever.
			g_realActiveTexture = epoxy_glActiveTexture, epoxy_glActiveTexture = CountActiveTexture;
			g_realBindTexture = epoxy_glBindTexture, epoxy_glBindTexture = CountBindTexture;
			g_realEnable = epoxy_glEnableVertexAttribArray, epoxy_glEnableVertexAttribArray = CountEnable;
			g_realDisable = epoxy_glDisableVertexAttribArray, epoxy_glDisableVertexAttribArray = CountDisable;
			g_realUniform4f = epoxy_glUniform4f, epoxy_glUniform4f = CountUniform4f;
			g_realUniform1i = epoxy_glUniform1i, epoxy_glUniform1i = CountUniform1i;
			g_realUniform2fv = epoxy_glUniform2fv, epoxy_glUniform2fv = CountUniform2fv;
			g_realMatrix4fv = epoxy_glUniformMatrix4fv, epoxy_glUniformMatrix4fv = CountMatrix4fv;
			g_calls.clear();
			m_counting = true;
		}
		void Restore()
		{
			// Makes a second call harmless, as when a test restores by hand and TearDown follows.
			// Without it, a test that never counted would write null pointers into epoxy.
			if (!m_counting)
				return;
			epoxy_glActiveTexture = g_realActiveTexture;
			epoxy_glBindTexture = g_realBindTexture;
			epoxy_glEnableVertexAttribArray = g_realEnable;
			epoxy_glDisableVertexAttribArray = g_realDisable;
			epoxy_glUniform4f = g_realUniform4f;
			epoxy_glUniform1i = g_realUniform1i;
			epoxy_glUniform2fv = g_realUniform2fv;
			epoxy_glUniformMatrix4fv = g_realMatrix4fv;
			m_counting = false;
		}
		std::vector<std::string> Names() const
		{
			std::vector<std::string> names;
			// Joins the name with the first argument only, cut to an integer, so {"enable", {2}}
			// reads "enable 2". Tests that care about fractions or later arguments look into
			// g_calls directly.
			for (const Call& c : g_calls)
				names.push_back(c.name + (c.args.empty() ? "" : " " + std::to_string((int)c.args[0])));
			return names;
		}

		static KelmTest::OffscreenGL* s_gl;
		bool m_counting = false;
	};
	KelmTest::OffscreenGL* GLTest::s_gl = nullptr;

	typedef std::vector<std::string> Names_t;
}

TEST_F(GLTest, StateCacheSkipsRedundantUnitAndArraySwitches)
{
	Count();
	// The first bind has to select unit 0 because the cache was just cleared; the second finds it
	// selected and sends only the bind.
	GL::bindTexture2D(5);
	GL::bindTexture2D(6);
	EXPECT_EQ(Names(), (Names_t{"glActiveTexture 0", "glBindTexture 5", "glBindTexture 6"}));
	g_calls.clear();
	// bindTexture2D works on unit 0, so after a bind on unit 3 it has to switch back first.
	GL::bindTexture2DN(3, 7);
	GL::bindTexture2D(0);
	EXPECT_EQ(Names(), (Names_t{"glActiveTexture 3", "glBindTexture 7", "glActiveTexture 0", "glBindTexture 0"}));

	g_calls.clear();
	// The argument is a bit mask, one bit per array: 0x5 means arrays 0 and 2.
	GL::enableVertexAttribs(0x5);
	EXPECT_EQ(Names(), (Names_t{"enable 0", "enable 2"}));
	g_calls.clear();
	// Only the difference is sent. Going from 0x5 to 0x6 turns array 0 off and array 1 on, while
	// array 2 stays as it is.
	GL::enableVertexAttribs(0x6);
	EXPECT_EQ(Names(), (Names_t{"disable 0", "enable 1"}));
	g_calls.clear();
	// Bit 16 lies beyond the arrays the cache handles. It turns nothing on, yet 1 and 2 still go
	// off, and the following mask of 0 finds nothing left to do.
	GL::enableVertexAttribs(0x10000);
	EXPECT_EQ(Names(), (Names_t{"disable 1", "disable 2"}));
	g_calls.clear();
	GL::enableVertexAttribs(0);
	EXPECT_TRUE(g_calls.empty());

	GL::deleteTexture(7);
	GL::bindTexture2D(1);
	EXPECT_EQ(Names(), (Names_t{"glBindTexture 1"}));
	// Clearing also forgets the selected unit, so the next bind sends glActiveTexture again
	// although unit 0 is still active in the driver.
	GL::ClearCache();
	g_calls.clear();
	GL::bindTexture2D(1);
	EXPECT_EQ(Names(), (Names_t{"glActiveTexture 0", "glBindTexture 1"}));
}

TEST_F(GLTest, ProgramLinksWithFixedAttributesAndSamplerUnits)
{
	GLProgram* p = GLProgram::createWithByteArrays(kVertex, kFragment);
	ASSERT_NE(p, nullptr);
	p->addref();
	// The position in this list is the expected location. It differs from the order of declaration
	// in the shader, where a_texCoord comes second but must get 3.
	const char* names[] = {"a_position", "a_color", "a_color2", "a_texCoord", "a_texCoord1", "a_texCoord2", "a_texCoord3", "a_normal"};
	for (int i = 0; i < 8; ++i)
	{
		ASSERT_NE(p->getVertexAttrib(names[i]), nullptr) << names[i];
		EXPECT_EQ(p->getVertexAttrib(names[i])->location, i) << names[i];
	}
	// The program no longer holds a vertex shader name once it has been created, unlike the
	// fragment-only program below, which is initialised but not linked.
	EXPECT_EQ(p->vertexShader, 0u);
	// GL itself reports an array uniform as "lights[0]"; the lookup has to work with the bare
	// name.
	ASSERT_NE(p->getUniform("lights"), nullptr);
	EXPECT_EQ(p->getUniform("lights")->size, 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_GE(p->samplerLocations[i], 0);

	Count();
	p->use();
	p->commit();
	EXPECT_EQ(Names(), (Names_t{"glUniform1i 0", "glUniform1i 1", "glUniform1i 2", "glUniform1i 3"}));
	for (int i = 0; i < 4; ++i)
	{
		GLint unit = -1;
		// The recorded calls leave out the location, so asking the driver shows that each unit
		// reached the right sampler.
		glGetUniformiv(p->program, p->samplerLocations[i], &unit);
		EXPECT_EQ(unit, i);
	}
	p->Release();
}

TEST_F(GLTest, UniformCacheSendsOnlyChangedValues)
{
	GLProgram* p = GLProgram::createWithByteArrays(kVertex, kFragment);
	ASSERT_NE(p, nullptr);
	p->addref();
	p->use();
	// Sends the sampler units before counting starts, so they don't show up among the calls below.
	p->commit();
	Count();
	const int mvp = p->getUniformLocation("mvp"), tint = p->getUniformLocation("tint"), offsets = p->getUniformLocation("offsets");
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	// Without a final false the value goes out at once. The second, identical matrix must cause no
	// call.
	p->setUniformLocationWithMatrix4fv(mvp, identity, 1);
	p->setUniformLocationWithMatrix4fv(mvp, identity, 1);
	EXPECT_EQ(Names(), (Names_t{"glUniformMatrix4fv 1"}));

	g_calls.clear();
	// The final false holds the value back until commit. Setting the same value twice still gives
	// one call there, and another commit with nothing changed gives none.
	p->setUniformLocationWith4f(tint, 0.5f, 0.25f, 1.f, 2.f, false);
	p->setUniformLocationWith4f(tint, 0.5f, 0.25f, 1.f, 2.f, false);
	EXPECT_TRUE(g_calls.empty());
	p->commit();
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].args, (std::vector<double>{0.5, 0.25, 1, 2}));
	p->commit();
	EXPECT_EQ(g_calls.size(), 1u);

	g_calls.clear();
	const float six[6] = {1, 2, 3, 4, 5, 6};
	p->setUniformLocationWith2fv(offsets, six, 3, false);
	// Location -1, which GL returns for an unknown name, must be ignored without a driver call.
	p->setUniformLocationWith1f(-1, 3.f);
	p->commit();
	ASSERT_EQ(Names(), (Names_t{"glUniform2fv 3"}));
	// Argument 2 is the recorded sixth float, so a 6 here shows that all three pairs were kept and
	// not just the first.
	EXPECT_EQ(g_calls[0].args[2], 6.0);

	// A location first set as an integer keeps that type.
	g_calls.clear();
	const int sampler = p->samplerLocations[1];
	p->setUniformLocationWith1f(sampler, 1.0f, false);
	p->commit();
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].name, "glUniform1i");
	// The float's bits are passed on as an integer, not its value: 1.0f arrives as 1065353216.
	int bits = 0;
	const float one = 1.0f;
	memcpy(&bits, &one, 4);
	EXPECT_EQ(g_calls[0].args[0], double(bits));

	Restore();
	p->reset();
	EXPECT_EQ(p->program, 0u);
	p->Release();
}

TEST_F(GLTest, CompileAndLinkFailuresGiveNoProgram)
{
	KelmTest::LogSince logged;
	EXPECT_EQ(GLProgram::createWithByteArrays(kVertex, "void main() { nonsense; }"), nullptr);
	// Compiles, but the vertex stage writes a varying the fragment stage reads with another type.
	EXPECT_EQ(GLProgram::createWithByteArrays("varying vec3 v; void main() { v = vec3(1.0); gl_Position = vec4(0.0); }",
		"varying vec4 v; void main() { gl_FragColor = v; }"), nullptr);
	const std::string log = logged.Text();
	EXPECT_NE(log.find("ERROR: Failed to compile fragment shader"), std::string::npos);
	EXPECT_NE(log.find("FragmentShaderError:"), std::string::npos);
	EXPECT_NE(log.find("error: failed to link GLProgram"), std::string::npos) << log;

	// A fragment-only program attaches just that shader.
	GLProgram fragmentOnly;
	// A null source skips that stage. Since nothing has been linked, the fragment shader's name
	// can still be seen.
	ASSERT_TRUE(fragmentOnly.initWithByteArrays(nullptr, "void main() { gl_FragColor = vec4(1.0); }"));
	EXPECT_EQ(fragmentOnly.vertexShader, 0u);
	EXPECT_NE(fragmentOnly.fragmentShader, 0u);
	GLint attached = 0;
	glGetProgramiv(fragmentOnly.program, GL_ATTACHED_SHADERS, &attached);
	EXPECT_EQ(attached, 1);
}

// Uses plain TEST without the fixture: the built-in entries hold program 0, so no context is
// needed to create them.
TEST(GLProgramCacheTest, BuiltInEntriesAreEmptyPrograms)
{
	GLProgramCache* cache = GLProgramCache::getInstance();
	EXPECT_EQ(GLProgramCache::getInstance(), cache);
	const char* names[] = {"ShaderPositionTextureColor", "ShaderPositionTextureColor_noMVP", "ShaderPositionTextureColorAlphaTest",
		"ShaderPositionTextureColorAlphaTest_NoMV", "ShaderPositionColor", "ShaderPositionColor_noMVP", "ShaderPositionTexture",
		"ShaderPositionTexture_uColor", "ShaderPositionTextureA8Color", "ShaderPosition_uColor", "ShaderPositionLengthTextureColor",
		"ShaderLabelDFNormal", "ShaderLabelDFGlow", "ShaderLabelNormal", "ShaderLabelOutline", "Shader3DPosition",
		"Shader3DPositionTexture", "Shader3DSkinPositionTexture"};
	for (const char* name : names)
	{
		ASSERT_NE(cache->getGLProgram(name), nullptr) << name;
		EXPECT_EQ(cache->getGLProgram(name)->program, 0u);
	}
	EXPECT_EQ(cache->getGLProgram("ShaderNone"), nullptr);

	GLProgram* held = cache->getGLProgram("ShaderPositionTexture");
	held->addref();
	GLProgram* replacement = new GLProgram();
	cache->addGLProgram(replacement, "ShaderLabelNormal");
	// Drops the reference from new. The cache must have taken its own, or the lookup on the next
	// line would find a destroyed program.
	replacement->Release();
	EXPECT_EQ(cache->getGLProgram("ShaderLabelNormal"), replacement);

	GLProgramCache::destroyInstance();
	// Destroying the cache must give up exactly its own reference, leaving the one taken above.
	EXPECT_EQ(held->GetRefCount(), 1);
	GLProgramCache* fresh = GLProgramCache::getInstance();
	// Comparing addresses means something only because held is still alive, so a new program can't
	// have been placed in its memory.
	EXPECT_NE(fresh->getGLProgram("ShaderPositionTexture"), held);
	held->Release();
	GLProgramCache::destroyInstance();
}
