/*
 * Checks how the viewport manager builds its layouts, orders and draws viewports by stage, and
 * hands out, deletes and resizes them. A layout call creates viewports at fixed indexes from the
 * window size known at that moment, and a size update then recomputes their rectangles. Rendering
 * takes a stage number and returns the viewports drawn, in drawing order. Deleting by index and
 * deleting by name treat the slot list differently, which several counts below depend on. A
 * logging GUI root stands in for the real one where the order of placement, scaling and drawing
 * matters.
 */
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"

#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "core/RefCounted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	struct Rect
	{
		int left, top, width, height;
	};

	// The null check ends only this helper, not the calling test, which goes on to its next
	// statement.
	void ExpectRect(CViewport* v, const Rect& r, const std::string& what)
	{
		ASSERT_NE(v, nullptr) << what;
		EXPECT_EQ(v->GetLeft(), r.left) << what;
		EXPECT_EQ(v->GetTop(), r.top) << what;
		EXPECT_EQ(v->GetWidth(), r.width) << what;
		EXPECT_EQ(v->GetHeight(), r.height) << what;
	}

	/** A manager whose window had the size when the layout was built, then sized again. */
	void BuildLayout(CViewportManager& m, VIEWPORT_LAYOUT layout, int W, int H)
	{
		// The size has to be known before the layout is built, because a slice layout derives its
		// number of viewports from it.
		m.UpdateViewport(W, H);
		m.SetLayout(layout, nullptr, nullptr);
		// The first update could not reach viewports that did not exist yet; this one gives them
		// their rectangles.
		m.UpdateViewport(W, H);
	}
}

TEST(ViewportManagerTest, PlainLayoutFillsTheWindowAndDrawsGUIAfterScene)
{
	CViewportManager m;
	EXPECT_EQ(m.GetLayout(), VIEWPORT_LAYOUT_NONE);
	EXPECT_EQ(m.GetViewportCount(), 0);
	BuildLayout(m, VIEWPORT_LAYOUT_PLAIN, 800, 600);
	ASSERT_EQ(m.GetViewportCount(), 2);
	EXPECT_EQ(m.CreateGetViewPort(0)->GetIdentifier(), "GUI");
	EXPECT_EQ(m.CreateGetViewPort(1)->GetIdentifier(), "scene");
	ExpectRect(m.CreateGetViewPort(0), {0, 0, 800, 600}, "GUI");
	ExpectRect(m.CreateGetViewPort(1), {0, 0, 800, 600}, "scene");
	EXPECT_FLOAT_EQ(m.CreateGetViewPort(1)->GetAspectRatio(), 800.f / 600.f);

	const std::vector<CViewport*> drawn = m.Render(0.1, 1);
	// The returned list is in drawing order, not index order: the GUI has index 0 but is drawn
	// last, on top of the scene.
	ASSERT_EQ(drawn.size(), 2u);
	EXPECT_EQ(drawn[0]->GetIdentifier(), "scene");
	EXPECT_EQ(drawn[1]->GetIdentifier(), "GUI");
	EXPECT_EQ(m.GetActiveViewPort(), m.CreateGetViewPort(1));

	// The same layout again changes nothing; once index 0 is gone it is rebuilt.
	CViewport* pScene = m.CreateGetViewPort(1);
	m.SetLayout(VIEWPORT_LAYOUT_PLAIN, nullptr, nullptr);
	// The same pointer shows that the viewport was kept and not rebuilt.
	EXPECT_EQ(m.CreateGetViewPort(1), pScene);
	// Deleting by index leaves an empty slot. The count stops at the first empty slot, so it falls
	// to 0 here, and that makes the repeated layout call build again.
	m.DeleteViewPort(0);
	EXPECT_EQ(m.GetViewportCount(), 0);
	m.SetLayout(VIEWPORT_LAYOUT_PLAIN, nullptr, nullptr);
	EXPECT_EQ(m.GetViewportCount(), 2);
	EXPECT_EQ(m.CreateGetViewPort(0)->GetIdentifier(), "GUI");
}

