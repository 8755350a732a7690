// The painter against a recording engine: begin and end, the state stack, opacity, clipping,
// transforms, 3D matrices, general drawing and the drawing of GUI elements.
#include "PainterTestSupport.h"

#include "app/Globals.h"
#include "assets/SpriteFontEntity.h"
#include "painter/GUIElements.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "painter/PainterSceneQuery.h"
#include "tests/OpenGLWrapper/LogSince.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KelmEngine;
using KelmTest::LogSince;
using KelmTest::PaintCall;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;
using KelmTest::SizedTexture;

namespace
{
	// The engine is declared before the device that points at it, and the painter comes last, so
	// teardown destroys the painter first while device and engine still exist.
	class PainterTest : public ::testing::Test
	{
	protected:
		RecordingEngine m_engine;
		RecordingDevice m_device{&m_engine};
		CPainter m_painter;
	};

	// A device with no engine, used to reach begin()'s refusal. Its type 3 is the number that must
	// turn up in the warning text.
	class NoEngineDevice : public CPaintDevice
	{
	public:
		CPaintEngine* paintEngine() const override { return nullptr; }
		int devType() const override { return 3; }
	};
}

TEST(PaintDeviceTest, BaseAnswers)
{
	NoEngineDevice d;
	// The qualified call bypasses the override that answers 3, so this checks the base class's own
	// answer.
	EXPECT_EQ(d.CPaintDevice::devType(), 0);
	EXPECT_FLOAT_EQ(d.GetUIScalingX(), 1.f);
	EXPECT_FLOAT_EQ(d.GetUIScalingY(), 1.f);
	EXPECT_FLOAT_EQ(d.GetViewportLeft(), 0.f);
	EXPECT_FLOAT_EQ(d.GetViewportTop(), 0.f);
	for (PaintDeviceMetric m : {PdmWidth, PdmHeight, static_cast<PaintDeviceMetric>(9)})
		EXPECT_EQ(d.metric(m), 0);
	EXPECT_EQ(d.sharedPainter(), nullptr);

	RecordingEngine e;
	EXPECT_EQ(e.painter(), nullptr);
	EXPECT_EQ(e.GetState(), nullptr);
	// Nothing paints on this engine, and after both setters the getters are still expected to
	// answer empty.
	e.setSystemRect(QRect(1, 2, 3, 4));
	e.setSystemClip(QRegion(QRect(1, 2, 3, 4)));
	EXPECT_EQ(e.systemRect(), QRect());
	EXPECT_TRUE(e.systemClip().isEmpty());
}

TEST_F(PainterTest, BeginAndEndRefuseWhatTheyCannotDo)
{
	LogSince log;
	NoEngineDevice noEngine;
	EXPECT_FALSE(m_painter.begin(&noEngine));
	EXPECT_TRUE(log.Contains("warning: CPainter::begin: Paint device returned engine == 0, type: 3"));
	// The refused begin() must leave the painter inactive, so end() has nothing to close and
	// refuses too.
	EXPECT_FALSE(m_painter.end());
	EXPECT_TRUE(log.Contains("warning:CPainter::end: Painter not active, aborted\n"));

	ASSERT_TRUE(m_painter.begin(&m_device));
	EXPECT_TRUE(m_painter.isActive());
	EXPECT_EQ(KelmPainter::m_pPainter, &m_painter);
	EXPECT_EQ(m_engine.painter(), &m_painter);
	EXPECT_TRUE(m_engine.isActive());
	EXPECT_EQ(m_device.PainterCount(), 1);

	CPainter second;
	log.Restart();
	// The device already has a painter, so this refusal must come before the global painter
	// pointer is changed; the check below still finds the first painter there.
	EXPECT_FALSE(second.begin(&m_device));
	EXPECT_TRUE(log.Contains("warning: CPainter::begin: A paint device can only be painted by one painter at a time.\n"));
	EXPECT_EQ(KelmPainter::m_pPainter, &m_painter);

	// A second device on the same engine separates two refusals: the active painter is turned away
	// for being active, while an idle painter is turned away because the engine is taken.
	RecordingDevice other(&m_engine);
	log.Restart();
	EXPECT_FALSE(m_painter.begin(&other));
	EXPECT_TRUE(log.Contains("warning: CPainter::begin: Painter already active"));

	// the engine is busy with the first device: a painter on another device fails before touching it
	log.Restart();
	EXPECT_FALSE(second.begin(&other));
	EXPECT_TRUE(log.Contains("warning: CPainter::begin(): Returned false\n"));
	EXPECT_EQ(m_engine.paintDevice(), &m_device);
	EXPECT_EQ(m_engine.painter(), &m_painter);
	// The refused device must not keep a painter count from the attempt, or it would look painted
	// later on.
	EXPECT_EQ(other.PainterCount(), 0);

	// begin() puts down one state and this save() adds another, so an end() without restore()
	// reports 2 saved states.
	m_painter.save();
	log.Restart();
	EXPECT_TRUE(m_painter.end());
	EXPECT_TRUE(log.Contains("warning: CPainter::end: Painter ended with 2 saved states\n"));
	EXPECT_FALSE(m_painter.isActive());
	EXPECT_FALSE(m_engine.isActive());
	EXPECT_EQ(m_engine.paintDevice(), nullptr);
	EXPECT_EQ(m_engine.GetState(), nullptr);
	EXPECT_EQ(m_device.PainterCount(), 0);
	EXPECT_EQ(KelmPainter::m_pPainter, nullptr);
	EXPECT_EQ(m_painter.device(), &m_device) << "the last device is kept";
	EXPECT_EQ(m_engine.calls.back().what, "end");
}

TEST_F(PainterTest, FailedEngineBeginLeavesNothingBehind)
{
	LogSince log;
	// Here the refusal comes from the engine's own begin(), after the painter has started its
	// setup. State, painter count and global pointer must all be back at their idle values
	// afterwards.
	m_engine.beginResult = false;
	EXPECT_FALSE(m_painter.begin(&m_device));
	EXPECT_TRUE(log.Contains("warning: CPainter::begin(): Returned false\n"));
	EXPECT_FALSE(m_painter.isActive());
	EXPECT_EQ(m_engine.GetState(), nullptr);
	EXPECT_EQ(m_device.PainterCount(), 0);
	EXPECT_EQ(KelmPainter::m_pPainter, nullptr);
}

