// Head-on displays in the application's frame on SDL's offscreen driver
// (llvmpipe): the scene's head-on pass draws a character's name and a GUI
// template through the GUI just above the character, and picking targets draw
// through the current camera; overlay picking prepares the scene again.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUIBase.h"
#include "gui/GUIHeadOnDisplay.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"
#include "gui/GUIRootFace.h"
#include "math/MatrixFunctions.h"
#include "painter/PainterLayer.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/graph/BufferPicking.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/effects/OverlayObject.h"
#include "tests/support/LeakCheckAtExit.h"
#include "gui/GUIButton.h"
#include "core/AttributesManager.h"
#include "scene/graph/PostRenderObject.h"
#include "app/EventBinding.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "tests/OpenGLWrapper/FontTestPaths.h"
#include "tests/painter/PainterGLSupport.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;

/** A character that draws nothing itself: only its head-on display reaches the frame. */
class QuietCharacter : public KelmTest::CTestSceneObject
{
public:
	explicit QuietCharacter(const char* sName) : CTestSceneObject(sName) { SetMyType(_Biped); }
	bool IsGlobal() override { return true; }
	int Draw(SceneState* pState) override
	{
		// models drawn with the characters hand their translucent faces to the scene's face groups
		drawnSortingFaces = pState != nullptr && pState->m_bSortTranslucentFaces;
		return 0;
	}
	bool drawnSortingFaces = false;
};

/** An overlay of the scene effects: it joins the blended overlay list as it is prepared. */
class OverlayObject : public KelmTest::CTestSceneObject
{
public:
	explicit OverlayObject(const char* sName) : CTestSceneObject(sName) {}
	int PrepareRender(CBaseCamera*, SceneState* pState) override
	{
		pState->m_BlendedOverlayList.emplace_back(this, 1.f);
		return 0;
	}
	int Draw(SceneState*) override { return 0; }
};

class HeadOnDisplayFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "head_on_frame"; }
	void SetUp() override
	{
		// under CTest on a loaded machine the sanitizer runtime's tracer failed at
		// this program's exit, after its tests had passed
		KelmTest::SkipLeakCheckAtExit();
		RegisterPainterLayer();
		RegisterGUILayer();
		RegisterGUIHeadOnDisplay();
		SceneAppFrameTest::SetUp();
		if (HasFatalFailure())
			return;
		// the System face, where relative file names are looked up first
		std::filesystem::create_directories(writableDir + "fonts");
		std::filesystem::copy_file(KelmTest::DroidSansFallbackFull(), writableDir + "fonts/DroidSansFallback.ttf",
			std::filesystem::copy_options::overwrite_existing);
		scene = CSceneObject::GetInstance();
		ASSERT_NE(scene, nullptr);
		scene->SetBackGroundColor(LinearColor(0.f, 0.f, 0.f, 1.f));
		// the frame clears in the fog colour, which each frame takes from the sun times this factor
		scene->SetFogColorFactor(LinearColor(0.f, 0.f, 0.f, 1.f));
		scene->ShowHeadOnDisplay(true);
		scene->EnableScene(true);
		hero = new QuietCharacter("hero");
		hero->SetPosition(DVector3(10.0, 0.0, 20.0));
		hero->SetBoundingBox(1.f, 2.f, 1.f, 0.f);
		hero->SetHeadOnText("hero", 0);
		hero->SetHeadOnTextColor(0xFF00FF00u, 0);
		// slot 1: a GUI control drawn as it is, 20 x 12 with its corner 10 left of and 20 above the anchor
		tag = new CGUIContainer();
		tag->InitObject("name_tag", "_lt", -10, -20, 20, 12);
		CGUIRoot::GetInstance()->AttachGUIElement(nullptr, tag);
		tag->SetVisible(false);
		hero->SetHeadOnUITemplateName("name_tag", 1);
		scene->AttachObject(hero.get());
		scene->GetTileRoot()->GetTileByPoint(10.f, 20.f)->AddVisitor(hero.get(), true);
		scene->SetCurrentPlayer(hero.get());
	}
	void TearDown() override
	{
		hero.reset();
		SceneAppFrameTest::TearDown();
		UnregisterGUIHeadOnDisplay();
		IGUIRoot::SetFactory(nullptr);
	}

	/** The render-coordinate point on the window in pixels, through the scene's camera. */
	Vector3 OnScreen(const DVector3& vWorld)
	{
		CBaseCamera* camera = scene->GetCurrentCamera();
		const Vector3 v(vWorld - scene->GetRenderOrigin());
		KelmViewport viewport{0, 0, (uint32_t)kWidth, (uint32_t)kHeight, 0.f, 1.f};
		const Matrix4 world = Matrix4::IDENTITY;
		Vector3 out;
		KelmVec3Project(&out, &v, &viewport, &camera->GetProjMatrix(), &camera->GetViewMatrix(), &world);
		return out;
	}

	CSceneObject* scene = nullptr;
	ref_ptr<QuietCharacter> hero;
	CGUIContainer* tag = nullptr;
};
} // namespace

