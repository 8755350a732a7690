// Mini scene graphs without a render device: their objects and names, camera,
// render lists, picking, and how the root scene keeps, prepares and draws them.
#include "scene/graph/MiniSceneGraph.h"

#include "app/Globals.h"
#include "core/AttributeClass.h"
#include "core/RefCounted.h"
#include "math/ShapeRay.h"
#include "scene/SceneState.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/graph/SceneObject.h"
#include "scene/effects/SceneEffectScene.h"
#include "scene/effects/SkyMesh.h"
#include "tests/scene/MeshTestObjects.h"
#include "tests/scene/RecordingHeadOnUI.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;
using KelmTest::LoadedMeshEntity;

namespace
{
	/** The identifiers of the objects drawn, in drawing order. */
	std::string g_miniDrawLog;

	/** A test object of a chosen type code and transparency that counts its animation steps. */
	class MiniObject : public CTestSceneObject
	{
	public:
		explicit MiniObject(const char* sName, ObjectType type = _undefined) : CTestSceneObject(sName) { SetMyType(type); }
		bool IsTransparent() override { return transparent; }
		void Animate(double, int) override { ++animated; }
		int Draw(SceneState*) override
		{
			g_miniDrawLog += GetIdentifier();
			return 0;
		}
		bool transparent = false;
		int animated = 0;
	};

	class MiniSceneGraphTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			scene = new CSceneObject();
			IScene::SetInstance(scene.get());
			scene->SetInitialized(true);
			scene->EnableScene(true);
		}
		void TearDown() override
		{
			scene->Cleanup();
			IScene::SetInstance(nullptr);
			scene.reset();
			CObjectAutoReleasePool::GetInstance()->clear();
			CGlobals::GetWorldMatrixStack().clear();
			CGlobals::GetViewMatrixStack().clear();
			CGlobals::GetProjectionMatrixStack().clear();
		}

		/** A child of the parent (the graph's AddChild for the graph) at the point. */
		static ref_ptr<MiniObject> Add(CBaseObject* pParent, const char* sName, double x, double y, double z, ObjectType type = _undefined)
		{
			ref_ptr<MiniObject> p(new MiniObject(sName, type));
			p->SetPosition(DVector3(x, y, z));
			pParent->AddChild(p.get());
			return p;
		}

		/** A graph whose camera at (0, 0, -10) looks along +z at the origin. */
		CMiniSceneGraph* LookingGraph(const char* sName)
		{
			CMiniSceneGraph* g = scene->GetMiniSceneGraph(sName);
			g->SetRenderTargetSize(64, 64);
			g->EnableCamera(true);
			g->CameraSetLookAtPos(0.f, 0.f, 0.f);
			g->CameraSetEyePosByAngle(0.f, 0.f, 10.f);
			g->GetCamera()->FrameMove(0.f);
			g->GetCamera()->UpdateFrustum();
			return g;
		}

		template <class List>
		static std::string Names(const List& list)
		{
			std::string s;
			for (const auto& e : list)
				s += e.m_pRenderObject ? e.m_pRenderObject->GetIdentifier() : std::string("-");
			return s;
		}

		ref_ptr<CSceneObject> scene;
	};
}

