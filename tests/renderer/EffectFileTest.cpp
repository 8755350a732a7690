// Effect files on llvmpipe: the built-in effects compile and link, pixels of
// the built-in formulas read back, failures fall back as they should, and the
// parameters reach the programs their scope picks.
#include "EffectTestSupport.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "OpenGLWrapper/KelmImage.h"
#include "assets/TextureEntity.h"
#include "core/ParameterBlock.h"
#include "core/ScriptCallback.h"
#include "renderer/SpriteRenderer.h"
#include "renderer/effects/DxEffectsTree.h"

#include <cmath>

using namespace KelmEngine;
using KelmTest::EffectLogFrom;
using KelmTest::EffectLogSize;

namespace
{
	// The vertex structs here go to DrawPrimitiveUP as raw memory with sizeof as the stride, so
	// member order and size are part of the contract: 12 bytes of position and 4 of packed colour
	// make 16.
	struct ColorVertex
	{
		float x, y, z;
		uint32_t argb;
	};

	// Three groups of floats, 8 in all, give a stride of 32 bytes. The normal must have unit
	// length for the lighting sums below to hold.
	struct MeshVertex
	{
		float x, y, z;
		float nx, ny, nz;
		float u, v;
	};

	// Like MeshVertex with a second texture coordinate pair at the end, which makes the stride 40
	// bytes.
	struct TerrainVertex
	{
		float x, y, z;
		float nx, ny, nz;
		float u, v;
		float u1, v1;
	};

	struct SpriteVertex
	{
		float x, y, z;
		uint32_t argb;
		float u, v;
	};

	// Builds two triangles, (l,t) (r,t) (r,b) and (l,t) (r,b) (l,b), from copies of v. Only x and
	// y are replaced, so depth, colour, normal and texture coordinates are the same at all six
	// corners. With identity matrices the arguments are clip coordinates: -0.25 to 0.25 covers x
	// 480 to 800 on a 1280 pixel wide target.
	template <class V>
	std::vector<V> QuadOf(float l, float t, float r, float b, V v)
	{
		std::vector<V> out;
		const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {l, t}, {r, b}, {l, b}};
		for (const auto& c : corners)
		{
			v.x = c[0];
			v.y = c[1];
			out.push_back(v);
		}
		return out;
	}

	/** A 2 x 2 texture of one RGBA colour. */
	GLTexture2D* SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
	{
		// The caller owns the result and gives it up with Release().
		auto* texture = new GLTexture2D();
		const uint8_t pixels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
		// The size passed is 16 bytes: 2 x 2 pixels of 4 bytes each.
		texture->initWithData(pixels, sizeof(pixels), PixelFormat::RGBA8888, 2, 2, Size(2.f, 2.f));
		texture->setAntiAliasTexParameters();
		return texture;
	}

	// Adds a draw helper and a colour check to the scene fixture, which supplies the manager, the
	// device and the scene that the tests change.
	class EffectFileTest : public KelmTest::EffectSceneGLTest
	{
	protected:
		/** Draws the vertices with the handle's effect, pass p, after set(effect). */
		template <class V, class Set>
		CEffectFile* Draw(int handle, const std::vector<V>& vertices, int pass, Set set)
		{
			// Stays null when the handle has no effect, because BeginEffect can succeed without
			// one. Draw leaves the effect current, so the caller ends it with EndEffect().
			CEffectFile* effect = nullptr;
			// EXPECT is used instead of ASSERT because gtest's fatal assertions need a function
			// that returns void.
			EXPECT_TRUE(m_manager->BeginEffect(handle, &effect));
			if (!effect)
				return nullptr;
			EXPECT_TRUE(effect->begin(true));
			// The pass is begun before set runs, so the values go to this pass's program only, and
			// CommitChanges comes after set so that they arrive before the draw.
			EXPECT_TRUE(effect->BeginPass(pass));
			set(effect);
			effect->CommitChanges();
			// The second argument counts triangles, not vertices: the six vertices of a quad give
			// 2.
			m_device->DrawPrimitiveUP(PT_TRIANGLELIST, (uint32_t)(vertices.size() / 3), vertices.data(), sizeof(V));
			effect->EndPass();
			effect->end();
			return effect;
		}

		// Compares channel by channel in 0 to 255 units, and the tolerance absorbs rounding in the
		// shader and the frame buffer.
		void Near(const std::array<int, 3>& got, int r, int g, int b, int tolerance = 3)
		{
			EXPECT_NEAR(got[0], r, tolerance);
			EXPECT_NEAR(got[1], g, tolerance);
			EXPECT_NEAR(got[2], b, tolerance);
		}

	};

	/** A vertex stage writes TEXCOORD3, the pixel stage reads TEXCOORD5: GL refuses to link. */
	const char* const kLinkFailureText = "struct O { float4 p : POSITION; float4 c : TEXCOORD3; };\n"
		"O vs(float4 p : POSITION) { O o; o.p = p; o.c = p; return o; }\n"
		"float4 ps(float4 c : TEXCOORD5) : COLOR { return c; }\n"
		"technique t { pass p { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }";
}