TEST_F(HeadOnDisplayFrameTest, CharacterDisplaysArePlacedJustAboveItsHead)
{
	// the first frame sizes the GUI viewport, which resets the GUI's scale; a scale set after it stays
	ASSERT_TRUE(RenderFrame());
	CGUIRoot::GetInstance()->SetUIScale(2.f, 2.f);
	for (int i = 0; i < 2; ++i)
		ASSERT_TRUE(RenderFrame());
	ASSERT_NE(scene->GetCurrentCamera(), nullptr);
	const Vector3 head = OnScreen(hero->GetPosition() + DVector3(0.0, hero->GetHeight() + 0.1, 0.0));
	const Vector3 feet = OnScreen(hero->GetPosition());
	SCOPED_TRACE(testing::Message() << "head at " << head.x << ", " << head.y << "; feet at " << feet.x << ", " << feet.y);
	ASSERT_GT(head.y, 0.f);
	ASSERT_LT(head.y, feet.y);

	// slot 0 shows its text in the shared control, slot 1 its template; both at the head
	CGUIBase* shared = CGUIRoot::GetInstance()->GetUIObject("_HeadOnDisplayText_");
	ASSERT_NE(shared, nullptr);
	for (CGUIBase* control : {shared, static_cast<CGUIBase*>(tag)})
	{
		const CGUIPosition* position = control->GetPosition();
		EXPECT_EQ(position->relativeTo, CGUIPosition::RelativeTo3DObject);
		EXPECT_NEAR(position->pos3D.x, head.x, 0.5f);
		EXPECT_NEAR(position->pos3D.y, head.y, 0.5f);
		EXPECT_GT(position->pos3D.z, 0.f);
		EXPECT_LT(position->pos3D.z, 1.f);
	}
	std::string text;
	shared->GetTextA(text);
	EXPECT_EQ(text, "hero");
	EXPECT_FALSE(shared->GetVisible());
	GUIFontElement* font = shared->GetFontElement("text");
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(static_cast<uint32_t>(Color(font->color)), 0xFF00FF00u);
	EXPECT_EQ(font->format, 257u);
	// the control's scaling and the GUI's scale are given back after the pass
	Vector2 scaling;
	shared->GetScaling(&scaling);
	EXPECT_EQ(scaling.x, 1.f);
	float sx = 0.f, sy = 0.f;
	CGUIRoot::GetInstance()->GetUIScale(&sx, &sy);
	EXPECT_EQ(sx, 2.f);

	// the frame's lists: the character's two slots are not solid
	EXPECT_EQ(scene->RenderHeadOnDisplay(0), 2);
	EXPECT_EQ(scene->RenderHeadOnDisplay(3), 0);
	hero->SetHeadOnSolid(true, 0);
	EXPECT_EQ(scene->RenderHeadOnDisplay(3), 0) << "characters show solid displays in 3D only";
	hero->SetHeadOnSolid(false, 0);
	scene->ShowHeadOnDisplay(false);
	EXPECT_EQ(scene->RenderHeadOnDisplay(0), 0);
}

namespace
{
/** What the paint script of a picking target saw of the transforms. */
size_t g_viewDepth = 0;
Matrix4 g_viewTop;
int g_pipeline = -1;

int RecordTransforms(lua_State*)
{
	std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
	g_viewDepth = view.size();
	g_viewTop = view.empty() ? Matrix4::IDENTITY : view.back();
	g_pipeline = CSceneObject::GetInstance()->GetSceneState()->GetCurrentRenderPipeline();
	return 0;
}
} // namespace

