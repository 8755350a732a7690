// Texture parameters (texture texts, nine-tile rectangles and their drawing), the GUI render
// state and the highlights, drawn through a painter over a recording engine.
#include "gui/render/GUIHighlight.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "gui/resource/TextureParams.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterTestSupport.h"
#include "tests/assets/NullRenderDevice.h"

#include "app/IRenderDevice.h"
#include "assets/world/KelmWorldAsset.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace KelmEngine;
using KelmTest::PaintCall;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;
using KelmTest::SizedTexture;

namespace
{
	bool SameRect(const tagRECT& a, const tagRECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

	/** Where a recorded quad landed on the device: position and source size through the device matrix. */
	struct Landed
	{
		// x and y are the device position and w and h the destination size, not the size of the
		// source.
		float x, y, w, h;
	};
	// Only scale and translation are read from the device matrix, so the result holds for quads
	// that are neither rotated nor sheared. A 48-pixel source edge drawn 184 pixels wide has _11 =
	// 184 / 48, and w comes back as 184.
	Landed LandedOf(const PaintCall& c)
	{
		return Landed{c.position.x * c.device._11 + c.device._41, c.position.y * c.device._22 + c.device._42,
			static_cast<float>(c.rect.right - c.rect.left) * c.device._11, static_cast<float>(c.rect.bottom - c.rect.top) * c.device._22};
	}
}

TEST(TextureParamsTest, TextureTextsAndTheirRectangles)
{
	// first is compared with rects[0] and second with rects[1]. second counts only for nine-tile
	// texts, so the other rows leave it empty.
	struct Case { const char* text; const char* file; int count; tagRECT first; tagRECT second; };
	// Texts without a rectangle fall back to the whole texture, which is why 32 x 16 turns up in
	// so many expected values.
	SizedTexture texture(32, 16);
	// The texture lives on the stack, so the test keeps a reference of its own. A holder that
	// takes and drops one cannot bring the count to zero.
	texture.addref();
	// A rectangle text is left, top, width, height: "10 20 30 40" ends at 10 + 30 = 40 and 20 + 40
	// = 60. Margins are left, top, right, bottom: "1 2 3 4" on 32 x 16 leaves the centre {1, 2, 32
	// - 3, 16 - 4}. A suffix that does not parse stays in the file name, of two rectangles the
	// last one wins, a right edge too large for an int stops at INT_MAX, and a rectangle of zero
	// width yields no image.
	const Case cases[] = {
		{"a.png#10 20 30 40", "a.png", 1, {10, 20, 40, 60}, {}},
		{"a.png;10 20 30 40", "a.png", 1, {10, 20, 40, 60}, {}},
		{"a.png#0 0 64 64:8 8 8 8", "a.png", 9, {8, 8, 56, 56}, {0, 0, 8, 8}},
		{"a.png:4 4 4 4", "a.png", 9, {4, 4, 28, 12}, {0, 0, 4, 4}},
		{"a.png", "a.png", 1, {0, 0, 32, 16}, {}},
		{"C:/tex/a.png", "C:/tex/a.png", 1, {0, 0, 32, 16}, {}},
		{"C:/tex/a.png:1 2 3 4", "C:/tex/a.png", 9, {1, 2, 29, 12}, {0, 0, 1, 2}},
		{"ab:1 2 3 4", "ab:1 2 3 4", 1, {0, 0, 32, 16}, {}},
		{"a.png#1 2 x 4", "a.png#1 2 x 4", 1, {0, 0, 32, 16}, {}},
		{"a.png#1 2 3 4#5 6 7 8", "a.png", 1, {5, 6, 12, 14}, {}},
		{"a.png:1 2 3", "a.png:1 2 3", 1, {0, 0, 32, 16}, {}},
		{"a.png#0 0 99999999999 5", "a.png", 1, {0, 0, INT_MAX, 5}, {}},
		{"a.png#-5 0 0 5", "a.png", 0, {}, {}},
	};
	for (const Case& c : cases)
	{
		TextureParams params;
		params.Parse(c.text);
		EXPECT_EQ(params.GetFileName(), c.file) << c.text;
		params.texture = &texture;
		tagRECT rects[9] = {};
		// A wrong count ends the test here, because the rectangles read below would mean nothing.
		ASSERT_EQ(params.GetImageRects(rects), c.count) << c.text;
		if (c.count > 0)
		{
			EXPECT_TRUE(SameRect(rects[0], c.first)) << c.text << ": " << rects[0].left << " " << rects[0].top << " " << rects[0].right << " " << rects[0].bottom;
		}
		// With margins the centre comes first, so rects[1] is the top left corner, which spans
		// from the source origin to the left and top margins.
		if (c.count == 9)
		{
			EXPECT_TRUE(SameRect(rects[1], c.second)) << c.text;
		}
	}
	TextureParams none;
	// A null text parses to an empty file name, and without a texture there is no size to take
	// rectangles from.
	none.Parse(nullptr);
	tagRECT rects[9];
	EXPECT_EQ(none.GetImageRects(rects), 0) << "no texture";
	EXPECT_EQ(none.GetFileName(), "");
}

TEST(TextureParamsTest, NineTilesLandWhereTheirMarginsSay)
{
	RecordingEngine engine;
	RecordingDevice device(&engine, 512, 512);
	CPainter painter;
	ASSERT_TRUE(painter.begin(&device));
	SizedTexture texture(64, 64);
	texture.addref();
	TextureParams params;
	// The margins come off both the source and the destination. The 64 x 64 source keeps a 48 x 48
	// centre, and the 200 x 50 destination keeps 200 - 16 = 184 by 50 - 16 = 34, starting at 108,
	// 108.
	params.Parse("skin.png#0 0 64 64:8 8 8 8");
	params.texture = &texture;
	params.drawTexture(&painter, 100, 100, 200, 50);
	const std::vector<PaintCall> quads = engine.Named("DrawQuad");
	ASSERT_EQ(quads.size(), 9u);
	// The quads come centre first, then row by row from the top left. Index i means the same tile
	// here and in sources, so a change of drawing order must be made in both tables.
	const Landed expected[9] = {{108, 108, 184, 34}, {100, 100, 8, 8}, {108, 100, 184, 8}, {292, 100, 8, 8}, {100, 108, 8, 34},
		{292, 108, 8, 34}, {100, 142, 8, 8}, {108, 142, 184, 8}, {292, 142, 8, 8}};
	// Corners have the same 8 x 8 size in source and destination, while the top edge takes 48
	// source pixels to 184 on the device.
	const tagRECT sources[9] = {{8, 8, 56, 56}, {0, 0, 8, 8}, {8, 0, 56, 8}, {56, 0, 64, 8}, {0, 8, 8, 56}, {56, 8, 64, 56},
		{0, 56, 8, 64}, {8, 56, 56, 64}, {56, 56, 64, 64}};
	for (int i = 0; i < 9; ++i)
	{
		const Landed l = LandedOf(quads[static_cast<size_t>(i)]);
		// Positions and sizes went through a float scale such as 184 / 48, so they are compared
		// with a tolerance. The source rectangles are integers and must match exactly.
		EXPECT_NEAR(l.x, expected[i].x, 1e-3) << i;
		EXPECT_NEAR(l.y, expected[i].y, 1e-3) << i;
		EXPECT_NEAR(l.w, expected[i].w, 1e-3) << i;
		EXPECT_NEAR(l.h, expected[i].h, 1e-3) << i;
		EXPECT_TRUE(SameRect(quads[static_cast<size_t>(i)].rect, sources[i])) << i;
	}

	// one image stretched; an explicit count other than 1 or 9 draws nothing; no painter nothing
	engine.calls.clear();
	TextureParams single;
	single.Parse("skin.png#0 0 32 32");
	single.texture = &texture;
	// The 32 x 32 source fills the 64 x 64 destination, a scale of 2 in both directions.
	single.drawTexture(&painter, 10, 10, 64, 64);
	ASSERT_EQ(engine.Named("DrawQuad").size(), 1u);
	EXPECT_NEAR(LandedOf(engine.Named("DrawQuad")[0]).w, 64.f, 1e-3);
	const tagRECT two[2] = {{0, 0, 1, 1}, {0, 0, 1, 1}};
	// The calls are not cleared after the single image, so the count of 1 below shows that neither
	// this call nor the one without a painter added a quad.
	single.drawTexture(&painter, 10, 10, 64, 64, two, 2);
	single.drawTexture(nullptr, 10, 10, 64, 64);
	EXPECT_EQ(engine.Named("DrawQuad").size(), 1u);
	painter.end();
}

namespace
{
	/** Records the render states the GUI state sets. */
	class StateRecordingDevice : public KelmTest::NullRenderDevice
	{
	public:
		// Every call is kept, even one that repeats a value, so the tests can tell "set once" from
		// "set again to the same state".
		bool SetRenderState(ERenderState state, uint32_t value) override
		{
			sets.emplace_back(static_cast<int>(state), value);
			return true;
		}
		// State and value pairs in the order of the calls.
		std::vector<std::pair<int, uint32_t>> sets;
	};
}

TEST(GUIStateTest, DepthTestNestingAndPostRenderingList)
{
	RecordingEngine engine;
	RecordingDevice device(&engine);
	CPainter painter;
	ASSERT_TRUE(painter.begin(&device));
	StateRecordingDevice renderDevice;
	GUIState state;
	state.painter = &painter;
	state.renderDevice = &renderDevice;
	state.width = 800;
	CGUIBase* control = reinterpret_cast<CGUIBase*>(&state); // only tested for null
	// The return value is the nesting depth after the call. Only the step from 0 to 1 flushes and
	// touches the device.
	EXPECT_EQ(state.BeginDepthTest(control), 1);
	EXPECT_EQ(state.BeginDepthTest(control), 2);
	EXPECT_EQ(engine.Named("flush").size(), 1u) << "the outermost begin flushes once";
	using Set = std::vector<std::pair<int, uint32_t>>;
	EXPECT_EQ(renderDevice.sets, (Set{{RS_ZENABLE, 1u}, {RS_ZWRITEENABLE, 0u}})) << "depth test on, depth writes off, once";
	state.EndDepthTest(control);
	EXPECT_EQ(engine.Named("flush").size(), 1u);
	EXPECT_EQ(renderDevice.sets.size(), 2u) << "an inner end restores nothing";
	// The depth falls from 1 to 0, which brings the second flush and sets both states. Depth
	// writes stay off, as they were inside the pair.
	state.EndDepthTest(control);
	EXPECT_EQ(engine.Named("flush").size(), 2u);
	EXPECT_EQ(renderDevice.sets, (Set{{RS_ZENABLE, 1u}, {RS_ZWRITEENABLE, 0u}, {RS_ZENABLE, 0u}, {RS_ZWRITEENABLE, 0u}}));
	// The count stops at 0 instead of falling to -1, which would make the next begin look like an
	// inner one. Both states are still set again, taking the records from 4 to 6.
	state.EndDepthTest(nullptr);
	EXPECT_EQ(state.depthTestCount, 0) << "an unmatched end stays at 0";
	EXPECT_EQ(renderDevice.sets.size(), 6u) << "and turns depth testing off";

	IObject* alive = new IObject();
	alive->addref();
	IObject* gone = new IObject();
	gone->addref();
	state.AddToPostRenderingList(alive);
	state.AddToPostRenderingList(gone);
	// This drops the only counted reference and destroys the object. Its entry stays in the list,
	// so the size is still 2 and whoever walks the list has to check for null.
	gone->Release();
	ASSERT_EQ(state.postRenderingList.size(), 2u);
	EXPECT_EQ(state.postRenderingList.front().get(), alive);
	EXPECT_EQ(state.postRenderingList.back().get(), nullptr) << "weak: a destroyed control reads null";
	// Cleaning up drops what belongs to one frame, the list and the painter, and leaves the width.
	state.CleanupGUIState();
	EXPECT_TRUE(state.postRenderingList.empty());
	EXPECT_EQ(state.painter, nullptr);
	EXPECT_EQ(state.width, 800) << "the size stays";
	alive->Release();
	painter.end();
}

namespace
{
	class HighlightTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The manager is a singleton, so each test starts by throwing away highlights that an
			// earlier one may have created or changed.
			CGUIHighlightManager::DestroyInstance();
			// the fixture owns the textures: elements count them but never free them
			for (SizedTexture& t : m_textures)
				t.addref();
			for (SizedTexture& t : m_stageTextures)
				t.addref();
			ASSERT_TRUE(m_painter.begin(&m_device));
			m_state.painter = &m_painter;
		}
		void TearDown() override
		{
			// The highlights still refer to the fixture's textures, so the manager has to go
			// before those members are destroyed.
			CGUIHighlightManager::DestroyInstance();
			m_painter.end();
		}
		/** Gives each of the highlight's first elements a texture of its own size, so that quads
		 * tell them apart by their source width. */
		void GiveImages(CGUIHighlight* h, int count, SizedTexture* textures)
		{
			for (int i = 0; i < count; ++i)
			{
				GUITextureElement e;
				// A null rectangle takes the whole texture, which is what lets a test recognise an
				// image by rect.right.
				e.SetElement(&textures[i], nullptr, 0xFFFFFFFFu);
				// Layer and state select the slot that SetElement fills, so both are set before
				// it.
				h->GetResource()->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
				h->GetResource()->SetCurrentState(GUIResourceState_Normal);
				h->GetResource()->SetElement(&e, i);
			}
		}
		std::vector<PaintCall> Quads() { return m_engine.Named("DrawQuad"); }

