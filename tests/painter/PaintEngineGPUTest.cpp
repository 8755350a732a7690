// The GPU paint engine on llvmpipe: blend factors of the composition modes, the scissor box of
// clips, where the batcher flushes, and the pixels of lines, points, rectangles, textures and
// transforms on a 256 x 256 device.
#include "PainterGLSupport.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntityOpenGL.h"
#include "core/RefCounted.h"
#include "painter/GUIElements.h"
#include "painter/PainterSceneQuery.h"
#include "tests/OpenGLWrapper/LogSince.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace KelmEngine;
using KelmTest::PixelTexture;

namespace
{
	// Fixture tests open m_painter on a 256 x 256 device, queue shapes and then check what reached
	// GL, either as state read back or as pixels. Drawing is batched, so a test flushes or calls
	// end() before it looks at blend factors or pixels, while a clip set with setClipRect shows in
	// the scissor state at once. Device scale and offset are set before begin(). QRect corners are
	// inclusive and tagRECT right and bottom are exclusive, which the expected pixel counts depend
	// on.
	class PaintEngineGPUTest : public KelmTest::PainterGLTest
	{
	protected:
		// Reads the RGB pair alone; the alpha factors are not checked by these tests.
		std::array<GLint, 2> BlendFactors()
		{
			GLint src = 0, dst = 0;
			glGetIntegerv(GL_BLEND_SRC_RGB, &src);
			glGetIntegerv(GL_BLEND_DST_RGB, &dst);
			return {src, dst};
		}
		std::array<GLint, 4> ScissorBox()
		{
			std::array<GLint, 4> box{};
			glGetIntegerv(GL_SCISSOR_BOX, box.data());
			return box;
		}
		bool ScissorOn() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }
		// The flush is the point here: a queued rectangle has not reached GL yet, so a pending
		// composition mode could not be read back reliably without it.
		void DrawSmallRect()
		{
			const QRect r(0, 0, 1, 1);
			m_painter.drawRects(&r, 1);
			m_painter.Flush();
		}
	};
}