TEST(PaintDeviceTest, DestroyingADeviceWhilePaintedWarnsOnce)
{
	LogSince log;
	RecordingEngine engine;
	auto* device = new RecordingDevice(&engine);
	// This constructor begins painting at once, so the device is in use when it is deleted below.
	// The engine is a local and outlives it.
	CPainter painter(device);
	ASSERT_TRUE(painter.isActive());
	delete device;
	const std::string text = log.Text();
	const std::string warning = "warning: Cannot destroy paint device that is being painted\n";
	// This has to be an assertion: if the warning were missing, npos + 1 would wrap to 0, the
	// second search would also find nothing, and the check for a single warning would pass.
	ASSERT_NE(text.find(warning), std::string::npos);
	EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
	// The painter still counts as active on a device that no longer exists, so its state is
	// dropped directly instead of through end().
	painter.cleanup_painter_state();
}

TEST_F(PainterTest, DeviceScalingOffsetAndViewport)
{
	RecordingDevice wide(&m_engine, 1024, 512);
	wide.scaleX = 2.f;
	wide.scaleY = 2.f;
	wide.left = 10.7f;
	wide.top = 20.2f;
	ASSERT_TRUE(m_painter.begin(&wide));
	// Unit space is the device size divided by UI scaling: 1024 / 2 = 512, and half of that is
	// 256. Vertically 512 / 2 = 256 gives 128.
	EXPECT_FLOAT_EQ(m_painter.FromUnitSpaceX(0.5f), 256.f);
	EXPECT_FLOAT_EQ(m_painter.FromUnitSpaceY(0.5f), 128.f);
	EXPECT_TRUE(m_painter.viewTransformEnabled());
	const QTransform view = m_painter.viewTransform();
	EXPECT_EQ(view, QTransform(2, 0, 0, 2, 10, 20)) << "the device offset is taken in whole pixels";

	// every 2D draw gets UI scaling, device offset and depth through the device matrix
	m_painter.SetDepth2D(0.25f);
	m_painter.setPen(Color(0xFFFFFFFFu));
	const QRect r(1, 2, 3, 4);
	m_painter.drawRects(&r, 1);
	const PaintCall call = m_engine.Named("DrawRect").back();
	// Scaling sits on the diagonal and the translation in the fourth row, with the 2D depth as its
	// z part. The same layout is read throughout these tests.
	EXPECT_FLOAT_EQ(call.device._11, 2.f);
	EXPECT_FLOAT_EQ(call.device._22, 2.f);
	EXPECT_FLOAT_EQ(call.device._41, 10.f);
	EXPECT_FLOAT_EQ(call.device._42, 20.f);
	EXPECT_FLOAT_EQ(call.device._43, 0.25f);

	// Resetting also drops the device's view transform, so UI scaling reads 1 although the device
	// still reports 2. The unit space sizes below are therefore unscaled.
	m_painter.resetTransform();
	EXPECT_FALSE(m_painter.viewTransformEnabled());
	EXPECT_FLOAT_EQ(m_painter.UIScaling(), 1.f);
	// The arguments are inclusive corners: 104 - 5 + 1 = 100 wide and 55 - 6 + 1 = 50 high.
	m_painter.setViewport(QRect(5, 6, 104, 55));
	EXPECT_TRUE(m_painter.viewTransformEnabled());
	EXPECT_FLOAT_EQ(m_painter.FromUnitSpaceX(1.f), 100.f);
	EXPECT_FLOAT_EQ(m_painter.FromUnitSpaceY(1.f), 50.f);
	m_painter.end();
}

TEST_F(PainterTest, OpacityPenAndCompositionMode)
{
	ASSERT_TRUE(m_painter.begin(&m_device));
	struct Case { float set; float stored; };
	// Values outside 0 to 1 are clamped. NaN needs its own case because each ordered comparison
	// with it is false, so a plain range check could let it through; it must end up as 0.
	for (const Case& c : {Case{1.5f, 1.f}, Case{-0.2f, 0.f}, Case{0.5f, 0.5f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.f}})
	{
		m_painter.setOpacity(c.set);
		EXPECT_FLOAT_EQ(m_painter.opacity(), c.stored) << c.set;
	}
	m_painter.setOpacity(0.5f);
	m_painter.setPen(Color(0xC8102030u));
	const QRect r(0, 0, 9, 9);
	m_painter.drawRects(&r, 1);
	EXPECT_EQ(m_engine.Named("DrawRect").back().color, 0x64102030u) << "alpha 200 at opacity 0.5 draws 100";
	EXPECT_EQ(m_engine.Named("DrawRect").back().rect.right, 10) << "inclusive rectangles drawn exclusive";

	m_engine.calls.clear();
	// The pen in force has another color, so the first call is a real change and gets recorded;
	// only the second is a repeat.
	m_painter.setPen(QPen(Color(0xFF0000FFu)));
	m_painter.setPen(QPen(Color(0xFF0000FFu)));
	EXPECT_EQ(m_engine.Named("penChanged").size(), 1u) << "an equal pen is not handed on";

	EXPECT_EQ(m_painter.compositionMode(), 0);
	m_engine.calls.clear();
	m_painter.setCompositionMode(13);
	m_painter.setCompositionMode(13);
	// Exactly two calls for two requests: the first mode change makes both, and repeating mode 13
	// makes none.
	ASSERT_EQ(m_engine.calls.size(), 2u);
	EXPECT_EQ(m_engine.calls[0].what, "flush") << "the batch is flushed before the mode changes";
	EXPECT_EQ(m_engine.calls[1].what, "compositionModeChanged");
	m_painter.end();
	// With no state to ask, the painter answers with fixed defaults. The mode is then 1, unlike
	// the 0 of a freshly begun painter, so callers cannot use it to tell the two apart.
	EXPECT_EQ(m_painter.compositionMode(), 1) << "without a state";
	EXPECT_FLOAT_EQ(m_painter.opacity(), 1.f);
}