// Loads each built-in effect, checks the success line in the log, then walks its techniques and
// passes and asks GL itself for the link status instead of relying on the wrapper's answer.
TEST_F(EffectFileTest, BuiltinEffectsCompileLinkAndLogSuccess)
{
	for (const KelmTest::BuiltinEffectCase& c : KelmTest::BuiltinEffectCases())
	{
		SCOPED_TRACE(c.resource);
		// The log keeps growing over the run, so its size is taken first and only the text added
		// by this load is searched.
		const long at = EffectLogSize();
		CEffectFile* effect = LoadEffectFile(c.resource);
		EXPECT_NE(EffectLogFrom(at).find(std::string("[") + c.resource + "] Generate passes succeeded.\n"), std::string::npos)
			<< EffectLogFrom(at);
		EXPECT_TRUE(effect->IsInitialized());
		// Fatal on a mismatch, because the loop below indexes passesPerTechnique by technique
		// number.
		ASSERT_EQ(effect->GetTechniqueCount(), (int)c.passesPerTechnique.size());
		for (int t = 0; t < effect->GetTechniqueCount(); ++t)
		{
			// totalPasses() answers for the selected technique, so the technique has to be
			// selected before its passes are counted.
			ASSERT_TRUE(effect->SetTechniqueByIndex(t));
			ASSERT_EQ(effect->totalPasses(), c.passesPerTechnique[(size_t)t]);
			for (int p = 0; p < effect->totalPasses(); ++p)
			{
				GLProgram* program = effect->GetGLProgram(t, p);
				ASSERT_NE(program, nullptr);
				GLint linked = 0;
				glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
				EXPECT_EQ(linked, GL_TRUE);
			}
		}
	}
}