TEST(ViewportManagerTest, DeletingByNameShiftsLaterViewportsDown)
{
	CViewportManager m;
	BuildLayout(m, VIEWPORT_LAYOUT_PLAIN, 640, 480);
	// An unknown name is ignored.
	m.DeleteViewPort(std::string("nobody"));
	EXPECT_EQ(m.GetViewportCount(), 2);
	m.DeleteViewPort(std::string("GUI"));
	// Unlike deletion by index, deletion by name removes the slot itself, so the scene moves from
	// index 1 to 0.
	ASSERT_EQ(m.GetChildAttributeObjectCount(), 1);
	EXPECT_EQ(m.CreateGetViewPort(0)->GetIdentifier(), "scene");
	// The next frame makes a new, empty viewport at index 1 its active one.
	m.Render(0.0, 1);
	ASSERT_EQ(m.GetViewportCount(), 2);
	EXPECT_EQ(m.CreateGetViewPort(1)->GetIdentifier(), "");
	EXPECT_EQ(m.GetActiveViewPort(), m.CreateGetViewPort(1));
}

TEST(ViewportManagerTest, IndexLimitsAndRefusedIndexes)
{
	CViewportManager m;
	BuildLayout(m, VIEWPORT_LAYOUT_PLAIN, 1280, 720);
	// In this layout the highest index that can be created is 9; 10 and negative indexes give
	// null.
	EXPECT_EQ(m.CreateGetViewPort(10), nullptr);
	EXPECT_NE(m.CreateGetViewPort(9), nullptr);
	EXPECT_EQ(m.CreateGetViewPort(-1), nullptr);
	EXPECT_EQ(m.GetChildAttributeObject(-1), nullptr);
	EXPECT_EQ(m.GetChildAttributeObject(1), m.CreateGetViewPort(1));
	EXPECT_EQ(m.GetChildAttributeObject("scene"), m.CreateGetViewPort(1));
	// Out-of-range deletions do nothing.
	m.DeleteViewPort(-1);
	m.DeleteViewPort(100);
	// This counts slots, empty ones included: creating index 9 stretched the list to 10 although
	// indexes 2 to 8 were never filled.
	EXPECT_EQ(m.GetChildAttributeObjectCount(), 10);
	// Lowering the count empties the slots from index 2 on but keeps the list at 10 entries.
	m.SetViewportCount(2);
	EXPECT_EQ(m.GetChildAttributeObjectCount(), 10);
	EXPECT_EQ(m.GetViewportCount(), 2);
	EXPECT_EQ(m.GetChildAttributeObject(9), nullptr);

	m.SetWidthPerDegree(16);
	BuildLayout(m, VIEWPORT_LAYOUT_STEREO_OMNI, 1280, 720);
	// The layout itself needs 4 * 80 + 1 = 321 viewports, and index 400 beyond them is still
	// accepted, so the limit of 10 does not hold here.
	EXPECT_NE(m.CreateGetViewPort(400), nullptr);
}

TEST(ViewportManagerTest, WidthPerDegreeBelowOneIsRefused)
{
	CViewportManager m;
	for (int bad : {0, -4})
	{
		m.SetWidthPerDegree(bad);
		// A refused value leaves the default of 4 in place.
		EXPECT_EQ(m.GetWidthPerDegree(), 4) << bad;
	}
	m.SetWidthPerDegree(1);
	EXPECT_EQ(m.GetWidthPerDegree(), 1);
}