TEST_F(PainterTest, ClipRectanglesAndTheClippingSwitch)
{
	ASSERT_TRUE(m_painter.begin(&m_device));
	EXPECT_FALSE(m_painter.hasClipping());
	m_painter.setClipping(true);
	EXPECT_FALSE(m_painter.hasClipping()) << "no clip to switch on";

	// The request is an intersection on purpose. With no earlier clip there is nothing to
	// intersect, so both the engine and the stored clip entry must see a replacement.
	m_painter.setClipRect(QRect(1, 2, 30, 40), IntersectClip);
	const PaintCall first = m_engine.Named("clip").back();
	EXPECT_EQ(first.op, ReplaceClip) << "intersecting with no clip in force replaces";
	ASSERT_EQ(m_painter.GetState()->clipInfo.size(), 1u);
	EXPECT_EQ(m_painter.GetState()->clipOperation(), ReplaceClip);
	EXPECT_TRUE(m_painter.hasClipping());

	// Now a clip is in force, so the operation reaches the engine unchanged and the entry is
	// appended to the list.
	m_painter.setClipRect(QRect(5, 5, 10, 10), IntersectClip);
	EXPECT_EQ(m_engine.Named("clip").back().op, IntersectClip);
	EXPECT_EQ(m_painter.GetState()->clipInfo.size(), 2u);

	m_engine.calls.clear();
	// Switching off only suspends the clip. The entries stay, which is why switching on again
	// works here but did not at the top of the test.
	m_painter.setClipping(false);
	EXPECT_FALSE(m_painter.hasClipping());
	m_painter.setClipping(true);
	EXPECT_TRUE(m_painter.hasClipping());
	EXPECT_EQ(m_engine.Named("clipEnabledChanged").size(), 2u);

	// NoClip replaces the two earlier entries with a single one instead of appending a third, and
	// that entry does not count as clipping.
	m_painter.setClipRect(QRect(), NoClip);
	EXPECT_FALSE(m_painter.hasClipping());
	EXPECT_EQ(m_painter.GetState()->clipInfo.size(), 1u);
	m_painter.end();
	EXPECT_FALSE(m_painter.hasClipping());
}

TEST_F(PainterTest, SaveAndRestoreKeepTheStateStack)
{
	ASSERT_TRUE(m_painter.begin(&m_device));
	// The pointer is kept so that restore() can be checked to return to the very same state
	// object, not just to equal values.
	CPainterState* first = m_painter.GetState();
	m_painter.setOpacity(0.25f);
	m_painter.save();
	EXPECT_NE(m_painter.GetState(), first);
	// Painter and engine each hold a pointer to the current state, so save() and restore() must
	// move both together; otherwise the engine would draw with a stale state.
	EXPECT_EQ(m_engine.GetState(), m_painter.GetState());
	EXPECT_FLOAT_EQ(m_painter.opacity(), 0.25f) << "the copy carries the state";
	// These changes go to the copy only. After restore() neither the opacity nor the translation
	// may show in the first state.
	m_painter.setOpacity(1.f);
	m_painter.translate(QPointF(5, 5));
	m_painter.restore();
	EXPECT_EQ(m_painter.GetState(), first);
	EXPECT_EQ(m_engine.GetState(), first);
	EXPECT_FLOAT_EQ(m_painter.opacity(), 0.25f);
	EXPECT_EQ(m_painter.worldTransform(), QTransform());
	// There is no saved state left at this point, so this restore() is one too many and must do
	// nothing.
	m_painter.restore();
	EXPECT_EQ(m_painter.GetState(), first) << "the first state is never popped";
	m_painter.end();
}

TEST_F(PainterTest, WorldTransformsReachTheSpriteTransform)
{
	LogSince log;
	EXPECT_EQ(m_painter.worldTransform(), QTransform());
	EXPECT_TRUE(log.Contains("warning: CPainter::worldTransform: Painter not active\n"));
	EXPECT_EQ(m_painter.combinedTransform(), QTransform());
	EXPECT_TRUE(log.Contains("warning: CPainter::combinedTransform: Painter not active\n"));
	// Without a state these calls have nothing to change. They must leave no trace, or the mapping
	// checked after begin() would be off.
	m_painter.scale(2, 2);
	m_painter.translate(QPointF(1, 1));

	ASSERT_TRUE(m_painter.begin(&m_device));
	m_painter.translate(QPointF(10, 20));
	m_painter.scale(2, 3);
	EXPECT_TRUE(m_painter.worldMatrixEnabled());
	const QPointF p = m_painter.worldTransform().map(QPointF(1, 1));
	// The later scale acts on the point first and the earlier translation last: 1 * 2 + 10 = 12
	// and 1 * 3 + 20 = 23.
	EXPECT_EQ(p, QPointF(12, 23));
	const Matrix4& sprite = m_painter.GetState()->spriteTransform;
	EXPECT_FLOAT_EQ(sprite._11, 2.f);
	EXPECT_FLOAT_EQ(sprite._22, 3.f);
	EXPECT_FLOAT_EQ(sprite._41, 10.f);
	EXPECT_FLOAT_EQ(sprite._42, 20.f);

	m_painter.setWorldTransform(QTransform::fromTranslate(1, 0), true);
	// Traced for the origin: the new translation gives (1, 0), scaling gives (2, 0), and the old
	// translation gives (12, 20). In the opposite order the result would be (11, 20).
	EXPECT_EQ(m_painter.worldTransform().map(QPointF(0, 0)), QPointF(12, 20)) << "combined: the new one acts first";
	m_painter.setWorldMatrixEnabled(false);
	// The device here has scaling 1 and no offset, so with the world matrix switched off no part
	// of the combined transform is left.
	EXPECT_EQ(m_painter.deviceTransform(), QTransform());
	m_painter.resetTransform();
	EXPECT_FALSE(m_painter.worldMatrixEnabled());
	EXPECT_EQ(m_painter.worldTransform(), QTransform());
	m_painter.end();
}

