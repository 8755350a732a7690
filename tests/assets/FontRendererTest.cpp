// The TrueType font renderer and the sprite font asset on llvmpipe: raster
// sizes and scaling, the System face and fallback, measuring, the sprite
// renderer's calls, text drawn through a small GL sprite renderer, the alias
// table and the asset's device passes.
#include "OpenGLWrapper/FontAtlasCache.h"
#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLStateCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/FontRendererOpenGL.h"
#include "assets/ISpriteRenderer.h"
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntityOpenGL.h"
#include "io/FileUtils.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "tests/OpenGLWrapper/FontGLFixture.h"
#include "tests/OpenGLWrapper/FontTestPaths.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
using namespace KelmTest;

namespace
{
	/** Records what a font asks of the sprite renderer. */
	class RecordingSprite : public ISpriteRenderer
	{
	public:
		void SetTextMode(bool on) override { calls.push_back(on ? "text on" : "text off"); }
		void GetTransform(Matrix4& out) override
		{
			calls.push_back("get transform");
			out = transform;
		}
		int SetTransform(const Matrix4& m) override
		{
			calls.push_back("set transform");
			transform = m;
			return 0;
		}
		int DrawQuad(TextureEntity* texture, const RECT* src, const Vector3*, const Vector3* position, Color) override
		{
			calls.push_back("quad");
			// Copies the rectangle and the position, so neither may be null, and the record stays
			// valid after the caller's values are gone.
			quads.push_back({*src, *position, texture});
			// A quad without a texture is still recorded before the failure is returned.
			return texture ? 0 : E_FAIL_SPRITE;
		}
		struct Quad
		{
			RECT src;
			Vector3 position;
			TextureEntity* texture;
		};
		std::vector<std::string> calls;
		std::vector<Quad> quads;
		// Kept between calls like a real renderer's state, so a test can see whether a font put it
		// back.
		Matrix4 transform = Matrix4::IDENTITY;
	};

	/** Draws each quad at once as two triangles through a shader program:
	* the page's alpha modulates white, positions pass through the current
	* 2D transform and a pixel-to-clip mapping of the target (y down). */
	class GLSprite : public RecordingSprite
	{
	public:
		GLSprite(int width, int height) : m_width((float)width), m_height((float)height)
		{
			// Needs a current GL context. A null result is kept and reported through IsValid.
			m_program = GLProgram::createWithByteArrays(
				"attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v_uv;\n"
				"void main() { gl_Position = a_position; v_uv = a_texCoord; }\n",
				"uniform sampler2D u_page; varying vec2 v_uv;\n"
				"void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, texture2D(u_page, v_uv).a); }\n");
		}
		/** Drops the creator's reference (the auto-release pool holds its own). */
		~GLSprite()
		{
			if (m_program)
				m_program->Release();
		}
		bool IsValid() const { return m_program != nullptr; }

		int DrawQuad(TextureEntity* texture, const RECT* src, const Vector3* center, const Vector3* position, Color color) override
		{
			// Recorded first, so quads can be inspected here as well; the base's result is
			// ignored.
			RecordingSprite::DrawQuad(texture, src, center, position, color);
			// The cast is unchecked: the texture must be a non-null TextureEntityOpenGL.
			GLTexture2D* page = static_cast<TextureEntityOpenGL*>(texture)->GetTexture();
			const float w = (float)(src->right - src->left), h = (float)(src->bottom - src->top);
			// Texture coordinates assume pages of 512 by 512 pixels, so a left edge of 128 becomes
			// 0.25.
			const float u0 = src->left / 512.f, v0 = src->top / 512.f, u1 = src->right / 512.f, v1 = src->bottom / 512.f;
			float positions[16];
			// The corners go top left, top right, bottom left, bottom right, the order a triangle
			// strip needs for a rectangle; the texture coordinates below must follow the same
			// order.
			Corner(positions + 0, position->x, position->y);
			Corner(positions + 4, position->x + w, position->y);
			Corner(positions + 8, position->x, position->y + h);
			Corner(positions + 12, position->x + w, position->y + h);
			const float uvs[] = {u0, v0, u1, v0, u0, v1, u1, v1};

			m_program->use();
			// Sampler and page both use texture unit 0.
			m_program->setUniformLocationWith1i(m_program->getUniformLocation("u_page"), 0);
			page->bindN(0);
			const GLint pos = m_program->getAttribLocation("a_position");
			const GLint uv = m_program->getAttribLocation("a_texCoord");
			// With no buffer bound, the attribute pointers below are read as addresses of the
			// local arrays. A bound buffer would turn them into offsets.
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			glEnableVertexAttribArray(pos);
			glEnableVertexAttribArray(uv);
			glVertexAttribPointer(pos, 4, GL_FLOAT, GL_FALSE, 0, positions);
			glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 0, uvs);
			glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
			glDisableVertexAttribArray(pos);
			glDisableVertexAttribArray(uv);
			return 0;
		}

