// The batched drawer through the scene layer's target on the real render
// device and effect manager (SDL offscreen, llvmpipe), read back from GL.
#include "scene/SceneLayer.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/IBatchedDrawTarget.h"
#include "tests/renderer/EffectTestSupport.h"

#include "math/MatrixFunctions.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "core/RefCounted.h"

#include <vector>

#include <cmath>

using namespace KelmEngine;

namespace
{
	// The viewport, the clip-space helpers and the aspect ratio all use this size, so the pixel
	// numbers in the tests hold only while it stays 1280 by 720.
	constexpr int kWidth = 1280;
	constexpr int kHeight = 720;

	/** Clip-space x and y of a pixel's centre (row from the top). */
	float ClipX(int x) { return (x + 0.5f) / (kWidth / 2.f) - 1.f; }
	// Clip-space y points up while rows count down, hence the subtraction. Row 180 gives 1 - 180.5
	// / 360, about 0.4986; the added half moves from the pixel's edge to its centre.
	float ClipY(int row) { return 1.f - (row + 0.5f) / (kHeight / 2.f); }

	// Sets up the real device and draw target for each test and reads pixels back. Every test gets
	// its own fixture object, so its drawer starts with an empty queue.
	class BatchedDrawGLTest : public KelmTest::EffectSceneGLTest
	{
	protected:
		void SetUp() override
		{
			KelmTest::EffectSceneGLTest::SetUp();
			RegisterSceneLayer();
			// the test's own effect scene (a camera with identity matrices), not the scene layer's
			m_manager->SetScene(&m_scene);
			// Without a target the drawer has nowhere to draw, so the set-up stops here instead of
			// failing later at single pixels.
			ASSERT_NE(IBatchedDrawTarget::GetTarget(), nullptr);
			m_device->SetViewport(KelmViewport{0, 0, kWidth, kHeight, 0.f, 1.f});
			ClearBlack();
		}
		void TearDown() override
		{
			// The target is static and would outlive this test, so it is unset before the base
			// class takes its own state down.
			IBatchedDrawTarget::SetTarget(nullptr);
			KelmTest::EffectSceneGLTest::TearDown();
		}

		bool IsRed(int x, int row)
		{
			// The margins allow for rounding in the colour, yet both the black background and
			// white fail the check.
			const auto p = Pixel(x, row);
			return p[0] > 200 && p[1] < 60 && p[2] < 60;
		}

		/** Rows of a column that are red. */
		int RedRowsInColumn(int x, int fromRow, int toRow)
		{
			// The end row is exclusive, so two ranges that share a boundary count no row twice.
			int n = 0;
			for (int row = fromRow; row < toRow; ++row)
				n += IsRed(x, row) ? 1 : 0;
			return n;
		}

		CBatchedElementDraw m_draw;
	};

	const KELMVECTOR3 kRed{1.f, 0.f, 0.f};
}

// With identity matrices the queued points are already in clip space, so each line can be placed
// by pixel and checked at that same pixel.
TEST_F(BatchedDrawGLTest, ThinLinesAndBoxesHitTheirPixels)
{
	// a horizontal line on row 180 from pixel 320 to 960
	m_draw.DrawLine(KELMVECTOR3{ClipX(320), ClipY(180), 0.5f}, KELMVECTOR3{ClipX(960), ClipY(180), 0.5f}, kRed);
	// a box: an outer square (pixels 100..300, rows 400..600) joined to an inner one (150..250, 450..550)
	const auto corner = [](int x, int row, float z) { return KELMVECTOR3{ClipX(x), ClipY(row), z}; };
	// Entries 0 to 3 are the outer square and 4 to 7 the inner one, in the same order. The count
	// of 12 asks for the box's edges: four outer, four inner and four joining corner i to corner i
	// + 4. The differing depths do not shift x or y, as there is no perspective here.
	const KELMVECTOR3 box[8] = {corner(100, 400, 0.2f), corner(300, 400, 0.2f), corner(300, 600, 0.2f), corner(100, 600, 0.2f),
		corner(150, 450, 0.6f), corner(250, 450, 0.6f), corner(250, 550, 0.6f), corner(150, 550, 0.6f)};
	m_draw.DrawPredefinedLines(box, 12, kRed);
	m_draw.DrawAll();
	EXPECT_TRUE(m_draw.IsEmpty());

	struct Case { int x; int row; bool red; const char* what; };
	// The line is probed ten pixels in from its ends, so the result does not hang on how the end
	// pixels are rasterised. The point (125, 425) lies halfway between corners (100, 400) and
	// (150, 450).
	for (const Case& c : {Case{640, 180, true, "line middle"}, Case{330, 180, true, "line start"}, Case{950, 180, true, "line end"},
			 Case{640, 170, false, "above the line"}, Case{200, 180, false, "left of the line"}, Case{1000, 180, false, "right of the line"},
			 Case{200, 400, true, "outer top edge"}, Case{300, 500, true, "outer right edge"}, Case{200, 450, true, "inner top edge"},
			 Case{150, 500, true, "inner left edge"}, Case{125, 425, true, "corner edge"}, Case{275, 575, true, "opposite corner edge"},
			 Case{200, 500, false, "inside the inner square"}, Case{50, 500, false, "outside the box"}})
		EXPECT_EQ(IsRed(c.x, c.row), c.red) << c.what << " (" << c.x << ", " << c.row << ")";
}