TEST_F(PainterTest, MatrixStacksWorkWhileInactive)
{
	std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
	// The stack is global and may already hold entries, so sizes are compared with this starting
	// depth and not with fixed numbers.
	const size_t depth = world.size();
	m_painter.TranslateMatrix(1, 2, 3);
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._42, 2.f);
	// Pushing duplicates the current matrix, so the scale below is undone by PopMatrix while the
	// translation made before the push survives.
	m_painter.PushMatrix();
	EXPECT_EQ(world.size(), depth + 1);
	m_painter.ScaleMatrix(2, 2, 2);
	EXPECT_FLOAT_EQ(m_painter.GetScaling().x, 2.f);
	m_painter.PopMatrix();
	EXPECT_EQ(world.size(), depth);
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._11, 1.f);
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._43, 3.f);

	m_painter.SetMatrixMode(2);
	std::vector<Matrix4>& projection = CGlobals::GetProjectionMatrixStack();
	// Other code shares this global stack, so its content is saved before it is emptied and put
	// back after the check.
	const std::vector<Matrix4> saved = projection;
	projection.clear();
	m_painter.PopMatrix();
	EXPECT_EQ(m_painter.GetCurMatrix(), Matrix4::IDENTITY) << "an empty stack pops the identity";
	EXPECT_TRUE(projection.empty());
	projection = saved;

	m_painter.LoadIdentityMatrix();
	m_painter.RotateMatrix(3.14159265f / 2.f, 0, 0, 1);
	Vector3 x(1, 0, 0);
	const Matrix4& m = m_painter.GetCurMatrix();
	EXPECT_NEAR(x.x * m._11 + x.y * m._21, 0.f, 1e-6f);
	// A quarter turn about z carries the x axis onto the y axis. Only the magnitude is checked, so
	// the test does not fix the direction of rotation.
	EXPECT_NEAR(std::fabs(x.x * m._12 + x.y * m._22), 1.f, 1e-6f);
	m_painter.LoadBillboardMatrix();
	EXPECT_EQ(m_painter.GetCurMatrix(), m) << "no scene, no billboard";
	EXPECT_EQ(m_engine.transformChanges, 0) << "no engine is told while inactive";
}

TEST_F(PainterTest, ThreeDMatricesSceneObjectsAndBillboards)
{
	// a 3D painter starts from the top of the world stack in matrix mode 0
	std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
	Matrix4 top = Matrix4::IDENTITY;
	top.setTrans(Vector3(4, 5, 6));
	// The translated matrix is only a temporary entry on the global stack. It is popped right
	// after begin(), and the painter must still report it, which shows that it took a copy.
	world.push_back(top);
	// Mode 2 is set beforehand so that the return to mode 0 in begin() can be seen.
	m_painter.SetMatrixMode(2);
	m_painter.SetUse3DTransform(true);
	EXPECT_TRUE(m_engine.calls.empty()) << "no engine to tell while inactive";
	ASSERT_TRUE(m_painter.begin(&m_device));
	world.pop_back();
	EXPECT_TRUE(m_engine.use3D) << "the engine takes the painter's choice at begin";
	EXPECT_EQ(m_painter.GetMatrixMode(), 0);
	EXPECT_EQ(m_painter.GetCurMatrix(), top);

	// sprites on the world matrix: the y column is negated, then the current matrix applies
	CPaintEngineGPUState gpu;
	// This state is built by hand and not taken from the painter. It needs the owner to reach the
	// painter's current matrix.
	gpu.owner = &m_painter;
	Matrix4 sprite = Matrix4::IDENTITY;
	sprite._42 = 2.f;
	gpu.SetSpriteTransform(&sprite);
	gpu.uiScalingX = 3.f;
	gpu.deviceOffsetX = 100.f;
	Matrix4 device;
	gpu.CalculateDeviceMatrix(&device);
	EXPECT_FLOAT_EQ(device._11, 3.f) << "without the world matrix: UI scaling and device offset";
	EXPECT_FLOAT_EQ(device._41, 100.f);
	gpu.SetSpriteUseWorldMatrix(true);
	EXPECT_TRUE(gpu.IsSpriteUseWorldMatrix());
	gpu.CalculateDeviceMatrix(&device);
	EXPECT_FLOAT_EQ(device._11, 1.f) << "UI scaling does not act on world-matrix sprites";
	EXPECT_FLOAT_EQ(device._22, -1.f);
	EXPECT_FLOAT_EQ(device._41, 4.f);
	// The sprite's y of 2 is negated to -2 and then moved by the current matrix's 5, giving 3. The
	// offset of 100 set above does not appear in x, which is just the matrix's 4.
	EXPECT_FLOAT_EQ(device._42, 5.f - 2.f);
	EXPECT_FLOAT_EQ(device._43, 6.f);

	// scene objects draw their triangles through the scene's query; billboards turn the matrix
	struct Scene : IPainterSceneQuery
	{
		// Adds three corners per unit of option, so option 2 yields two triangles and option 0
		// yields none. That makes the empty case easy to provoke.
		void GetMeshTriangleList(CBaseObject*, std::vector<Vector3>& out, int option) override
		{
			for (int i = 0; i < 3 * option; ++i)
				out.push_back(Vector3(float(i), 0, 0));
		}
		bool GetBillboardMatrix(Matrix4& out) override
		{
			out = Matrix4::IDENTITY;
			out._41 = 7.f;
			return true;
		}
	} scene;
	IPainterSceneQuery::Set(&scene);
	int object = 0;
	// The scene above ignores the object it is given, so the address of a local int is enough as a
	// non-null handle.
	CBaseObject* handle = reinterpret_cast<CBaseObject*>(&object);
	m_painter.DrawSceneObject(handle, 2);
	m_painter.DrawSceneObject(handle, 0);
	m_painter.DrawSceneObject(nullptr, 2);
	EXPECT_EQ(m_engine.Named("drawTriangles").size(), 1u) << "only an object with triangles draws";
	// Starting from identity makes the result the billboard's contribution alone.
	m_painter.LoadIdentityMatrix();
	m_painter.LoadBillboardMatrix();
	// a half turn about y, then the billboard's translation
	EXPECT_NEAR(m_painter.GetCurMatrix()._11, -1.f, 1e-6f);
	EXPECT_NEAR(m_painter.GetCurMatrix()._33, -1.f, 1e-6f);
	// The turn comes before the translation, so x stays 7; in the opposite order the half turn
	// would make it -7.
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._41, 7.f);
	// The query pointer is global and the scene is a local, so it has to be cleared before the
	// scene goes out of scope.
	IPainterSceneQuery::Set(nullptr);

	// a change of the 3D choice while active restarts the engine's batch; end tells it once more
	m_engine.calls.clear();
	m_painter.SetUse3DTransform(false);
	m_painter.SetUse3DTransform(false);
	// The painter was in 3D, so false, false, true makes two real changes. Finishing on true
	// leaves end() something to switch off, which accounts for the third call.
	m_painter.SetUse3DTransform(true);
	EXPECT_EQ(m_engine.Named("transformModeChanged").size(), 2u);
	m_painter.end();
	EXPECT_EQ(m_engine.Named("transformModeChanged").size(), 3u);
	EXPECT_FALSE(m_engine.use3D);
	EXPECT_FALSE(m_painter.IsUse3DTransform());
}

