// KelmPainter from Lua: every entry on a painter begun over a recording engine, the neutral
// answers outside painting, scripts recorded off the painting thread and replayed, and a red
// line drawn by script through the GPU engine.
#include "scriptapi/ui/KelmScriptingPainter.h"

#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scriptapi/asset/KelmScriptingAsset.h"

#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/painter/PainterGLSupport.h"
#include "tests/painter/PainterTestSupport.h"

#include "gui/render/PaintRecording.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

using namespace KelmEngine;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;

namespace
{
	// Keeps a painter active over a recording engine while the test body runs, so a script's
	// effect can be read from the painter's state or from the list of engine calls. State carries
	// over from one Run to the next within a test, and several tables below rely on that.
	class KelmPainterScriptTest : public ScriptApiTest::ScriptTest
	{
	protected:
		void SetUp() override
		{
			// Both APIs are registered ahead of the base SetUp, and TearDown goes the other way:
			// the painter ends first, then the base class cleans up, then the asset API is
			// unregistered.
			KelmScripting::RegisterUiScriptApi();
			// texture asset handles (KelmAsset.KelmAssetObject) in the state
			KelmScripting::RegisterAssetScriptApi();
			ScriptApiTest::ScriptTest::SetUp();
			// A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown.
			ASSERT_TRUE(m_painter.begin(&m_device));
		}
		void TearDown() override
		{
			// The painter may already be inactive here, because some tests end it themselves or
			// through KelmPainter.End, and because begin may have failed.
			if (m_painter.isActive())
				m_painter.end();
			ScriptApiTest::ScriptTest::TearDown();
			KelmScripting::UnregisterAssetScriptApi();
		}
		// Asks the painter on each call, so the answer belongs to the latest script. The tests use
		// it while the painter is active.
		const CPainterState& State() { return *m_painter.GetState(); }

		// The device keeps a pointer to the engine, so the engine is declared first. Members are
		// destroyed in reverse order, which takes the painter down before the device and the
		// device before the engine.
		RecordingEngine m_engine;
		RecordingDevice m_device{&m_engine};
		CPainter m_painter;
	};
}

TEST_F(KelmPainterScriptTest, FontsPensBrushesAndBackgrounds)
{
	// The two forms have different defaults. Text falls back to size 11 and weight 50, also when
	// the size is not a number, as in "big"; a table falls back to family "System" and size -1.
	// The word "extrabolder" gives 75 just as "bold" does, and a size too large for an int ends at
	// 2147483647.
	struct FontCase { const char* arg; std::string family; int size; int weight; };
	for (const FontCase& c : {FontCase{"'Arial'", "Arial", 11, 50}, FontCase{"'Arial;14;bold'", "Arial", 14, 75},
			 FontCase{"'Arial;big;norm'", "Arial", 11, 50}, FontCase{"'Arial;9;extrabolder'", "Arial", 9, 75},
			 FontCase{"'Arial; -3'", "Arial", -3, 50}, FontCase{"{family='Mono'}", "Mono", -1, 50},
			 FontCase{"{family='Mono', size=16, bold=true}", "Mono", 16, 75}, FontCase{"{size=8}", "System", 8, 50},
			 FontCase{"'X;99999999999999'", "X", 2147483647, 50}})
	{
		ASSERT_EQ(Run(std::string("KelmPainter.SetFont(") + c.arg + ")"), "") << c.arg;
		// {size=8} follows a bold Mono font of size 16 and yields "System" with weight 50, so a
		// table builds a new font and does not amend the current one.
		EXPECT_EQ(State().font().family(), c.family) << c.arg;
		EXPECT_EQ(State().font().pointSize(), c.size) << c.arg;
		EXPECT_EQ(State().font().weight(), c.weight) << c.arg;
	}
	ASSERT_EQ(Run("KelmPainter.SetFont(5)"), "");
	EXPECT_EQ(State().font().family(), "X") << "a number does nothing";

	// the last column is the painter's brush, which a pen table's "brush" sets
	struct PenCase { const char* code; float width; uint32_t color; uint32_t brush; };
	// The rows build on one another, so their order matters. A field that is left out keeps its
	// value: the second row changes the colour and the width stays 2. A width or colour of 0
	// changes nothing, and neither does a boolean argument. Colours are written as 0xAARRGGBB.
	const PenCase pens[] = {
		{"KelmPainter.SetPen({width=2})", 2.f, 0xFF000000u, 0xFF000000u},
		{"KelmPainter.SetPen({color='#ff0000'})", 2.f, 0xFFFF0000u, 0xFF000000u},
		{"KelmPainter.SetPen({width=0, color=0})", 2.f, 0xFFFF0000u, 0xFF000000u},
		{"KelmPainter.SetPen(0xff00ff00)", 2.f, 0xFF00FF00u, 0xFF000000u},
		{"KelmPainter.SetPen({brush={color='#0000ff'}})", 2.f, 0xFF00FF00u, 0xFF0000FFu},
		{"KelmPainter.SetPen(true)", 2.f, 0xFF00FF00u, 0xFF0000FFu},
	};
	for (const PenCase& c : pens)
	{
		ASSERT_EQ(Run(c.code), "") << c.code;
		EXPECT_FLOAT_EQ(State().pen().widthF(), c.width) << c.code;
		EXPECT_EQ(State().pen().color(), Color(c.color)) << c.code;
		EXPECT_EQ(State().brush().color(), Color(c.brush)) << c.code;
	}

	struct BrushCase { const char* code; uint32_t brush; uint32_t background; };
	// Starts with the blue brush that the pen rows left, which is why an empty table still shows
	// 0xFF0000FF. SetBackground ignores a number, although SetPen accepts one, and the text '0 0 0
	// 0' leaves the background as it was too.
	const BrushCase brushes[] = {
		{"KelmPainter.SetBrush({})", 0xFF0000FFu, 0xFF000000u},
		{"KelmPainter.SetBrush('#102030')", 0xFF102030u, 0xFF000000u},
		{"KelmPainter.SetBackground(0xff445566)", 0xFF102030u, 0xFF000000u},
		{"KelmPainter.SetBackground('0 0 0 0')", 0xFF102030u, 0xFF000000u},
		{"KelmPainter.SetBackground('#445566')", 0xFF102030u, 0xFF445566u},
		{"KelmPainter.SetBackground({color='#778899'})", 0xFF102030u, 0xFF778899u},
	};
	for (const BrushCase& c : brushes)
	{
		ASSERT_EQ(Run(c.code), "") << c.code;
		EXPECT_EQ(State().brush().color(), Color(c.brush)) << c.code;
		EXPECT_EQ(State().backgroundBrush().color(), Color(c.background)) << c.code;
	}
}