TEST(ViewportManagerTest, OmniLayoutSlices)
{
	struct Case
	{
		VIEWPORT_LAYOUT layout;
		int W, H, d;
		int slices, viewports, sliceHeight;
	};
	// The slice count is the window width over the width per degree, 1024 / 4 = 256. Stereo has an
	// upper and a lower strip for two eyes plus one GUI viewport, 4 * 256 + 1 = 1025, each strip a
	// quarter of the window high. A single eye has two strips, 2 * 256 + 1 = 513, each half the
	// window high.
	const Case cases[] = {
		{VIEWPORT_LAYOUT_STEREO_OMNI, 1024, 512, 4, 256, 1025, 128},
		{VIEWPORT_LAYOUT_STEREO_OMNI, 1280, 720, 16, 80, 321, 180},
		{VIEWPORT_LAYOUT_STEREO_OMNI_SINGLE_EYE, 1024, 512, 4, 256, 513, 256},
	};
	for (const Case& c : cases)
	{
		const std::string what = std::to_string((int)c.layout) + " " + std::to_string(c.W) + "/" + std::to_string(c.d);
		CViewportManager m;
		// The width per degree must be set before the layout is built, since it fixes the number
		// of slices.
		m.SetWidthPerDegree(c.d);
		BuildLayout(m, c.layout, c.W, c.H);
		ASSERT_EQ(m.GetViewportCount(), c.viewports) << what;
		EXPECT_FLOAT_EQ(m.GetODSFov(), 1.5707964f);
		const int n = c.slices;
		const std::string up = c.layout == VIEWPORT_LAYOUT_STEREO_OMNI ? "left_scene_ods_up_" : "singleEye_scene_ods_up_";
		// Index 0 is the GUI, so slice i of the first strip is at index i + 1.
		CViewport* first = m.CreateGetViewPort(1);
		EXPECT_EQ(first->GetIdentifier(), up + "0") << what;
		// Slice 0 lies in the middle column, slice n/2 at the right edge.
		ExpectRect(first, {(n - n / 2 - 1) * c.d, 0, c.d, c.sliceHeight}, what);
		// With 256 slices 4 wide, slice 0 starts at 127 * 4 = 508 and slice 128 at 255 * 4 = 1020,
		// ending exactly at the window's 1024.
		ExpectRect(m.CreateGetViewPort(1 + n / 2), {(n - 1) * c.d, 0, c.d, c.sliceHeight}, what);
		// Index n + 1 opens the lower strip: same column as slice 0, one slice height further down
		// and pitched by minus 45 degrees.
		ExpectRect(m.CreateGetViewPort(n + 1), {(n - n / 2 - 1) * c.d, c.sliceHeight, c.d, c.sliceHeight}, what);
		EXPECT_FLOAT_EQ(m.CreateGetViewPort(2)->GetStereoODSparam().m_fYaw, 2 * 3.1415927f / (float)n) << what;
		EXPECT_FLOAT_EQ(m.CreateGetViewPort(n + 1)->GetStereoODSparam().m_fPitch, -3.1415927f / 4) << what;
		EXPECT_FALSE(first->IsDeltaTimeDisabled()) << what;
		// In stereo, slice 1 is drawn with its time step switched off, while slice 0 keeps its
		// own, so the slices do not each advance the scene.
		EXPECT_EQ(m.CreateGetViewPort(2)->IsDeltaTimeDisabled(), c.layout == VIEWPORT_LAYOUT_STEREO_OMNI) << what;
		EXPECT_EQ(m.CreateGetViewPort(0)->GetRenderTargetName(), "ODS_UI") << what;
	}

	// Built while the window size is unknown: only the GUI viewport.
	CViewportManager m;
	m.SetLayout(VIEWPORT_LAYOUT_STEREO_OMNI, nullptr, nullptr);
	EXPECT_EQ(m.GetViewportCount(), 1);
}

TEST(ViewportManagerTest, CubeLayoutWithAndWithoutUserView)
{
	{
		CViewportManager m;
		BuildLayout(m, VIEWPORT_LAYOUT_CUBE_MAP, 1280, 1024);
		// Four viewports for the user view and GUIs, six cube faces and the composite. Faces are
		// 1280 / 4 = 320 wide and fill two rows, 640 high, and the user view fits in the 384 rows
		// left under them.
		ASSERT_EQ(m.GetViewportCount(), 11);
		const char* names[] = {"GUI_ods_user", "scene", "GUI_ods", "scene_ods_ui"};
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(m.CreateGetViewPort(i)->GetIdentifier(), names[i]);
		ExpectRect(m.CreateGetViewPort(0), {0, 640, 554, 320}, "user GUI");
		ExpectRect(m.CreateGetViewPort(1), {0, 640, 554, 320}, "user scene");
		EXPECT_EQ(m.GetMainViewport(), m.CreateGetViewPort(1));
		ExpectRect(m.CreateGetViewPort(4), {0, 0, 320, 320}, "face 0");
		// Four faces fill the top row, so face 4 starts the second row at x 0.
		ExpectRect(m.CreateGetViewPort(8), {0, 320, 320, 320}, "face 4");
		ExpectRect(m.CreateGetViewPort(9), {320, 320, 320, 320}, "face 5");
		CViewport* composite = m.CreateGetViewPort(10);
		EXPECT_EQ(composite->GetIdentifier(), "ods_final_composite");
		ExpectRect(composite, {0, 0, 1280, 640}, "composite");
		EXPECT_EQ(composite->GetPipelineOrder(), 51);
		EXPECT_FLOAT_EQ(m.CreateGetViewPort(5)->GetStereoODSparam().m_fYaw, -90 * 3.1415927f / 180);

		// Stage 51 draws the faces and the composite, not the stage-1 or stage-50 viewports.
		const std::vector<CViewport*> drawn = m.Render(0.0, 51);
		// Six faces and the composite, which comes last.
		ASSERT_EQ(drawn.size(), 7u);
		EXPECT_EQ(drawn.back(), composite);

		// A script deleting the main viewport leaves no record of it behind.
		m.DeleteViewPort(std::string("scene"));
		EXPECT_EQ(m.GetMainViewport(), nullptr);
		int x = 10, y = 10, w = 0, h = 0;
		// Nothing is checked afterwards; the call only has to return when there is no main
		// viewport.
		m.GetPointOnViewport(x, y, &w, &h);
	}
	{
		CViewportManager m;
		BuildLayout(m, VIEWPORT_LAYOUT_CUBE_MAP, 1280, 720);
		// A height of 720 leaves only 80 rows under the faces, so there is no user view and no
		// main viewport: one full-window GUI comes first and the faces start at index 1.
		ASSERT_EQ(m.GetViewportCount(), 8);
		CViewport* gui = m.CreateGetViewPort(0);
		EXPECT_EQ(gui->GetIdentifier(), "GUI");
		EXPECT_EQ(gui->GetPipelineOrder(), 50);
		ExpectRect(gui, {0, 0, 1280, 720}, "full GUI");
		EXPECT_EQ(m.GetMainViewport(), nullptr);
		EXPECT_EQ(m.CreateGetViewPort(1)->GetIdentifier(), "scene_ods_cube_0");
		EXPECT_EQ(m.CreateGetViewPort(7)->GetPipelineOrder(), 1);
	}
}