TEST_F(BatchedDrawGLTest, NegativeWidthIsPixelsNearAndFar)
{
	Matrix4 view, proj;
	// The eye looks along +z from z = -5, so lines at z = 2 and z = 100 are 7 and 105 units away.
	// Both cross x = 3, which falls on the middle column of the screen.
	const Vector3 eye(3.f, 2.f, -5.f), at(3.f, 2.f, 0.f), up(0.f, 1.f, 0.f);
	KelmMatrixLookAtLH(&view, &eye, &at, &up);
	KelmMatrixPerspectiveFovLH(&proj, 1.f, (float)kWidth / kHeight, 0.5f, 200.f);
	CGlobals::GetViewMatrixStack().back() = view;
	CGlobals::GetProjectionMatrixStack().back() = proj;

	// the same 2-pixel width at 7 and at 105 units away: one line above the centre, one below
	const KELMVECTOR4 red{1.f, 0.f, 0.f, 1.f};
	// This line is 0.3 above the eye's height. At distance 7 half the view is 7 * tan(0.5), about
	// 3.82 high, so it lands some 28 rows above the centre; the far line lands about 63 rows below
	// it.
	m_draw.AddThickLine(KELMVECTOR3{2.5f, 2.3f, 2.f}, KELMVECTOR3{3.5f, 2.3f, 2.f}, red, -2.f);
	m_draw.AddThickLine(KELMVECTOR3{-7.f, -8.f, 100.f}, KELMVECTOR3{13.f, -8.f, 100.f}, red, -2.f);
	m_draw.DrawAll();

	const int x = kWidth / 2;
	// A width in world units would shrink fifteenfold between the two distances; a width in pixels
	// gives two rows in both halves.
	EXPECT_EQ(RedRowsInColumn(x, 0, kHeight / 2), 2);
	EXPECT_EQ(RedRowsInColumn(x, kHeight / 2, kHeight), 2);
}

TEST_F(BatchedDrawGLTest, NothingDrawnWithoutAnEffectManager)
{
	// The manager is kept and put back before the checks, so that a failing check cannot leave the
	// global at null for the tear-down.
	EffectManager* manager = CGlobals::GetEffectManager();
	CGlobals::SetEffectManager(nullptr);
	m_draw.DrawLine(KELMVECTOR3{ClipX(320), ClipY(180), 0.5f}, KELMVECTOR3{ClipX(960), ClipY(180), 0.5f}, kRed);
	m_draw.DrawAll();
	CGlobals::SetEffectManager(manager);
	// The queue is emptied although nothing could be drawn, so the line does not turn up in a
	// later frame.
	EXPECT_TRUE(m_draw.IsEmpty());
	EXPECT_FALSE(IsRed(640, 180));
}

TEST_F(BatchedDrawGLTest, LinesPastSixteenBitIndicesLandWhereQueued)
{
	// 69,999 lines on row 10, then one on row 300: its vertices lie past 65,536
	const KELMVECTOR3 from{ClipX(100), ClipY(10), 0.5f}, to{ClipX(200), ClipY(10), 0.5f};
	for (int i = 0; i < 69999; ++i)
		m_draw.DrawLine(from, to, kRed);
	// This line's vertices are numbers 139,998 and 139,999. Cut to 16 bits, the first would become
	// 8,926, a vertex of a row 10 line, and row 300 would stay black.
	m_draw.DrawLine(KELMVECTOR3{ClipX(600), ClipY(300), 0.5f}, KELMVECTOR3{ClipX(700), ClipY(300), 0.5f}, kRed);
	m_draw.DrawAll();
	EXPECT_TRUE(IsRed(150, 10));
	EXPECT_TRUE(IsRed(650, 300));
	EXPECT_FALSE(IsRed(650, 10));
}