	private:
		/** One corner in clip space: the sprite transform, then pixels to clip. */
		void Corner(float* out, float x, float y) const
		{
			const Matrix4& m = transform;
			// Treats the point as a row vector, so _41 and _42 hold the translation.
			const float px = x * m._11 + y * m._21 + m._41, py = x * m._12 + y * m._22 + m._42;
			// On a target 256 wide, x = 64 gives 64 / 256 * 2 - 1 = -0.5. In the next line y is
			// turned over, so pixel row 0 lands at the top, at 1.
			out[0] = px / m_width * 2.f - 1.f;
			out[1] = 1.f - py / m_height * 2.f;
			out[2] = 0.f;
			out[3] = 1.f;
		}

		GLProgram* m_program = nullptr;
		float m_width, m_height;
	};

	/** A writable folder holding "fonts/DroidSansFallback.ttf" (Debian's CJK
	* face), where relative file names are looked up first. */
	class SystemFontFolder
	{
	public:
		SystemFontFolder()
		{
			// An array and not a pointer to a literal, because mkdtemp writes the chosen name into
			// it.
			char pattern[] = "/tmp/kelm_fonts_XXXXXX";
			m_dir = mkdtemp(pattern);
			std::filesystem::create_directories(m_dir + "/fonts");
			std::filesystem::copy_file(DroidSansFallbackFull(), m_dir + "/fonts/DroidSansFallback.ttf");
			m_old = CFileUtils::GetWritablePath();
			CFileUtils::SetWritablePath(m_dir + "/");
		}
		~SystemFontFolder()
		{
			// The old path is restored before the folder it pointed to is removed.
			CFileUtils::SetWritablePath(m_old);
			std::filesystem::remove_all(m_dir);
		}

	private:
		std::string m_dir;
		std::string m_old;
	};

	struct RendererReleaser
	{
		// The renderer is reference counted, so the smart pointer gives back its reference instead
		// of deleting the object.
		void operator()(CFontRendererOpenGL* r) const { r->Release(); }
	};
	typedef std::unique_ptr<CFontRendererOpenGL, RendererReleaser> RendererPtr;

	class FontRendererTest : public FontGLTest
	{
	protected:
		/** A renderer the test holds (the pool's reference is dropped at once). */
		static RendererPtr Make(const std::string& face, int size)
		{
			CFontRendererOpenGL* renderer = CFontRendererOpenGL::create(face, size);
			// Must come before EndFrame, which empties the pool; without this reference the
			// renderer would be destroyed there. A failed creation skips it and yields an empty
			// pointer.
			if (renderer)
				renderer->addref();
			EndFrame();
			return RendererPtr(renderer);
		}
	};
}

