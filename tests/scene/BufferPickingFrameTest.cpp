// Buffer picking in the application's frame on SDL's offscreen driver
// (llvmpipe): scripts reach the picking assets through the engine's attribute
// tree and read the frame that was last shown, top-left pixel first.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "assets/world/KelmWorldAsset.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/graph/BufferPicking.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"
#include "renderer/GLEntryPoints.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace KelmEngine;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;

/** Paints the lower half of the window green over the cleared frame. */
int PaintLowerBand(lua_State*)
{
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 0, kWidth, kHeight / 2);
	glClearColor(0.f, 1.f, 0.f, 1.f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
	return 0;
}

class BufferPickingFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "buffer_picking_frame"; }
	void SetUp() override
	{
		SceneAppFrameTest::SetUp();
		if (HasFatalFailure())
			return;
		lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
		lua_pushcfunction(L, PaintLowerBand);
		lua_setglobal(L, "paint_lower_band");
		// a red clear colour on top, green drawn over the lower half at the end of the frame
		CSceneObject* scene = CSceneObject::GetInstance();
		ASSERT_NE(scene, nullptr);
		scene->EnableScene(false);
		scene->SetBackGroundColor(LinearColor(1.f, 0.f, 0.f, 1.f));
		auto* manager = dynamic_cast<CViewportManager*>(CGlobals::GetViewportManager()->GetAttributeObject());
		ASSERT_NE(manager, nullptr);
		CViewport* viewport = manager->CreateGetViewPort(1);
		viewport->SetPipelineOrder(51);
		viewport->SetRenderScript("paint_lower_band()");
	}

	/** Runs the script and returns the global's number. */
	double Run(const std::string& code, const char* result)
	{
		QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
		state->DoString(code.c_str(), (int)code.size(), nullptr, true);
		lua_State* L = state->GetLuaState();
		lua_getglobal(L, result);
		const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -12345.0;
		lua_pop(L, 1);
		return v;
	}

	/** The clear colour as the frame holds it: red with the clear alpha 0, or opaque
	 * where the window keeps no alpha. */
	static uint32_t Red() { return AlphaOfFrame() | 0x00FF0000u; }
	/** The band is drawn opaque. */
	static uint32_t Green() { return 0xFF00FF00u; }
	static uint32_t AlphaOfFrame()
	{
		GLint bits = 0;
		glGetIntegerv(GL_ALPHA_BITS, &bits);
		return bits > 0 ? 0u : 0xFF000000u;
	}

	static constexpr const char* kPickScript = R"LUA(
local p = KelmEngine.GetAttributeObject():GetChild("BufferPicking")
p:SetField("PickLeftTop", {pick_left, pick_top})
p:SetField("PickWidthHeight", {pick_width, pick_height})
p:SetField("PickIndex", pick_index)
pick_count = p:GetField("PickingCount", -1)
pick_id = p:GetField("PickingID", -1)
)LUA";

	struct PickResult
	{
		double count;
		double id;
	};
	PickResult PickInScript(double left, double top, double width, double height, int index)
	{
		const std::string setup = "pick_left, pick_top, pick_width, pick_height, pick_index = " + std::to_string(left) + ", " +
			std::to_string(top) + ", " + std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(index) + "\n";
		const double count = Run(setup + kPickScript, "pick_count");
		return {count, Run("", "pick_id")};
	}
};
} // namespace