TEST_F(MiniSceneGraphTest, RootSceneKeepsGraphsByName)
{
	EXPECT_STREQ(scene->GetAllMiniSceneGraphNames(), "");
	CMiniSceneGraph* a = scene->GetMiniSceneGraph("a");
	CMiniSceneGraph* b = scene->GetMiniSceneGraph("b");
	EXPECT_EQ(scene->GetMiniSceneGraph("a"), a);
	EXPECT_STREQ(scene->GetAllMiniSceneGraphNames(), "a,b,");
	EXPECT_EQ(a->GetType(), 0x8000);
	EXPECT_EQ(a->GetAttributeClassID(), 20);
	EXPECT_FALSE(a->IsDirty());
	EXPECT_FALSE(a->IsCameraEnabled());
	EXPECT_TRUE(a->IsVisible());
	EXPECT_FALSE(scene->GetPostProcessingScene()->IsVisible());

	// The scene's "miniSceneGraphs" row and its names field show the same list.
	IAttributeFields* proxy = scene->GetChildAttributeObject(8, 1);
	ASSERT_NE(proxy, nullptr);
	EXPECT_EQ(proxy->GetIdentifier(), "miniSceneGraphs");
	EXPECT_STREQ(proxy->GetAttributeClassName(), "CArrayAttributeProxy");
	EXPECT_EQ(proxy->GetChildAttributeObjectCount(), 3);
	EXPECT_EQ(proxy->GetChildAttributeObject(1), b);
	EXPECT_EQ(proxy->GetChildAttributeObject(3), nullptr);
	EXPECT_EQ(proxy->GetChildAttributeObject(-1), nullptr);
	const char* sNames = nullptr;
	CAttributeClass* pClass = scene->GetAttributeClass();
	ASSERT_EQ(pClass->GetField("AllMiniSceneGraphNames")->Get(scene.get(), &sNames), 0);
	EXPECT_STREQ(sNames, "a,b,_ps,");

	// Deleting moves the last graph into the freed place.
	EXPECT_EQ(scene->DeleteMiniSceneGraph("a"), 1);
	EXPECT_STREQ(scene->GetAllMiniSceneGraphNames(), "_ps,b,");
	EXPECT_EQ(scene->DeleteMiniSceneGraph("none"), 0);
	EXPECT_EQ(scene->DeleteMiniSceneGraph("*"), 2);
	EXPECT_EQ(scene->GetMiniSceneGraphCount(), 0);
	scene->GetMiniSceneGraph("c");
	EXPECT_EQ(scene->DeleteMiniSceneGraph(""), 1);
}

TEST_F(MiniSceneGraphTest, ObjectsByNameAndPosition)
{
	CMiniSceneGraph* g = scene->GetMiniSceneGraph("g");
	ref_ptr<MiniObject> a = Add(g, "a", 1.0, 2.0, 3.0);
	ref_ptr<MiniObject> holder = Add(g, "holder", 5.0, 0.0, 0.0);
	ref_ptr<MiniObject> deep = Add(holder.get(), "deep", 0.0, 0.0, 0.0);
	EXPECT_EQ(g->GetObject("a"), a.get());
	EXPECT_EQ(g->GetObject("deep", false), nullptr);
	EXPECT_EQ(g->GetObject("deep", true), deep.get());

	// Two objects of one name are both children; the name leads to the second.
	ref_ptr<MiniObject> a2 = Add(g, "a", 9.0, 9.0, 9.0);
	EXPECT_EQ(g->GetChildCount(), 3);
	EXPECT_EQ(g->GetObject("a"), a2.get());

	// The position search is strict: an epsilon of 0 finds nothing.
	EXPECT_EQ(g->GetObject(1.f, 2.f, 3.f, 0.f), nullptr);
	EXPECT_EQ(g->GetObject(1.1f, 2.f, 3.1f, 0.5f), a.get());

	// A child whose name the map lacks is not removed by that name.
	ref_ptr<MiniObject> renamed = Add(g, "before", 0.0, 0.0, 0.0);
	renamed->SetIdentifier("after");
	EXPECT_EQ(g->RemoveObject("after", false), 0);
	EXPECT_EQ(g->GetChildCount(), 4);
	EXPECT_EQ(g->RemoveObject("after", true), 1);
	EXPECT_EQ(g->GetObject("before"), nullptr);
	EXPECT_EQ(g->RemoveObject("deep", true), 1);
	EXPECT_EQ(holder->GetChildCount(), 0);
	EXPECT_EQ(g->RemoveObject(a.get()), 1);
	EXPECT_EQ(g->DestroyObject("a", false), 1);
	EXPECT_EQ(g->GetChildCount(), 1);
	EXPECT_EQ(g->RemoveObject(nullptr), 0);
}