TEST_F(PainterTest, GeneralDrawing)
{
	ASSERT_TRUE(m_painter.begin(&m_device));
	m_painter.setPen(QPen(QBrush(Color(0xFFFFFFFFu), SolidPattern), 3.f));
	m_painter.drawText(QPointF(-10, 20), "abc");
	const PaintCall text = m_engine.Named("drawTextA").back();
	// Text at a point gets a made-up rectangle: it starts at the point, ends at x = 5000 and is
	// 100 high, here 20 to 120.
	EXPECT_EQ(text.rect.left, -10);
	EXPECT_EQ(text.rect.top, 20);
	EXPECT_EQ(text.rect.right, 5000);
	EXPECT_EQ(text.rect.bottom, 120);
	EXPECT_EQ(text.text, u"abc");
	m_painter.drawText(QRectF(1.5f, 2.5f, 10, 20), "x", QTextOption(0x25));
	EXPECT_EQ(m_engine.Named("drawTextA").back().format, 0x25u);
	// The float rectangle is given as position and size: 2.5 + 20 = 22.5, cut to 22 for the
	// engine. The option's flags pass through unchanged as the format.
	EXPECT_EQ(m_engine.Named("drawTextA").back().rect.bottom, 22);

	const QPointF points[] = {QPointF(10, 10), QPointF(20.7f, 5.2f)};
	m_painter.drawPoints(points, 2);
	const auto rects = m_engine.Named("DrawRect");
	ASSERT_EQ(rects.size(), 2u);
	// A point becomes a square as wide as the pen. For x = 10 and width 3 it runs from 8 up to but
	// not including 11, so it covers pixels 8, 9 and 10.
	EXPECT_EQ(rects[0].rect.left, 8);
	EXPECT_EQ(rects[0].rect.right, 11) << "a 3-pixel point";
	m_painter.setPen(QPen(QBrush(Color(0xFFFFFFFFu), SolidPattern), 1.f));
	m_painter.drawPoints(points, 1);
	EXPECT_EQ(m_engine.Named("DrawRect").back().rect.right - m_engine.Named("DrawRect").back().rect.left, 1);

	const QPointF poly[] = {QPointF(0, 0), QPointF(1, 1)};
	// A single point makes no line, so this call must not reach the engine. That is why three
	// calls leave only two polygons.
	m_painter.drawPolyline(poly, 1);
	m_painter.drawPolyline(poly, 2);
	m_painter.drawPolygon(poly, 2, WindingMode);
	const auto polygons = m_engine.Named("drawPolygon");
	ASSERT_EQ(polygons.size(), 2u);
	EXPECT_EQ(polygons[0].op, PolylineMode);
	EXPECT_EQ(polygons[1].op, WindingMode);
	m_painter.end();

	// Cleared after end(), since the recorded "end" call would otherwise make the emptiness check
	// fail.
	m_engine.calls.clear();
	const QLineF line(0, 0, 1, 1);
	m_painter.drawLines(&line, 1);
	const QRectF rf(0, 0, 1, 1);
	m_painter.drawRects(&rf, 1);
	m_painter.drawText(QPointF(0, 0), "x");
	EXPECT_TRUE(m_engine.calls.empty()) << "nothing is drawn while inactive";
}

TEST_F(PainterTest, DrawTextureScalesThroughTheWorldTransform)
{
	SizedTexture texture(64, 32);
	ASSERT_TRUE(m_painter.begin(&m_device));
	m_painter.drawTexture(QRectF(10, 20, 64, 32), &texture, QRectF(0, 0, 0, 0));
	PaintCall quad = m_engine.Named("DrawQuad").back();
	// The recorded rectangle is the source part of the texture, not the target, so 64 is the width
	// of the whole texture.
	EXPECT_EQ(quad.rect.right, 64) << "an empty source is the whole texture";
	EXPECT_FLOAT_EQ(quad.position.x, 10.f);
	EXPECT_FLOAT_EQ(quad.device._11, 1.f);

	m_painter.drawTexture(QRectF(10, 20, 128, 64), &texture, QRectF(0, 0, 64, 32));
	quad = m_engine.Named("DrawQuad").back();
	// The scale is 128 / 64 = 2 and also acts on the position, so the position is divided by it
	// first: 10 / 2 = 5, which the matrix brings back to 10.
	EXPECT_FLOAT_EQ(quad.position.x, 5.f);
	EXPECT_FLOAT_EQ(quad.position.y, 10.f);
	EXPECT_FLOAT_EQ(quad.device._11, 2.f);
	EXPECT_FLOAT_EQ(quad.device._22, 2.f);
	EXPECT_EQ(m_painter.worldTransform(), QTransform()) << "the world transform is put back";

	// an empty target has no scale to divide by: nothing is drawn
	const size_t before = m_engine.Named("DrawQuad").size();
	m_painter.drawTexture(QRectF(10, 20, 0, 64), &texture, QRectF(0, 0, 64, 32));
	m_painter.drawTexture(QRectF(10, 20, 64, 0), &texture, QRectF(0, 0, 64, 32));
	EXPECT_EQ(m_engine.Named("DrawQuad").size(), before);
	// Looks through all recorded quads, since a division by a zero scale would show up as an
	// infinite or NaN position.
	for (const PaintCall& c : m_engine.Named("DrawQuad"))
		EXPECT_TRUE(std::isfinite(c.position.x) && std::isfinite(c.position.y));

	// The texture now hands out no texture object, so neither draw can be made. Each attempt
	// counts as one pending asset, giving 2.
	texture.ready = false;
	m_painter.drawTexture(QRectF(0, 0, 8, 8), &texture, QRectF());
	m_painter.drawTexture(QPointF(0, 0), &texture);
	EXPECT_EQ(m_painter.GetPendingAssetCount(), 2);
	// The texture is still not ready here; only its state differs from the two draws above, so the
	// unchanged count must come from the state.
	texture.SetState(7);
	m_painter.drawTexture(QPointF(0, 0), &texture);
	EXPECT_EQ(m_painter.GetPendingAssetCount(), 2) << "a texture that failed is not pending";
	m_painter.end();
}