// The sections share one device and one scene, and what one sets stays for the next: the sun
// direction, the ambient colour and the sunLighting switch all carry over. Moving a section can
// therefore change the colours expected after it.
TEST_F(EffectFileTest, PixelsOfTheBuiltinFormulas)
{
	// 0xFF20A040 is alpha FF, red 20, green A0 and blue 40, which are the three values expected
	// back.
	ColorVertex cv{0, 0, 0.5f, 0xFF20A040};
	const auto centre = QuadOf(-0.25f, 0.25f, 0.25f, -0.25f, cv);

	// singleColor: the ARGB vertex colour
	ClearBlack();
	Draw(TECH_SINGLE_COLOR, centre, 0, [](CEffectFile*) {});
	Near(Pixel(640, 360), 0x20, 0xA0, 0x40);

	// a translation in "worldviewprojection" moves the quad right by half the screen
	ClearBlack();
	Matrix4 world = Matrix4::IDENTITY;
	// Translation sits in the fourth row, matching mul(p, m) with a row vector. An offset of 0.5
	// in clip space is 320 of 1280 pixels, so the quad's centre goes from x 640 to 960.
	world[3][0] = 0.5f;
	CGlobals::GetWorldMatrixStack().back() = world;
	Draw(TECH_SINGLE_COLOR, centre, 0, [](CEffectFile*) {});
	// The top of the stack is put back at once, or every later section would draw off centre.
	CGlobals::GetWorldMatrixStack().back() = Matrix4::IDENTITY;
	Near(Pixel(960, 360), 0x20, 0xA0, 0x40);
	// The moved quad covers x 800 to 1120, so the old centre must still show the clear colour.
	Near(Pixel(640, 360), 0, 0, 0);

	// simple_mesh_normal lit from sun direction (0,-1,0): diffuse x max(0, n.sun) + ambient
	m_scene.sun.direction = Vector3(0.f, -1.f, 0.f);
	m_scene.currentMaterial.Ambient = LinearColor(0.1f, 0.1f, 0.1f, 1.f);
	GLTexture2D* white = SolidTexture(255, 255, 255, 255);
	m_device->SetTexture(0, white);
	_KelmMaterial material;
	// With ambient 0.1 and the normal facing the sun, red is (0.5 + 0.1) x 255 = 153, green is
	// (0.25 + 0.1) x 255 = 89, and blue is 1.1, which clamps to 255.
	material.Diffuse = LinearColor(0.5f, 0.25f, 1.f, 1.f);
	const struct
	{
		// The sun shines downwards, so the vector towards it is (0,1,0) and the dot product equals
		// ny. At 0 and at -1 the diffuse part is zero, which leaves the ambient 0.1 x 255, rounded
		// to 26.
		float ny;
		int r, g, b;
	} lit[] = {{1.f, 153, 89, 255}, {0.f, 26, 26, 26}, {-1.f, 26, 26, 26}};
	for (const auto& l : lit)
	{
		SCOPED_TRACE(l.ny);
		ClearBlack();
		// When ny is 0 the normal becomes (0,0,1), so it keeps unit length and is still at right
		// angles to the sun.
		MeshVertex mv{0, 0, 0.5f, 0.f, l.ny, l.ny == 0.f ? 1.f : 0.f, 0.5f, 0.5f};
		Draw(TECH_STATIC_MESH, QuadOf(-0.25f, 0.25f, 0.25f, -0.25f, mv), 0, [&](CEffectFile*) {
			m_manager->applySurfaceMaterial(&material);
		});
		Near(Pixel(640, 360), l.r, l.g, l.b);
	}
	m_manager->EndEffect();

	// sky on the far plane: drawn where the depth test accepts 1.0, hidden by "less"
	const struct
	{
		uint32_t zfunc;
		bool drawn;
	} sky[] = {{CMP_LESSEQUAL, true}, {CMP_LESS, false}};
	for (const auto& s : sky)
	{
		SCOPED_TRACE(s.zfunc);
		ClearBlack();
		// The vertex depth of 0.1 would pass "less" against a cleared depth of 1.0. The quad can
		// only vanish in that case if the shader moves it to the far plane, where 1.0 < 1.0 is
		// false.
		MeshVertex mv{0, 0, 0.1f, 0.f, 1.f, 0.f, 0.5f, 0.5f};
		// The handle's own setup writes render states, so it has to run before the overrides
		// below. The BeginEffect inside Draw then names the handle that is already current, and
		// the "less" case relies on it leaving the overrides alone.
		m_manager->BeginEffect(TECH_SKY_MESH);
		// Mode 0 turns culling off, so the winding of the quad cannot decide whether it shows.
		m_device->SetRenderState(RS_CULLMODE, 0);
		m_device->SetRenderState(RS_ZFUNC, s.zfunc);
		Draw(TECH_SKY_MESH, QuadOf(-0.25f, 0.25f, 0.25f, -0.25f, mv), 0, [](CEffectFile* e) {
			const Vector4 factor(1.f, 1.f, 1.f, 1.f);
			e->setParameter(CEffectFile::k_ConstVector0, &factor);
		});
		const auto p = Pixel(640, 360);
		// The threshold only separates a bright pixel from the black clear colour; the exact shade
		// is not under test here.
		EXPECT_EQ(p[0] > 200, s.drawn);
	}
	m_manager->EndEffect();

	// terrain layers add: two layers of a half-strength detail texture with one-one blending
	ClearBlack();
	// Ambient goes to black and the sun switch goes off, so that the detail texel's own 64 is the
	// value to read back, the mask and the colour map both being white.
	m_scene.currentMaterial.Ambient = LinearColor(0.f, 0.f, 0.f, 1.f);
	m_scene.sunLighting = false;
	GLTexture2D* mask = SolidTexture(255, 255, 255, 255);
	GLTexture2D* detail = SolidTexture(64, 64, 64, 255);
	GLTexture2D* colorMap = SolidTexture(255, 255, 255, 255);
	TerrainVertex tv{0, 0, 0.5f, 0.f, 1.f, 0.f, 0.5f, 0.5f, 0.5f, 0.5f};
	const auto terrainQuad = QuadOf(-0.25f, 0.25f, 0.25f, -0.25f, tv);
	// Both rounds draw the same quad at the same depth, so the second layer appears only because
	// the depth test accepts equal values.
	for (int layer = 0; layer < 2; ++layer)
	{
		m_device->SetTexture(0, mask);
		m_device->SetTexture(1, detail);
		m_device->SetTexture(2, colorMap);
		m_device->SetRenderState(RS_CULLMODE, 0);
		// The terrain handle sets the one-one factors but leaves the blend switch alone, so the
		// test turns it on. Without blending the second layer would replace the first and the
		// pixel would stay at 64.
		m_device->SetRenderState(RS_ALPHABLENDENABLE, 1);
		Draw(TECH_TERRAIN, terrainQuad, 0, [](CEffectFile* e) {
			// sun from straight above, far fog
			const Vector4 sunVector(0.f, 1.f, 0.f, 1.f), offset(0.f, 0.f, 1.f, 0.f), fog(1000.f, 1000.f, 0.f, 1.f);
			e->setParameter(CEffectFile::k_sunVector, &sunVector);
			e->setParameter(CEffectFile::k_texCoordOffset, &offset);
			e->setParameter(CEffectFile::k_fogParameters, &fog);
		});
		// The first layer is checked by itself, so that a wrong sum at the end can be told apart
		// from a wrong single layer.
		if (layer == 0)
			Near(Pixel(640, 360), 64, 64, 64, 4);
	}
	m_manager->EndEffect();
	Near(Pixel(640, 360), 128, 128, 128, 6); // 64 + 64

	// fog: simple_mesh_normal fully fogged takes the fog colour (view z beyond fog end)
	ClearBlack();
	// With an identity view the quad's depth of 0.5 lies well past the fog end of 0.1, so the fog
	// amount is at its full value and the lit colour drops out.
	m_scene.fogStart = 0.f;
	m_scene.fogEnd = 0.1f;
	m_scene.fogColor = LinearColor(0.f, 0.f, 1.f, 1.f);
	m_device->SetTexture(0, white);
	MeshVertex far{0, 0, 0.5f, 0.f, 1.f, 0.f, 0.5f, 0.5f};
	m_device->SetRenderState(RS_ALPHABLENDENABLE, 0);
	Draw(TECH_STATIC_MESH, QuadOf(-0.25f, 0.25f, 0.25f, -0.25f, far), 0, [&](CEffectFile*) {
		m_manager->applySurfaceMaterial(&material);
		// Beginning the static mesh handle switches blending on again, which undoes the call made
		// before Draw. It has to be switched off here, after BeginEffect, or the transparent
		// fragment would leave the black background.
		m_device->SetRenderState(RS_ALPHABLENDENABLE, 0); // fully fogged is fully transparent
	});
	Near(Pixel(640, 360), 0, 0, 255);
	m_manager->EndEffect();

	// The stages are emptied before the textures are released, so that the device is not left
	// pointing at released textures.
	m_device->SetTexture(0, nullptr);
	m_device->SetTexture(1, nullptr);
	m_device->SetTexture(2, nullptr);
	for (GLTexture2D* t : {white, mask, detail, colorMap})
		t->Release();
}

namespace
{
	// Hands a ready GL texture to code that expects a texture entity. It holds a plain pointer and
	// never releases it, so the texture has to outlive the entity's use and the test releases it
	// itself.
	class SolidTextureEntity : public TextureEntity
	{
	public:
		explicit SolidTextureEntity(GLTexture2D* t) : TextureEntity("solid"), m_texture(t) {}
		GLTexture2D* GetTexture() override { return m_texture; }
		// The size matches SolidTexture, so a source rectangle of 0,0,2,2 takes in the whole
		// texture.
		int GetWidth() override { return 2; }
		int GetHeight() override { return 2; }

