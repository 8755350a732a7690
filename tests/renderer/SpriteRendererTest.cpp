// The sprite batcher's geometry, runs and flush order, recorded from the
// device calls it makes (GL calls recorded, not sent: no context needed).
#include "renderer/SpriteRenderer.h"

#include "GLCallLog.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "../OpenGLWrapper/LogSince.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	// One device draw as the batcher issued it. The texture is a borrowed pointer, compared only
	// for identity, while the vertices are a copy, so a test can still inspect them after End().
	struct DrawCall
	{
		GLTexture2D* texture;
		std::vector<sprite_vertex> vertices;
	};

	/** Records the texture bound at stage 0 and the vertices of each draw. */
	class RecordingDevice : public RenderDeviceOpenGL
	{
	public:
		bool Present() override { return true; }
		// Nothing is drawn here: the texture is held until DrawPrimitiveUP files it with the
		// vertices, so draws with no SetTexture between them share the last one.
		bool SetTexture(uint32_t stage, GLTexture2D* texture) override
		{
			m_texture = texture;
			return true;
		}
		bool DrawPrimitiveUP(EPrimitiveType type, uint32_t count, const void* data, uint32_t stride) override
		{
			// The cast and the copy below depend on both checks. A sprite_vertex is 24 bytes: 12
			// of position, 4 of colour and 8 of texture coordinates.
			EXPECT_EQ(type, PT_TRIANGLELIST);
			EXPECT_EQ(stride, 24u);
			const auto* v = static_cast<const sprite_vertex*>(data);
			// count is in triangles, not vertices, so a quad arrives as count 2 and 6 vertices are
			// copied.
			draws.push_back({m_texture, std::vector<sprite_vertex>(v, v + count * 3)});
			return true;
		}
		std::vector<DrawCall> draws;

	private:
		GLTexture2D* m_texture = nullptr;
	};

	// Each fake holds its own GLTexture2D, so the address from GetTexture() tells one texture from
	// another. The width and height give the size of a quad drawn without a source rectangle and
	// the divisors for its texture coordinates.
	class FakeTexture : public TextureEntity
	{
	public:
		FakeTexture(int w, int h, bool flipY = false) : TextureEntity("fake"), m_w(w), m_h(h), m_flip(flipY) {}
		GLTexture2D* GetTexture() override { return &m_texture; }
		int GetWidth() override { return m_w; }
		int GetHeight() override { return m_h; }
		bool IsFlipY() override { return m_flip; }

	private:
		GLTexture2D m_texture;
		int m_w, m_h;
		bool m_flip;
	};

	// The batcher is never handed a device; it finds the recording one through CGlobals. The
	// renderer is built by its member initialiser, before SetUp runs, so Create() has to work
	// without the device being set.
	class SpriteRendererTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_device.SetTargetSize(800, 600);
			// The projection that Begin(0) pushes is checked against this 800 x 600 size in
			// MatricesPushedUnlessObjectSpace.
			m_device.SetViewport(KelmViewport{0, 0, 800, 600, 0.f, 1.f});
			CGlobals::SetRenderDevice(&m_device);
		}
		// The global is cleared first because m_device is destroyed with the fixture right after
		// this.
		void TearDown() override { CGlobals::SetRenderDevice(nullptr); }

		// Declared first so that it is constructed before the device and the renderer and
		// destroyed after them; GL calls from their constructors and destructors are then caught
		// too.
		KelmTest::GLCallLog m_gl{false};
		RecordingDevice m_device;
		std::unique_ptr<CSpriteRenderer> m_sprites{CSpriteRenderer::Create()};
	};
}

TEST_F(SpriteRendererTest, QuadsBeforeBeginOrWithoutTextureFail)
{
	FakeTexture tex(64, 64);
	EXPECT_EQ(m_sprites->DrawQuad(&tex, nullptr, nullptr, nullptr, 0xFFFFFFFF), CSpriteRenderer::E_FAIL_SPRITE);
	m_sprites->Begin(0);
	EXPECT_EQ(m_sprites->DrawQuad(nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFF), CSpriteRenderer::E_FAIL_SPRITE);
	EXPECT_EQ(m_sprites->DrawLine(nullptr, nullptr, Vector3(0, 0, 0), Vector3(1, 1, 0), 1.f, 0), CSpriteRenderer::E_FAIL_SPRITE);
	m_sprites->End();
	EXPECT_TRUE(m_device.draws.empty());

	// Started after the paired End(), so the text holds only what the unmatched call logs.
	KelmTest::LogSince log;
	m_sprites->End();
	EXPECT_EQ(log.Text(), "error:CSpriteRendererOpenGL::End() and Begin() are not called in pairs\n");
}

