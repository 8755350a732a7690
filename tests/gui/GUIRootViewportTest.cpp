// The root's viewport and UI scale: GUI size from the window size, the minimum and maximum
// screen sizes, layout only on change or force, and window pixels to GUI coordinates.
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"

#include "core/ObjectManager.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	class GUIRootViewportTest : public ::testing::Test
	{
	protected:
		// The root is deleted before the object manager is finalized. m_config is a fixture
		// member, so it is destroyed only after this and the configuration store stays registered
		// during both steps.
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		KelmTest::MapConfig m_config;
	};
}

TEST_F(GUIRootViewportTest, MinimumAndMaximumScreenSizesSetTheScale)
{
	struct Case
	{
		int width, height;
		bool minimum; // else maximum
		float scale;
		int guiWidth, guiHeight;
	};
	// The GUI size is the window size divided by the scale, and both axes share one scale. 200 x
	// 300 at 0.5 gives 400 x 600, and 8192 x 2160 at 2 gives 4096 x 1080. The 800 x 600 rows lie
	// inside both limits and keep a scale of 1.
	const Case cases[] = {
		{800, 600, true, 1.f, 800, 600},
		{800, 600, false, 1.f, 800, 600},
		{200, 300, true, 0.5f, 400, 600},
		{8192, 2160, false, 2.f, 4096, 1080},
		{300, 150, true, 0.5f, 600, 300},
	};
	for (const Case& c : cases)
	{
		// Each row gets its own root, because the scale and the limits live in the root and would
		// carry over into the next row.
		CGUIRoot* root = CGUIRoot::GetInstance();
		root->UpdateViewport(0, 0, c.width, c.height, false);
		// Passing -1 for both sizes keeps the stored limits, and true applies them to the viewport
		// just set.
		if (c.minimum)
			root->SetMinimumScreenSize(-1, -1, true);
		else
			root->SetMaximumScreenSize(-1, -1, true);
		EXPECT_FLOAT_EQ(root->GetUIScalingX(), c.scale) << c.width << "x" << c.height;
		EXPECT_FLOAT_EQ(root->GetUIScalingY(), c.scale) << c.width << "x" << c.height;
		EXPECT_EQ(root->GetGUIState().width, c.guiWidth) << c.width << "x" << c.height;
		EXPECT_EQ(root->GetGUIState().height, c.guiHeight) << c.width << "x" << c.height;
		EXPECT_EQ(root->GetWidth(), c.guiWidth);
		CGUIRoot::DeleteInstance();
	}
}

TEST_F(GUIRootViewportTest, ScreenSizesWithoutRefreshOnlyStoreTheirValues)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	root->UpdateViewport(0, 0, 300, 400, false);
	root->SetMinimumScreenSize(0, 500, false);
	EXPECT_FLOAT_EQ(root->GetUIScalingX(), 1.f);
	EXPECT_EQ(root->GetGUIState().height, 400);
	// the stored minimum height of 500 and the kept width of 400 act on the next refresh
	root->SetMinimumScreenSize(-1, -1, true);
	// The width asks for 300 / 400 = 0.75 and the height for 400 / 500 = 0.8. The smaller scale
	// wins, since only it satisfies both minimums.
	EXPECT_FLOAT_EQ(root->GetUIScalingX(), 0.75f);
	EXPECT_EQ(root->GetGUIState().width, 400);
	// 400 / 0.75 is 533.33, and the expected 534 shows that a fraction is rounded up.
	EXPECT_EQ(root->GetGUIState().height, 534);
}

TEST_F(GUIRootViewportTest, UpdateViewportReportsOnlySizeChangesAndLaysOutOnForce)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIContainer* child = new CGUIContainer();
	// The child fills the root, so its laid out width shows which GUI width the last layout used.
	child->InitObject("fill", "_fi", 0, 0, 0, 0);
	root->AttachGUIElement(nullptr, child);
	auto laidOutWidth = [child] {
		const tagRECT r = child->GetResource()->GetDrawingRects(0);
		return r.right - r.left;
	};
	EXPECT_TRUE(root->UpdateViewport(0, 0, 640, 480, false));
	EXPECT_EQ(laidOutWidth(), 640);
	// the child's drawing rectangle is changed behind the layout's back: only a layout restores it
	const tagRECT small{0, 0, 5, 5};
	child->GetResource()->SetDrawingRects(&small, 0);
	// Only the viewport's origin moves here. That is not a size change, so the call returns false
	// and the altered rectangle stays.
	EXPECT_FALSE(root->UpdateViewport(10, 20, 640, 480, false));
	EXPECT_EQ(laidOutWidth(), 5);
	// Force runs the layout but does not alter the result, which still tells only whether the size
	// changed.
	EXPECT_FALSE(root->UpdateViewport(10, 20, 640, 480, true));
	EXPECT_EQ(laidOutWidth(), 640);
	root->SetUIScale(2.f, 2.f, false, false, true);
	EXPECT_EQ(root->GetGUIState().width, 320);
	EXPECT_EQ(laidOutWidth(), 320);
}

TEST_F(GUIRootViewportTest, WindowPixelsBecomeGUICoordinates)
{
	struct Case
	{
		int left, top;
		float scale;
		int x, y;
		int guiX, guiY;
	};
	// Each coordinate is (pixel - viewport origin) / scale, cut toward zero. With left 10 and
	// scale 0.5, x = 15 gives 5 / 0.5 = 10. The last row tells cutting from rounding down: -3 / 2
	// = -1.5 becomes -1, not -2.
	const Case cases[] = {
		{0, 0, 1.f, 15, 25, 15, 25},
		{10, 20, 1.f, 15, 25, 5, 5},
		{0, 0, 2.f, 15, 25, 7, 12},
		{10, 0, 0.5f, 15, 25, 10, 50},
		{0, 0, 2.f, -3, 1, -1, 0},
	};
	for (const Case& c : cases)
	{
		CGUIRoot* root = CGUIRoot::GetInstance();
		root->SetUIScale(c.scale, c.scale);
		root->UpdateViewport(c.left, c.top, 400, 300, true);
		// TranslateMousePos writes its result over its arguments, so it works on copies of the
		// constant row.
		int x = c.x, y = c.y;
		root->TranslateMousePos(x, y);
		EXPECT_EQ(x, c.guiX) << c.left << " " << c.scale;
		EXPECT_EQ(y, c.guiY) << c.top << " " << c.scale;
		CGUIRoot::DeleteInstance();
	}
}