	private:
		GLTexture2D* m_texture;
	};
}

// Draws a half transparent white sprite, tinted red, through the batcher in both modes and then
// checks that the effect behind it really has a program.
TEST_F(EffectFileTest, GuiEffectThroughTheSpriteBatcherInNormalAndTextMode)
{
	// The GUI's camera: the batcher's screen projection with identity view and world.
	GLTexture2D* half = SolidTexture(255, 255, 255, 128);
	SolidTextureEntity texture(half);
	// The entity is a local variable, so the test takes a reference of its own to keep the count
	// from reaching zero while the batcher uses it.
	texture.addref();
	CSpriteRenderer* batcher = CSpriteRenderer::Create();
	m_device->SetViewport(KelmViewport{0, 0, 1280, 720, 0.f, 1.f});
	const struct
	{
		bool textMode;
		// Red 255 at alpha 128/255 over black gives 128 in either mode.
		int r, g, b;
	} modes[] = {
		// normal: colour x texture (alpha 0.5 x 1): half of the red over black
		{false, 128, 0, 0},
		// text mode: vertex RGB with alpha = vertex alpha x texture alpha, the same blend here
		{true, 128, 0, 0},
	};
	for (const auto& m : modes)
	{
		SCOPED_TRACE(m.textMode);
		ClearBlack();
		batcher->Begin(0);
		batcher->SetTextMode(m.textMode);
		const tagRECT source{0, 0, 2, 2};
		// Position is in pixels here. The 2 x 2 sprite covers 600 to 602 across and 340 to 342
		// down, so pixel (601, 341) lies inside it.
		const Vector3 position(600.f, 340.f, 0.f);
		batcher->DrawQuad(&texture, &source, nullptr, &position, Color(0xFFFF0000));
		batcher->End();
		m_manager->EndEffect();
		Near(Pixel(601, 341), m.r, m.g, m.b, 4);
	}
	// In text mode a white texture with the vertex's own colour keeps the vertex RGB.
	CEffectFile* gui = m_manager->GetEffectByName("guiEffect");
	ASSERT_NE(gui, nullptr);
	// A built-in effect is loaded when it is first begun, so a program in the slot shows that the
	// sprites were drawn by the effect and not by a fallback.
	EXPECT_NE(gui->GetGLProgram(0, 0), nullptr);
	delete batcher;
	m_device->SetTexture(0, nullptr);
	half->Release();
}