TEST_F(MiniSceneGraphTest, ActorAndNamesNeverOutliveTheirObjects)
{
	CMiniSceneGraph* g = scene->GetMiniSceneGraph("g");
	ref_ptr<MiniObject> actor(new MiniObject("actor"));
	g->SetActor(actor.get());
	EXPECT_EQ(g->GetActor(), actor.get());
	actor.reset();
	EXPECT_EQ(g->GetActor(), nullptr);

	// An object taken out of the graph by another path and freed is no longer found by name.
	ref_ptr<MiniObject> gone = Add(g, "gone", 0.0, 0.0, 0.0);
	g->CBaseObject::RemoveChild(gone.get());
	gone.reset();
	CObjectAutoReleasePool::GetInstance()->clear();
	EXPECT_EQ(g->GetObject("gone"), nullptr);
	EXPECT_EQ(g->RemoveObject("gone", false), 0);

	// Resetting empties the graph and disables its camera.
	Add(g, "x", 0.0, 0.0, 0.0);
	g->EnableCamera(true);
	g->Reset();
	EXPECT_EQ(g->GetChildCount(), 0);
	EXPECT_EQ(g->GetObject("x"), nullptr);
	EXPECT_FALSE(g->IsCameraEnabled());
}

TEST_F(MiniSceneGraphTest, CameraAndEnvironment)
{
	CMiniSceneGraph* g = scene->GetMiniSceneGraph("g");
	g->SetRenderTargetSize(256, 128);
	g->EnableCamera(true);
	EXPECT_FLOAT_EQ(g->GetCamera()->GetAspectRatio(), 2.f);
	EXPECT_EQ(g->GetCurrentCamera(), g->GetCamera());

	// An overlay graph takes the root camera's aspect ratio.
	scene->GetCurrentCamera()->UpdateProjParams(1.5f);
	CMiniSceneGraph* overlay = scene->GetMiniSceneGraph("overlay");
	overlay->SetRenderPipelineOrder(51);
	overlay->EnableCamera(true);
	EXPECT_FLOAT_EQ(overlay->GetCamera()->GetAspectRatio(), 1.5f);

	g->CameraSetLookAtPos(1.f, 2.f, 3.f);
	float x = 0.f, y = 0.f, z = 0.f;
	g->CameraGetLookAtPos(&x, &y, &z);
	EXPECT_EQ(Vector3(x, y, z), Vector3(1.f, 2.f, 3.f));
	g->CameraSetEyePos(1.0, 2.0, -7.0);
	double ex = 0.0, ey = 0.0, ez = 0.0;
	g->CameraGetEyePos(&ex, &ey, &ez);
	EXPECT_DOUBLE_EQ(ez, -7.0);

	// The render origin follows the root scene's while the camera is disabled.
	CMiniSceneGraph* idle = scene->GetMiniSceneGraph("idle");
	scene->RegenerateRenderOrigin(DVector3(12.5, 0.0, -3.5));
	EXPECT_EQ(idle->GetRenderOrigin(), scene->GetRenderOrigin());
	EXPECT_EQ(g->GetRenderOrigin(), DVector3(0.0, 0.0, 0.0));

	// Fog: the stored colour scaled by the density, alpha 1.
	g->SetFogColor(LinearColor(1.f, 0.5f, 0.f, 0.2f));
	g->SetFogDensity(0.5f);
	const LinearColor fog = g->GetFogColor();
	EXPECT_NEAR(fog.r, 0.5f, 0.003f);
	EXPECT_NEAR(fog.g, 0.25f, 0.003f);
	EXPECT_FLOAT_EQ(fog.b, 0.f);
	EXPECT_FLOAT_EQ(fog.a, 1.f);
	EXPECT_FLOAT_EQ(g->GetShadowRadius(), 0.f);
	EXPECT_EQ(g->GetSceneState()->GetScene(), g);

	// The fields after the render target's.
	CAttributeClass* pClass = g->GetAttributeClass();
	ASSERT_NE(pClass->GetField("RenderPipelineOrder"), nullptr);
	EXPECT_EQ(pClass->GetField("RenderPipelineOrder")->Set<int>(g, 51), 0);
	EXPECT_EQ(g->GetRenderPipelineOrder(), 51);
	EXPECT_EQ(pClass->GetField("BackgroundColor")->Set<Vector3>(g, Vector3(0.f, 0.f, 1.f)), 0);
	EXPECT_EQ(g->GetBackGroundColor(), LinearColor(0.f, 0.f, 1.f, 1.f));
	EXPECT_NE(pClass->GetField("ClearColor"), nullptr);
}