TEST_F(BufferPickingFrameTest, ScriptPicksTheFrameLastShown)
{
	// a new asset has the empty rectangle; it reads nothing until a frame is drawn
	EXPECT_EQ(Run(R"LUA(
local p = KelmEngine.GetAttributeObject():GetChild("BufferPicking")
empty_count = p:GetField("PickingCount", -1) + p:GetField("PickingID", -1) + p:GetChildCount()
local overlay = KelmEngine.GetAttributeObject():GetChild("OverlayPicking")
if not overlay:IsValid() or overlay:GetField("Viewport", 0) ~= -1 then empty_count = -1 end
)LUA", "empty_count"), 0.0);
	ASSERT_TRUE(RenderFrame());
	ASSERT_TRUE(RenderFrame());

	struct Case
	{
		const char* what;
		double left, top, width, height;
		int index;
		double count;
		uint32_t id;
	};
	const std::vector<Case> cases = {
		{"top-left 3 x 2, first result", 0, 0, 3, 2, 0, 6, Red()},
		{"top-left 3 x 2, last result", 0, 0, 3, 2, 5, 6, Red()},
		{"pick index -1 reads nothing", 0, 0, 3, 2, -1, 6, 0},
		{"pick index past the results", 0, 0, 3, 2, 6, 6, 0},
		{"lower band", 10, kHeight - 2, 2, 2, 3, 4, Green()},
		{"across the bands: top row red", 0, kHeight / 2 - 1, 1, 2, 0, 2, Red()},
		{"across the bands: bottom row green", 0, kHeight / 2 - 1, 1, 2, 1, 2, Green()},
		{"cut at the right and bottom edges", kWidth - 2, kHeight - 1, 5, 5, 1, 2, Green()},
		{"cut at the left and top edges", -3, -3, 5, 5, 0, 4, Red()},
		{"1e9 x 1e9 is cut to the frame", 0, 0, 1e9, 1e9, 0, (double)kWidth * kHeight, Red()},
		{"outside the frame", kWidth, 0, 4, 4, 0, 0, 0},
		{"empty rectangle", 5, 5, 0, 3, 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const PickResult r = PickInScript(c.left, c.top, c.width, c.height, c.index);
		EXPECT_EQ(r.count, c.count);
		EXPECT_EQ((uint32_t)r.id, c.id);
	}
}

TEST_F(BufferPickingFrameTest, BackbufferHasNoRenderTargetAndReadsTheShownFrameAfterTheSwap)
{
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("backbuffer"));
	ASSERT_NE(picking, nullptr);
	ASSERT_TRUE(RenderFrame());
	// the window is read after the frame was shown; the result is still the shown frame
	EXPECT_EQ(picking->Pick(0, 0), Red());
	EXPECT_EQ(picking->Pick(0, kHeight - 1), Green());
	EXPECT_EQ(picking->GetChildAttributeObjectCount(), 0);
	EXPECT_EQ(picking->GetChildAttributeObject("rendertarget"), nullptr);
	EXPECT_EQ(picking->CreateGetRenderTarget(true), nullptr);
	EXPECT_EQ(CSceneObject::GetInstance()->FindObjectByNameAndType("backbuffer", "CRenderTarget"), nullptr);
	// each rendered frame marks the result dirty
	picking->SetPickLeftTop(Vector2(0, 0));
	picking->SetPickWidthHeight(Vector2(1, 1));
	EXPECT_EQ(picking->GetPickingCount(), 1);
	EXPECT_FALSE(picking->IsResultDirty());
	ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(picking->IsResultDirty());
}

namespace
{
/** The sizes (width x height) of the GL read-backs while it is installed. */
std::vector<std::string>* g_reads = nullptr;
void (*g_realReadPixels)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) = nullptr;

void CountingReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* data)
{
	g_reads->push_back(std::to_string(width) + "x" + std::to_string(height));
	g_realReadPixels(x, y, width, height, format, type, data);
}

struct ReadPixelsCounter
{
	ReadPixelsCounter()
	{
		g_reads = &reads;
		g_realReadPixels = GLApi().ReadPixels;
		GLApi().ReadPixels = &CountingReadPixels;
	}
	~ReadPixelsCounter()
	{
		GLApi().ReadPixels = g_realReadPixels;
		g_reads = nullptr;
	}
	std::vector<std::string> Take() { return std::exchange(reads, {}); }
	std::vector<std::string> reads;
};
} // namespace