		KelmTest::MapConfig m_config;
		// The engine is declared before the device, which is built with its address and is
		// therefore destroyed first.
		RecordingEngine m_engine;
		RecordingDevice m_device{&m_engine, 512, 512};
		CPainter m_painter;
		GUIState m_state;
		SizedTexture m_textures[4] = {SizedTexture(32, 32), SizedTexture(32, 32), SizedTexture(32, 32), SizedTexture(32, 32)};
		// The widths differ, 32, 16 and 8, so a recorded quad tells which stage was drawn.
		SizedTexture m_stageTextures[3] = {SizedTexture(32, 32), SizedTexture(16, 32), SizedTexture(8, 32)};
	};
}

TEST_F(HighlightTest, ArrowsCloseInOneStepAFrameAndStartAgain)
{
	CGUIHighlightManager& manager = CGUIHighlightManager::GetInstance();
	CGUI4OutsideArrow* arrows = static_cast<CGUI4OutsideArrow*>(manager.GetHighlight("4outsideArrow"));
	ASSERT_NE(arrows, nullptr);
	EXPECT_EQ(manager.GetHighlight(1), arrows);
	arrows->Init();
	GiveImages(arrows, 4, m_textures);
	// Frame 1 draws at a distance of 49, with the left arrow at x = 100 - 49 - 32 = 19. Frame 50
	// draws at 0, touching the rectangle at x = 68, and then puts the distance back to 50.
	arrows->offset = 50;
	const tagRECT rect{100, 100, 200, 150};
	for (int frame = 1; frame <= 50; ++frame)
	{
		m_engine.calls.clear();
		// The time that drives the animation travels with the instance, so the 0 given to Render
		// does not stop the step.
		manager.AddNewInstance(&m_state, rect, 1.f / 60.f, CGUIHighlight::Kind4OutsideArrow);
		// The last argument empties the list after drawing. Without it the same control would be
		// drawn again in the next frame.
		manager.Render(&m_state, 0.f, true);
		EXPECT_TRUE(manager.GetInstances().empty());
		const int o = 50 - frame;
		ASSERT_EQ(Quads().size(), 4u) << frame;
		// left, top, right, bottom, 32 x 32 each
		EXPECT_FLOAT_EQ(Quads()[0].position.x, static_cast<float>(100 - o - 32)) << frame;
		// Each arrow is centred on its side: (100 + 150 - 32) >> 1 = 109 here, and (100 + 200 -
		// 32) >> 1 = 134 for the top one.
		EXPECT_FLOAT_EQ(Quads()[0].position.y, static_cast<float>((100 + 150 - 32) >> 1)) << frame;
		EXPECT_FLOAT_EQ(Quads()[1].position.x, static_cast<float>((100 + 200 - 32) >> 1)) << frame;
		EXPECT_FLOAT_EQ(Quads()[1].position.y, static_cast<float>(100 - 32 - o)) << frame;
		EXPECT_FLOAT_EQ(Quads()[2].position.x, static_cast<float>(200 + o)) << frame;
		EXPECT_FLOAT_EQ(Quads()[3].position.y, static_cast<float>(150 + o)) << frame;
		EXPECT_EQ(arrows->offset, o == 0 ? 50 : o) << frame;
	}
	// two controls in one frame advance the shared distance twice
	manager.AddNewInstance(&m_state, rect, 1.f / 60.f, 1);
	manager.AddNewInstance(&m_state, tagRECT{0, 0, 10, 10}, 1.f / 60.f, 1);
	manager.Render(&m_state, 0.f, true);
	EXPECT_EQ(arrows->offset, 48);
	// styles without a registered highlight (custom ones too) draw nothing
	m_engine.calls.clear();
	// The custom highlight does exist, but its style number does not lead to it, so the KindCustom
	// instance below draws nothing.
	ASSERT_NE(manager.CreateCustomHighlight("glow", "4outsideArrow"), nullptr);
	manager.AddNewInstance(&m_state, rect, 0.1f, CGUIHighlight::KindCustom);
	manager.AddNewInstance(&m_state, rect, 0.1f, 0);
	manager.AddNewInstance(&m_state, rect, 0.1f, 77);
	// With false the list survives the drawing, so all three instances are still there until
	// ClearAllInstance.
	manager.Render(&m_state, 0.f, false);
	EXPECT_TRUE(Quads().empty());
	EXPECT_EQ(manager.GetInstances().size(), 3u);
	manager.ClearAllInstance();
	EXPECT_TRUE(manager.GetInstances().empty());
}