TEST_F(PainterTest, GuiRectanglesAndSprites)
{
	SizedTexture texture(64, 32);
	// The test holds a reference of its own to this local texture, so the count is still 1 once
	// the element has let go of its share.
	texture.addref();
	GUITextureElement e;
	e.SetElement(&texture, nullptr, 0xFFFFFFFFu);
	ASSERT_TRUE(m_painter.begin(&m_device));
	// A translation that would be easy to notice, put in place to show that GUI drawing ignores
	// it.
	m_painter.translate(QPointF(100, 100));

	const tagRECT flat{5, 5, 5, 20};
	EXPECT_EQ(m_painter.DrawRect(&flat, Color(0xFFFFFFFFu), 0.f), CPainter::E_FAIL_PAINT);
	const tagRECT box{5, 5, 15, 20};
	EXPECT_EQ(m_painter.DrawRect(&box, Color(0xFFFFFFFFu), 0.5f), 0);
	PaintCall r = m_engine.Named("DrawRect").back();
	EXPECT_FLOAT_EQ(r.device._41, 0.f) << "the world transform does not act on GUI drawing";
	EXPECT_FLOAT_EQ(r.device._43, 0.5f);
	// With a zero here the vertex z has no influence, and the depth comes from the translation row
	// alone.
	EXPECT_FLOAT_EQ(r.device._33, 0.f);

	const tagRECT dest{10, 20, 138, 84};
	EXPECT_EQ(m_painter.DrawSprite(&e, &dest, 0.f), 0);
	PaintCall q = m_engine.Named("DrawQuad").back();
	// The destination is 128 x 64 and the source 64 x 32, so the scale is 2 and the corner (10,
	// 20) is handed over as (5, 10).
	EXPECT_FLOAT_EQ(q.device._11, 2.f);
	EXPECT_FLOAT_EQ(q.device._22, 2.f);
	EXPECT_FLOAT_EQ(q.position.x, 5.f);
	EXPECT_FLOAT_EQ(q.position.y, 10.f);

	// odd turns exchange width and height: the 64 x 32 source fills 128 x 64 turned
	struct TurnCase { int turns; float m11, m12, m21, m22; };
	// For one turn the factors are 128 / 32 = 4 and 64 / 64 = 1. The half size (32, 16) then maps
	// to x = 16 * -4 = -64 and y = 32 * 1 = 32, exactly half the destination. Turns count modulo
	// 4, so 1, -3 and 5 give the same matrix.
	for (const TurnCase& c : {TurnCase{0, 2, 0, 0, 2}, TurnCase{2, -2, 0, 0, -2}, TurnCase{-2, -2, 0, 0, -2},
			 TurnCase{1, 0, 1, -4, 0}, TurnCase{-3, 0, 1, -4, 0}, TurnCase{-1, 0, -1, 4, 0}, TurnCase{3, 0, -1, 4, 0},
			 TurnCase{5, 0, 1, -4, 0}})
	{
		EXPECT_EQ(m_painter.DrawSprite(&e, &dest, c.turns, 0.f), 0) << c.turns;
		q = m_engine.Named("DrawQuad").back();
		EXPECT_FLOAT_EQ(q.device._11, c.m11) << c.turns;
		EXPECT_FLOAT_EQ(q.device._12, c.m12) << c.turns;
		EXPECT_FLOAT_EQ(q.device._21, c.m21) << c.turns;
		EXPECT_FLOAT_EQ(q.device._22, c.m22) << c.turns;
		// Sprites turn about the middle of the destination: (10 + 138) / 2 = 74 and (20 + 84) / 2
		// = 52.
		EXPECT_FLOAT_EQ(q.device._41, 74.f) << c.turns;
		EXPECT_FLOAT_EQ(q.device._42, 52.f) << c.turns;
		EXPECT_TRUE(q.hasCenter);
		EXPECT_FLOAT_EQ(q.center.x, 32.f);
		EXPECT_FLOAT_EQ(q.center.y, 16.f);
	}

	Matrix4 shear = Matrix4::IDENTITY;
	shear._21 = 0.5f;
	EXPECT_EQ(m_painter.DrawSprite(&e, &dest, shear, 0.25f), 0);
	q = m_engine.Named("DrawQuad").back();
	EXPECT_FLOAT_EQ(q.device._11, 2.f);
	// The caller's off-diagonal 0.5 arrives unscaled, while the diagonal carries the factor 2 that
	// fits the source to the destination.
	EXPECT_FLOAT_EQ(q.device._21, 0.5f);
	EXPECT_FLOAT_EQ(q.device._43, 0.25f);

	const uint32_t half = 0x80FF0000u;
	EXPECT_EQ(m_painter.DrawSprite(&e, &dest, Vector2(0, 0), 0.f, nullptr, nullptr, &half, 0.f), 0);
	q = m_engine.Named("DrawQuad").back();
	// The element itself is opaque white, so an alpha of 0x80 can only come from the color passed
	// in by pointer.
	EXPECT_EQ(q.color >> 24, 0x80u);
	EXPECT_FLOAT_EQ(q.device._41, 10.f);
	EXPECT_FLOAT_EQ(q.device._42, 20.f);
	EXPECT_EQ(m_engine.Named("DrawQuad").back().what, "DrawQuad");
	m_painter.end();
	e.Cleanup();
	EXPECT_EQ(texture.GetRefCount(), 1);
}