TEST_F(KelmPainterScriptTest, TransformsClipsAndSimpleEntries)
{
	struct Case { const char* code; QTransform world; };
	// When an "affine" table is present the fields beside it are ignored, so dx=5 and m11=3 have
	// no effect. Missing fields take their identity values. Passing true combines with the current
	// transform: {dx=1} on top of dy=4 and m22=3 gives (1, 4) and keeps the 3. In the last row the
	// scaling comes after the translation in the script yet leaves it at (2, 3), not (4, 6).
	const Case cases[] = {
		{"KelmPainter.SetTransform({affine={m11=2}, dx=5})", QTransform(2, 0, 0, 1, 0, 0)},
		{"KelmPainter.SetTransform({affine={}, m11=3})", QTransform()},
		{"KelmPainter.SetTransform({m22=3, dy=4})", QTransform(1, 0, 0, 3, 0, 4)},
		{"KelmPainter.SetTransform({dx=1}, true)", QTransform(1, 0, 0, 3, 1, 4)},
		{"KelmPainter.SetTransform(7)", QTransform(1, 0, 0, 3, 1, 4)},
		{"KelmPainter.SetTransform({}) KelmPainter.Translate(2, 3) KelmPainter.Scale(2, 2)", QTransform(2, 0, 0, 2, 2, 3)},
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(Run(c.code), "") << c.code;
		EXPECT_EQ(m_painter.worldTransform(), c.world) << c.code;
	}
	// a round trip through a table
	ASSERT_EQ(Run("KelmPainter.SetTransform({m11=0.5, m12=0.25, m21=-1, m22=2, dx=7, dy=-3}) "
				  "t = KelmPainter.GetTransform({}) KelmPainter.SetTransform({}) KelmPainter.SetTransform(t)"),
		"");
	// The transform is reset between reading and writing it back, so these values can come only
	// from the table t.
	EXPECT_EQ(m_painter.worldTransform(), QTransform(0.5f, 0.25f, -1, 2, 7, -3));
	// An argument that is not a table is handed back as it is.
	EXPECT_EQ(Get<int>("KelmPainter.GetTransform(42)"), 42);

	ASSERT_EQ(Run("KelmPainter.SetBrushOrigin(1.9, -1.9)"), "");
	// The fractions are cut off toward zero: 1.9 becomes 1, and -1.9 becomes -1 where rounding
	// down would give -2.
	EXPECT_EQ(m_painter.brushOrigin(), QPoint(1, -1));
	ASSERT_EQ(Run("KelmPainter.SetClipRegion(5, 6, 1, 1)"), "");
	// The clip rectangle includes its right and bottom edges, so right is x + width - 1: 5 + 1 - 1
	// = 5.
	EXPECT_EQ(m_engine.Named("clip").back().rect.left, 5);
	EXPECT_EQ(m_engine.Named("clip").back().rect.right, 5) << "a single pixel";
	EXPECT_EQ(m_engine.Named("clip").back().rect.bottom, 6);
	// Setting a region also turned clipping on; no script here asked for that separately.
	EXPECT_TRUE(Get<bool>("KelmPainter.HasClipping()"));
	ASSERT_EQ(Run("KelmPainter.SetClipping(false)"), "");
	EXPECT_FALSE(Get<bool>("KelmPainter.HasClipping()"));
	ASSERT_EQ(Run("KelmPainter.SetClipRegion(0, 0, 2147483647, 2147483647)"), "");
	// The largest int as width gives 0 + 2147483647 - 1, which still fits.
	EXPECT_EQ(m_engine.Named("clip").back().rect.right, 2147483646);

	ASSERT_EQ(Run("KelmPainter.SetCompositionMode(13) KelmPainter.SetOpacity(0.5)"), "");
	EXPECT_EQ(Get<int>("KelmPainter.GetCompositionMode()"), 13);
	EXPECT_FLOAT_EQ(m_painter.opacity(), 0.5f);
	// Begin answers true although the painter is already active, and the opacity of 0.5 set before
	// it survives, as the check after Restore shows.
	EXPECT_TRUE(Get<bool>("KelmPainter.Begin(1)"));
	ASSERT_EQ(Run("KelmPainter.Save() KelmPainter.SetOpacity(0.25) KelmPainter.Restore()"), "");
	EXPECT_FLOAT_EQ(m_painter.opacity(), 0.5f);

	// attribute fields by name
	ASSERT_EQ(Run("KelmPainter.SetField('Opacity', 0.75) KelmPainter.CallField('PushMatrix') KelmPainter.CallField('PopMatrix')"), "");
	EXPECT_FLOAT_EQ(m_painter.opacity(), 0.75f);
	EXPECT_FLOAT_EQ(Get<float>("KelmPainter.GetField('Opacity', 0)"), 0.75f);
	// An unknown field gives back the caller's default and raises no error.
	EXPECT_EQ(Get<int>("KelmPainter.GetField('NoSuchField', 9)"), 9);
	EXPECT_EQ(Get<std::string>("KelmPainter.GetAttributeObject():GetClassName()"), "CPainter");
}