namespace
{
	/** A GUI root that logs its placement, drawing and scale changes. */
	class LoggingGUIRoot : public IGUIRoot
	{
	public:
		PendingScriptList& GetScripts() override { return m_scripts; }
		void AdvanceGUI(float) override { log += "draw;"; }
		bool UpdateViewport(int left, int top, int width, int height, bool) override
		{
			log += "at " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) + "x" + std::to_string(height) + ";";
			return false;
		}
		float GetUIScalingX() override { return m_x; }
		float GetUIScalingY() override { return m_y; }
		void SetUIScale(float x, float y, bool, bool, bool) override
		{
			m_x = x;
			m_y = y;
			// Scales are logged as whole tenths, so 2.0 reads as 20.
			log += "scale " + std::to_string((int)(x * 10)) + "," + std::to_string((int)(y * 10)) + ";";
		}
		std::string log;

	private:
		PendingScriptList m_scripts;
		float m_x = 1.f;
		float m_y = 1.5f;
	};
}

TEST(ViewportManagerTest, PanoramaGUIFollowsTheUserGUIHeight)
{
	LoggingGUIRoot gui;
	CViewportManager m;
	m.UpdateViewport(1280, 1024);
	// The sequence of the layout helper, written out because the GUI root has to be passed in.
	m.SetLayout(VIEWPORT_LAYOUT_CUBE_MAP, nullptr, &gui);
	m.UpdateViewport(1280, 1024);
	// Halves the user GUI from 320 to 160 high. The panorama GUI stays 320 high, so its scale
	// becomes 320 / 160 = 2.
	m.CreateGetViewPort(0)->SetPosition("_lt", 0, 640, 554, 160);
	// Drops what building the layout logged, leaving only the frame's own calls.
	gui.log.clear();
	m.Render(0.0, 50);
	// The moved user GUI is placed again with its scale reset to 1; it draws first, the panorama
	// GUI twice its height draws at twice that scale, which is then restored.
	EXPECT_EQ("at 0,640 554x160;scale 10,10;at 0,640 554x160;draw;scale 20,20;at 640,320 554x320;draw;scale 10,10;", gui.log);

	// Without the user GUI there is no height to scale by: the scale stays.
	m.DeleteViewPort(0);
	gui.log.clear();
	m.Render(0.0, 50);
	EXPECT_EQ("at 640,320 554x320;draw;", gui.log);
}

TEST(ViewportManagerTest, SideBySideHalvesFollowTheWindow)
{
	CViewportManager m;
	BuildLayout(m, VIEWPORT_LAYOUT_STEREO_LEFT_RIGHT, 1000, 500);
	ExpectRect(m.CreateGetViewPort(1), {0, 0, 500, 500}, "left");
	ExpectRect(m.CreateGetViewPort(3), {500, 0, 500, 500}, "right");
	// A new window size alone moves the halves; the layout is not set again.
	m.UpdateViewport(800, 400);
	ExpectRect(m.CreateGetViewPort(3), {400, 0, 400, 400}, "right after resize");
	EXPECT_EQ(m.CreateGetViewPort(3)->GetEyeMode(), 2);
	// The right eye draws with a time step of 0, so the scene does not advance a second time.
	EXPECT_TRUE(m.CreateGetViewPort(3)->IsDeltaTimeDisabled());
}