TEST_F(PainterTest, GuiSpritesThatDrawNothing)
{
	SizedTexture texture(64, 32);
	texture.addref();
	ASSERT_TRUE(m_painter.begin(&m_device));
	const tagRECT dest{10, 20, 138, 84};
	struct Case { const char* what; tagRECT source; uint32_t color; bool ready; tagRECT dest; int result; int pending; };
	// A degenerate source is an error, while a degenerate destination, a transparent element or a
	// texture still loading counts as success without drawing. Only the loading case adds to the
	// pending count.
	const Case cases[] = {
		{"transparent element", tagRECT{0, 0, 64, 32}, 0x00FFFFFFu, true, dest, 0, 0},
		{"still loading", tagRECT{0, 0, 64, 32}, 0xFFFFFFFFu, false, dest, 0, 1},
		{"source without width", tagRECT{5, 0, 5, 32}, 0xFFFFFFFFu, true, dest, CPainter::E_FAIL_PAINT, 0},
		{"source without height", tagRECT{0, 7, 64, 7}, 0xFFFFFFFFu, true, dest, CPainter::E_FAIL_PAINT, 0},
		{"empty source", tagRECT{0, 0, 0, 0}, 0xFFFFFFFFu, true, dest, CPainter::E_FAIL_PAINT, 0},
		{"destination without width", tagRECT{0, 0, 64, 32}, 0xFFFFFFFFu, true, tagRECT{10, 20, 10, 84}, 0, 0},
		{"destination without height", tagRECT{0, 0, 64, 32}, 0xFFFFFFFFu, true, tagRECT{10, 20, 138, 20}, 0, 0},
	};
	for (const Case& c : cases)
	{
		GUITextureElement e;
		e.SetElement(&texture, &c.source, c.color);
		texture.ready = c.ready;
		// The painter's pending count keeps growing over the rows, so each row compares the
		// difference.
		const int pending = m_painter.GetPendingAssetCount();
		m_engine.calls.clear();
		const Matrix4 none = Matrix4::IDENTITY;
		// Every variant of DrawSprite gets the same row and must agree on the result. With four
		// calls, a texture still loading adds 4 to the pending count.
		EXPECT_EQ(m_painter.DrawSprite(&e, &c.dest, 0.f), c.result) << c.what;
		EXPECT_EQ(m_painter.DrawSprite(&e, &c.dest, 1, 0.f), c.result) << c.what;
		EXPECT_EQ(m_painter.DrawSprite(&e, &c.dest, none, 0.f), c.result) << c.what;
		EXPECT_EQ(m_painter.DrawSprite(&e, &c.dest, Vector2(0, 0), 0.5f, nullptr, nullptr, nullptr, 0.f), c.result) << c.what;
		EXPECT_TRUE(m_engine.Named("DrawQuad").empty()) << c.what;
		EXPECT_EQ(m_painter.GetPendingAssetCount() - pending, 4 * c.pending) << c.what;
	}
	GUITextureElement noTexture;
	EXPECT_EQ(m_painter.DrawSprite(&noTexture, &dest, 0.f), CPainter::E_FAIL_PAINT);
	// No element at all means nothing to draw and succeeds, whereas an element without a texture,
	// as above, is a failure.
	EXPECT_EQ(m_painter.DrawSprite(nullptr, &dest, 0.f), 0);
	m_painter.end();
}