TEST_F(MiniSceneGraphTest, PrepareRenderFillsTheListsFromVisibleChildren)
{
	CMiniSceneGraph* g = LookingGraph("g");
	ref_ptr<MiniObject> far = Add(g, "F", 0.0, 0.0, 20.0);
	ref_ptr<MiniObject> near = Add(g, "N", 0.5, 0.0, 0.0);
	ref_ptr<MiniObject> glass = Add(g, "G", -0.5, 0.0, 1.0);
	glass->transparent = true;
	ref_ptr<MiniObject> hero = Add(g, "C", 0.0, 0.0, 2.0, _Biped);
	ref_ptr<MiniObject> behind = Add(g, "B", 0.0, 0.0, -30.0, _Biped);
	ref_ptr<MiniObject> portal = Add(g, "P", 0.0, 1.0, 3.0, _PortalNode);
	ref_ptr<MiniObject> portalChild = Add(portal.get(), "p", 0.0, 1.0, 3.0);
	// An object out of view still has its own children prepared.
	ref_ptr<MiniObject> outside = Add(g, "O", 0.0, 0.0, -40.0);
	ref_ptr<MiniObject> inside = Add(outside.get(), "I", 0.0, -1.0, 4.0);
	ref_ptr<MiniObject> hidden = Add(g, "H", 0.0, 0.0, 5.0);
	hidden->SetVisibility(false);

	// An overlay graph draws without a render target, so the whole frame runs without a device.
	g->SetRenderPipelineOrder(51);
	g_miniDrawLog.clear();
	g->Draw(0.1f);
	// Opaque near first, then the characters, then the blended meshes.
	EXPECT_EQ(g_miniDrawLog, "NIFCG");
	SceneState& state = *g->GetSceneState();
	EXPECT_EQ(Names(state.m_OpaqueMeshList), "NIF");
	EXPECT_EQ(Names(state.m_BlendedMeshList), "G");
	EXPECT_EQ(Names(state.m_CharacterList), "C");
	EXPECT_EQ(Names(state.m_PortalList), "P");
	EXPECT_EQ(hero->animated, 1);
	EXPECT_EQ(behind->animated, 0);
	EXPECT_TRUE(state.m_FadedMeshList.empty());
	// The objects reported to the graph, not to the root scene.
	EXPECT_TRUE(scene->GetSceneState()->m_OpaqueMeshList.empty());
	EXPECT_EQ(&IScene::GetInstance(), scene.get());

	const int nDrawn = g->RenderSelection(RG_OPAQUE_MESHES | RG_BLENDED_MESHES | RG_CHARACTERS);
	EXPECT_EQ(nDrawn, 5);
	// Bounding boxes: one per opaque mesh and character, whatever the root's "ShowBoundingBox" says.
	EXPECT_EQ(g->RenderSelection(RG_BOUNDING_BOXES), 4);
}