TEST_F(HeadOnDisplayFrameTest, PickingTargetsDrawThroughTheCurrentCamera)
{
	ASSERT_TRUE(RenderFrame());
	CBaseCamera* camera = scene->GetCurrentCamera();
	ASSERT_NE(camera, nullptr);
	lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
	lua_pushcfunction(L, RecordTransforms);
	lua_setglobal(L, "record_transforms");

	// a named target paints its items with the camera's view pushed, at the picking pipeline
	auto* named = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("pick_items"));
	ASSERT_NE(named, nullptr);
	CRenderTarget* target = named->CreateGetRenderTarget(true);
	ASSERT_NE(target, nullptr);
	target->AddScriptCallback(CRenderTarget::PaintCallbackEvent, ";record_transforms()");
	target->SetDirty(true);
	const size_t depth = CGlobals::GetViewMatrixStack().size();
	EXPECT_EQ(named->Pick(QRect(0, 0, 2, 1)), 6);
	EXPECT_GT(g_viewDepth, depth);
	EXPECT_TRUE(g_viewTop == camera->GetViewMatrix());
	EXPECT_EQ(g_pipeline, kPickingPipeline);
	EXPECT_EQ(CGlobals::GetViewMatrixStack().size(), depth) << "the transforms are popped after the pick";
	EXPECT_NE(scene->GetSceneState()->GetCurrentRenderPipeline(), kPickingPipeline);
	EXPECT_FALSE(target->IsDirty());

	// the overlay prepares the scene again and reads its own target, the size of the main viewport
	ref_ptr<OverlayObject> overlay(new OverlayObject("overlay_item"));
	overlay->SetPosition(DVector3(10.0, 0.0, 20.0));
	overlay->SetHeadOnUITemplateName("name_tag", 0);
	overlay->SetHeadOn3DFacing(0.f, 0);
	scene->AttachObject(overlay.get());
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("overlay"));
	ASSERT_NE(picking, nullptr);
	picking->SetPickLeftTop(Vector2(0, 0));
	picking->SetPickWidthHeight(Vector2(3, 2));
	EXPECT_EQ(picking->GetPickingCount(), 6);
	EXPECT_EQ(picking->GetPickingID(0), 0u) << "cleared to transparent black";
	auto* overlayTarget = dynamic_cast<CRenderTarget*>(picking->GetChildAttributeObject("rendertarget"));
	ASSERT_NE(overlayTarget, nullptr);
	EXPECT_EQ(overlayTarget->GetRenderTargetSize().x, (float)kWidth);
	EXPECT_EQ(overlayTarget->GetRenderTargetSize().y, (float)kHeight);
	EXPECT_EQ(scene->GetSceneState()->m_BlendedOverlayList.size(), 1u) << "prepared for the pick";
	scene->DetachObject(overlay.get());
}

namespace
{
/** The pixels of the frame last shown in the rectangle that the test accepts. */
template <class Accept>
int CountPixels(CBufferPicking* picking, int left, int top, int width, int height, Accept accept)
{
	const int n = picking->Pick(QRect(left, top, left + width - 1, top + height - 1));
	int count = 0;
	for (int i = 0; i < n; ++i)
		if (accept(picking->GetPickingID(i)))
			++count;
	return count;
}
bool IsRed(uint32_t v) { return ((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) < 0x40; }
bool IsLight(uint32_t v) { return ((v >> 16) & 0xFF) > 0x80 && ((v >> 8) & 0xFF) > 0x80 && (v & 0xFF) > 0x80; }
} // namespace

TEST_F(HeadOnDisplayFrameTest, DisplaysAreDrawnJustAboveTheHead)
{
	// the template control is a red 20 x 12 box; the name is white
	std::vector<uint8_t> texels;
	for (int i = 0; i < 16; ++i)
		texels.insert(texels.end(), {255, 0, 0, 255});
	auto* red = new KelmTest::PixelTexture(texels, 4, 4);
	red->addref();
	tag->GetResource()->GetTextureElement(0)->SetElement(red, nullptr, 0xffffffff);
	hero->SetHeadOnText("HHHHHHHHHHHH", 0);
	hero->SetHeadOnTextColor(0xFFFFFFFF, 0);
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("backbuffer"));
	ASSERT_NE(picking, nullptr);
	for (int i = 0; i < 3; ++i)
		ASSERT_TRUE(RenderFrame());
	const Vector3 head = OnScreen(hero->GetPosition() + DVector3(0.0, hero->GetHeight() + 0.1, 0.0));
	const int x = (int)(head.x + 0.5f), y = (int)(head.y + 0.5f);
	SCOPED_TRACE(testing::Message() << "head at " << x << ", " << y);
	ASSERT_GT(y, 30);