TEST_F(HighlightTest, StagesCycleAndSpeedZeroHoldsTheStage)
{
	CGUIHighlightManager& manager = CGUIHighlightManager::GetInstance();
	CGUINStageAnimation* stages = static_cast<CGUINStageAnimation*>(manager.GetHighlight(2));
	ASSERT_NE(stages, nullptr);
	EXPECT_EQ(manager.GetHighlight("NstageAnimation"), stages);
	stages->Init();
	EXPECT_TRUE(stages->SetParameter("size", "3"));
	EXPECT_TRUE(stages->SetParameter("speed", "0.3"));
	GiveImages(stages, 3, m_stageTextures);
	const tagRECT rect{10, 10, 42, 42};
	// 0.3 s frames: nothing, stage 1, 2, 3, then nothing again
	const int expectedWidth[] = {32, 16, 8, 0, 32, 16};
	for (int width : expectedWidth)
	{
		m_engine.calls.clear();
		// This overload draws at once and does not go through the instance list.
		manager.Render(&m_state, rect, 0.3f, CGUIHighlight::KindNStageAnimation);
		if (width == 0)
			EXPECT_TRUE(Quads().empty());
		else
		{
			ASSERT_EQ(Quads().size(), 1u);
			// The source starts at 0, so its right edge equals the width of the stage's texture.
			EXPECT_EQ(Quads()[0].rect.right, width);
		}
	}
	// Stage 0 is the blank one, so three images make a cycle of four. Six steps from 0 end at 6
	// mod 4 = 2.
	EXPECT_EQ(stages->stage, 2);

	// a speed of 0 is accepted and holds the stage (it would divide by zero)
	EXPECT_TRUE(stages->SetParameter("speed", "0"));
	for (int i = 0; i < 3; ++i)
	{
		m_engine.calls.clear();
		manager.Render(&m_state, rect, 0.5f, 2);
		ASSERT_EQ(Quads().size(), 1u);
		EXPECT_EQ(Quads()[0].rect.right, 16);
	}
	EXPECT_EQ(stages->stage, 2);
	EXPECT_FALSE(stages->SetParameter("speed", "-1"));
	EXPECT_FLOAT_EQ(stages->speed, 0.f) << "a negative speed is refused";

	// a tiny speed gives huge quotients: the stage stays in range
	EXPECT_TRUE(stages->SetParameter("speed", "1e-30"));
	// The quotient 1000 / 1e-30 = 1e33 is far beyond the range of an int, so it must be reduced
	// before it can become a stage number.
	manager.Render(&m_state, rect, 1000.f, 2);
	EXPECT_GE(stages->stage, 0);
	// The upper bound is 3 and not 2, because the numbers 1 to 3 are the images and 0 is the
	// blank.
	EXPECT_LE(stages->stage, 3);

	// size 0 draws nothing
	EXPECT_TRUE(stages->SetParameter("speed", "0.3"));
	EXPECT_TRUE(stages->SetParameter("size", "0"));
	m_engine.calls.clear();
	// Four frames of 0.3 s are a full cycle of the three-image setup, so an image left over from
	// it would show up.
	for (int i = 0; i < 4; ++i)
		manager.Render(&m_state, rect, 0.3f, 2);
	EXPECT_TRUE(Quads().empty());
	EXPECT_FALSE(stages->SetParameter("size", "-2"));
	// more stages than a state holds images are refused: Init would walk them all
	EXPECT_FALSE(stages->SetParameter("size", "2000000000"));
	// A refused value changes nothing: the count is still the 0 set before.
	EXPECT_EQ(stages->stageCount, 0);
	EXPECT_TRUE(stages->SetParameter("size", "4096"));
}