TEST_F(KelmPainterScriptTest, EveryAttributeFieldThroughTheAttributeObject)
{
	// The object is stored in the Lua global o, so the later scripts of this test go on using the
	// same handle.
	ASSERT_EQ(Run("o = KelmPainter.GetAttributeObject()\n"
				  "o:SetField('CompositionMode', 4) o:SetField('MatrixMode', 1) o:SetField('AutoLineWidth', false)\n"
				  "o:SetField('UseWorldMatrix', true) o:SetField('TranslateMatrix', {1, 2, 3}) o:SetField('ScaleMatrix', {2, 2, 2})\n"
				  "o:SetField('RotateMatrix', {0, 0, 0, 1})\n"
				  "o:CallField('Save') o:CallField('Restore') o:CallField('Flush') o:CallField('BeginNativePainting')\n"
				  "o:CallField('EndNativePainting') o:CallField('LoadCurrentMatrix') o:CallField('LoadBillboardMatrix')"),
		"");
	EXPECT_EQ(m_painter.compositionMode(), 4);
	EXPECT_EQ(Get<int>("o:GetField('MatrixMode', 0)"), 1);
	EXPECT_FALSE(Get<bool>("o:GetField('AutoLineWidth', true)"));
	EXPECT_FALSE(Get<bool>("o:GetField('UseWorldMatrix', true)")) << "the recording engine's plain state keeps no such flag";
	// LoadIdentityMatrix clears what the first script multiplied together, so the numbers below
	// start from the identity.
	ASSERT_EQ(Run("o:CallField('LoadIdentityMatrix') o:SetField('TranslateMatrix', {1, 2, 3}) o:SetField('ScaleMatrix', {2, 2, 2})"), "");
	// the scaling is applied before the translation already in place
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._41, 1.f);
	// The diagonal holds the scale 2 while _41 above is still 1. Had the scaling been applied
	// after the translation, _41 would be 2.
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._11, 2.f);
	EXPECT_FLOAT_EQ(Get<float>("o:GetField('Scaling', {0, 0, 0})[1]"), 2.f);
	ASSERT_EQ(Run("m = o:GetField('CurrentMatrix', {}) o:CallField('LoadIdentityMatrix') o:SetField('LoadMatrix', m)"), "");
	// The matrix was read into the table m, replaced by the identity and loaded back, so the y
	// translation of 2 proves that the table carries the translation row too.
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._42, 2.f);
	ASSERT_EQ(Run("o:SetField('MultiplyMatrix', m) o:CallField('PushMatrix') o:CallField('PopMatrix') o:CallField('ResetTransform')"), "");
	// The current matrix is m times m: the scale is 2 * 2 = 4, and the z translation is 3 * 2 + 3
	// = 9. The push and pop cancel out, and ResetTransform leaves this matrix alone.
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._11, 4.f);
	EXPECT_FLOAT_EQ(m_painter.GetCurMatrix()._43, 9.f);
	ASSERT_EQ(Run("o:SetField('Opacity', 0.5)"), "");
	EXPECT_FLOAT_EQ(Get<float>("o:GetField('Opacity', 0)"), 0.5f);
}