	// the box: 10 left of the anchor to 10 right, 20 above it to 8 above
	EXPECT_GE(CountPixels(picking, x - 8, y - 18, 16, 8, IsRed), 16 * 8);
	EXPECT_LE(CountPixels(picking, 0, 0, kWidth, kHeight, IsRed), 22 * 14) << "red nowhere else";
	EXPECT_EQ(CountPixels(picking, 0, y - 7, kWidth, kHeight - (y - 7), IsRed), 0) << "nothing of it at or below the head";
	// the name: centred on the anchor in the same band, wider than the box
	EXPECT_GT(CountPixels(picking, x - 100, y - 21, 85, 15, IsLight), 10) << "left of the box";
	EXPECT_GT(CountPixels(picking, x + 15, y - 21, 85, 15, IsLight), 10) << "right of the box";
	EXPECT_EQ(CountPixels(picking, 0, y + 1, kWidth, kHeight - y - 1, IsLight), 0) << "nothing below the head";
	EXPECT_EQ(CountPixels(picking, 0, 0, kWidth, y - 24, IsLight), 0) << "nothing far above it";

	// switched off, the next frame shows neither
	scene->ShowHeadOnDisplay(false);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(CountPixels(picking, 0, 0, kWidth, kHeight, IsRed) + CountPixels(picking, 0, 0, kWidth, kHeight, IsLight), 0);
	red->Release();
}
TEST_F(HeadOnDisplayFrameTest, OverlayPickingReadsTheOverlaysWorldDisplays)
{
	// an overlay whose display is the red template drawn as a world sprite (3D facing), 10 times larger
	std::vector<uint8_t> texels;
	for (int i = 0; i < 16; ++i)
		texels.insert(texels.end(), {255, 0, 0, 255});
	auto* red = new KelmTest::PixelTexture(texels, 4, 4);
	red->addref();
	tag->GetResource()->GetTextureElement(0)->SetElement(red, nullptr, 0xffffffff);
	hero->SetHeadOnUITemplateName("", 1);
	ref_ptr<OverlayObject> overlay(new OverlayObject("overlay_item"));
	overlay->SetPosition(DVector3(10.0, 1.0, 20.0));
	overlay->SetHeadOnUITemplateName("name_tag", 0);
	overlay->SetHeadOn3DFacing(0.f, 0);
	overlay->SetHeadOnMaxUIScaling(10.f, 0);
	scene->AttachObject(overlay.get());
	ASSERT_TRUE(RenderFrame());
	const Vector3 at = OnScreen(overlay->GetPosition());
	SCOPED_TRACE(testing::Message() << "overlay at " << at.x << ", " << at.y);

	// the whole target: the sprite, centred on the anchor's column, above the anchor
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("overlay"));
	ASSERT_NE(picking, nullptr);
	const size_t depth = CGlobals::GetViewMatrixStack().size();
	const int n = picking->Pick(QRect(0, 0, kWidth - 1, kHeight - 1));
	ASSERT_EQ(n, kWidth * kHeight);
	EXPECT_EQ(CGlobals::GetViewMatrixStack().size(), depth) << "the pick leaves the transforms as they were";
	int reds = 0, others = 0, left = kWidth, right = -1, top = kHeight, bottom = -1;
	for (int i = 0; i < n; ++i)
	{
		const uint32_t v = picking->GetPickingID(i);
		if (!IsRed(v))
		{
			others += v != 0 ? 1 : 0;
			continue;
		}
		++reds;
		left = std::min(left, i % kWidth);
		right = std::max(right, i % kWidth);
		top = std::min(top, i / kWidth);
		bottom = std::max(bottom, i / kWidth);
	}
	EXPECT_GT(reds, 500);
	EXPECT_EQ(others, 0) << "nothing else is drawn for the overlay pick";
	EXPECT_NEAR((left + right) / 2.f, at.x, 3.f);
	EXPECT_LT(bottom, at.y);

	// a script reads the pixel at the sprite's centre through the engine's "OverlayPicking" row
	const std::string script = "local p = KelmEngine.GetAttributeObject():GetChild(\"OverlayPicking\")\n"
		"p:SetField(\"PickLeftTop\", {" + std::to_string((left + right) / 2) + ", " + std::to_string((top + bottom) / 2) + "})\n"
		"p:SetField(\"PickWidthHeight\", {1, 1})\n"
		"p:SetField(\"PickIndex\", 0)\n"
		"overlay_id = p:GetField(\"PickingID\", 0)\n";
	QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
	state->DoString(script.c_str(), (int)script.size(), nullptr, true);
	lua_State* L = state->GetLuaState();
	lua_getglobal(L, "overlay_id");
	EXPECT_TRUE(IsRed((uint32_t)lua_tonumber(L, -1)));
	lua_pop(L, 1);
	scene->DetachObject(overlay.get());
	red->Release();
}