TEST_F(MiniSceneGraphTest, PickingFavoursACharacterAgainstNearerSmallObjects)
{
	CMiniSceneGraph* g = LookingGraph("g");
	ref_ptr<MiniObject> hero = Add(g, "C", 0.0, 0.0, 5.0, _Biped);
	hero->SetBoundingBox(2.f, 2.f, 2.f, 0.f);
	ref_ptr<MiniObject> pebble = Add(g, "S", 0.0, 0.0, 4.0);
	pebble->SetBoundingBox(0.2f, 0.2f, 0.2f, 0.f);
	const CShapeRay ray(Vector3(0.f, 0.f, -10.f), Vector3(0.f, 0.f, 1.f));
	CBaseObject* picked = nullptr;
	// Added first, the character is the best so far; the nearer pebble lies within its radius.
	EXPECT_TRUE(g->PickObject(ray, &picked, 100.f, nullptr));
	EXPECT_EQ(picked, hero.get());

	// Without the character the smaller, nearer object is taken; a filter can refuse it.
	g->RemoveObject(hero.get());
	EXPECT_TRUE(g->PickObject(ray, &picked, 100.f, nullptr));
	EXPECT_EQ(picked, pebble.get());
	EXPECT_FALSE(g->PickObject(ray, &picked, 100.f, [](CBaseObject* p) { return p->GetMyType() >= _Biped; }));
	EXPECT_EQ(picked, nullptr);
	// Out of range, or without an out-parameter, there is no result.
	EXPECT_FALSE(g->PickObject(ray, &picked, 5.f, nullptr));
	EXPECT_FALSE(g->PickObject(ray, nullptr, 100.f, nullptr));
}

TEST_F(MiniSceneGraphTest, RootSceneDrawsGraphsInTheirStages)
{
	scene->SetCurrentPlayer(nullptr);
	CMiniSceneGraph* before = LookingGraph("before");
	CMiniSceneGraph* overlay = LookingGraph("overlay");
	overlay->SetRenderPipelineOrder(51);
	CMiniSceneGraph* never = LookingGraph("never");
	never->SetRenderPipelineOrder(50);
	for (CMiniSceneGraph* g : {before, overlay, never})
		g->SetDirty(true);

	// Order 51 is drawn in the overlay stage only, order 50 in no stage; a graph of order 1
	// whose texture was not used since its last drawing waits.
	EXPECT_EQ(scene->AdvanceScene(0.1, 1), CSceneObject::kSceneNotDrawn);
	EXPECT_TRUE(overlay->IsDirty());
	EXPECT_TRUE(before->IsDirty());
	EXPECT_EQ(scene->AdvanceScene(0.1, 51), 0);
	EXPECT_FALSE(overlay->IsDirty());
	EXPECT_TRUE(never->IsDirty());
	EXPECT_TRUE(before->IsDirty());

	// With graphs switched off nothing is drawn.
	overlay->SetDirty(true);
	scene->EnableMiniSceneGraph(false);
	scene->AdvanceScene(0.1, 51);
	EXPECT_TRUE(overlay->IsDirty());
}

TEST_F(MiniSceneGraphTest, GraphsWithoutACameraJoinTheRootScene)
{
	CBaseCamera* pCamera = scene->GetCurrentCamera();
	pCamera->SetProjParams(1.0f, 1.f, 0.5f, 500.f);
	pCamera->SetViewParams(DVector3(0.0, 1.0, -10.0), DVector3(0.0, 1.0, 0.0));
	CMiniSceneGraph* shared = scene->GetMiniSceneGraph("shared");
	ref_ptr<MiniObject> box = Add(shared, "M", 0.0, 1.0, 0.0);
	CMiniSceneGraph* own = LookingGraph("own");
	ref_ptr<MiniObject> other = Add(own, "X", 0.0, 1.0, 0.0);

	SceneState& state = *scene->GetSceneState();
	scene->PrepareRender(pCamera, &state);
	EXPECT_EQ(Names(state.m_OpaqueMeshList), "M");
	ASSERT_EQ(state.m_OpaqueMeshList.size(), 1u);
	EXPECT_EQ(state.m_OpaqueMeshList[0].m_nOcclusion, -1);
	EXPECT_EQ(state.m_nDefaultOcclusion, 0);

	shared->SetVisibility(false);
	scene->PrepareRender(pCamera, &state);
	EXPECT_TRUE(state.m_OpaqueMeshList.empty());
}