namespace
{
	/** One quad in clip space covering pixels [x0, x1) x rows [r0, r1), in a vertex colour. */
	class ClipQuadParticle : public CParticleElement
	{
	public:
		// The texture is held as a plain pointer, so the caller must keep it alive for as long as
		// the particle may be drawn.
		ClipQuadParticle(TextureEntity* texture, int x0, int r0, int x1, int r1, uint32_t color)
			: m_texture(texture), m_x0(x0), m_r0(r0), m_x1(x1), m_r1(r1), m_color(color)
		{
		}
		int RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState*) override
		{
			// Room is counted in quads of six vertices. With none left, the cursor stays where it
			// is and 0 tells the drawer that nothing was added.
			if (nMaxQuads < 1)
				return 0;
			const float l = ClipX(m_x0), r = ClipX(m_x1), t = ClipY(m_r0), b = ClipY(m_r1);
			// Both triangles run clockwise on screen and share the edge from top right to bottom
			// left. Texture v grows downwards, like the rows.
			const SPRITEVERTEX v[6] = {{Vector3(l, t, 0.5f), m_color, 0.f, 0.f}, {Vector3(r, t, 0.5f), m_color, 1.f, 0.f},
				{Vector3(l, b, 0.5f), m_color, 0.f, 1.f}, {Vector3(r, t, 0.5f), m_color, 1.f, 0.f}, {Vector3(r, b, 0.5f), m_color, 1.f, 1.f},
				{Vector3(l, b, 0.5f), m_color, 0.f, 1.f}};
			for (const SPRITEVERTEX& x : v)
				*(*ppCursor)++ = x;
			return 1;
		}
		TextureEntity* GetTexture() override { return m_texture; }

	private:
		TextureEntity* m_texture;
		int m_x0, m_r0, m_x1, m_r1;
		uint32_t m_color;
	};

	/** A texture of one colour, already on the device. */
	class SolidTexture : public TextureEntity
	{
	public:
		SolidTexture(uint8_t r, uint8_t g, uint8_t b) : TextureEntity("solid"), m_info(4, 4)
		{
			std::vector<uint8_t> rgba;
			// Sixteen opaque texels of four bytes each fill the 4 by 4 image.
			for (int i = 0; i < 16; ++i)
				rgba.insert(rgba.end(), {r, g, b, 255});
			m_texture = new GLTexture2D();
			m_texture->initWithData(rgba.data(), (int64_t)rgba.size(), PixelFormat::RGBA8888, 4, 4, Size(4.f, 4.f));
		}
		~SolidTexture() override { m_texture->Release(); }
		GLTexture2D* GetTexture() override { return m_texture; }
		const TextureInfo* GetTextureInfo() override { return &m_info; }

	private:
		GLTexture2D* m_texture;
		TextureInfo m_info;
	};
}

TEST_F(BatchedDrawGLTest, BatchedParticlesDrawTheirTexturedQuadsByTextureAndSkipUnloadedTextures)
{
	ref_ptr<SolidTexture> red(new SolidTexture(255, 0, 0));
	ref_ptr<SolidTexture> green(new SolidTexture(0, 255, 0));
	// A plain entity that was never given any pixels stands for a texture still waiting to load.
	ref_ptr<TextureEntity> unloaded(new TextureEntity("not_loaded"));
	// White vertex colours leave the texture's own colour unchanged, so a pixel shows which
	// texture its quad was drawn with.
	ref_ptr<ClipQuadParticle> a(new ClipQuadParticle(red.get(), 100, 100, 200, 200, 0xffffffffu));
	ref_ptr<ClipQuadParticle> b(new ClipQuadParticle(green.get(), 400, 100, 500, 200, 0xffffffffu));
	ref_ptr<ClipQuadParticle> c(new ClipQuadParticle(red.get(), 700, 100, 800, 200, 0xffffffffu));
	ref_ptr<ClipQuadParticle> d(new ClipQuadParticle(unloaded.get(), 100, 400, 200, 500, 0xffffffffu));
	for (ClipQuadParticle* p : {a.get(), b.get(), c.get(), d.get()})
		m_draw.AddParticle(p);
	// Four particles make three groups because the first and third share the red texture, even
	// though a green one was added between them.
	EXPECT_EQ(m_draw.GetParticleGroupCount(), 3);
	m_draw.DrawBatchedParticles(true);
	EXPECT_EQ(m_draw.GetParticleCount(), 0) << "drawing with clear empties the batch";

	struct Case { int x; int row; int r, g, b; const char* what; };
	// The point (150, 450) lies inside the fourth quad, so black there means the quad was skipped,
	// not that it was missed by the probe.
	for (const Case& e : {Case{150, 150, 255, 0, 0, "first red quad"}, Case{450, 150, 0, 255, 0, "green quad"},
			 Case{750, 150, 255, 0, 0, "second red quad, same batch"}, Case{150, 450, 0, 0, 0, "quad of an unloaded texture"},
			 Case{300, 150, 0, 0, 0, "between the quads"}})
	{
		const auto p = Pixel(e.x, e.row);
		EXPECT_NEAR(p[0], e.r, 8) << e.what;
		EXPECT_NEAR(p[1], e.g, 8) << e.what;
		EXPECT_NEAR(p[2], e.b, 8) << e.what;
	}
}