TEST_F(KelmPainterScriptTest, LineAndTriangleLists)
{
	// A line takes two vertices and a triangle three, counted from the offset in the last
	// argument. In the second row offset 3 plus 2 vertices just fits the table of 5. In the row
	// with 715827883 triangles the need is 2147483649 vertices, one step past the int range, so a
	// 32-bit product would turn negative and slip under a size check. A count of 0 and an argument
	// that is not a table are skipped without a log line.
	struct Case { const char* code; const char* drawn; int count; bool logged; };
	const Case cases[] = {
		{"KelmPainter.DrawLineList({{1,2,3},{4,5,6}}, 1, 0)", "drawLines3D", 1, false},
		{"KelmPainter.DrawLineList({{0,0,0},{0,0,0},{0,0,0},{1,2,3},{4,5,6}}, 1, 3)", "drawLines3D", 1, false},
		{"KelmPainter.DrawLineList({{1,2,3},{4,5,6}}, 0, 0)", nullptr, 0, false},
		// (error lines alternate: the log folds a line repeated more than three times)
		{"KelmPainter.DrawLineList({}, 1e9, 0)", nullptr, 0, true},
		{"KelmPainter.DrawLineList({{1,2,3}}, 1, 0)", nullptr, 0, true},
		{"KelmPainter.DrawTriangleList({{0,0,0},{1,0,0}}, 1, 0)", nullptr, 0, true},
		{"KelmPainter.DrawLineList({{1,2,3},{4,5,6}}, 1, -1)", nullptr, 0, true},
		{"KelmPainter.DrawLineList({{1,2,3},7}, 1, 0)", nullptr, 0, true},
		{"KelmPainter.DrawTriangleList({}, 715827883, 0)", nullptr, 0, true},
		{"KelmPainter.DrawLineList(5, 1, 0)", nullptr, 0, false},
		{"KelmPainter.DrawTriangleList({{0,0,0},{1,0,0},{0,1,0}}, 1, 0)", "drawTriangles", 1, false},
	};
	for (const Case& c : cases)
	{
		// A new capture and an emptied call list for each row keep one row's error line or drawing
		// from counting for the next.
		ScriptApiTest::LogCapture log;
		m_engine.calls.clear();
		ASSERT_EQ(Run(c.code), "") << c.code;
		const size_t lines = m_engine.Named("drawLines3D").size(), triangles = m_engine.Named("drawTriangles").size();
		EXPECT_EQ(lines + triangles, c.drawn ? 1u : 0u) << c.code;
		EXPECT_EQ(log.Contains("error input format of Draw"), c.logged) << c.code;
	}
	EXPECT_NE(Run("KelmPainter.DrawLineList({{1,'x',3},{4,5,6}}, 1, 0)"), "") << "a coordinate that is not a number is a script error";
	// The call list was not cleared since the last row, but that row drew triangles, so a line
	// found here could only come from the failing script. The error is raised before anything is
	// drawn.
	EXPECT_TRUE(m_engine.Named("drawLines3D").empty());
}

TEST_F(KelmPainterScriptTest, DrawingEntriesReachTheEngine)
{
	ASSERT_EQ(Run("KelmPainter.SetPen('#ff0000') KelmPainter.DrawLine(1, 2, 3, 4) KelmPainter.DrawPoint(5, 5)"
				  " KelmPainter.DrawRect(1, 1, 4, 4) KelmPainter.DrawText(-10, 20, 'hi') KelmPainter.DrawText(1, 2, 30, 40, 'box', 5)"
				  " KelmPainter.DrawTexture(0, 0, 4, 4, 12) KelmPainter.Flush()"),
		"");
	EXPECT_EQ(m_engine.Named("drawLines").size(), 1u);
	// KelmPainter.DrawRect is called once here. That entry alone gives one engine call in
	// ARecordingAnswersFromItsOwnStateAndIsBounded, so the second rectangle comes from another
	// entry of this script.
	EXPECT_EQ(m_engine.Named("DrawRect").size(), 2u);
	const auto texts = m_engine.Named("drawTextA");
	ASSERT_EQ(texts.size(), 2u);
	// The short form of DrawText has no box, and the engine receives a rectangle with its right
	// edge at 5000. The long form passes its last argument on as the format, checked on the next
	// line.
	EXPECT_EQ(texts[0].rect.right, 5000);
	EXPECT_EQ(texts[1].format, 5u);
	EXPECT_TRUE(m_engine.Named("DrawQuad").empty()) << "a number names no texture";
	// A script can end the painter it was given; TearDown then finds it inactive and does not end
	// it again.
	ASSERT_EQ(Run("KelmPainter.End()"), "");
	EXPECT_FALSE(m_painter.isActive());
}

namespace
{
	/** Asset answers for one texture; any other object is an asset of another kind. */
	class TextureServices : public KelmScripting::IAssetScriptServices
	{
	public:
		// Borrows the pointer without taking a reference, so the texture has to outlive the
		// services.
		explicit TextureServices(TextureEntity* texture) : m_texture(texture) {}
		int GetType(IAttributeFields*) override { return 0; }
		bool IsValid(IAttributeFields*) override { return true; }
		// Compares addresses and returns the stored pointer, so an object of another kind is never
		// cast to a texture.
		TextureEntity* AsTexture(IAttributeFields* asset) override { return asset == m_texture ? m_texture : nullptr; }