TEST_F(PaintEngineGPUTest, CompositionModesSetTheBlendFactors)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	struct Case { int mode; GLint src, dst; };
	// Mode 14 has to stay the last row, because the loop over unsupported modes below expects its
	// factors to be still in force.
	const Case cases[] = {
		{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {2, GL_ONE_MINUS_DST_COLOR, GL_ONE},
		{3, GL_ZERO, GL_ZERO}, {4, GL_ONE, GL_ZERO}, {5, GL_ZERO, GL_ONE}, {6, GL_DST_ALPHA, GL_ZERO}, {7, GL_ZERO, GL_SRC_ALPHA},
		{8, GL_ONE_MINUS_DST_ALPHA, GL_ZERO}, {9, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA}, {10, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{11, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA}, {12, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {13, GL_ONE, GL_ONE},
		{14, GL_SRC_ALPHA, GL_ONE},
	};
	for (const Case& c : cases)
	{
		m_painter.setCompositionMode(c.mode);
		DrawSmallRect();
		const auto f = BlendFactors();
		EXPECT_EQ(f[0], c.src) << c.mode;
		EXPECT_EQ(f[1], c.dst) << c.mode;
	}
	// 15 and -1 lie just past either end of the table. Both must warn and leave the previous mode
	// in place.
	for (int bad : {15, -1})
	{
		// A new log for each value, so the warning for 15 cannot satisfy the check for -1.
		KelmTest::LogSince log;
		m_painter.setCompositionMode(bad);
		DrawSmallRect();
		EXPECT_TRUE(log.Contains("warning: Unsupported composition mode\n")) << bad;
		const auto f = BlendFactors();
		EXPECT_EQ(f[0], GL_SRC_ALPHA) << "mode 14 kept";
		EXPECT_EQ(f[1], GL_ONE) << "mode 14 kept";
	}

	// a restore brings back the restored state's mode when another one was applied since
	m_painter.setCompositionMode(4);
	m_painter.save();
	m_painter.setCompositionMode(13);
	// This draw puts mode 13 into GL. Without it the restore would have nothing to undo and the
	// checks after it would prove little.
	DrawSmallRect();
	EXPECT_EQ(BlendFactors()[1], GL_ONE);
	m_painter.restore();
	DrawSmallRect();
	EXPECT_EQ(BlendFactors()[0], GL_ONE);
	// The destination factor tells the two modes apart: both use GL_ONE as source, but mode 4 has
	// GL_ZERO here and mode 13 has GL_ONE.
	EXPECT_EQ(BlendFactors()[1], GL_ZERO);
	m_painter.end();
}

TEST_F(PaintEngineGPUTest, ClipsBecomeTheScissorBox)
{
	m_paintDevice->scale = 2.f;
	m_paintDevice->left = 10.f;
	m_paintDevice->top = 20.f;
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	ASSERT_TRUE(m_painter.IsScissorRectSupported());
	// A unit maps to offset + scale * unit, and an inclusive far edge counts one unit more.
	// Across: 10 + 2 * 5 = 20 up to 10 + 2 * 15 = 40, so 20 wide. Down: 20 + 2 * 5 = 30 up to 20 +
	// 2 * 10 = 40, so 10 high.
	m_painter.setClipRect(QRect(5, 5, 14, 9));
	// device pixels (20, 30) to (39, 39) inclusive; GL counts rows from the bottom of the 720-row window
	EXPECT_TRUE(ScissorOn());
	EXPECT_EQ(ScissorBox(), (std::array<GLint, 4>{20, 720 - 40, 20, 10}));

	m_painter.setClipRect(QRect(), NoClip);
	EXPECT_FALSE(ScissorOn()) << "operation 0 switches the scissor test off";

	m_painter.setClipRect(QRect(0, 0, 9, 9));
	m_painter.save();
	m_painter.setClipRect(QRect(50, 50, 59, 59));
	// 10 + 2 * 50 = 110, which shows that the inner clip really replaced the outer one before the
	// restore.
	EXPECT_EQ(ScissorBox()[0], 110);
	m_painter.restore();
	EXPECT_TRUE(ScissorOn());
	EXPECT_EQ(ScissorBox(), (std::array<GLint, 4>{10, 720 - 40, 20, 20})) << "the restored clip is applied again";

	// operation 2 only flushes and marks the clip changed: the box stays
	m_painter.setClipRect(QRect(60, 60, 69, 69), IntersectClip);
	EXPECT_EQ(ScissorBox(), (std::array<GLint, 4>{10, 720 - 40, 20, 20})) << "an intersection leaves the scissor box";
	// Puts a plain replacing clip back after the intersection, so the next block starts from a
	// known scissor box.
	m_painter.setClipRect(QRect(0, 0, 9, 9));
	{
		// a restore whose popped state never changed the clip leaves the scissor test alone
		KelmTest::GLCallLog gl;
		m_painter.save();
		m_painter.setOpacity(0.5f);
		DrawSmallRect();
		m_painter.restore();
		// Calls are counted because the state alone cannot show the difference: setting the same
		// box again would leave identical values behind.
		EXPECT_EQ(gl.Count("Scissor("), 0);
		EXPECT_EQ(gl.Count("Disable("), 0);
	}
	EXPECT_TRUE(ScissorOn());

	m_painter.setClipping(false);
	EXPECT_FALSE(ScissorOn()) << "clipping switched off shows no clip";
	// No rectangle is passed here, so the clip must have survived being switched off.
	m_painter.setClipping(true);
	EXPECT_TRUE(ScissorOn());
	m_painter.end();
}

TEST_F(PaintEngineGPUTest, TheBatchFlushesOnlyWhereItMust)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	// Logging starts after begin(), so calls made while the painter starts up are not counted.
	KelmTest::GLCallLog gl;
	// Adds both kinds of draw call, so the test does not depend on which one the batcher uses.
	auto draws = [&gl] { return gl.Count("DrawArrays(") + gl.Count("DrawElements("); };
	for (int i = 0; i < 200; ++i)
	{
		// Neighbouring rectangles differ in colour, in width (1, 2, 3 in turn) and in opacity
		// (0.05 to 0.95), and the translation adds up over the loop. All of this has to travel
		// with the queued vertices rather than as GL state.
		m_painter.setPen(QPen(QBrush(Color(0xFF000000u | static_cast<uint32_t>(i)), SolidPattern), 1.f + (i % 3)));
		m_painter.setOpacity((i % 10) / 10.f + 0.05f);
		m_painter.translate(QPointF(0.5f, 0.25f));
		const QRect r(i % 50, i % 60, i % 50 + 2, i % 60 + 2);
		m_painter.drawRects(&r, 1);
	}
	EXPECT_EQ(draws(), 0) << "pen, opacity and transform changes do not flush";
	const QRect small(0, 0, 4, 4);
	m_painter.setCompositionMode(13);
	// One call carries all 200 rectangles, so they were merged and not merely delayed.
	EXPECT_EQ(draws(), 1) << "a composition change flushes";
	// A rectangle is queued again before each later trigger, so that its flush has something to
	// draw and adds one call to the count.
	m_painter.drawRects(&small, 1);
	m_painter.setClipRect(QRect(0, 0, 99, 99));
	EXPECT_EQ(draws(), 2) << "a clip flushes";
	m_painter.drawRects(&small, 1);
	m_painter.Flush();
	EXPECT_EQ(draws(), 3) << "an explicit flush";
	m_painter.drawRects(&small, 1);
	m_painter.end();
	EXPECT_EQ(draws(), 4) << "the end flushes";
}

TEST_F(PaintEngineGPUTest, LinesPointsAndRectangles)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	m_painter.setPen(QPen(QBrush(Color(0xFFFF0000u), SolidPattern), 1.f));
	const QLineF thin(20, 10.5f, 120, 10.5f);
	m_painter.drawLines(&thin, 1);
	m_painter.setPen(QPen(QBrush(Color(0xFFFF0000u), SolidPattern), 3.f));
	const QLineF thick(20, 30.5f, 120, 30.5f);
	m_painter.drawLines(&thick, 1);
	// With the pen still 3 wide, a point at the centre of pixel (200, 200) covers 199 to 201 both
	// ways.
	const QPointF point(200.5f, 200.5f);
	m_painter.drawPoints(&point, 1);
	m_painter.setPen(Color(0xFF00FF00u));
	const QRect inclusive(40, 60, 49, 69);
	m_painter.drawRects(&inclusive, 1);
	// The right and bottom edges are outside the rectangle: 150 - 140 gives 10 pixels, the same
	// size as the inclusive 40 to 49 above. The colour comes from the call and not from the pen.
	const tagRECT exclusive{140, 60, 150, 70};
	EXPECT_EQ(m_painter.DrawRect(&exclusive, Color(0xFF0000FFu), 0.f), 0);
	m_painter.end();

	EXPECT_EQ(CountColour(60, 0, 61, 50, 255, 0, 0), 4) << "one row of the thin line, three of the thick";
	EXPECT_TRUE(IsColour(60, 10, 255, 0, 0));
	EXPECT_TRUE(IsColour(60, 29, 255, 0, 0) && IsColour(60, 31, 255, 0, 0));
	EXPECT_EQ(CountColour(190, 190, 210, 210, 255, 0, 0), 9) << "a 3 x 3 point";
	EXPECT_EQ(CountColour(30, 50, 60, 80, 0, 255, 0), 100) << "inclusive 40..49 is ten pixels wide";
	EXPECT_EQ(CountColour(130, 50, 160, 80, 0, 0, 255), 100) << "exclusive 140..150 is ten pixels wide";
	EXPECT_TRUE(IsColour(40, 60, 0, 255, 0) && IsColour(49, 69, 0, 255, 0) && !IsColour(50, 69, 0, 255, 0));
}