TEST_F(MiniSceneGraphTest, DrawWithoutACameraOnlyWarns)
{
	CMiniSceneGraph* g = scene->GetMiniSceneGraph("g");
	g->SetDirty(true);
	g->Draw(0.1f);
	EXPECT_TRUE(g->IsDirty());
	EXPECT_FALSE(g->IsNeedUpdate());
}

namespace
{
	/** Records what effects read of the scene while the object draws. */
	class EffectProbe : public MiniObject
	{
	public:
		using MiniObject::MiniObject;
		int Draw(SceneState*) override
		{
			CSceneEffectScene& effects = CSceneEffectScene::GetInstance();
			fogStart = effects.GetFogStart();
			timeOfDay = effects.GetTimeOfDaySTD();
			ambient = effects.GetGlobalMaterial().Ambient;
			return 0;
		}
		float fogStart = -1.f;
		float timeOfDay = -2.f;
		LinearColor ambient;
	};
}

TEST_F(MiniSceneGraphTest, EffectsReadTheGraphsFogSunAndMaterialWhileItDraws)
{
	CMiniSceneGraph* g = LookingGraph("g");
	g->SetRenderPipelineOrder(51);
	g->SetFogStart(7.f);
	g->GetSunLight()->SetTimeOfDaySTD(0.5f);
	scene->GetSunLight()->SetTimeOfDaySTD(-0.5f);
	g->EnableSunLight(false);
	ref_ptr<EffectProbe> probe(new EffectProbe("E"));
	g->AddChild(probe.get());
	g->Draw(0.f);
	EXPECT_EQ(probe->fogStart, 7.f);
	EXPECT_NEAR(probe->timeOfDay, 0.5f, 1e-4f);
	EXPECT_EQ(probe->ambient, LinearColor(1.f, 1.f, 1.f, 1.f));
	// outside the graph's drawing effects read the root scene again
	EXPECT_EQ(CSceneEffectScene::GetInstance().GetFogStart(), scene->GetFogStart());
	EXPECT_NEAR(CSceneEffectScene::GetInstance().GetTimeOfDaySTD(), -0.5f, 1e-4f);
}