// Each case loads a broken effect and checks three things: the log lines, the effect's own
// answers, and that a sprite drawn through its handle leaves the program that was in use before.
TEST_F(EffectFileTest, FailuresFallBackWithoutCrashing)
{
	const std::string vs = "float4x4 m : worldviewprojection;\n"
		"float4 vs(float4 p : POSITION) : POSITION { return mul(p, m); }\n";
	const std::string ps = "float4 ps() : COLOR { return float4(1,0,0,1); }\n";
	const struct
	{
		const char* name;
		std::string text;
		// Pieces of log text that must appear in this order; other text may stand between them.
		std::vector<const char*> lines;
	} cases[] = {
		{"parse error", "technique t { pass p { VertexShader = ; } }", {"error: parse effect failed "}},
		{"pass without pixel shader", vs + "technique t { pass p { VertexShader = compile vs_2_0 vs(); } }",
			{"Pixel Shader Codeblock name can't be empty", "] Generate passes failed.\n"}},
		{"unknown entry", vs + ps + "technique t { pass p { VertexShader = compile vs_2_0 nowhere(); PixelShader = compile ps_2_0 ps(); } }",
			{"can't translate vertex shader nowhere  shader: ", "] Generate passes failed.\n"}},
		// a vertex shader that reads an attribute of an integer type glslang accepts but GLSL 1.20 cannot compile
		// integer remainders translate, but GLSL 1.20 reserves the operator
		{"compile error", vs + "int4 iv;\nfloat4 ps() : COLOR { return float4(iv % 3); }\n"
			"technique t { pass p { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }",
			{"error: failed to compile shader: ", "vertex shader log: ", "] compile pass 0 failed", "] Generate passes failed.\n"}},
		{"link error", kLinkFailureText,
			{"error: shader compiled but failed to link shader ", "shader log: ", "] link pass 0 failed", "] Generate passes failed.\n"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const long at = EffectLogSize();
		CEffectFile* effect = LoadEffectText("failure", c.text);
		const std::string log = EffectLogFrom(at);
		// The search for each piece starts where the previous one was found, which enforces the
		// order. A missing piece leaves the position alone, so the later ones are still looked
		// for.
		size_t pos = 0;
		for (const char* line : c.lines)
		{
			const size_t found = log.find(line, pos);
			EXPECT_NE(found, std::string::npos) << line << "\n" << log;
			if (found != std::string::npos)
				pos = found;
		}
		// Initialised means that loading was attempted, not that it worked. Whether the effect can
		// draw is answered by begin().
		EXPECT_TRUE(effect->IsInitialized());
		EXPECT_FALSE(effect->begin(true));

		// Mapped to a handle, BeginEffect still succeeds and the batcher draws with the device's state.
		m_manager->MapHandleToEffect(TECH_GUI, effect);
		CEffectFile* out = nullptr;
		EXPECT_TRUE(m_manager->BeginEffect(TECH_GUI, &out));
		EXPECT_EQ(out, effect);
		m_manager->EndEffect();
		// Makes a plain test program current before the sprite is drawn; the check at the end of
		// the loop compares against it.
		UseProgram("vec4(0.0, 1.0, 0.0, 1.0)");
		ClearBlack();
		GLTexture2D* white = SolidTexture(255, 255, 255, 255);
		SolidTextureEntity texture(white);
		texture.addref();
		CSpriteRenderer* batcher = CSpriteRenderer::Create();
		batcher->Begin(0);
		const tagRECT source{0, 0, 2, 2};
		const Vector3 position(-1.f, 1.f, 0.f);
		batcher->DrawQuad(&texture, &source, nullptr, &position, Color(0xFFFFFFFF));
		batcher->End();
		delete batcher;
		m_device->SetTexture(0, nullptr);
		white->Release();
		// The program is asked from GL after the draw. A failed effect that bound a program, or
		// unbound the current one, would show up as a different name.
		GLint current = 0;
		glGetIntegerv(GL_CURRENT_PROGRAM, &current);
		EXPECT_EQ((GLuint)current, m_program->getProgram());
		// The built-in effect goes back on the handle, so each case starts from the same mapping.
		m_manager->MapHandleToEffect(TECH_GUI, m_manager->GetEffectByName("guiEffect"));
	}
}

TEST_F(EffectFileTest, FailedProgramsCountAsNone)
{
	// The link fails: no program stays in the slot, so begin and use answer false.
	CEffectFile* effect = LoadEffectText("linkfail", kLinkFailureText);
	// The slot exists, since the technique and its pass were parsed, but it holds no program.
	// Starting the effect, using the pass directly and beginning the pass must each cope with
	// that.
	EXPECT_EQ(effect->GetGLProgram(0, 0), nullptr);
	EXPECT_FALSE(effect->begin(false));
	EXPECT_FALSE(effect->use(0, 0));
	EXPECT_FALSE(effect->BeginPass(0));
}

// Follows one effect with two identical techniques through parsing, selection, passes, deletion
// and rebuilding, and a renderer change. The steps build on each other, so their order matters.
TEST_F(EffectFileTest, TechniquesPassesAndLifeCycle)
{
	// Each pixel shader reads a different uniform, so the two passes need different parameters.
	const std::string code = "float4x4 m : worldviewprojection; float4 a : ConstVector0; float4 b : ConstVector1;\n"
		"float4 vs(float4 p : POSITION) : POSITION { return mul(p, m); }\n"
		"float4 psA() : COLOR { return a; }\nfloat4 psB() : COLOR { return b; }\n";
	// Checks the parser's tolerance: FogEnable is accepted, the keyword may be in capitals, and of
	// the three VertexShader lines in p1 the valid compile in the middle has to win. If the
	// unknown function or the bare word won, p1 would have no program.
	const std::string passes = "{ pass p0 { FogEnable = false; VERTEXSHADER = compile vs_2_0 vs(); PixelShader = compile ps_2_0 psA(); }"
		" pass p1 { VertexShader = compile vs_2_0 nowhere(); VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 psB();"
		" VertexShader = ignored; } }";
	CEffectFile* effect = LoadEffectText("two", code + "technique A " + passes + " technique B " + passes);
	ASSERT_EQ(effect->GetTechniqueCount(), 2);
	for (int t = 0; t < 2; ++t)
		for (int p = 0; p < 2; ++p)
			EXPECT_NE(effect->GetGLProgram(t, p), nullptr);
	// the map is that of the last technique; ConstVector1 maps to b
	EXPECT_EQ(effect->GetParameterMap().at(CEffectFile::k_ConstVector1), "b");

	const struct
	{
		// The rows run in order on one effect. A refused index, 5 or -1, keeps technique 0, and
		// choosing the current technique again still counts as success.
		int index;
		bool result;
		int current;
	} selections[] = {{5, false, 0}, {-1, false, 0}, {1, true, 1}, {1, true, 1}, {0, true, 0}};
	for (const auto& s : selections)
	{
		EXPECT_EQ(effect->SetTechniqueByIndex(s.index), s.result) << s.index;
		EXPECT_EQ(effect->GetCurrentTechniqueIndex(), s.current);
	}
	// Both techniques belong to the normal category, so asking for a shadow technique finds none.
	EXPECT_FALSE(effect->SetFirstValidTechniqueByCategory(CEffectFile::TechCategory_GenShadowMap));
	EXPECT_TRUE(effect->SetFirstValidTechniqueByCategory(CEffectFile::TechCategory_Normal));

	// a pass index beyond the passes: false, pass begun stays set and the current pass is kept
	ASSERT_TRUE(effect->begin(false));
	ASSERT_TRUE(effect->BeginPass(1));
	EXPECT_FALSE(effect->BeginPass(7));
	EXPECT_TRUE(effect->IsPassBegun());
	EXPECT_EQ(effect->GetCurrentPassIndex(), 1);
	effect->EndPass();
	effect->end();

	// Deleting drops the programs but keeps the parsed techniques, which is why the count stays 2
	// and InitDeviceObjects can rebuild the passes without the source being given again.
	effect->DeleteDeviceObjects();
	EXPECT_EQ(effect->GetTechniqueCount(), 2);
	EXPECT_EQ(effect->totalPasses(), 0);
	EXPECT_FALSE(effect->IsInitialized());
	effect->InitDeviceObjects();
	EXPECT_EQ(effect->totalPasses(), 2);

	// GL names are forgotten, not deleted
	const GLuint name = effect->GetGLProgram(0, 0)->getProgram();
	effect->RendererRecreated();
	// After a context is lost, an old name may belong to some other object in the new one, so the
	// effect must drop it without a GL delete. Here the context is still alive, which makes that
	// visible: the program still exists.
	EXPECT_TRUE(glIsProgram(name));
	EXPECT_EQ(effect->totalPasses(), 0);
	EXPECT_FALSE(effect->begin(false));
	effect->InitDeviceObjects();
	EXPECT_TRUE(effect->begin(false));
	effect->end();
}

namespace
{
	// Stands in for the script system: it writes down the file and code of an immediate activation
	// and runs nothing, so the test can compare the exact text.
	class RecordingActivator : public IScriptActivator
	{
	public:
		int ActivateAsync(const std::string&, const char*, int) override { return 0; }
		int ActivateLocalNow(const std::string& file, const char* code, int length) override
		{
			files.push_back(file);
			// Code is taken by length, not up to a terminator. Null code is stored as an empty
			// string, so files and texts stay the same length.
			texts.emplace_back(code ? std::string(code, (size_t)length) : std::string());
			return 0;
		}
		std::vector<std::string> files, texts;
	};
}

// A callback key from a parameter block is put in front of the script as an assignment. This
// checks that a number stays a number and that text stays a quoted literal.
TEST_F(EffectFileTest, DrawPassCallbackKeysAreDataNeverCode)
{
	CEffectFile* effect = LoadEffectFile(":IDR_FX_SINGLECOLOR");
	// The part before the semicolon names the script file; the part after it is the call that ends
	// each expected text.
	effect->AddScriptCallback(0, "script/pass.lua;on_pass()");
	RecordingActivator activator;
	IScriptActivator::SetActivator(&activator);
	CParameterBlock numbers, text;
	numbers.SetParamInt("CallbackKey", 42);
	CParameter key("CallbackKey");
	// The value holds a quote followed by script code. It has to come out as one string literal
	// with the quote escaped, so that the rest remains part of the text.
	key.SetValueByString("x\"); os.exit(1); --", CParameter::PARAM_STRING);
	text.AddParameter(key);
	const struct
	{
		// Without a block the key is written as -1.
		CParameterBlock* block;
		const char* expected;
	} cases[] = {
		{nullptr, "callback_key=-1;pass_index=3;on_pass()"},
		{&numbers, "callback_key=42;pass_index=3;on_pass()"},
		{&text, "callback_key=\"x\\\"); os.exit(1); --\";pass_index=3;on_pass()"},
	};
	for (const auto& c : cases)
	{
		// Emptied for each case, so the count of 1 below proves that one draw pass makes one
		// activation.
		activator.texts.clear();
		effect->onDrawPass(c.block, 3);
		ASSERT_EQ(activator.texts.size(), 1u);
		EXPECT_EQ(activator.texts[0], c.expected);
	}
	// The activator is a local variable, so the global pointer to it has to be cleared before the
	// test returns.
	IScriptActivator::SetActivator(nullptr);
}

// Checks which uniform each semantic is mapped to, then which programs a setter reaches, and last
// how much memory the raw setters read.
TEST_F(EffectFileTest, ParameterMapAndSetterScope)
{
	// GL drops uniforms that no shader uses, so each one here has a use. Multiplying by 0.0 gives
	// upper a use without moving the vertex.
	const std::string code = "float4x4 mWorldViewProj : worldviewprojection;\n"
		"float4x4 upper : WorldViewProjection;\n"
		"bool k_bBoolean0 : boolean0;\n"
		"float first : opacity; float second : opacity;\n"
		"float4 arr[4] : ConstVector2;\n"
		"float4 vs(float4 p : POSITION) : POSITION { return mul(p, mWorldViewProj) + mul(p, upper) * 0.0; }\n"
		"float4 ps() : COLOR { return (k_bBoolean0 ? 1.0 : 0.0) * first * second * arr[0] + arr[3]; }\n"
		"float4 ps2() : COLOR { return float4(second, 0, 0, 1); }\n"
		"float4 shadowPS() : COLOR { return float4(0, 0, 0, 1); }\n"
		"technique A { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); }"
		" pass p1 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps2(); } }"
		// a later technique that uses only the transform keeps the semantics of the first
		"technique B { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 shadowPS(); } }";
	CEffectFile* effect = LoadEffectText("params", code);
	const auto& map = effect->GetParameterMap();
	EXPECT_EQ(map.at(CEffectFile::k_worldViewProjMatrix), "mWorldViewProj");
	EXPECT_EQ(map.at(CEffectFile::k_bBoolean0), "k_bBoolean0");
	EXPECT_EQ(map.at(CEffectFile::k_opacity), "second"); // the later of two owns the handle
	EXPECT_EQ(map.count(CEffectFile::k_worldMatrix), 0u);
	// upper carries the same semantic in other capitals, so finding it in the map would mean that
	// case was ignored.
	for (const auto& item : map)
		EXPECT_NE(item.second, "upper"); // semantics compare case

	// not begun: every program with the uniform
	EXPECT_TRUE(effect->setFloat(CEffectFile::k_opacity, 0.5f));
	for (int p = 0; p < 2; ++p)
	{
		GLProgram* program = effect->GetGLProgram(0, p);
		// Made current and committed first, so that values the wrapper still holds reach GL before
		// they are read back.
		program->use();
		program->commit();
		GLfloat value = 0.f;
		glGetUniformfv(program->getProgram(), program->getUniform("second")->location, &value);
		EXPECT_FLOAT_EQ(value, 0.5f) << p;
	}
	// inside a begun pass: only the current program
	ASSERT_TRUE(effect->begin(false));
	// Pass 1 uses ps2, which also reads second, so both programs hold that uniform. Setting 0.25
	// now must change pass 1 only, and pass 0 still reads 0.5 after a commit of its own.
	ASSERT_TRUE(effect->BeginPass(1));
	EXPECT_TRUE(effect->setFloat(CEffectFile::k_opacity, 0.25f));
	effect->CommitChanges();
	GLfloat value = 0.f;
	GLProgram* p0 = effect->GetGLProgram(0, 0);
	p0->use();
	p0->commit();
	glGetUniformfv(p0->getProgram(), p0->getUniform("second")->location, &value);
	EXPECT_FLOAT_EQ(value, 0.5f);
	effect->EndPass();
	effect->end();

	// SetBoolean reaches k_bBoolean0; a by-name boolean reads one byte
	EXPECT_TRUE(effect->SetBoolean(0, true));
	EXPECT_TRUE(effect->use(0, 0));
	const uint8_t one = 1;
	// The source is a single byte. Reading it as a four byte integer would run past the variable.
	EXPECT_EQ(effect->SetRawValueStatus("k_bBoolean0", &one, 0, 1), 0);
	EXPECT_EQ(effect->SetRawValueStatus("missing", &one, 0, 1), (int)0x80000008);
	EXPECT_FALSE(effect->SetFloat("missing", 1.f));

	// raw data of size -1 on a four-float array of 4 takes 16 floats
	float sixteen[16];
	for (int i = 0; i < 16; ++i)
		sixteen[i] = (float)i;
	// Size -1 takes the length from the uniform: 4 elements of 4 floats are 16. The caller's
	// buffer has to be that large, since nothing else limits the read.
	EXPECT_TRUE(effect->setParameter(CEffectFile::k_ConstVector2, sixteen, -1));
	p0->use();
	p0->commit();
	GLfloat last[4] = {};
	glGetUniformfv(p0->getProgram(), glGetUniformLocation(p0->getProgram(), "arr[3]"), last);
	// The last component of arr[3] is float number 3 x 4 + 3 = 15.
	EXPECT_FLOAT_EQ(last[3], 15.f);

	// A value of stated size never has more read than it holds: eight floats set two of the
	// array's four elements, and one float given for a matrix fills its first entry only.
	const float eight[8] = {-1.f, -2.f, -3.f, -4.f, -5.f, -6.f, -7.f, -8.f};
	// 32 bytes at 16 per element fill arr[0] and arr[1], so arr[1] ends with -8 and arr[3] keeps
	// the 15 from the call before.
	EXPECT_TRUE(effect->SetRawValue("arr", eight, 0, sizeof(eight)));
	const float lone = 7.f;
	// Four bytes are given for a matrix of 64. The first entry becomes 7 and the other fifteen
	// read back as zero.
	EXPECT_TRUE(effect->SetRawValue("mWorldViewProj", &lone, 0, sizeof(lone)));
	p0->use();
	p0->commit();
	GLfloat second[4] = {};
	glGetUniformfv(p0->getProgram(), glGetUniformLocation(p0->getProgram(), "arr[1]"), second);
	glGetUniformfv(p0->getProgram(), glGetUniformLocation(p0->getProgram(), "arr[3]"), last);
	EXPECT_FLOAT_EQ(second[3], -8.f);
	EXPECT_FLOAT_EQ(last[3], 15.f);
	GLfloat matrix[16];
	glGetUniformfv(p0->getProgram(), p0->getUniform("mWorldViewProj")->location, matrix);
	EXPECT_FLOAT_EQ(matrix[0], 7.f);
	for (int i = 1; i < 16; ++i)
		EXPECT_FLOAT_EQ(matrix[i], 0.f) << i;

	// a handle nothing carries records nothing
	const Matrix4 m = Matrix4::IDENTITY;
	EXPECT_FALSE(effect->setMatrix(CEffectFile::k_worldMatrix, &m));
	// This handle is mapped, so the refusal comes from the null pointer alone.
	EXPECT_FALSE(effect->setMatrix(CEffectFile::k_worldViewProjMatrix, nullptr));
}

TEST_F(EffectFileTest, QueuedAlphaSwitches)
{
	const std::string code = "bool blend : alphablending;\n"
		"float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
		"float4 ps() : COLOR { return blend ? 1.0 : 0.0; }\n"
		"technique A { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }";
	CEffectFile* effect = LoadEffectText("alpha", code);
	// Both calls set the same uniform before any commit. The second replaces the queued entry
	// instead of adding one, so one change remains, holding the single byte 0.
	effect->EnableAlphaBlending(true);
	effect->EnableAlphaBlending(false);
	ASSERT_EQ(effect->GetQueuedChangeCount(), 1u);
	EXPECT_EQ(effect->GetQueuedChanges()[0].value, std::vector<uint8_t>{0});
	effect->EnableAlphaTesting(true); // no "alphatesting" uniform: nothing queued
	EXPECT_EQ(effect->GetQueuedChangeCount(), 1u);
	effect->CommitChanges();
	EXPECT_EQ(effect->GetQueuedChangeCount(), 0u);
}

// Feeds lighting, fog, material and camera values through the effect's apply methods and reads
// each uniform back from GL.
TEST_F(EffectFileTest, EngineSuppliedValues)
{
	// vp is declared but read by neither shader, so wvp has to be worked out without relying on
	// it.
	const std::string code = "float4x4 wvp : worldviewprojection; float4x4 vp : viewprojection;\n"
		"float4x4 twvp : texworldviewproj;\n"
		"float4 sunv : sunvector; float4 shadow : shadowfactor; float3 fogc : fogColor;\n"
		"float4 amb : materialambient; float4 diff : materialdiffuse; float3 strength : LightStrength;\n"
		"float3 campos : worldcamerapos;\n"
		"float4 vs(float4 p : POSITION) : POSITION { return mul(p, wvp) + mul(p, twvp) * shadow.z; }\n"
		"float4 ps() : COLOR { return sunv + shadow + float4(fogc, 0) + amb + diff + float4(strength + campos, 0); }\n"
		"technique A { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }";
	CEffectFile* effect = LoadEffectText("engine", code);
	GLProgram* program = effect->GetGLProgram(0, 0);
	// Returns the first n floats of a uniform as GL holds them.
	auto read = [&](const char* name, int n) {
		program->use();
		program->commit();
		// Always room for 16 floats, since glGetUniformfv writes the uniform's full size whatever
		// n is. The vector is cut to n afterwards.
		std::vector<GLfloat> v(16, -1.f);
		const Uniform* uniform = program->getUniform(name);
		EXPECT_NE(uniform, nullptr) << name;
		if (!uniform)
			return std::vector<GLfloat>();
		glGetUniformfv(program->getProgram(), uniform->location, v.data());
		v.resize((size_t)n);
		return v;
	};
	EffectSunLight sun;
	sun.direction = Vector3(0.f, -1.f, 0.f);
	sun.shadowFactor = 0.35f;
	effect->applyGlobalLightingData(sun);
	// The shader receives the vector towards the sun, so the light direction (0,-1,0) arrives
	// negated, with 1 as the fourth component.
	EXPECT_EQ(read("sunv", 4), (std::vector<GLfloat>{0.f, 1.f, 0.f, 1.f}));
	const auto shadow = read("shadow", 4);
	EXPECT_FLOAT_EQ(shadow[0], 0.35f);
	// The second component is the rest up to one: 1 - 0.35 = 0.65.
	EXPECT_FLOAT_EQ(shadow[1], 0.65f);

	const LinearColor fog(0.25f, 0.5f, 0.75f, 1.f);
	const Vector4 params(1.f, 2.f, 3.f, 1.f);
	effect->applyFogParameters(true, &params, &fog);
	// The uniform is a float3, so the colour's alpha is left out.
	EXPECT_EQ(read("fogc", 3), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f}));

	const struct
	{
		// An ambient of 0.01 is used as it is, while 0.005 counts as unset and the scene's current
		// material supplies its 0.9 instead.
		float ambientRed;
		float expectedRed;
	} ambient[] = {{0.01f, 0.01f}, {0.005f, 0.9f}};
	m_scene.currentMaterial.Ambient = LinearColor(0.9f, 0.9f, 0.9f, 1.f);
	for (const auto& a : ambient)
	{
		_KelmMaterial material;
		material.Ambient = LinearColor(a.ambientRed, 0.f, 0.f, 1.f);
		effect->applySurfaceMaterial(&material, true);
		EXPECT_FLOAT_EQ(read("amb", 1)[0], a.expectedRed) << a.ambientRed;
	}
	m_scene.localMaterial = true;
	m_scene.lightStrength = Vector3(0.5f, 0.25f, 0.125f);
	_KelmMaterial material;
	effect->applySurfaceMaterial(&material, true);
	EXPECT_EQ(read("strength", 3), (std::vector<GLfloat>{0.5f, 0.25f, 0.125f}));

	// camera matrices: world x view x projection even without a "viewprojection" user; shadow matrix only while in use
	Matrix4 view = Matrix4::IDENTITY;
	// A shift of 2 in y. World and projection are identity, so it comes through the product
	// unchanged at flat index 3 x 4 + 1 = 13.
	view[3][1] = 2.f;
	CGlobals::GetViewMatrixStack().back() = view;
	m_scene.eye = Vector3(10.f, 20.f, 30.f);
	// The camera position is given relative to the render origin: (10, 20, 30) minus (10, 0, 0) is
	// (0, 20, 30).
	m_scene.renderOrigin = Vector3(10.f, 0.f, 0.f);
	ASSERT_TRUE(effect->begin(true));
	effect->end();
	EXPECT_FLOAT_EQ(read("wvp", 16)[13], 2.f);
	EXPECT_EQ(read("campos", 3), (std::vector<GLfloat>{0.f, 20.f, 30.f}));
	// Uniforms start at zero when a program is linked, so a zero here means that no value was
	// sent.
	EXPECT_FLOAT_EQ(read("twvp", 16)[0], 0.f); // shadow mapping off: never written

	// no camera: nothing written
	m_scene.camera = false;
	// The view changes back to identity first. If the matrices were written after all, index 13
	// would read 0 instead of the earlier 2.
	CGlobals::GetViewMatrixStack().back() = Matrix4::IDENTITY;
	effect->applyCameraMatrices();
	EXPECT_FLOAT_EQ(read("wvp", 16)[13], 2.f);
}

// Calls the methods that would take values from the scene while none is set. Most of them are
// checked simply by returning.
TEST_F(EffectFileTest, WithoutASceneNoSceneValueIsRead)
{
	m_manager->SetScene(nullptr);
	CEffectFile* effect = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_TERRAIN, &effect));
	ASSERT_NE(effect, nullptr);
	EXPECT_FALSE(m_manager->IsLocalLightingEnabled());
	EXPECT_TRUE(effect->begin(true)); // no sun, no camera: nothing applied, no crash
	effect->end();
	_KelmMaterial material;
	effect->applySurfaceMaterial(&material);
	m_manager->applyFogParameters();
	effect->applyWorldMatrices();
	m_manager->EndEffect();
	EXPECT_FALSE(m_manager->IsGlobalLightingEnabled());
}