// The window is read back whole only at the end of a frame that follows a
// pick; a pick with no such copy reads its rectangle from the window itself.
TEST_F(BufferPickingFrameTest, TheFrameIsReadBackOnlyWhilePicksArePending)
{
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("backbuffer"));
	ASSERT_NE(picking, nullptr);
	ReadPixelsCounter counter;
	const std::string whole = std::to_string(kWidth) + "x" + std::to_string(kHeight);
	struct Step
	{
		const char* what;
		bool render;
		std::vector<std::string> reads;
	};
	const std::vector<Step> steps = {
		{"frames without a pick read nothing", true, {}},
		{"a first pick reads its rectangle", false, {"1x1"}},
		{"the frame after it is kept", true, {whole}},
		{"a pick then reads the kept frame", false, {}},
		{"the frame after a pick on the kept frame is kept", true, {whole}},
		{"a frame nobody picked after is not", true, {}},
		{"and a pick reads the window again", false, {"1x1"}},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.what);
		if (step.render)
		{
			ASSERT_TRUE(RenderFrame());
		}
		else
			EXPECT_EQ(picking->Pick(0, kHeight - 1), Green());
		EXPECT_EQ(counter.Take(), step.reads);
	}
}

TEST_F(BufferPickingFrameTest, NamedAssetReadsItsClearedRenderTarget)
{
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("pick_items"));
	ASSERT_NE(picking, nullptr);
	auto* target = dynamic_cast<CRenderTarget*>(picking->GetChildAttributeObject("rendertarget"));
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(CSceneObject::GetInstance()->FindObjectByNameAndType("pick_items", "CRenderTarget"), target);
	EXPECT_EQ(target->GetLifeTime(), -1);
	EXPECT_FALSE(target->IsVisible());
	ASSERT_TRUE(RenderFrame());
	// the target is cleared to transparent black before its items are drawn
	const QRect rect(10, 20, 12, 21);
	EXPECT_EQ(picking->Pick(rect), 6);
	EXPECT_EQ(picking->GetPickingID(0), 0u);
	EXPECT_EQ(picking->GetPickingID(5), 0u);
}

namespace
{
/** A GUI root that only reports a UI scaling of 2 on both axes. */
class ScaledGUIRoot : public IGUIRoot
{
public:
	PendingScriptList& GetScripts() override { return m_scripts; }
	float GetUIScalingX() override { return 2.f; }
	float GetUIScalingY() override { return 2.f; }

private:
	PendingScriptList m_scripts;
};

class ScaledBufferPickingFrameTest : public BufferPickingFrameTest
{
protected:
	void SetUp() override
	{
		IGUIRoot::SetFactory([]() -> IGUIRoot* { return new ScaledGUIRoot(); });
		BufferPickingFrameTest::SetUp();
	}
	void TearDown() override
	{
		BufferPickingFrameTest::TearDown();
		IGUIRoot::SetFactory(nullptr);
	}
};
} // namespace

TEST_F(ScaledBufferPickingFrameTest, GUIRectanglesReadDevicePixels)
{
	ASSERT_NE(CGlobals::GetGUI(), nullptr);
	ASSERT_EQ(CGlobals::GetGUI()->GetUIScalingX(), 2.f);
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("backbuffer"));
	ASSERT_NE(picking, nullptr);
	ASSERT_TRUE(RenderFrame());
	// GUI (10, 20) size 3 x 2 is the device rectangle (20, 40) size 6 x 4
	EXPECT_EQ(picking->Pick(QRect(10, 20, 12, 21)), 24);
	// GUI (0, 89) size 1 x 2 reads device rows 178 to 181, across the bands
	ASSERT_EQ(picking->Pick(QRect(0, 89, 0, 90)), 8);
	EXPECT_EQ(picking->GetPickingID(0), Red());
	EXPECT_EQ(picking->GetPickingID(3), Red());
	EXPECT_EQ(picking->GetPickingID(4), Green());
	EXPECT_EQ(picking->GetPickingID(7), Green());
}