	private:
		TextureEntity* m_texture;
	};
}

TEST_F(KelmPainterScriptTest, AssetHandlesNameTextures)
{
	KelmTest::SizedTexture texture(64, 32);
	// The texture is a local variable. This reference stays until the end of the test, so handles
	// and brushes that release theirs do not bring the count to zero, and it is the 1 expected in
	// the last check.
	texture.addref();
	IAttributeFields other;
	TextureServices services(&texture);
	KelmScripting::SetAssetScriptServices(&services);
	// luabind can turn a C++ object into a Lua value only after its class has been registered in
	// that state, so this precedes the three handles.
	luabind::module(L)[luabind::class_<KelmScripting::KelmAssetObject>("KelmAssetObject")];
	// Pushes the handle on the Lua stack; lua_setglobal pops it again and gives it a name the
	// scripts can use.
	luabind::object(L, KelmScripting::KelmAssetObject(&texture)).push(L);
	lua_setglobal(L, "tex");
	luabind::object(L, KelmScripting::KelmAssetObject(&other)).push(L);
	lua_setglobal(L, "notex");
	luabind::object(L, KelmScripting::KelmAssetObject()).push(L);
	lua_setglobal(L, "empty");

	struct Case { const char* code; bool drawn; tagRECT source; float x; };
	// Without a source rectangle the whole 64 x 32 texture is taken. With 4, 2, 8, 8 the right
	// edge is 4 + 8 = 12 and the bottom 2 + 8 = 10, so these edges are exclusive, unlike those of
	// the clip rectangle. A handle of another kind, an empty handle and a plain table draw nothing
	// and raise no error.
	const Case cases[] = {
		{"KelmPainter.DrawTexture(10, 20, 64, 32, tex)", true, {0, 0, 64, 32}, 10.f},
		{"KelmPainter.DrawTexture(10, 20, 8, 8, tex, 4, 2, 8, 8)", true, {4, 2, 12, 10}, 10.f},
		{"KelmPainter.DrawTexture(10, 20, 64, 32, notex)", false, {}, 0.f},
		{"KelmPainter.DrawTexture(10, 20, 64, 32, empty)", false, {}, 0.f},
		{"KelmPainter.DrawTexture(10, 20, 8, 8, notex, 0, 0, 8, 8)", false, {}, 0.f},
		{"KelmPainter.DrawTexture(10, 20, 8, 8, {}, 0, 0, 8, 8)", false, {}, 0.f},
	};
	for (const Case& c : cases)
	{
		m_engine.calls.clear();
		ASSERT_EQ(Run(c.code), "") << c.code;
		const auto quads = m_engine.Named("DrawQuad");
		// Has to be an ASSERT, because the checks below read quads[0].
		ASSERT_EQ(quads.size(), c.drawn ? 1u : 0u) << c.code;
		if (!c.drawn)
			continue;
		EXPECT_EQ(quads[0].rect.left, c.source.left) << c.code;
		EXPECT_EQ(quads[0].rect.top, c.source.top) << c.code;
		EXPECT_EQ(quads[0].rect.right, c.source.right) << c.code;
		EXPECT_EQ(quads[0].rect.bottom, c.source.bottom) << c.code;
		EXPECT_FLOAT_EQ(quads[0].position.x, c.x) << c.code;
	}

	// Runs before the real texture is set, so the null pointer shows that nothing was assigned; in
	// the other order an ignored call would leave the earlier texture in place.
	ASSERT_EQ(Run("KelmPainter.SetBrush({texture=notex})"), "");
	EXPECT_EQ(State().brush().texture(), nullptr) << "a handle of another kind names no texture";
	ASSERT_EQ(Run("KelmPainter.SetBrush({texture=tex})"), "");
	EXPECT_EQ(State().brush().texture(), &texture);
	EXPECT_EQ(State().brush().style(), TexturePattern);
	ASSERT_EQ(Run("KelmPainter.SetBackground({texture=tex, color='#102030'})"), "");
	// A texture and a colour in one table are both taken, neither replacing the other.
	EXPECT_EQ(State().backgroundBrush().texture(), &texture);
	EXPECT_EQ(State().backgroundBrush().color(), Color(0xFF102030u));

	// Ending the painter and collecting the Lua handles both come before the count is read, since
	// each of them may hold a reference.
	m_painter.end();
	ASSERT_EQ(Run("tex = nil notex = nil empty = nil collectgarbage()"), "");
	// The services object is a local variable, so the registered pointer is cleared before it goes
	// out of scope.
	KelmScripting::SetAssetScriptServices(nullptr);
	EXPECT_EQ(texture.GetRefCount(), 1) << "the brushes let the texture go at the end";
}