TEST_F(PaintEngineGPUTest, TrianglesTakeThePenColourWithOpacity)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	m_painter.setPen(Color(0xFFFF0000u));
	m_painter.setOpacity(0.5f);
	// scene points: the batcher turns y over, so these land at y 10 to 50 on the device
	const Vector3 triangle[] = {Vector3(10, -10, 0), Vector3(50, -10, 0), Vector3(10, -50, 0)};
	m_painter.drawTriangles(triangle, 1);
	// A count of zero must add nothing. A second half-transparent layer would raise the red from
	// about 128 to about 191 and fail the colour check.
	m_painter.drawTriangles(triangle, 0);
	m_painter.end();
	EXPECT_TRUE(IsColour(15, 15, 128, 0, 0)) << "half-transparent red over black";
	// The hypotenuse runs along x + y = 60 on the device: (15, 15) adds up to 30 and is inside,
	// (45, 45) adds up to 90 and is outside.
	EXPECT_FALSE(IsColour(45, 45, 128, 0, 0)) << "outside the hypotenuse";
	const int covered = CountColour(0, 0, 64, 64, 128, 0, 0);
	// The margin of 60 allows for the roughly 40 pixels that the diagonal crosses, whose coverage
	// depends on rasterisation.
	EXPECT_NEAR(covered, 800, 60) << "half of the 40 x 40 square";
}