TEST_F(HeadOnDisplayFrameTest, CharactersAreDrawnWhileTheSceneSortsTranslucentFaces)
{
	for (int i = 0; i < 2; ++i)
		ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(hero->drawnSortingFaces);
	// the blended meshes after them, and everything after the frame, draw their faces themselves
	EXPECT_FALSE(scene->GetSceneState()->m_bSortTranslucentFaces);
}

TEST_F(HeadOnDisplayFrameTest, HeadOnDisplaysProjectWithTheViewProjectionOfTheSceneBeingDrawn)
{
	ASSERT_TRUE(RenderFrame());
	IGUIRoot* gui = CGlobals::GetGUI();
	ASSERT_NE(gui, nullptr);
	CBaseCamera* camera = scene->GetCurrentCamera();
	ASSERT_NE(camera, nullptr);
	Matrix4 rootViewProj;
	ASSERT_TRUE(gui->GetViewProjMatrix(rootViewProj)) << "the root scene's preparation stores its camera's";
	EXPECT_EQ(rootViewProj, camera->GetViewMatrix() * camera->GetProjMatrix());

	// a mini scene graph whose camera at (0, 0, -10) looks at the origin, holding one
	// object with a head-on text just right of the centre
	CMiniSceneGraph* graph = scene->GetMiniSceneGraph("head_on_graph");
	graph->SetRenderTargetSize(64, 64);
	graph->EnableCamera(true);
	graph->CameraSetLookAtPos(0.f, 0.f, 0.f);
	graph->CameraSetEyePosByAngle(0.f, 0.f, 10.f);
	graph->GetCamera()->FrameMove(0.f);
	graph->GetCamera()->UpdateFrustum();
	graph->ShowHeadOnDisplay(true);
	ref_ptr<KelmTest::CTestSceneObject> sign(new KelmTest::CTestSceneObject("sign"));
	sign->SetPosition(DVector3(1.0, 0.0, 0.0));
	sign->SetBoundingBox(1.f, 1.f, 1.f, 0.f);
	sign->SetHeadOnText("sign", 0);
	graph->AddChild(sign.get());
	graph->Draw(0.f);
	EXPECT_EQ(graph->RenderHeadOnDisplay(), 1);

	// the shared text control was placed through the graph's camera, not the root's
	CGUIBase* shared = CGUIRoot::GetInstance()->GetUIObject("_HeadOnDisplayText_");
	ASSERT_NE(shared, nullptr);
	CBaseCamera* graphCamera = graph->GetCamera();
	const Vector3 anchor = Vector3(sign->GetPosition() - graph->GetRenderOrigin()) + Vector3(0.f, sign->GetHeight() + 0.1f, 0.f); // the slot's default offset
	KelmViewport viewport = CGlobals::GetRenderDevice()->GetViewport();
	viewport.MinZ = 0.f;
	viewport.MaxZ = 1.f;
	const Matrix4 identity = Matrix4::IDENTITY;
	Vector3 expected;
	KelmVec3Project(&expected, &anchor, &viewport, &graphCamera->GetProjMatrix(), &graphCamera->GetViewMatrix(), &identity);
	EXPECT_NEAR(shared->GetPosition()->pos3D.x, expected.x, 0.5f);
	EXPECT_NEAR(shared->GetPosition()->pos3D.y, expected.y, 0.5f);

	// and the root's matrix is back after the pass
	Matrix4 after;
	ASSERT_TRUE(gui->GetViewProjMatrix(after));
	EXPECT_EQ(after, rootViewProj);
}