TEST_F(KelmPainterScriptTest, OutsidePaintingEveryEntryIsNeutral)
{
	m_painter.end();
	// Cleared after end, so that calls made while ending do not count against the script.
	m_engine.calls.clear();
	// The arguments are not examined either: DrawTriangleList with 1e9 triangles logs no failure
	// to the script, and DrawLine('a', nil) raises no error although its arguments are not
	// numbers.
	ASSERT_EQ(Run("KelmPainter.Flush() KelmPainter.Save() KelmPainter.Restore() KelmPainter.SetCompositionMode(3)"
				  " KelmPainter.SetFont('a;1') KelmPainter.SetPen(1) KelmPainter.SetBrush(1) KelmPainter.SetBrushOrigin(1, 1)"
				  " KelmPainter.SetBackground('#ffffff') KelmPainter.SetOpacity(1) KelmPainter.SetClipRegion(0, 0, 1, 1)"
				  " KelmPainter.SetClipping(true) KelmPainter.SetTransform({}) KelmPainter.Scale(1, 1) KelmPainter.Shear(1, 1)"
				  " KelmPainter.Rotate(1) KelmPainter.Translate(1, 1) KelmPainter.DrawPoint(1, 1) KelmPainter.DrawLine(1, 1, 2, 2)"
				  " KelmPainter.DrawRect(1, 1, 1, 1) KelmPainter.DrawTriangleList({}, 1e9, 0) KelmPainter.DrawLineList({}, 1, 0)"
				  " KelmPainter.DrawTexture(0, 0, 1, 1, 'x.png') KelmPainter.DrawText(0, 0, 'x') KelmPainter.SetField('Opacity', 1)"
				  " KelmPainter.CallField('Save') KelmPainter.End() KelmPainter.DrawLine('a', nil)"),
		"");
	EXPECT_TRUE(m_engine.calls.empty());
	EXPECT_EQ(Get<int>("KelmPainter.GetCompositionMode()"), 1);
	EXPECT_FALSE(Get<bool>("KelmPainter.HasClipping()"));
	EXPECT_EQ(Get<int>("KelmPainter.GetTransform(5)"), 5);
	EXPECT_EQ(Get<int>("KelmPainter.GetField('Opacity', 3)"), 3);
	// Begin answers true even though no painter is active here.
	EXPECT_TRUE(Get<bool>("KelmPainter.Begin()"));
	// The table comes back with its own m11 of 4; it is not filled with an identity transform.
	EXPECT_TRUE(Get<bool>("KelmPainter.GetTransform({m11=4}).m11 == 4"));
}

namespace
{
	/** What the engine was asked to draw, and the painter state a script left. */
	struct Painting
	{
		// The members are copies, because each painter is ended before its result is compared with
		// the other.
		std::vector<KelmTest::PaintCall> calls;
		QPen pen;
		QBrush brush, background;
		QPointF brushOrigin;
		QTransform world;
		float opacity = 0.f;
		int compositionMode = 0;
		bool clipping = false;
		std::string font;
	};

	Painting PaintingOf(const KelmTest::RecordingEngine& engine, const CPainter& painter)
	{
		// Needs an active painter, so callers take this snapshot before end. The return list fills
		// Painting in the order of its members, so a new or moved member has to be matched here.
		// The font is folded into one text such as "Arial;14;75", which one comparison covers.
		const CPainterState& s = *painter.GetState();
		return {engine.calls, s.pen(), s.brush(), s.backgroundBrush(), s.brushOrigin(), painter.worldTransform(),
			s.opacity(), painter.compositionMode(), painter.hasClipping(),
			s.font().family() + ";" + std::to_string(s.font().pointSize()) + ";" + std::to_string(s.font().weight())};
	}
}