TEST_F(PaintEngineGPUTest, TexturesOneToOneAndScaled)
{
	// 4 x 2 texels of distinct colours, written as a PNG by ImageMagick
	const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255,
		0, 255, 255, 255, 255, 0, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255};
	// The process id keeps test processes running side by side from overwriting each other's
	// files.
	const std::string base = "/tmp/kelm_painter_texels_" + std::to_string(getpid());
	{
		std::ofstream ppm(base + ".ppm");
		ppm << "P3\n4 2\n255\n";
		for (size_t i = 0; i < texels.size(); i += 4)
			ppm << int(texels[i]) << " " << int(texels[i + 1]) << " " << int(texels[i + 2]) << "\n";
	}
	// TrueColor keeps the PNG in plain RGB; with so few colours the converter might otherwise
	// choose a palette.
	ASSERT_EQ(0, std::system(("/usr/bin/convert " + base + ".ppm -type TrueColor " + base + ".png").c_str()));
	std::ifstream in(base + ".png", std::ios::binary);
	const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::remove((base + ".ppm").c_str());
	std::remove((base + ".png").c_str());
	// a key under "Texture/blocks/" samples nearest
	auto* texture = new TextureEntityOpenGL("Texture/blocks/texels.png");
	// The test holds its own reference until the Release at the end, so the texture outlives both
	// draws.
	texture->addref();
	ASSERT_EQ(texture->LoadFromMemory(png.data(), static_cast<int64_t>(png.size()), 0, PixelFormat::NONE, nullptr), 0);
	ASSERT_NE(texture->GetTexture(), nullptr);

	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	m_painter.setPen(Color(0xFFFFFFFFu));
	// An empty source rectangle stands for the whole texture, so 4 x 2 texels land on 4 x 2
	// pixels. The next call names the same source explicitly and doubles the size.
	m_painter.drawTexture(QRectF(10, 10, 4, 2), texture, QRectF(0, 0, 0, 0));
	m_painter.drawTexture(QRectF(50, 50, 8, 4), texture, QRectF(0, 0, 4, 2));
	m_painter.end();
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 4; ++x)
		{
			// Four bytes per texel, row by row from the top: texel (1, 1) starts at byte (1 * 4 +
			// 1) * 4 = 20, which is magenta.
			const uint8_t* t = &texels[static_cast<size_t>((y * 4 + x) * 4)];
			EXPECT_TRUE(IsColour(10 + x, 10 + y, t[0], t[1], t[2])) << "1:1 texel " << x << "," << y;
			for (int dy = 0; dy < 2; ++dy)
				for (int dx = 0; dx < 2; ++dx)
					EXPECT_TRUE(IsColour(50 + 2 * x + dx, 50 + 2 * y + dy, t[0], t[1], t[2])) << "2x texel " << x << "," << y;
		}
	// None of the texels is black, so black pixels are exactly those the draw did not touch.
	EXPECT_EQ(CountColour(0, 0, 40, 40, 0, 0, 0), 1600 - 8) << "the 1:1 draw covers 8 pixels";
	EXPECT_EQ(CountColour(40, 40, 80, 80, 0, 0, 0), 1600 - 32) << "the 2x draw covers exactly four times the area";
	texture->Release();
}

TEST_F(PaintEngineGPUTest, TransformsPlaceRectanglesWhereTheyMap)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	m_painter.setPen(Color(0xFFFFFFFFu));
	m_painter.translate(QPointF(100, 40));
	m_painter.scale(2, 3);
	const QRect r(5, 5, 14, 9);
	m_painter.drawRects(&r, 1);
	// The expected box comes from the painter's own transform, taken while it is still active, so
	// drawing and mapRect are held to the same answer. The 10 x 5 units scaled by 2 and 3 give 20
	// x 15 = 300 pixels.
	const QRect expected = m_painter.worldTransform().mapRect(r);
	m_painter.end();
	EXPECT_EQ(CountColour(0, 0, 256, 256, 255, 255, 255), expected.width() * expected.height());
	EXPECT_TRUE(IsColour(expected.left(), expected.top(), 255, 255, 255));
	EXPECT_TRUE(IsColour(expected.right(), expected.bottom(), 255, 255, 255));
	EXPECT_FALSE(IsColour(expected.right() + 1, expected.bottom(), 255, 255, 255));
}