TEST_F(MiniSceneGraphTest, SkiesSunAndFogAreTheGraphsOwn)
{
	CMiniSceneGraph* g = LookingGraph("g");
	g->SetRenderPipelineOrder(51);
	// Skies follow the root scene's rules; an invalid mesh makes none.
	ref_ptr<LoadedMeshEntity> mesh(new LoadedMeshEntity("sky.x", 3));
	ref_ptr<LoadedMeshEntity> broken(new LoadedMeshEntity("broken.x", 3));
	broken->SetValid(false);
	EXPECT_EQ(g->GetCurrentSky(), nullptr);
	EXPECT_FALSE(g->CreateSkyBox("a", broken.get(), 1.f, 1.f, 1.f, 0.f));
	EXPECT_EQ(g->GetSkyCount(), 0);
	EXPECT_TRUE(g->CreateSkyBox("a", mesh.get(), 1.f, 1.f, 1.f, 0.f));
	CSkyMesh* a = g->GetCurrentSky();
	EXPECT_TRUE(g->CreateSkyBox("b", mesh.get(), 1.f, 1.f, 1.f, 0.f));
	EXPECT_EQ(g->GetCurrentSky()->GetIdentifier(), "b");
	EXPECT_TRUE(g->CreateSkyBox("a", nullptr, 0.f, 0.f, 0.f, 0.f));
	EXPECT_EQ(g->GetCurrentSky(), a);
	EXPECT_EQ(g->GetSkyCount(), 2);
	EXPECT_EQ(scene->GetCurrentSky(), nullptr);

	// The current sky draws whatever "ShowSky" says, with the graph's own sun:
	// drawing puts that sun 100 units above the graph's eye at (0, 0, -10).
	ASSERT_NE(g->GetSunLight(), scene->GetSunLight());
	const Vector3 rootSun = scene->GetSunLight()->GetSunPosition();
	EXPECT_FALSE(g->IsRenderSky());
	g->EnableSunLight(false);
	g->SetFogColorFactor(LinearColor(0.25f, 0.5f, 0.f, 1.f));
	g->SetFogDensity(1.f);
	g->Draw(0.f);
	const Vector3 sun = g->GetSunLight()->GetSunPosition();
	EXPECT_NEAR(sun.x, 0.f, 1e-3f);
	EXPECT_NEAR(sun.y, 100.f, 1e-3f);
	EXPECT_NEAR(sun.z, -10.f, 1e-3f);
	EXPECT_EQ(scene->GetSunLight()->GetSunPosition(), rootSun);

	// Without sun light the graph's sun keeps a white ambient and black diffuse colour,
	// which its objects' material takes; the root's sun keeps its own colours.
	EXPECT_EQ(g->GetSunLight()->GetSunAmbient(), LinearColor(1.f, 1.f, 1.f, 1.f));
	EXPECT_EQ(g->GetSunLight()->GetSunDiffuse(), LinearColor(0.f, 0.f, 0.f, 1.f));
	EXPECT_EQ(g->GetSceneState()->GetGlobalMaterial().Ambient, LinearColor(1.f, 1.f, 1.f, 1.f));
	EXPECT_TRUE(scene->GetSunLight()->IsAutoSunColorEnable());
	// The fog takes the sun's fog colour (from a white ambient: 1.72, 1.8, 1.88) times the factor.
	g->Draw(0.f);
	const LinearColor fog = g->GetFogColor();
	EXPECT_NEAR(fog.r, 0.43f, 1.f / 255.f);
	EXPECT_NEAR(fog.g, 0.9f, 1.f / 255.f);
	EXPECT_EQ(fog.b, 0.f);

	EXPECT_TRUE(g->DeleteSkyBox("a"));
	EXPECT_EQ(g->GetSkyCount(), 2);
	EXPECT_TRUE(g->DeleteSkyBox(""));
	EXPECT_EQ(g->GetCurrentSky(), nullptr);
}

TEST_F(MiniSceneGraphTest, HeadOnDisplaysOfCharactersThenMeshesInOnePass)
{
	KelmTest::RecordingHeadOnUI ui;
	CMiniSceneGraph* g = LookingGraph("g");
	g->SetRenderPipelineOrder(51);
	ref_ptr<MiniObject> mesh = Add(g, "M", 0.5, 0.0, 0.0);
	mesh->SetHeadOnText("mesh", 0);
	ref_ptr<MiniObject> hero = Add(g, "C", 0.0, 0.0, 2.0, _Biped);
	hero->SetHeadOnText("hero", 0);
	g->Draw(0.f);
	EXPECT_TRUE(ui.calls.empty()) << "the graph's displays are not shown";

	g->ShowHeadOnDisplay(true);
	g->Draw(0.f);
	ASSERT_FALSE(ui.calls.empty());
	EXPECT_EQ(ui.calls.front(), "begin 2d");
	EXPECT_EQ(ui.calls.back(), "end");
	std::vector<std::string> drawn;
	for (const std::string& call : ui.calls)
		if (call.rfind("screen ", 0) == 0)
			drawn.push_back(call);
	EXPECT_EQ(drawn, (std::vector<std::string>{"screen hero", "screen mesh"}));
	EXPECT_EQ(g->RenderHeadOnDisplay(), 2);
}