// A script that an owner-drawn control runs on a thread of its own records its painting, which
// the control replays on the painting thread: the engine is asked for the same drawing, and the
// painter is left in the same state, as when the script painted at once.
TEST_F(KelmPainterScriptTest, ARecordedScriptReplaysAsTheSamePainting)
{
	const char* const cases[] = {
		"KelmPainter.SetPen('#ff0000') KelmPainter.DrawLine(1, 2, 3, 4) KelmPainter.DrawPoint(5, 5) KelmPainter.DrawRect(1, 1, 4, 4)",
		"KelmPainter.SetPen({width=3, color='#00ff00', brush={color='#0000ff'}}) KelmPainter.DrawRect(0, 0, 8, 8)"
		" KelmPainter.SetPen({width=3}) KelmPainter.SetPen({width=0, color=0})",
		"KelmPainter.SetBrush('#102030') KelmPainter.SetBrush({}) KelmPainter.SetBackground('#445566') KelmPainter.SetBackground(5)"
		" KelmPainter.SetBrushOrigin(1.9, -1.9) KelmPainter.SetBackground({color='#778899'}) KelmPainter.SetOpacity(0.5)",
		"KelmPainter.SetFont('Arial;14;bold') KelmPainter.DrawText(-10, 20, 'hi') KelmPainter.SetFont({family='Mono', size=9})"
		" KelmPainter.DrawText(1, 2, 30, 40, 'box', 5)",
		"KelmPainter.Save() KelmPainter.Translate(2, 3) KelmPainter.Scale(2, 2) KelmPainter.Rotate(90) KelmPainter.Shear(1, 0)"
		" KelmPainter.SetPen('#ff0000') KelmPainter.DrawRect(0, 0, 1, 1) KelmPainter.Restore() KelmPainter.DrawRect(0, 0, 1, 1)",
		"KelmPainter.SetTransform({m22=3, dy=4}) KelmPainter.SetTransform({affine={m11=2}}, true) KelmPainter.DrawRect(0, 0, 2, 2)",
		"KelmPainter.SetClipRegion(5, 6, 1, 1) KelmPainter.SetClipping(false) KelmPainter.SetClipping(true)"
		" KelmPainter.SetClipRegion(0, 0, 2147483647, 2147483647) KelmPainter.SetCompositionMode(13) KelmPainter.Flush()",
		"KelmPainter.DrawLineList({{1,2,3},{4,5,6}}, 1, 0) KelmPainter.DrawTriangleList({{0,0,0},{1,0,0},{0,1,0}}, 1, 0)"
		" KelmPainter.DrawLineList({{1,2,3}}, 1, 0) KelmPainter.DrawTexture(0, 0, 4, 4, 12)",
	};
	// A start away from the origin, like the place of a control, shows whether a recorded
	// transform meets the target's own transform as it does in direct painting.
	const QTransform start = QTransform::fromTranslate(110, 100);
	for (const char* code : cases)
	{
		KelmTest::RecordingEngine direct;
		KelmTest::RecordingDevice directDevice{&direct};
		CPainter painter;
		ASSERT_TRUE(painter.begin(&directDevice));
		painter.setWorldTransform(start);
		// Drops what begin and the start transform caused, so that the list holds the script's
		// calls alone. The replay side does the same before Replay.
		direct.calls.clear();
		ASSERT_EQ(Run(code), "") << code;
		const Painting expected = PaintingOf(direct, painter);
		painter.end();

		KelmTest::RecordingEngine replayed;
		KelmTest::RecordingDevice replayDevice{&replayed};
		CPainter target;
		ASSERT_TRUE(target.begin(&replayDevice));
		target.setWorldTransform(start);
		PaintShadowState shadow;
		// The recording answers transform queries from this shadow state, so it has to start from
		// the same transform as the painter it is replayed on.
		shadow.world = start;
		CPaintCommandList list(shadow);
		{
			// While this object lives the script's painting goes into the list. The inner braces
			// end the recording before the list is replayed.
			PaintRecordingScope scope(&list);
			ASSERT_EQ(Run(code), "") << code;
		}
		replayed.calls.clear();
		list.Replay(target);
		const Painting actual = PaintingOf(replayed, target);
		target.end();

		// Stops on a different length, because the loop indexes both lists with the same i.
		ASSERT_EQ(actual.calls.size(), expected.calls.size()) << code;
		for (size_t i = 0; i < actual.calls.size(); ++i)
		{
			const KelmTest::PaintCall &a = actual.calls[i], &e = expected.calls[i];
			EXPECT_EQ(a.what, e.what) << code;
			EXPECT_EQ(a.rect.left, e.rect.left) << code << " " << a.what;
			EXPECT_EQ(a.rect.top, e.rect.top) << code << " " << a.what;
			EXPECT_EQ(a.rect.right, e.rect.right) << code << " " << a.what;
			EXPECT_EQ(a.rect.bottom, e.rect.bottom) << code << " " << a.what;
			EXPECT_EQ(a.color, e.color) << code << " " << a.what;
			EXPECT_EQ(a.format, e.format) << code << " " << a.what;
			EXPECT_EQ(a.text, e.text) << code << " " << a.what;
			EXPECT_TRUE(a.device == e.device) << code << " " << a.what;
		}
		// The state is compared as well as the calls, because the third script sets brushes,
		// origin, background and opacity without drawing anything, and a lost command there would
		// show up only here.
		EXPECT_FLOAT_EQ(actual.pen.widthF(), expected.pen.widthF()) << code;
		EXPECT_EQ(actual.pen.color(), expected.pen.color()) << code;
		EXPECT_EQ(actual.brush.color(), expected.brush.color()) << code;
		EXPECT_EQ(actual.brush.style(), expected.brush.style()) << code;
		EXPECT_EQ(actual.background.color(), expected.background.color()) << code;
		EXPECT_EQ(actual.brushOrigin.x, expected.brushOrigin.x) << code;
		EXPECT_EQ(actual.brushOrigin.y, expected.brushOrigin.y) << code;
		EXPECT_EQ(actual.world, expected.world) << code;
		EXPECT_FLOAT_EQ(actual.opacity, expected.opacity) << code;
		EXPECT_EQ(actual.compositionMode, expected.compositionMode) << code;
		EXPECT_EQ(actual.clipping, expected.clipping) << code;
		EXPECT_EQ(actual.font, expected.font) << code;
	}
}