TEST_F(PaintEngineGPUTest, ScalingOffsetClipAndOpacity)
{
	m_paintDevice->scale = 2.f;
	m_paintDevice->left = 30.f;
	m_paintDevice->top = 10.f;
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	m_painter.setPen(Color(0xFFFFFFFFu));
	const QRect r(0, 0, 9, 4);
	m_painter.drawRects(&r, 1);
	// Units 50 to 54 become device columns 30 + 2 * 50 = 130 to 139. The wide rectangle is 20 rows
	// high after scaling, so 10 x 20 pixels of it remain.
	m_painter.setClipRect(QRect(50, 0, 54, 99));
	const QRect wide(40, 0, 79, 9);
	m_painter.drawRects(&wide, 1);
	m_painter.setClipRect(QRect(), NoClip);
	m_painter.setOpacity(0.5f);
	// Lands on device rows 10 + 2 * 50 = 110 to 129, below the 40 rows counted for white.
	const QRect faint(0, 50, 9, 59);
	m_painter.drawRects(&faint, 1);
	m_painter.end();
	EXPECT_EQ(CountColour(0, 0, 256, 40, 255, 255, 255), 20 * 10 + 10 * 20) << "scaled by 2 at the offset; clipped to 5 units";
	EXPECT_TRUE(IsColour(30, 10, 255, 255, 255));
	EXPECT_TRUE(IsColour(49, 19, 255, 255, 255));
	EXPECT_FALSE(IsColour(29, 10, 255, 255, 255));
	EXPECT_TRUE(IsColour(130, 10, 255, 255, 255));
	EXPECT_FALSE(IsColour(129, 10, 255, 255, 255));
	EXPECT_TRUE(IsColour(40, 115, 128, 128, 128)) << "half opacity over black";
}

TEST_F(PaintEngineGPUTest, QuarterTurnedSprites)
{
	// left half red, right half green
	const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
	auto* texture = new PixelTexture(texels, 2, 2);
	texture->addref();
	GUITextureElement e;
	e.SetElement(texture, nullptr, 0xFFFFFFFFu);
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	// The last two boxes are 40 x 20, not square, so a quarter turn that failed to swap width and
	// height would leave black gaps or spill out.
	const tagRECT upright{10, 10, 30, 30}, half{40, 10, 60, 30}, quarter{70, 10, 110, 30}, back{120, 10, 160, 30};
	EXPECT_EQ(m_painter.DrawSprite(&e, &upright, 0, 0.f), 0);
	EXPECT_EQ(m_painter.DrawSprite(&e, &half, 2, 0.f), 0);
	EXPECT_EQ(m_painter.DrawSprite(&e, &quarter, 1, 0.f), 0);
	EXPECT_EQ(m_painter.DrawSprite(&e, &back, -1, 0.f), 0);
	m_painter.end();
	EXPECT_TRUE(IsColour(12, 20, 255, 0, 0) && IsColour(28, 20, 0, 255, 0)) << "upright";
	EXPECT_TRUE(IsColour(42, 20, 0, 255, 0) && IsColour(58, 20, 255, 0, 0)) << "upside down";
	// a quarter turn fills the 40 x 20 destination with the texture turned: halves on top and bottom
	EXPECT_EQ(CountColour(70, 10, 110, 30, 0, 0, 0), 0);
	// Which way +1 turns is left open. The test asks for red and green at opposite ends, and for
	// -1 to give the reverse.
	const bool redTop = IsColour(90, 12, 255, 0, 0);
	EXPECT_TRUE(redTop ? IsColour(90, 28, 0, 255, 0) : (IsColour(90, 12, 0, 255, 0) && IsColour(90, 28, 255, 0, 0)));
	EXPECT_EQ(IsColour(140, 12, 255, 0, 0), !redTop) << "-1 turns the other way";
	EXPECT_EQ(CountColour(120, 10, 160, 30, 0, 0, 0), 0);
	e.Cleanup();
	texture->Release();
}