TEST_F(PainterTest, GuiTextShadowsAndClipping)
{
	SpriteFontEntity* font = new SpriteFontEntity("System;12;norm");
	// The test's own reference keeps the font alive through all the Cleanup() calls; the last
	// Release() below gives it up.
	font->addref();
	GUIFontElement f;
	f.SetElement(font, 0xFF000000u, 0);
	ASSERT_TRUE(m_painter.begin(&m_device));
	const tagRECT r{10, 10, 110, 30};

	struct Case { int quality; size_t draws; int firstDx, firstDy; };
	// Qualities 4 and 8 draw that many shadow copies plus the text, hence 5 and 9 draws. The other
	// values fall back to one shadow at (1, 1), so 2 draws.
	for (const Case& c : {Case{4, 5, 1, 0}, Case{8, 9, 1, 0}, Case{5, 2, 1, 1}, Case{0, 2, 1, 1}})
	{
		m_engine.calls.clear();
		EXPECT_EQ(m_painter.DrawText(u"hi", &f, &r, 0.f, true, -1, c.quality), 0);
		const auto draws = m_engine.Named("drawTextW");
		ASSERT_EQ(draws.size(), c.draws) << c.quality;
		EXPECT_EQ(draws[0].rect.left - r.left, c.firstDx) << c.quality;
		EXPECT_EQ(draws[0].rect.top - r.top, c.firstDy) << c.quality;
		EXPECT_EQ(draws[0].color, 0xA0FFFFFFu) << "default shadow of black text: white, alpha 160";
		// The text comes last and without an offset, so it lies on top of its shadows.
		EXPECT_EQ(draws.back().color, 0xFF000000u);
		EXPECT_EQ(draws.back().rect.left, r.left);
		// cut to its own rectangle, then the clip is put back (none in force)
		const auto clips = m_engine.Named("clip");
		ASSERT_EQ(clips.size(), 2u);
		EXPECT_EQ(clips[0].op, ReplaceClip);
		// The clip rectangle has inclusive edges, so the exclusive right edge 110 of the text
		// becomes 109.
		EXPECT_EQ(clips[0].rect.right, 109);
		EXPECT_EQ(clips[1].op, NoClip);
	}

	// shadow alpha follows the text alpha; an opaque shadow stays opaque on opaque text
	GUIFontElement faint;
	faint.SetElement(font, 0x80FFFFFFu, 0);
	m_engine.calls.clear();
	m_painter.DrawText(u"hi", &faint, &r, 0.f, true, -1, 0, Color(0xFF000000u));
	// The given shadow is opaque, but the text has alpha 0x80, so the shadow is drawn with 0x80
	// and does not stand out against faint text.
	EXPECT_EQ(m_engine.Named("drawTextW")[0].color, 0x80000000u);
	m_engine.calls.clear();
	m_painter.DrawText(u"hi", &f, &r, 0.f, true, -1, 0, Color(0xFF00FF00u));
	EXPECT_EQ(m_engine.Named("drawTextW")[0].color, 0xFF00FF00u);

	// inside a clip: cut to the clip and the text's rectangle, then the clip comes back
	m_painter.setClipRect(QRect(50, 0, 199, 199));
	m_engine.calls.clear();
	m_painter.DrawText(u"hi", &f, &r, 0.f);
	auto clips = m_engine.Named("clip");
	ASSERT_EQ(clips.size(), 2u);
	// The clip spans 50 to 199 and the text 10 to 109, so the part in common is 50 to 109. The
	// second call then restores 50 to 199.
	EXPECT_EQ(clips[0].rect.left, 50);
	EXPECT_EQ(clips[0].rect.right, 109);
	EXPECT_EQ(clips[1].rect.left, 50);
	EXPECT_EQ(clips[1].rect.right, 199);
	EXPECT_NE(clips[1].op, NoClip);

	// Ends at x = 40, left of the clip that starts at 50, so no part of the text can show.
	const tagRECT outside{0, 0, 40, 10};
	m_engine.calls.clear();
	EXPECT_EQ(m_painter.DrawText(u"hi", &f, &outside, 0.f), 0);
	EXPECT_TRUE(m_engine.calls.empty() || m_engine.Named("drawTextW").empty()) << "a clip that misses the text draws nothing";

	GUIFontElement noClip;
	// With this flag the painter sets no clip of its own and also skips the early exit, so text in
	// the same outside rectangle is still handed to the engine.
	noClip.SetElement(font, 0xFF000000u, GUIFontElement::NoClip);
	m_engine.calls.clear();
	m_painter.DrawText(u"hi", &noClip, &outside, 0.f);
	EXPECT_TRUE(m_engine.Named("clip").empty());
	EXPECT_EQ(m_engine.Named("drawTextW").size(), 1u);

	// a failing shadow pass ends the drawing with its result and still puts the clip back
	m_engine.textResult = -5;
	m_engine.calls.clear();
	// Quality 8 would normally make nine draws. The first one fails, so there is a single draw,
	// but both clip calls are still made; otherwise the narrowed clip would stay in force.
	EXPECT_EQ(m_painter.DrawText(u"hi", &f, &r, 0.f, true, -1, 8), -5);
	EXPECT_EQ(m_engine.Named("drawTextW").size(), 1u);
	EXPECT_EQ(m_engine.Named("clip").size(), 2u);
	m_engine.textResult = 0;

	GUIFontElement invisible;
	invisible.SetElement(font, 0x00000000u, 0);
	m_engine.calls.clear();
	EXPECT_EQ(m_painter.DrawText(u"hi", &invisible, &r, 0.f), 0);
	EXPECT_EQ(m_painter.DrawText(nullptr, &f, &r, 0.f), 0);
	// Invisible or missing text returns before any clip is set, so the engine hears nothing at
	// all.
	EXPECT_TRUE(m_engine.calls.empty());
	m_painter.end();

	// measuring while inactive goes through the helper device's engine
	tagRECT measured{0, 0, 0, 0};
	EXPECT_EQ(m_painter.CalcTextRect(u"abcd", &f, &measured), 0);
	// The recording engine counts 7 pixels per character, so four characters measure 28.
	EXPECT_EQ(measured.right, 28);
	EXPECT_EQ(m_engine.Named("drawTextW").back().format & 0x400u, 0x400u);
	GUIFontElement fontless;
	EXPECT_EQ(m_painter.CalcTextRect(u"abcd", &fontless, &measured), CPainter::E_FAIL_PAINT);
	CPainter fresh;
	// This painter was never begun, so there is no engine to measure with. That still counts as
	// success, unlike an element without a font.
	EXPECT_EQ(fresh.CalcTextRect(u"abcd", &f, &measured), 0) << "no engine at all";
	f.Cleanup();
	faint.Cleanup();
	noClip.Cleanup();
	invisible.Cleanup();
	EXPECT_EQ(font->GetRefCount(), 1);
	font->Release();
}

TEST(GUIRectTest, Helpers)
{
	tagRECT out;
	EXPECT_FALSE(GUIRect::IntersectRect(&out, tagRECT{0, 0, 10, 10}, tagRECT{10, 0, 20, 10}));
	// The output is written even when there is no overlap, so callers find zeros and not leftover
	// values.
	EXPECT_EQ(out.right, 0) << "touching rectangles do not meet";
	// The overlap takes the larger left edge, 5, and the smaller bottom edge, 8.
	EXPECT_TRUE(GUIRect::IntersectRect(&out, tagRECT{0, 0, 10, 10}, tagRECT{5, -5, 20, 8}));
	EXPECT_EQ(out.left, 5);
	EXPECT_EQ(out.bottom, 8);
	// Both inputs are empty, so there is no union. With one empty input, as in the next call, the
	// other is taken alone and left is 3, not 0.
	EXPECT_FALSE(GUIRect::UnionRect(&out, tagRECT{0, 0, 0, 5}, tagRECT{3, 3, 3, 3}));
	EXPECT_TRUE(GUIRect::UnionRect(&out, tagRECT{0, 0, 0, 5}, tagRECT{3, 3, 6, 6}));
	EXPECT_EQ(out.left, 3);
	EXPECT_TRUE(GUIRect::UnionRect(&out, tagRECT{0, 0, 2, 5}, tagRECT{3, 3, 6, 6}));
	EXPECT_EQ(out.left, 0);
	EXPECT_EQ(out.right, 6);

	SizedTexture texture(128, 64);
	texture.addref();
	GUITextureElement e;
	// Here -1 for right and bottom stands for the full texture size, which GetRect() fills in from
	// the texture info.
	const tagRECT whole{0, 0, -1, -1};
	e.SetElement(&texture, &whole, 0xFFFFFFFFu);
	tagRECT resolved;
	e.GetRect(&resolved);
	EXPECT_EQ(resolved.right, 128);
	EXPECT_EQ(resolved.bottom, 64);
	GUITextureElement copy = e;
	// One reference each for the test, the element and its copy. A copy that took none would
	// release a reference it does not own in Cleanup().
	EXPECT_EQ(texture.GetRefCount(), 3);
	e.Cleanup();
	copy.Cleanup();
}