TEST_F(HighlightTest, ParametersConfigurationAndCustomHighlights)
{
	CKelmWorldAsset* world = new CKelmWorldAsset();
	world->addref();
	// The keys are made of the highlight's name and the parameter's name. They have to be in place
	// before the highlight initialises, which is when it reads them. stage1 has no entry, and that
	// leads to the failure logged below.
	m_config.SetIntValue("GUI_highlight_NstageAnimation_size", 3, 0);
	m_config.SetDoubleValue("GUI_highlight_NstageAnimation_speed", 0.5, 0);
	m_config.SetTextValue("GUI_highlight_NstageAnimation_stage0", "Texture/s0.png#0 0 8 8", 0);
	m_config.SetTextValue("GUI_highlight_NstageAnimation_stage2", "Texture/s2.png", 0);
	m_config.SetIntValue("GUI_highlight_4outsideArrow_range", 70, 0);
	m_config.SetTextValue("GUI_highlight_4outsideArrow_top", "Texture/up.png;0 0 16 16", 0);

	CGUIHighlightManager& manager = CGUIHighlightManager::GetInstance();
	CGUINStageAnimation* stages = static_cast<CGUINStageAnimation*>(manager.GetHighlight(2));
	KelmTest::GUILogCapture log;
	// an image parameter before the first drawing initialises the highlight first
	EXPECT_TRUE(stages->SetParameter("stage2", "Texture/late.png"));
	EXPECT_TRUE(stages->IsInitialized());
	EXPECT_TRUE(log.Contains("Can't load animation stage 1\r\n"));
	EXPECT_FLOAT_EQ(stages->speed, 0.5f);
	CGUIResource* res = stages->GetResource();
	res->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
	res->SetCurrentState(GUIResourceState_Normal);
	ASSERT_NE(res->GetTextureElement("0"), nullptr);
	EXPECT_EQ(res->GetTextureElement("0")->rect.right, 8);
	// Stage 1 failed to load, so the configured stage 2 landed at index 1 but kept its name "2".
	// The later SetParameter goes by index and fills index 2, so name and index no longer point to
	// the same element.
	EXPECT_EQ(res->GetTextureElement("2"), res->GetTextureElement(1)) << "a failed stage moves the later ones down";
	ASSERT_NE(res->GetTextureElement(2), nullptr);
	EXPECT_EQ(res->GetTextureElement(2)->texture->GetKey(), "Texture/late.png");
	// With three stages the valid indexes are 0 to 2, and anything outside is refused, as are
	// unknown names and null arguments.
	EXPECT_FALSE(stages->SetParameter("stage5", "x.png"));
	EXPECT_FALSE(stages->SetParameter("stage-1", "x.png"));
	EXPECT_FALSE(stages->SetParameter("colour", "1"));
	EXPECT_FALSE(stages->SetParameter(nullptr, "1"));
	EXPECT_FALSE(stages->SetParameter("speed", nullptr));

	CGUI4OutsideArrow* arrows = static_cast<CGUI4OutsideArrow*>(manager.GetHighlight(1));
	EXPECT_TRUE(arrows->SetParameter("left", "Texture/l.png#0 0 4 4"));
	// The 70 comes from the configuration, which shows that setting the image initialised the
	// arrows first.
	EXPECT_EQ(arrows->range, 70);
	CGUIResource* arrowRes = arrows->GetResource();
	ASSERT_NE(arrowRes->GetTextureElement("top"), nullptr);
	EXPECT_EQ(arrowRes->GetTextureElement("top")->texture->GetKey(), "Texture/up.png");
	EXPECT_EQ(arrowRes->GetTextureElement(1)->rect.right, 16);
	// The right arrow has no configuration entry and falls back to its built-in image.
	EXPECT_EQ(arrowRes->GetTextureElement("right")->texture->GetKey(), "Texture/tovui/common/highlight_4out_right.png");
	EXPECT_EQ(arrowRes->GetTextureElement(0)->texture->GetKey(), "Texture/l.png") << "the parameter replaced the left image";
	EXPECT_TRUE(arrows->SetParameter("range", "12"));
	EXPECT_EQ(arrows->range, 12);
	EXPECT_FALSE(arrows->SetParameter("speed", "-0.5"));
	EXPECT_TRUE(arrows->SetParameter("speed", "0"));
	EXPECT_FALSE(arrows->SetParameter("size", "3"));

	// custom highlights: a copy under its own name, style 3, found by name only
	CGUIHighlight* custom = manager.CreateCustomHighlight("blink", "NstageAnimation");
	ASSERT_NE(custom, nullptr);
	EXPECT_EQ(custom->GetHighlightKind(), CGUIHighlight::KindCustom);
	// The name is still that of the base highlight; "blink" is only the key under which the
	// manager finds the copy.
	EXPECT_STREQ(custom->GetHighlightName(), "NstageAnimation");
	EXPECT_EQ(manager.GetHighlight("blink"), custom);
	EXPECT_EQ(manager.GetHighlight(3), nullptr);
	EXPECT_EQ(static_cast<CGUINStageAnimation*>(custom)->stageCount, 3);
	custom->GetResource()->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
	EXPECT_NE(custom->GetResource()->GetTextureElement(2), nullptr) << "the copy has the base's images";
	EXPECT_NE(custom->GetResource(), stages->GetResource());
	// Source and target are the same entry, so the copy has to be complete before the old object
	// is dropped. The pointer custom is not used after this call.
	EXPECT_NE(manager.CreateCustomHighlight("blink", "blink"), nullptr) << "replacing a custom highlight by a copy of itself";
	EXPECT_EQ(manager.CreateCustomHighlight("x", "nosuch"), nullptr);
	EXPECT_EQ(manager.GetHighlight(static_cast<const char*>(nullptr)), nullptr);

	// the highlights hold textures: the world asset manager's clean-up releases them
	world->Cleanup();
	world->Release();
}