TEST_F(PaintEngineGPUTest, AutomaticLineWidthWithoutAViewportKeepsThePenWidth)
{
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	ASSERT_TRUE(m_painter.IsAutoLineWidth());
	// no scene query: no viewport height, so no pixel to measure
	EXPECT_FLOAT_EQ(m_engine->GetPixelWidthAtPos(Vector3(1, 2, 3)), 0.f);
	EXPECT_FLOAT_EQ(m_engine->AdjustLineWidth(2.5f, Vector3(1, 2, 3)), 2.5f);

	// Supplies just the viewport height, the one value the pixel measurement lacked above.
	struct Viewport : IPainterSceneQuery
	{
		float GetActiveViewportHeight() override { return 100.f; }
	} viewport;
	IPainterSceneQuery::Set(&viewport);
	CGlobals::GetProjectionMatrixStack().back()._22 = 0.f;
	// A zero scale would mean dividing by zero when measuring a pixel, so the pen width has to
	// come back unchanged.
	EXPECT_FLOAT_EQ(m_engine->AdjustLineWidth(2.5f, Vector3(1, 2, 3)), 2.5f) << "a zero projection scale";
	CGlobals::GetProjectionMatrixStack().back()._22 = 1.f;
	// The projection entry was written directly, without going through the engine, so the engine
	// must be told that its matrices are stale.
	m_engine->SetMatrixDirty();
	// 1 unit at depth 100 spans 100 / (1 * 2 / 100) ... one pixel is 2 units there
	EXPECT_FLOAT_EQ(m_engine->GetPixelWidthAtPos(Vector3(0, 0, 100)), 2.f);
	// At depth 100 the view is 2 * 100 / 1 = 200 units high over 100 pixels, so a pixel is 2
	// units. A pen of 0.5 is thinner than that and is widened to 2.
	EXPECT_FLOAT_EQ(m_engine->AdjustLineWidth(0.5f, Vector3(0, 0, 100)), 2.f);
	m_painter.EnableAutoLineWidth(false);
	EXPECT_FLOAT_EQ(m_engine->AdjustLineWidth(0.5f, Vector3(0, 0, 100)), 0.5f);
	// viewport is a local object, so the global pointer to it is cleared before the test returns.
	IPainterSceneQuery::Set(nullptr);
	m_painter.end();
}

TEST(PaintEngineGPUInstanceTest, SharedEngineNeedsARenderDevice)
{
	// A precondition: a device left over in this process would make the null check below
	// meaningless.
	ASSERT_EQ(CGlobals::GetRenderDevice(), nullptr);
	EXPECT_EQ(CPaintEngineGPU::GetInstance(), nullptr);
	KelmTest::LogSince log;
	struct FakeDevice : RenderDeviceOpenGL
	{
		bool Present() override { return true; }
	} device;
	CGlobals::SetRenderDevice(&device);
	CPaintEngineGPU* first = CPaintEngineGPU::GetInstance();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(CPaintEngineGPU::GetInstance(), first);
	CPaintEngineGPU::DestroyInstance();
	CPaintEngineGPU* second = CPaintEngineGPU::GetInstance();
	// Only non-null is checked, since the new engine may be allocated at the address of the
	// destroyed one.
	EXPECT_NE(second, nullptr);
	second->Cleanup();
	CPaintEngineGPU::DestroyInstance();
	// The device is a local object and must not stay registered after the test returns.
	CGlobals::SetRenderDevice(nullptr);
}

namespace
{
	/** Every RGBA byte of the box [x0, x1) x [y0, y1). */
	std::vector<unsigned char> ReadBox(RenderDeviceOpenGL* device, int x0, int y0, int x1, int y1)
	{
		std::vector<unsigned char> rgba(static_cast<size_t>((x1 - x0) * (y1 - y0)) * 4);
		device->ReadPixels(x0, y0, x1 - x0, y1 - y0, rgba.data());
		return rgba;
	}
}