TEST_F(SpriteRendererTest, OneDrawPerTextureRunAndQuadGeometry)
{
	FakeTexture a(64, 32), b(16, 16);
	m_sprites->Begin(0);
	// The rectangle is left, top, right, bottom: 32 x 16 pixels of a 64 x 32 texture. That gives u
	// from 16/64 = 0.25 to 48/64 = 0.75 and v from 8/32 = 0.25 to 24/32 = 0.75.
	const tagRECT src{16, 8, 48, 24};
	// The centre is subtracted from the position, so the top-left corner is (101 - 1, 202 - 2) =
	// (100, 200) and the bottom-right one (132, 216).
	const Vector3 centre(1, 2, 0), pos(101, 202, 0.5f);
	m_sprites->DrawQuad(&a, &src, &centre, &pos, 0xFF112233);
	m_sprites->DrawQuad(&a, nullptr, nullptr, nullptr, 0xFF112233);
	m_sprites->DrawQuad(&a, nullptr, nullptr, nullptr, 0xFF112233);
	m_sprites->DrawQuad(&b, nullptr, nullptr, nullptr, 0xFF112233);
	m_sprites->End();
	// Consecutive quads with the same texture merge into one draw; the change from a to b starts
	// the second.
	ASSERT_EQ(m_device.draws.size(), 2u);
	EXPECT_EQ(m_device.draws[0].texture, a.GetTexture());
	EXPECT_EQ(m_device.draws[0].vertices.size(), 18u); // three quads, six triangles
	EXPECT_EQ(m_device.draws[1].texture, b.GetTexture());
	EXPECT_EQ(m_device.draws[1].vertices.size(), 6u);

	// the first quad: top-left, top-right, bottom-right; bottom-left, top-left, bottom-right
	const std::vector<sprite_vertex>& v = m_device.draws[0].vertices;
	struct Corner
	{
		float x, y, u, vv;
	} expected[6] = {{100, 200, 0.25f, 0.25f}, {132, 200, 0.75f, 0.25f}, {132, 216, 0.75f, 0.75f},
		{100, 216, 0.25f, 0.75f}, {100, 200, 0.25f, 0.25f}, {132, 216, 0.75f, 0.75f}};
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_FLOAT_EQ(v[i].pos.x, expected[i].x) << i;
		EXPECT_FLOAT_EQ(v[i].pos.y, expected[i].y) << i;
		EXPECT_FLOAT_EQ(v[i].pos.z, 0.5f);
		EXPECT_FLOAT_EQ(v[i].tu, expected[i].u) << i;
		EXPECT_FLOAT_EQ(v[i].tv, expected[i].vv) << i;
		EXPECT_EQ(v[i].color, 0xFF112233u);
	}
}