// Glyphs are rasterised at a size of 28 or 50 and scaled to the requested one, and the sprite
// calls show whether scaling took place.
TEST_F(FontRendererTest, RasterSizesAndScaling)
{
	struct Case { int size; int raster; float scaling; };
	// Scaling is the requested size over the raster size: 14 / 28 = 0.5, while 80 / 50 = 1.6
	// enlarges.
	const Case cases[] = {{12, 28, 12.f / 28.f}, {14, 28, 0.5f}, {15, 50, 0.3f}, {50, 50, 1.f}, {80, 50, 1.6f}};
	for (const Case& c : cases)
	{
		RendererPtr renderer = Make(DejaVuSans(), c.size);
		ASSERT_TRUE(renderer) << c.size;
		EXPECT_EQ(renderer->GetRasterSize(), c.raster);
		EXPECT_FLOAT_EQ(renderer->GetFontScaling(), c.scaling);
		EXPECT_EQ(renderer->getTTFConfig().fontSize, (float)c.raster);
		RecordingSprite sprite;
		RECT rect{10, 20, 300, 100};
		ASSERT_TRUE(renderer->DrawTextW(&sprite, u"Ab c", rect, 0, 0xFFFFFFFF));
		std::vector<std::string> expected = {"text on"};
		// At a scaling of 1 the sprite's transform is neither read nor set.
		if (c.scaling != 1.f)
			expected.insert(expected.end(), {"get transform", "set transform"});
		// The space is a valid letter without a cell: a quad of no size.
		expected.insert(expected.end(), {"quad", "quad", "quad", "quad"});
		// The second call puts back the transform read before, which the identity check below
		// confirms.
		if (c.scaling != 1.f)
			expected.push_back("set transform");
		expected.push_back("text off");
		EXPECT_EQ(sprite.calls, expected) << c.size;
		EXPECT_TRUE(sprite.transform == Matrix4::IDENTITY);
	}
	// A size of 0 or below would be a zero scale.
	EXPECT_FALSE(Make(DejaVuSans(), 0));
	EXPECT_FALSE(Make(DejaVuSans(), -3));
}

TEST_F(FontRendererTest, SystemFaceAndFallback)
{
	{
		m_log.Restart();
		// The folder with the system face is not set up yet, so the system face itself is missing
		// and there is nothing to fall back to.
		EXPECT_FALSE(Make("System", 12));
		EXPECT_TRUE(m_log.Contains("error: font file: fonts/DroidSansFallback.ttf does not exist or invalid\n"));
		EXPECT_FALSE(m_log.Contains("is replaced with system font"));
	}
	// Declared before the renderers below, so they are destroyed while the font file still exists.
	SystemFontFolder folder;
	// The lower-case spelling names the system face too.
	RendererPtr system = Make("system", 12);
	ASSERT_TRUE(system);
	EXPECT_EQ(system->getTTFConfig().fontFile, "fonts/DroidSansFallback.ttf");

	m_log.Restart();
	RendererPtr fallback = Make("NoSuchFace", 20);
	ASSERT_TRUE(fallback);
	EXPECT_EQ(fallback->getTTFConfig().fontFile, "fonts/DroidSansFallback.ttf");
	// The fallback changes the face but keeps the size asked for.
	EXPECT_EQ(fallback->GetRequestedSize(), 20);
	EXPECT_TRUE(m_log.Contains("error: font file: NoSuchFace does not exist or invalid\n"));
	EXPECT_TRUE(m_log.Contains("non-exist font NoSuchFace is replaced with system font\n"));
}

