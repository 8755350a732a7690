// Head-on display drawing against a recording GUI: distance scaling and fade,
// the 2D and 3D passes, one begin and end of painting per pass, and the shared
// text control given back its scaling and colour mask after each slot.
#include "scene/SceneState.h"
#include "scene/object/HeadOn3D.h"
#include "scene/object/HeadOnDisplayDrawing.h"
#include "tests/scene/RecordingHeadOnUI.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
using KelmTest::RecordingHeadOnUI;

/** An object whose slot 0 text's anchor lies at the given distance along x from the origin. */
ref_ptr<KelmTest::CTestSceneObject> TextAt(float distance, const char* text = "name")
{
	ref_ptr<KelmTest::CTestSceneObject> obj(new KelmTest::CTestSceneObject("labelled"));
	obj->SetHeadOnText(text, 0);
	obj->SetHeadOnUseGlobal3DScaling(false, 0);
	obj->SetPosition(DVector3(distance, -0.1 - obj->GetHeight(), 0.0));
	return obj;
}
} // namespace

TEST(HeadOnDisplayDrawing, DistanceScaleAndFade)
{
	struct Case
	{
		float distance;
		float fade;
		float scale;
		float alpha;
	};
	const std::vector<Case> cases = {
		{10.f, 0.25f, 1.f, 1.f},
		{15.f, 0.25f, 1.f, 1.f},
		{32.5f, 0.25f, 0.75f, 1.f},
		{45.625f, 0.25f, 0.5625f, 0.5f},
		{60.f, 0.25f, 0.5f, 0.f},
		{60.f, 1.f, 0.5f, 1.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.distance << " fade " << c.fade);
		HeadOn3DData settings;
		settings.m_fAlphaFadePercentage = c.fade;
		const HeadOnDistanceScale fit = ComputeHeadOnDistanceScale(settings, c.distance * c.distance);
		EXPECT_NEAR(fit.scale, c.scale, 1e-5f);
		EXPECT_NEAR(fit.alpha, c.alpha, 1e-5f);

		// the same through the 2D pass: drawn scaled and faded, then restored
		RecordingHeadOnUI ui;
		auto obj = TextAt(c.distance);
		obj->SetHeadOnAlphaFadePercentage(c.fade, 0);
		SceneState state;
		int count = 0;
		IObject* shared = nullptr;
		ASSERT_TRUE(DrawHeadOnUI(obj.get(), count, &state, &shared, true, false, false));
		EXPECT_EQ(count, 1);
		const bool drawn = c.alpha > 0.f;
		EXPECT_EQ(ui.calls.back(), drawn ? "screen name" : "shared");
		if (drawn)
		{
			EXPECT_NEAR(ui.drawnScale, 2.f * c.scale, 1e-5f);
			EXPECT_EQ(ui.drawnMask, c.alpha < 1.f ? ((uint32_t)(255 * c.alpha) << 24 | 0x00FFFFFFu) : 0xFFFFFFFFu);
		}
		EXPECT_EQ(ui.scaling.x, 2.f);
		EXPECT_EQ(ui.scaling.y, 2.f);
		EXPECT_EQ(ui.mask, 0xFFFFFFFFu);
		EXPECT_NEAR(ui.point.x, c.distance, 1e-4f);
		EXPECT_NEAR(ui.point.y, 0.f, 1e-5f);
	}
}

TEST(HeadOnDisplayDrawing, PassesBeginOnceAndEndOnlyWhenSomethingWasDrawn)
{
	RecordingHeadOnUI ui;
	auto first = TextAt(5.f, "first");
	auto second = TextAt(6.f, "second");
	// slot 0 with a 3D facing puts the object in the 3D pass, even when only slot 1 has text
	ref_ptr<KelmTest::CTestSceneObject> facing(new KelmTest::CTestSceneObject("facing"));
	facing->SetHeadOn3DFacing(0.f, 0);
	facing->SetHeadOnText("upright", 1);
	// an empty text with a template naming no control draws nothing
	ref_ptr<KelmTest::CTestSceneObject> empty(new KelmTest::CTestSceneObject("empty"));
	empty->SetHeadOnUITemplateName("missing", 0);

	SceneState state;
	IObject* shared = nullptr;
	int count = 0;
	for (CBaseObject* obj : {(CBaseObject*)first.get(), (CBaseObject*)facing.get(), (CBaseObject*)empty.get(), (CBaseObject*)second.get()})
		ASSERT_TRUE(DrawHeadOnUI(obj, count, &state, &shared, true, false, false));
	EXPECT_FALSE(DrawHeadOnUI(nullptr, count, &state, &shared, true, false, false));
	EXPECT_EQ(count, 2);
	EXPECT_EQ(ui.calls, (std::vector<std::string>{"begin 2d", "shared", "screen first", "screen second", "end"}));

	ui.calls.clear();
	count = 0;
	for (CBaseObject* obj : {(CBaseObject*)first.get(), (CBaseObject*)facing.get()})
		ASSERT_TRUE(DrawHeadOnUI(obj, count, &state, &shared, true, true, false));
	EXPECT_FALSE(DrawHeadOnUI(nullptr, count, &state, &shared, true, true, false));
	EXPECT_EQ(ui.calls, (std::vector<std::string>{"begin 3d", "world upright", "end"}));
	// 3D: one GUI pixel is max scaling hundredths of a unit, moved by the slot offset
	EXPECT_FLOAT_EQ(ui.world._11, 0.01f);
	EXPECT_FLOAT_EQ(ui.world._22, 0.01f);
	EXPECT_FLOAT_EQ(ui.world.getTrans().y, 0.1f);

	// a pass with nothing drawn does not end painting
	ui.calls.clear();
	count = 0;
	ASSERT_TRUE(DrawHeadOnUI(empty.get(), count, &state, &shared, true, false, false));
	EXPECT_FALSE(DrawHeadOnUI(nullptr, count, &state, &shared, true, false, false));
	EXPECT_TRUE(ui.calls.empty());
}

TEST(HeadOnDisplayDrawing, FailuresStopThePass)
{
	struct Case
	{
		const char* what;
		bool canBegin;
		bool hasShared;
		int count;
	};
	const std::vector<Case> cases = {
		{"painting cannot begin", false, true, 0},
		{"the shared text control cannot be made", true, false, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RecordingHeadOnUI ui;
		ui.canBegin = c.canBegin;
		if (!c.hasShared)
			ui.sharedText = nullptr;
		auto obj = TextAt(5.f);
		SceneState state;
		IObject* shared = nullptr;
		int count = 0;
		EXPECT_FALSE(DrawHeadOnUI(obj.get(), count, &state, &shared, true, false, false));
		EXPECT_EQ(count, c.count);
		EXPECT_EQ(shared, nullptr);
	}
}