TEST(ViewportManagerTest, RenderOrderIsStableAndNullSortsLast)
{
	CViewportManager m;
	for (int i = 0; i < 4; ++i)
		m.CreateGetViewPort(i)->SetIdentifier(std::to_string(i));
	m.CreateGetViewPort(0)->SetZOrder(5);
	m.CreateGetViewPort(3)->SetZOrder(2000);
	// Leaves a null entry that sorting keeps in the render list, after order 5 and before order
	// 2000, so code walking the list has to check for null.
	m.DeleteViewPort(2);
	m.SortViewport();
	const std::vector<CViewport*>& list = m.GetRenderList();
	ASSERT_EQ(list.size(), 4u);
	EXPECT_EQ(list[0]->GetIdentifier(), "1");
	EXPECT_EQ(list[1]->GetIdentifier(), "0");
	EXPECT_EQ(list[2], nullptr);
	EXPECT_EQ(list[3]->GetIdentifier(), "3");
}

TEST(ViewportTest, StagesRectangleAndTextureMapping)
{
	CViewportManager m;
	m.UpdateViewport(1024, 768);
	CViewport* v = m.CreateGetViewPort(0);
	// Aligned to the right edge: width 512 gives a left of 1024 - 512, and a height of 0 fills the
	// window's 768.
	v->SetPosition("_mr", 0, 0, 512, 0);
	v->UpdateRect();
	ExpectRect(v, {512, 0, 512, 768}, "right half");
	int tex[4];
	// Scales the rectangle from window to texture size: x 512 * 512 / 1024 = 256, height 768 * 256
	// / 768 = 256.
	v->GetTextureViewport(512, 256, tex);
	EXPECT_EQ(tex[0], 256);
	EXPECT_EQ(tex[1], 0);
	EXPECT_EQ(tex[2], 256);
	EXPECT_EQ(tex[3], 256);
	// Both edges count as inside, even the far ones at 1024 and 768.
	for (int x : {512, 1024})
		for (int y : {0, 768})
			EXPECT_TRUE(v->IsPointOnViewport(x, y)) << x << "," << y;
	EXPECT_FALSE(v->IsPointOnViewport(511, 10));

	// A changed position is seen only once the rectangle is recomputed.
	v->SetLeft(10);
	EXPECT_EQ(v->GetLeft(), 512);
	v->UpdateRect();
	// With right alignment the left offset counts inwards from the right edge: 512 - 10 = 502.
	EXPECT_EQ(v->GetLeft(), 502);

	struct Case { int order; bool enabled; int stage; bool takesPart; };
	// Order -1 takes part in each of the three stages tried, order 50 only in its own, and a
	// disabled viewport does not take part.
	const Case cases[] = {{-1, true, 1, true}, {-1, true, 50, true}, {-1, true, 51, true}, {50, true, 1, false},
		{50, true, 50, true}, {-1, false, 1, false}};
	for (const Case& c : cases)
	{
		v->SetPipelineOrder(c.order);
		v->SetIsEnabled(c.enabled);
		EXPECT_EQ(v->TakesPartIn(c.stage), c.takesPart) << c.order << " " << c.enabled << " " << c.stage;
	}
	v->DisableDeltaTime(true);
	EXPECT_EQ(v->StepFor(0.5), 0.0);
}

TEST(ViewportManagerTest, ApplicationFaceAnswersTheActiveViewport)
{
	RegisterViewportManagerFactory();
	ref_ptr<IViewportManager> host(IViewportManager::Create());
	// The factory is global, so it is cleared as soon as the manager exists.
	IViewportManager::SetFactory(nullptr);
	ASSERT_TRUE(host);
	host->UpdateViewport(200, 100);
	host->SetLayout(0, nullptr, nullptr);
	host->UpdateViewport(200, 100);
	auto* pScene = static_cast<CViewport*>(host->CreateGetViewport(1));
	pScene->SetPosition("_lt", 50, 25, 100, 50);
	float scale[2] = {0.f, 0.f}, offset[2] = {0.f, 0.f};
	// Scale is the viewport's size over the window's, 100 / 200 and 50 / 100; offset is its corner
	// over the window's size, 50 / 200 and 25 / 100. The new position counts without an explicit
	// rectangle update.
	ASSERT_TRUE(host->GetActiveViewportTransform(scale, offset));
	EXPECT_FLOAT_EQ(0.5f, scale[0]);
	EXPECT_FLOAT_EQ(0.5f, scale[1]);
	EXPECT_FLOAT_EQ(0.25f, offset[0]);
	EXPECT_FLOAT_EQ(0.25f, offset[1]);
	host->DrawQuad(); // without a render device nothing is applied
}