TEST_F(FontRendererTest, MeasuringWritesTheNeededRectangle)
{
	RendererPtr renderer = Make(DejaVuSans(), 50);
	ASSERT_TRUE(renderer);
	struct Case { const char* name; RECT rect; uint32_t flags; int height; };
	// Two lines of 20 need 40, and a box that is already higher keeps its 100. The last row has a
	// box of 30, less than the text needs, and expects 500.
	const Case cases[] = {
		{"zero-high box", {10, 20, 400, 20}, 0x400, 40},
		{"box of 100", {10, 20, 400, 120}, 0x400, 100},
		{"no clipping, top", {10, 20, 400, 50}, 0x400 | 0x100, 500},
	};
	for (const Case& c : cases)
	{
		// A fixed line height makes the expected numbers independent of the face's own metrics.
		renderer->setLineHeight(20.f);
		RecordingSprite sprite;
		// A copy, because the call writes its result into the rectangle.
		RECT rect = c.rect;
		ASSERT_TRUE(renderer->DrawTextW(&sprite, u"Kelm\nText", rect, c.flags, 0xFFFFFFFF)) << c.name;
		// Measuring must not touch the sprite renderer, not even to switch text mode.
		EXPECT_TRUE(sprite.calls.empty()) << c.name;
		EXPECT_EQ(rect.top, c.rect.top) << c.name;
		EXPECT_EQ(rect.bottom, rect.top + c.height) << c.name;
		EXPECT_EQ(rect.right, rect.left + (int)renderer->getContentSize().width) << c.name;
	}

	// A line taller than a vertically centred box: the label moves up by half the difference.
	renderer->setLineHeight(20.f);
	RecordingSprite sprite;
	RECT small{10, 30, 400, 40};
	ASSERT_TRUE(renderer->DrawTextW(&sprite, u"x", small, 0x4, 0xFFFFFFFF));
	EXPECT_FLOAT_EQ(renderer->getPositionY(), 25.f);
	EXPECT_EQ(renderer->getLabelHeight(), 20u);

	// Nothing to draw.
	RECT rect{0, 0, 10, 10};
	EXPECT_FALSE(renderer->DrawTextW(&sprite, u"", rect, 0, 0));
	EXPECT_FALSE(renderer->DrawTextW(&sprite, nullptr, rect, 0, 0));
	EXPECT_FALSE(renderer->DrawTextW(nullptr, u"abc", rect, 0, 0));
	// The call without a sprite returned false but had already taken over its text.
	EXPECT_EQ(renderer->getString(), u"abc");
}

// Line ends of both styles must place the same quads.
TEST_F(FontRendererTest, CarriageReturnsAreDropped)
{
	RendererPtr renderer = Make(DejaVuSans(), 50);
	ASSERT_TRUE(renderer);
	RecordingSprite crlf, lf;
	// One rectangle per call, so nothing the first call might write reaches the second.
	RECT a{0, 0, 300, 200}, b{0, 0, 300, 200};
	ASSERT_TRUE(renderer->DrawTextW(&crlf, u"one\r\ntwo\r\n", a, 0, 0xFFFFFFFF));
	ASSERT_TRUE(renderer->DrawTextW(&lf, u"one\ntwo\n", b, 0, 0xFFFFFFFF));
	ASSERT_EQ(crlf.quads.size(), lf.quads.size());
	for (size_t i = 0; i < crlf.quads.size(); ++i)
	{
		EXPECT_EQ(crlf.quads[i].position.x, lf.quads[i].position.x);
		EXPECT_EQ(crlf.quads[i].position.y, lf.quads[i].position.y);
	}
	// Setting the text directly keeps the carriage return; it is dropped only on the way through
	// DrawTextW.
	renderer->SetUTF16Text(u"a\r\nb");
	EXPECT_EQ(renderer->getString(), u"a\r\nb");
}