namespace
{
/** Whether the list holds the object. */
template <class List>
bool Holds(const List& list, CBaseObject* pObject)
{
	return std::any_of(list.begin(), list.end(), [&](const WeakPostRenderObject& e) { return e.GetObject() == pObject; });
}
} // namespace

TEST_F(HeadOnDisplayFrameTest, OverlayObjectsDrawTheirOwnerDrawnButtonInTheOverlayPass)
{
	ref_ptr<IAttributeFields> made(CAttributesManager::GetSingleton().CreateObject("COverlayObject"));
	ASSERT_TRUE(made);
	auto* overlay = dynamic_cast<COverlayObject*>(made.get());
	ASSERT_NE(overlay, nullptr);
	EXPECT_TRUE(overlay->IsTransparent());
	EXPECT_FALSE(overlay->IsTileObject());
	EXPECT_TRUE(overlay->CheckAttribute(OBJ_SKIP_RENDER)) << "never drawn as a model";

	// one owner-drawn button, by the name "gui" or in column 1, whatever the row
	IAttributeFields* gui = overlay->GetChildAttributeObject("gui");
	ASSERT_NE(gui, nullptr);
	EXPECT_EQ(overlay->GetChildAttributeObject("gui"), gui);
	EXPECT_EQ(overlay->GetChildAttributeObject(5, 1), gui);
	EXPECT_EQ(overlay->GetHeadOnUIObject(3), gui);
	EXPECT_EQ(overlay->GetChildAttributeColumnCount(), 2);
	auto* button = dynamic_cast<CGUIButton*>(gui);
	ASSERT_NE(button, nullptr);
	EXPECT_TRUE(button->IsOwnerDraw());
	EXPECT_EQ(overlay->GetHeadOnMaxUIScaling(0), 100.f);
	EXPECT_EQ(overlay->GetHeadOnMinUIScaling(0), 100.f);
	Vector3 offset;
	overlay->GetHeadOnOffset(&offset, 0);
	EXPECT_EQ(offset, Vector3(0.f, 0.f, 0.f));

	// the button's owner-draw handler runs when the scene's overlay pass draws it
	button->InitObject("", "_lt", 0, 0, 32, 32);
	SimpleScript onDraw;
	onDraw.sCode = "overlay_drawn = (overlay_drawn or 0) + 1";
	button->SetEventScript(297, &onDraw);
	overlay->SetPosition(DVector3(10.0, 1.0, 20.0));
	overlay->SetBoundingBox(1.f, 1.f, 1.f, 0.f);
	scene->AttachObject(overlay);
	ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(Holds(scene->GetSceneState()->m_BlendedOverlayList, overlay));
	EXPECT_FALSE(Holds(scene->GetSceneState()->m_SolidOverlayList, overlay));
	QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
	lua_State* L = state->GetLuaState();
	lua_getglobal(L, "overlay_drawn");
	EXPECT_GE(lua_tonumber(L, -1), 1.0);
	lua_pop(L, 1);

	// an opaque overlay joins the solid list
	overlay->SetTransparent(false);
	EXPECT_FALSE(overlay->IsTransparent());
	ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(Holds(scene->GetSceneState()->m_SolidOverlayList, overlay));
	EXPECT_FALSE(Holds(scene->GetSceneState()->m_BlendedOverlayList, overlay));

	// a hidden overlay is not collected
	overlay->SetVisibility(false);
	ASSERT_TRUE(RenderFrame());
	EXPECT_FALSE(Holds(scene->GetSceneState()->m_SolidOverlayList, overlay));
	scene->DetachObject(overlay);
}