TEST_F(PaintEngineGPUTest, TextMatchesTheSpriteFontAndStaysInItsMeasure)
{
	auto* font = new SpriteFontEntityOpenGL("dejavu;16;norm");
	font->addref();
	font->SetFontName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	font->SetFontSize(16);
	GUIFontElement f;
	f.SetElement(font, 0xFFFFFFFFu, 0);
	const tagRECT r{10, 10, 200, 60};

	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	EXPECT_EQ(m_painter.DrawText(u"Kelm 2D", &f, &r, 0.f), 0);
	m_painter.end();
	const std::vector<unsigned char> painted = ReadBox(m_device, 0, 0, 256, 100);

	// Wipes the painter's text, so the second readback holds the direct drawing alone.
	ClearBlack();
	CSpriteRenderer* sprite = m_engine->GetSprite();
	ASSERT_GE(sprite->Begin(0), 0);
	// Identity matches the painter's run, which had scale 1 and no offset; another transform would
	// shift the glyphs and break the byte comparison.
	sprite->SetTransform(Matrix4::IDENTITY);
	RECT direct = r;
	EXPECT_EQ(font->DrawTextW(sprite, u"Kelm 2D", -1, direct, 0, Color(0xFFFFFFFFu)), 0);
	sprite->End();
	const std::vector<unsigned char> drawn = ReadBox(m_device, 0, 0, 256, 100);
	EXPECT_TRUE(painted == drawn) << "the painter's text is the sprite font's own drawing";

	tagRECT measured = r;
	EXPECT_EQ(m_painter.CalcTextRect(u"Kelm 2D", &f, &measured), 0) << "measured through the helper device";
	ASSERT_GT(measured.right, measured.left);
	ASSERT_GT(measured.bottom, measured.top);
	int inside = 0, outside = 0;
	for (int y = 0; y < 100; ++y)
		for (int x = 0; x < 256; ++x)
		{
			// rows come bottom-up
			const unsigned char* p = &painted[static_cast<size_t>(((99 - y) * 256 + x) * 4)];
			// Any non-zero channel counts as ink, so faint antialiased edges have to lie within
			// the measure too.
			if (p[0] + p[1] + p[2] == 0)
				continue;
			const bool in = x >= measured.left && x < measured.right && y >= measured.top && y < measured.bottom;
			(in ? inside : outside) += 1;
		}
	// Guards against an empty success: two blank images would also compare equal above.
	EXPECT_GT(inside, 50);
	EXPECT_EQ(outside, 0);
	f.Cleanup();
	font->Release();
	CObjectAutoReleasePool::GetInstance()->clear();
}

TEST_F(PaintEngineGPUTest, StencilMaskClipsWithoutScissorSupport)
{
	// the window has no stencil buffer: draw into a framebuffer with 8 stencil bits
	GLuint fbo = 0, colour = 0, depthStencil = 0;
	glGenFramebuffers(1, &fbo);
	glGenRenderbuffers(1, &colour);
	glGenRenderbuffers(1, &depthStencil);
	glBindRenderbuffer(GL_RENDERBUFFER, colour);
	// The size matches the window, so the viewport and the flipped rows of the readback stay valid
	// for this framebuffer.
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
	glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1280, 720);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
	ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
	// New renderbuffers have undefined contents, so they are cleared before pixels are counted.
	ClearBlack();
	// Shared by the skip and the normal ending. Scissor support is a static setting and would
	// otherwise stay off for later tests in the process.
	const auto cleanup = [&] {
		CPaintEngineGPU::SetScissorRectSupported(true);
		glDisable(GL_STENCIL_TEST);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glDeleteFramebuffers(1, &fbo);
		glDeleteRenderbuffers(1, &colour);
		glDeleteRenderbuffers(1, &depthStencil);
	};

	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	if (!m_painter.IsStencilSupported())
	{
		// the device learns its stencil bits once per process; CTest runs each test in a process of its own
		m_painter.end();
		cleanup();
		GTEST_SKIP() << "stencil bits were read before the stencil framebuffer was bound";
	}
	CPaintEngineGPU::SetScissorRectSupported(false);
	m_painter.setPen(Color(0xFFFFFFFFu));
	// With scissor support off, the same call has to build its clip in the stencil buffer; the
	// scissor test stays disabled.
	m_painter.setClipRect(QRect(10, 10, 19, 19));
	EXPECT_FALSE(ScissorOn());
	const QRect big(0, 0, 49, 49);
	m_painter.drawRects(&big, 1);
	// The second draw checks that the first one left the mask intact.
	m_painter.drawRects(&big, 1);
	m_painter.end();
	EXPECT_EQ(CountColour(0, 0, 60, 60, 255, 255, 255), 100) << "only the mask's 10 x 10 pixels, even drawn twice";
	EXPECT_TRUE(IsColour(10, 10, 255, 255, 255) && IsColour(19, 19, 255, 255, 255) && !IsColour(20, 20, 255, 255, 255));
	cleanup();
}