// While a script records, the painter state it reads back is the one the recording started
// from, kept by what it recorded; it reaches no painter object. "End" ends the recording, and
// a run that records more than the bound keeps what fits, with one warning.
TEST_F(KelmPainterScriptTest, ARecordingAnswersFromItsOwnStateAndIsBounded)
{
	PaintShadowState start;
	start.world = QTransform::fromTranslate(110, 100);
	// Differs from the neutral answer 1, so the 3 read after Restore can come only from this
	// starting state.
	start.compositionMode = 3;
	CPaintCommandList list(start);
	{
		// No painter is touched while this scope lives, although the fixture's own painter is
		// still active.
		PaintRecordingScope scope(&list);
		ASSERT_EQ(Run("KelmPainter.Translate(5, 0) t = KelmPainter.GetTransform({}) KelmPainter.Save()"
					  " KelmPainter.SetCompositionMode(4) KelmPainter.SetClipRegion(0, 0, 4, 4) inner = KelmPainter.GetCompositionMode()"
					  " clipped = KelmPainter.HasClipping() KelmPainter.Restore() outer = KelmPainter.GetCompositionMode()"
					  " unclipped = not KelmPainter.HasClipping() handle = KelmPainter.GetAttributeObject():IsValid()"
					  " field = KelmPainter.GetField('Opacity', 7) KelmPainter.SetField('Opacity', 1) KelmPainter.CallField('Save')"
					  " KelmPainter.DrawRect(0, 0, 1, 1) KelmPainter.End() KelmPainter.DrawRect(0, 0, 1, 1) KelmPainter.Flush()"),
			"");
	}
	// The recorded Translate(5, 0) moves the starting 110 to 115, so the script sees its own
	// changes before anything is replayed.
	EXPECT_FLOAT_EQ(Get<float>("t.dx"), 115.f);
	EXPECT_FLOAT_EQ(Get<float>("t.dy"), 100.f);
	EXPECT_EQ(Get<int>("inner"), 4);
	EXPECT_TRUE(Get<bool>("clipped"));
	// Save and Restore work on the shadow state too: the mode goes from 4 back to 3, and the
	// clipping turned on in between is off again.
	EXPECT_EQ(Get<int>("outer"), 3);
	EXPECT_TRUE(Get<bool>("unclipped"));
	EXPECT_FALSE(Get<bool>("handle")) << "the painter object belongs to the painting thread";
	// GetField gives back its default during a recording. SetField and CallField add no command,
	// which is why they are missing from the six counted below.
	EXPECT_EQ(Get<int>("field"), 7);
	// Translate, Save, SetCompositionMode, SetClipRegion, Restore, DrawRect; nothing after End
	EXPECT_EQ(list.GetCommandCount(), 6u);
	EXPECT_TRUE(list.IsEnded());
	m_engine.calls.clear();
	list.Replay(m_painter);
	// The script asked for two rectangles, but the second came after End and was not recorded.
	EXPECT_EQ(m_engine.Named("DrawRect").size(), 1u);
	EXPECT_TRUE(m_painter.isActive()) << "a replayed End does not end the painter";

	ScriptApiTest::LogCapture log;
	CPaintCommandList big;
	{
		PaintRecordingScope scope(&big);
		// The bound is 8388608 bytes. Eight texts take 8000000 and fit, while a ninth would need
		// 9000000. The script itself runs to its end without an error.
		ASSERT_EQ(Run("local s = string.rep('x', 1000000) for i = 1, 20 do KelmPainter.DrawText(0, 0, s) end"), "");
	}
	EXPECT_EQ(big.GetCommandCount(), 8u) << "eight texts of a million bytes fit in 8 MiB";
	EXPECT_TRUE(log.Contains("warning: an ondraw script painted more than"));
}

namespace
{
	class KelmPainterScriptGLTest : public KelmTest::PainterGLTest
	{
	};
}

TEST_F(KelmPainterScriptGLTest, ARedLineDrawnByScript)
{
	// The APIs are registered before the runtime is created, and the script then runs in that
	// runtime's main state.
	KelmScripting::RegisterUiScriptApi();
	KelmScripting::RegisterScriptApis();
	auto runtime = std::make_unique<QEL::CQELRuntime>();
	lua_State* L = runtime->GetMainRuntimeState()->GetLuaState();
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	// The width of 3 around y = 40.5 spans 39 to 42, which is exactly the pixel rows 39, 40 and
	// 41. With y = 40 the edges would fall in the middle of pixels.
	const char* code = "KelmPainter.SetPen({width=3, color='#ff0000'}) KelmPainter.DrawLine(20, 40.5, 200, 40.5)";
	ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
	// The painting is ended before the pixels are read back.
	m_painter.end();
	EXPECT_TRUE(IsColour(100, 40, 255, 0, 0));
	// Counts in the single column x = 100 over rows around the line, so the result is the
	// thickness of the line in pixels.
	EXPECT_EQ(CountColour(100, 30, 101, 50, 255, 0, 0), 3);
	// The line starts at x = 20, so x = 10 in the same row has to stay clear.
	EXPECT_FALSE(IsColour(10, 40, 255, 0, 0));
	// L belongs to the runtime and must not be used after this.
	runtime.reset();
}