TEST_F(SpriteRendererTest, RecordArraysGrowPastTheirFirstCapacity)
{
	FakeTexture a(8, 8), b(4, 4);
	m_sprites->Begin(0);
	for (int i = 0; i < 100; ++i)
	{
		// Quads and lines alternate, yet the line calls do not split the quad runs, because each
		// kind is batched apart. The quads form two runs: 60 x 6 = 360 vertices with a, then 40 x
		// 6 = 240 with b.
		m_sprites->DrawQuad(i < 60 ? &a : &b, nullptr, nullptr, nullptr, 0);
		m_sprites->DrawLine(&a, nullptr, Vector3(0, 0, 0), Vector3(1, 0, 0), 1.f, 0);
	}
	const Vector3 corners[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
	for (int i = 0; i < 50; ++i)
		m_sprites->DrawTriangleList(&b, nullptr, corners, 1, 0);
	m_sprites->End();
	ASSERT_EQ(m_device.draws.size(), 4u);
	EXPECT_EQ(m_device.draws[0].vertices.size(), 360u);
	EXPECT_EQ(m_device.draws[1].vertices.size(), 240u);
	EXPECT_FLOAT_EQ(m_device.draws[1].vertices[1].pos.x, 4.f); // b's own width, not a's
	// All 100 lines use a, so they stay one run of 100 x 6 vertices; the 50 single triangles with
	// b make the last 150.
	EXPECT_EQ(m_device.draws[2].vertices.size(), 600u);
	EXPECT_EQ(m_device.draws[3].vertices.size(), 150u);
}

TEST_F(SpriteRendererTest, QuadsFlushBeforeLinesBeforeTriangles)
{
	FakeTexture a(8, 8), b(8, 8), c(8, 8);
	const Vector3 corners[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
	m_sprites->Begin(0);
	// The calls are made in the reverse of the expected flush order, so the result cannot come
	// from call order.
	m_sprites->DrawTriangleList(&c, nullptr, corners, 1, 0);
	m_sprites->DrawLine(&b, nullptr, Vector3(0, 0, 0), Vector3(10, 0, 0), 2.f, 0);
	m_sprites->DrawQuad(&a, nullptr, nullptr, nullptr, 0);
	m_sprites->End();
	ASSERT_EQ(m_device.draws.size(), 3u);
	EXPECT_EQ(m_device.draws[0].texture, a.GetTexture());
	EXPECT_EQ(m_device.draws[1].texture, b.GetTexture());
	EXPECT_EQ(m_device.draws[2].texture, c.GetTexture());
	// the band of a horizontal line of thickness 2: A, B, C and D, C, B
	const std::vector<sprite_vertex>& line = m_device.draws[1].vertices;
	// Half the thickness lies on each side of the line, so A is (0, 1), B (0, -1), C (10, 1) and D
	// (10, -1).
	const float ys[6] = {1, -1, 1, -1, 1, -1};
	const float xs[6] = {0, 0, 10, 10, 10, 0};
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_FLOAT_EQ(line[i].pos.x, xs[i]) << i;
		EXPECT_FLOAT_EQ(line[i].pos.y, ys[i]) << i;
	}
	// triangles are written with y negated
	EXPECT_FLOAT_EQ(m_device.draws[2].vertices[2].pos.y, -1.f);
}

TEST_F(SpriteRendererTest, LineAndTextureEdgeCases)
{
	FakeTexture flipped(64, 64, true), plain(8, 8);
	m_sprites->Begin(0);
	// With both ends at one point the line has no direction to widen across. A draw is still sent,
	// and its corners must be finite numbers, since a NaN would fail the comparisons below.
	m_sprites->DrawLine(&plain, nullptr, Vector3(5, 5, 1), Vector3(5, 5, 1), 3.f, 0);
	const tagRECT src{0, 0, 64, 64};
	m_sprites->DrawQuad(&flipped, &src, nullptr, nullptr, 0);
	m_sprites->End();
	// The quad is draw 0 although it was requested after the line, because quads flush first.
	ASSERT_EQ(m_device.draws.size(), 2u);
	// a flipped texture's rows: v runs from 1 at the top to 0 at the bottom
	const std::vector<sprite_vertex>& quad = m_device.draws[0].vertices;
	EXPECT_FLOAT_EQ(quad[0].tv, 1.f);
	EXPECT_FLOAT_EQ(quad[2].tv, 0.f);
	// a line whose ends meet: every corner at the end point
	for (const sprite_vertex& v : m_device.draws[1].vertices)
	{
		EXPECT_FLOAT_EQ(v.pos.x, 5.f);
		EXPECT_FLOAT_EQ(v.pos.y, 5.f);
	}
}

TEST_F(SpriteRendererTest, MatricesPushedUnlessObjectSpace)
{
	auto& view = CGlobals::GetViewMatrixStack();
	auto& projection = CGlobals::GetProjectionMatrixStack();
	// The stacks are global and may already hold entries, so the test compares against their
	// starting sizes instead of fixed numbers.
	const size_t views = view.size(), projections = projection.size();
	m_sprites->Begin(0);
	ASSERT_EQ(projection.size(), projections + 1);
	// window pixels: (0,0) is the top-left corner, (800,600) the bottom-right
	const Vector3 topLeft = Vector3(0, 0, 0) * projection.back();
	const Vector3 bottomRight = Vector3(800, 600, 0) * projection.back();
	EXPECT_FLOAT_EQ(topLeft.x, -1.f);
	EXPECT_FLOAT_EQ(topLeft.y, 1.f);
	EXPECT_FLOAT_EQ(bottomRight.x, 1.f);
	EXPECT_FLOAT_EQ(bottomRight.y, -1.f);
	EXPECT_EQ(view.size(), views + 1);
	m_sprites->End();
	EXPECT_EQ(view.size(), views);
	EXPECT_EQ(projection.size(), projections);

	FakeTexture tex(8, 8);
	// In object space the caller's own matrices stay in force, so neither stack may grow.
	m_sprites->Begin(CSpriteRenderer::SPRITE_OBJECTSPACE);
	EXPECT_EQ(view.size(), views);
	EXPECT_EQ(projection.size(), projections);
	// object space lines become an open square tube: four sides of two triangles
	m_sprites->DrawLine(&tex, nullptr, Vector3(0, 0, 0), Vector3(0, 0, 10), 2.f, 0);
	m_sprites->End();
	EXPECT_EQ(view.size(), views);
	ASSERT_EQ(m_device.draws.size(), 1u);
	// 4 sides x 2 triangles x 3 vertices; end caps would add more.
	EXPECT_EQ(m_device.draws[0].vertices.size(), 24u);
	for (const sprite_vertex& v : m_device.draws[0].vertices)
	{
		// Thickness 2 around the z axis puts every corner at x and y of plus or minus 1.
		EXPECT_FLOAT_EQ(std::fabs(v.pos.x), 1.f);
		EXPECT_FLOAT_EQ(std::fabs(v.pos.y), 1.f);
	}
}

// The provider is a plain function pointer and cannot capture a local, so the test passes its
// texture through this global.
FakeTexture* g_whiteDot = nullptr;
TextureEntity* WhiteDot(int) { return g_whiteDot; }

TEST_F(SpriteRendererTest, RectanglesDrawTheDefaultTexture)
{
	const tagRECT rect{10, 20, 40, 30};
	m_sprites->Begin(0);
	EXPECT_EQ(m_sprites->DrawRect(&rect, 0xFFFF0000, 0.25f), CSpriteRenderer::E_FAIL_SPRITE); // no default texture yet
	FakeTexture white(4, 4);
	g_whiteDot = &white;
	CSpriteRenderer::SetDefaultTextureProvider(&WhiteDot);
	EXPECT_EQ(m_sprites->DrawRect(&rect, 0xFFFF0000, 0.25f), 0);
	m_sprites->End();
	// Taken back after End() has drawn, because the texture it returns is a local of this test.
	CSpriteRenderer::SetDefaultTextureProvider(nullptr);
	ASSERT_EQ(m_device.draws.size(), 1u);
	const std::vector<sprite_vertex>& v = m_device.draws[0].vertices;
	EXPECT_EQ(m_device.draws[0].texture, white.GetTexture());
	EXPECT_FLOAT_EQ(v[0].pos.x, 10.f);
	EXPECT_FLOAT_EQ(v[0].pos.y, 20.f);
	// The rectangle's third and fourth values are the right and bottom edges, not a width and
	// height, so this corner is (40, 30).
	EXPECT_FLOAT_EQ(v[2].pos.x, 40.f);
	EXPECT_FLOAT_EQ(v[2].pos.y, 30.f);
	EXPECT_FLOAT_EQ(v[2].pos.z, 0.25f);
	EXPECT_EQ(v[0].color, 0xFFFF0000u);
}

// Sprites queued before the switch must go out under the old shader, so BeginCustomShader() draws
// them without waiting for End().
TEST_F(SpriteRendererTest, CustomShaderFlushesPendingSprites)
{
	FakeTexture tex(8, 8);
	m_sprites->Begin(0);
	m_sprites->DrawQuad(&tex, nullptr, nullptr, nullptr, 0);
	EXPECT_TRUE(m_sprites->BeginCustomShader());
	EXPECT_EQ(m_device.draws.size(), 1u);
	m_sprites->DrawQuad(&tex, nullptr, nullptr, nullptr, 0);
	m_sprites->EndCustomShader();
	m_sprites->End();
	// Both quads use the same texture and would normally share a draw; the flush between them
	// splits the run.
	EXPECT_EQ(m_device.draws.size(), 2u);
}