// Checks real pixels: draws into an off-screen texture, reads it back and requires every visible
// pixel to lie within the rectangle that measuring returned.
TEST_F(FontRendererTest, DrawnTextStaysInsideTheMeasuredRectangle)
{
	const int width = 256, height = 128;
	GLuint target = 0, fbo = 0;
	glGenTextures(1, &target);
	glBindTexture(GL_TEXTURE_2D, target);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
	ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
	glViewport(0, 0, width, height);
	glEnable(GL_BLEND);
	// The glyphs are white with the page's alpha, so over black the red channel shows how much ink
	// a pixel received.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

	// Size 12 is drawn scaled down from its raster, size 50 without scaling.
	for (int size : {12, 50})
	{
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		RendererPtr renderer = Make(DejaVuSans(), size);
		ASSERT_TRUE(renderer);
		RECT measured{20, 16, 220, 16};
		// Without a sprite even measuring returns false, so the next call does the measuring.
		ASSERT_TRUE(renderer->DrawTextW(nullptr, u"Kelm Ag", measured, 0x400, 0) == false);
		GLSprite sprite(width, height);
		ASSERT_TRUE(sprite.IsValid());
		// Raises the bottom of measured from 16 to what the text needs; this is the rectangle the
		// pixels are held against.
		ASSERT_TRUE(renderer->DrawTextW(&sprite, u"Kelm Ag", measured, 0x400, 0));
		// Drawn both in the measured rectangle and in the zero-high one.
		for (RECT draw : {measured, RECT{20, 16, 220, 16}})
			ASSERT_TRUE(renderer->DrawTextW(&sprite, u"Kelm Ag", draw, 0, 0xFFFFFFFF));
		ASSERT_FALSE(sprite.quads.empty());
		glFinish();

		std::vector<unsigned char> pixels((size_t)width * height * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		int inked = 0;
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
			{
				// Pixels with a red value below 32 of 255 count as background, which leaves out
				// the faintest edges.
				if (pixels[((size_t)y * width + x) * 4] < 32)
					continue;
				++inked;
				const int top = height - 1 - y;
				EXPECT_TRUE(x >= measured.left && x < measured.right && top >= measured.top && top < measured.bottom)
					<< "size " << size << " ink at " << x << "," << top;
				// Leaves the current row after a failure, which keeps the output short.
				if (HasFailure())
					break;
			}
		// Without this, a target left blank would pass the check above.
		EXPECT_GT(inked, 20) << size;
	}
	glDisable(GL_BLEND);
	glUseProgram(0);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteFramebuffers(1, &fbo);
	glDeleteTextures(1, &target);
	// The direct GL calls above bypass the wrapper's cached state, so the cache is cleared before
	// other code relies on it.
	GL::ClearCache();
}

TEST_F(FontRendererTest, AliasTable)
{
	SpriteFontEntity::AddFontName("ui", "Face A");
	SpriteFontEntity::AddFontName("title", "Face B");
	// Adding a known alias again replaces its face.
	SpriteFontEntity::AddFontName("ui", "Face C");
	EXPECT_EQ(SpriteFontEntity::TranslateFontName("ui"), "Face C");
	// Aliases are case-sensitive, and a name without an entry is returned as it is.
	EXPECT_EQ(SpriteFontEntity::TranslateFontName("UI"), "UI");
	// Two empty strings clear the whole table, so title translates to itself again.
	SpriteFontEntity::AddFontName("", "");
	EXPECT_EQ(SpriteFontEntity::TranslateFontName("title"), "title");
}

// Walks the asset through its life: no renderer before the first use, one renderer shared by later
// draws, a new one after recreation, and nothing left in the atlas cache at the end.
TEST_F(FontRendererTest, SpriteFontAssetMakesItsRendererOnceAndRemakesItOnRecreation)
{
	SpriteFontEntityOpenGL* font = new SpriteFontEntityOpenGL("ui;12;norm");
	font->addref();
	font->SetFontName(DejaVuSans());
	font->SetFontSize(12);
	EXPECT_EQ(font->GetAssetType(), AssetEntity::spritefont);
	// Without a renderer the scaling is reported as 1.
	EXPECT_FLOAT_EQ(font->GetFontScaling(), 1.f);

	RecordingSprite sprite;
	RECT rect{0, 0, 200, 50};
	EXPECT_EQ(font->DrawTextA(&sprite, "Hello", -1, rect, 0, 0xFFFFFFFF), 0);
	CFontRendererOpenGL* first = font->GetRenderer();
	ASSERT_TRUE(first);
	EXPECT_EQ(font->DrawTextW(&sprite, u"Again", -1, rect, 0, 0xFFFFFFFF), 0);
	EXPECT_EQ(font->GetRenderer(), first);
	EXPECT_FLOAT_EQ(font->GetFontScaling(), 12.f / 28.f);
	EXPECT_EQ(font->GetLabel(), first);
	EndFrame();
	// EndFrame has dropped the pool's reference, so the one left belongs to the asset.
	EXPECT_EQ(first->GetRefCount(), 1);

	GLFontAtlas* atlas = first->getFontAtlas();
	ASSERT_GT(atlas->getLetterCount(), 0u);
	// Keeps the old renderer alive across the recreation, so its count can be read. The 1 checked
	// afterwards is this reference, which shows that the asset let go of its own.
	first->addref();
	EXPECT_EQ(font->RendererRecreated(), 0);
	EXPECT_EQ(first->GetRefCount(), 1);
	first->Release();
	// Asking for the renderer makes a new one at once.
	EXPECT_NE(font->GetRenderer(), nullptr);
	// The recreation emptied the atlas; the letters counted above are gone.
	EXPECT_EQ(atlas->getLetterCount(), 0u);

	RECT measured{0, 0, 200, 0};
	font->DrawTextA(&sprite, "two\nlines", -1, measured, 0x400, 0);
	EXPECT_GT(measured.bottom, 0);
	font->Release();
	// References still in the pool would keep the atlas in the cache, so the pool is emptied
	// before counting.
	EndFrame();
	EXPECT_EQ(FontAtlasCache::getAtlasCount(), 0u);
}

TEST_F(FontRendererTest, AFontThatCannotBeMadeWarnsOnce)
{
	SpriteFontEntityOpenGL* font = new SpriteFontEntityOpenGL("broken");
	font->addref();
	font->SetFontName("/nonexistent/face.ttf");
	font->SetFontSize(12);
	RecordingSprite sprite;
	RECT rect{0, 0, 100, 20};
	// Clears the log, so the search below sees the messages of these two draws only.
	m_log.Restart();
	font->DrawTextA(&sprite, "x", -1, rect, 0, 0);
	font->DrawTextA(&sprite, "y", -1, rect, 0, 0);
	EXPECT_EQ(font->GetLabel(), nullptr);
	EXPECT_FLOAT_EQ(font->GetFontScaling(), 1.f);
	EXPECT_TRUE(sprite.calls.empty());
	const std::string log = m_log.Text();
	const std::string warning = "warning: failed to init font entity: /nonexistent/face.ttf;12\n";
	// Must hold before the next search, which starts one character after the first hit; if nothing
	// were found, that start would wrap to 0.
	ASSERT_NE(log.find(warning), std::string::npos);
	EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos);

	// A size of 0 cannot be drawn either.
	font->SetFontName(DejaVuSans());
	// The face is valid this time, so it is the size that leaves the asset without a label.
	font->SetFontSize(0);
	font->DeleteDeviceObjects();
	EXPECT_EQ(font->GetLabel(), nullptr);
	font->Release();
}

TEST(SampleFontTest, TheSampleApplicationHoldsTheSystemFaceAfterSetUp)
{
	// Placed by scripts/setup-sample-fonts.sh, which both set-up commands run.
	const std::string path = std::string(KELM_SOURCE_DIR) + "/samples/hello/fonts/DroidSansFallback.ttf";
	// Uses the rasteriser directly, without the GL fixture, since only the font file is being
	// tested.
	FontFreeType* font = FontFreeType::create(path, 28, DYNAMIC, nullptr);
	ASSERT_TRUE(font) << path;
	// Covers Latin and Chinese letters, because a Latin face alone would not do for the system
	// font.
	for (char16_t c : std::u16string(u"Ag中文"))
	{
		long w = 0, h = 0;
		CCRect rect;
		int advance = 0;
		EXPECT_TRUE(font->getGlyphBitmap(c, w, h, rect, advance)) << (int)c;
	}
	font->Release();
}
