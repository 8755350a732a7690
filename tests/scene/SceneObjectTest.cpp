#include "scene/graph/SceneObject.h"
#include "renderer/ShadowMap.h"

#include "app/Globals.h"
#include "core/RefCounted.h"
#include "scene/SceneLayer.h"
#include "scene/SceneState.h"
#include "util/Report.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/IBipedCharacter.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/effects/OceanManager.h"
#include "tests/scene/MeshTestObjects.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ZoneNode.h"
#include "scene/light/LightObject.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	/** The identifiers of the objects drawn, in drawing order. */
	std::string g_sceneDrawLog;

	/** A character: type code 40 and above, global. */
	class TestCharacter : public CTestSceneObject
	{
	public:
		explicit TestCharacter(const char* sName) : CTestSceneObject(sName) { SetMyType(_Biped); }
		bool IsGlobal() override { return true; }
		void Animate(double, int) override { ++animated; }
		int Draw(SceneState*) override
		{
			g_sceneDrawLog += GetIdentifier();
			return 0;
		}
		int animated = 0;
	};

	/** A test object with chosen transparency, death and alpha-blended parts. */
	class FlagObject : public CTestSceneObject
	{
	public:
		using CTestSceneObject::CTestSceneObject;
		bool IsTransparent() override { return transparent; }
		bool IsDead() override { return dead; }
		int Draw(SceneState*) override
		{
			g_sceneDrawLog += GetIdentifier();
			return 0;
		}
		bool transparent = false;
		bool dead = false;
	};

	class SceneObjectTest : public ::testing::Test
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

		template <class T = FlagObject>
		ref_ptr<T> Place(const char* sName, double x, double z, float fSize = 1.f)
		{
			ref_ptr<T> p(new T(sName));
			p->SetPosition(DVector3(x, 0.0, z));
			p->SetBoundingBox(fSize, fSize, fSize, 0.f);
			scene->AttachObject(p.get());
			return p;
		}

		/** Near opaque A and B, blended G, late render order L, far faded F and character C
		* in front of the camera of Look. */
		struct ListFixture
		{
			ref_ptr<FlagObject> nearA, nearB, glass, late, farSmall;
			ref_ptr<TestCharacter> hero;
		};
		ListFixture PlaceListFixture()
		{
			scene->SetFogStart(40.f);
			scene->SetFogEnd(200.f);
			scene->SetCullingFlags(8);
			ListFixture f;
			f.nearA = Place("A", 100.0, 106.0);
			f.nearB = Place("B", 100.5, 104.0);
			f.glass = Place("G", 99.0, 108.0);
			f.glass->transparent = true;
			f.late = Place("L", 101.0, 107.0);
			f.late->SetRenderOrder(150.f);
			f.farSmall = Place("F", 100.0, 145.0, 0.5f);
			f.farSmall->SetRenderDistance(190.f);
			f.hero = Place<TestCharacter>("C", 100.0, 103.0);
			// Characters stay in the root's list and are reached as visitors of the tile under them.
			scene->GetTileRoot()->GetTileByPoint(100.f, 103.f)->AddVisitor(f.hero.get(), true);
			return f;
		}

		/** A camera at (100, 1, 100) looking along +z. */
		CBaseCamera* Look()
		{
			CBaseCamera* pCamera = scene->GetCurrentCamera();
			pCamera->SetProjParams(1.0f, 1.f, 0.5f, 500.f);
			pCamera->SetViewParams(DVector3(100.0, 1.0, 100.0), DVector3(100.0, 1.0, 110.0));
			return pCamera;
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

TEST_F(SceneObjectTest, MembershipAndLookups)
{
	ref_ptr<CLightObject> a(new CLightObject()), b(new CLightObject());
	a->SetIdentifier("a");
	b->SetIdentifier("b");
	IAttributeFields* pContainer = scene->AttachObject(a.get());
	EXPECT_EQ(pContainer, scene->AttachObject(b.get()));
	EXPECT_EQ(1, scene->GetChildCount());
	EXPECT_EQ(b.get(), scene->FindObjectByNameAndType("b", "CLightObject"));
	EXPECT_TRUE(scene->DetachObject(a.get()));
	EXPECT_EQ(nullptr, scene->FindObjectByNameAndType("a", "CLightObject"));

	auto hero = Place<TestCharacter>("hero", 50.0, 50.0);
	EXPECT_EQ(hero.get(), scene->GetGlobalObject("hero"));
	EXPECT_TRUE(scene->DetachObject(hero.get()));
	EXPECT_EQ(nullptr, scene->GetGlobalObject("hero"));

	EXPECT_EQ(nullptr, scene->GetChildAttributeObject(14, 1));
	EXPECT_EQ(14, scene->GetChildAttributeObjectCount(1));
	EXPECT_EQ(scene->GetSceneState(), scene->GetChildAttributeObject(5, 1));
	EXPECT_EQ(scene->GetTileRoot(), scene->GetChildAttributeObject(0, 1));
	EXPECT_EQ(scene->GetSceneState(), scene->GetChildAttributeObject("SceneState"));

	scene->SetMaxRenderCount(3, 10);
	EXPECT_EQ(0xFFFF, scene->GetMaxRenderCount(0));
	EXPECT_EQ(10, scene->GetMaxRenderCount(3));
	EXPECT_EQ(0, scene->GetMaxRenderCount(7));
	scene->SetMaxRenderCount(-1, 5);
	EXPECT_EQ(0, scene->GetMaxRenderCount(-1));
}

TEST_F(SceneObjectTest, ZonesPortalsAndTheDeadObjectPool)
{
	CBaseObject* pZone = scene->CreateGetZoneNode("hall");
	ASSERT_NE(nullptr, pZone);
	EXPECT_EQ(pZone, scene->CreateGetZoneNode("hall"));
	EXPECT_NE(nullptr, scene->CreateGetPortalNode("door"));
	scene->DeleteObject(pZone);
	EXPECT_EQ(nullptr, scene->GetZoneNode("hall"));
	EXPECT_NE(nullptr, scene->GetPortalNode("door"));

	auto alive = Place("alive", 30.0, 30.0);
	auto dying = Place("dying", 31.0, 31.0);
	dying->dead = true;
	scene->AddToDeadObjectPool(alive.get());
	scene->AddToDeadObjectPool(dying.get());
	ref_ptr<FlagObject> loose(new FlagObject("loose"));
	scene->AddToDeadObjectPool(loose.get());
	EXPECT_EQ(2, scene->GetDeadObjectCount());
	scene->Animate(0.1);
	EXPECT_EQ(0, scene->GetDeadObjectCount());
	EXPECT_EQ(alive.get(), scene->GetLocalObject("alive", Vector3(30.f, 0.f, 30.f)));
	EXPECT_EQ(nullptr, scene->GetLocalObject("dying", Vector3(31.f, 0.f, 31.f)));
}

TEST_F(SceneObjectTest, PlayerAndActorAreHeldWeakly)
{
	CBaseObject* pActor = nullptr;
	{
		auto hero = Place<TestCharacter>("hero", 50.0, 50.0);
		scene->SetCurrentPlayer(hero.get());
		// The only character cannot leave while the camera follows it.
		EXPECT_FALSE(scene->DetachObject(hero.get()));
		auto other = Place<TestCharacter>("other", 60.0, 60.0);
		EXPECT_TRUE(scene->DetachObject(hero.get()));
		EXPECT_EQ(other.get(), scene->GetCurrentPlayer());
		scene->SetCurrentActor(other.get());
		pActor = other.get();
		// Destroyed by name: no hand-over, yet no dangling player either.
		scene->DestroyObjectByName("other");
	}
	CObjectAutoReleasePool::GetInstance()->clear();
	EXPECT_NE(nullptr, pActor);
	EXPECT_EQ(nullptr, scene->GetCurrentPlayer());
	EXPECT_EQ(nullptr, scene->GetCurrentActor());
}

TEST_F(SceneObjectTest, EnvironmentColours)
{
	scene->SetBackGroundColor(LinearColor(2.f, 0.f, 1.f, 0.3f));
	scene->SetFogColor(LinearColor(1.f, 0.5f, 0.f, 1.f));
	scene->SetFogDensity(0.5f);
	scene->EnableScene(false);
	LinearColor c = scene->GetClearColor();
	EXPECT_FLOAT_EQ(1.f, c.r);
	EXPECT_FLOAT_EQ(0.f, c.g);
	EXPECT_FLOAT_EQ(0.f, c.a);
	scene->EnableScene(true);
	c = scene->GetClearColor();
	EXPECT_NEAR(0.5f, c.r, 0.01f);
	EXPECT_NEAR(0.25f, c.g, 0.01f);
	EXPECT_FLOAT_EQ(0.f, c.a);
	// Effects read the same fog colour and the shadow radius through the render parameters.
	CSceneRenderParams params;
	EXPECT_NEAR(0.5f, params.GetFogColor().x, 0.01f);
	scene->SetShadowRadius(33.f);
	EXPECT_FLOAT_EQ(33.f, params.GetShadowRadius());
	scene->SetMaximumNumShadowCasters(-2);
	EXPECT_EQ(0, scene->GetMaximumNumShadowCasters());
	EXPECT_FALSE(scene->IsShadowsOn());
}

TEST_F(SceneObjectTest, PreparationFillsAndSortsTheLists)
{
	const ListFixture f = PlaceListFixture();
	f.nearB->SetPrimaryTechniqueHandle(-1);
	auto behind = Place("H", 100.0, 80.0);
	auto hidden = Place("X", 100.0, 109.0);
	hidden->SetVisibility(false);
	ref_ptr<CZoneNode> zone(new CZoneNode());
	zone->SetIdentifier("Z");
	zone->SetPosition(DVector3(100.0, 0.0, 112.0));
	ASSERT_NE(nullptr, scene->GetTileRoot()->AttachLocalObject(zone.get()));

	CBaseCamera* pCamera = Look();
	SceneState* pState = scene->GetSceneState();
	scene->PrepareRender(pCamera, pState);
	EXPECT_EQ("BA", Names(pState->m_OpaqueMeshList));
	EXPECT_EQ("G", Names(pState->m_BlendedMeshList));
	EXPECT_EQ("L", Names(pState->m_RenderOrderList));
	ASSERT_EQ("F", Names(pState->m_FadedMeshList));
	EXPECT_FLOAT_EQ(0.5f, pState->m_FadedMeshList[0].m_fAlpha);
	EXPECT_EQ("C", Names(pState->m_CharacterList));
	EXPECT_EQ(1, f.hero->animated);
	EXPECT_EQ("Z", Names(pState->m_ZoneList));
	EXPECT_FLOAT_EQ(0.f, pState->m_ZoneList[0].m_fDistance);
	EXPECT_TRUE(pState->m_bCameraMoved);

	// An unchanged camera is not "moved" on the next frame.
	scene->PrepareRender(pCamera, pState);
	EXPECT_FALSE(pState->m_bCameraMoved);
	EXPECT_EQ("BA", Names(pState->m_OpaqueMeshList));
}

TEST_F(SceneObjectTest, AdvanceSceneDrawsTheListsInAFixedOrder)
{
	const ListFixture f = PlaceListFixture();
	Look();
	g_sceneDrawLog.clear();

	// Without a current player nothing is drawn.
	EXPECT_EQ(CSceneObject::kSceneNotDrawn, scene->AdvanceScene(0.1, 1));
	EXPECT_EQ("", g_sceneDrawLog);
	scene->SetCurrentPlayer(f.hero.get());
	// The overlay stage draws only mini scene graphs.
	EXPECT_EQ(0, scene->AdvanceScene(0.1, 51));
	EXPECT_EQ("", g_sceneDrawLog);

	scene->SetGenerateReport(true);
	EXPECT_EQ(0, scene->AdvanceScene(0.1, 1));
	// Opaque near to far, faded, characters, blended, then the late render order.
	EXPECT_EQ("BAFCGL", g_sceneDrawLog);
	char sMeshes[128];
	CGlobals::GetReport()->GetItemReport("meshes", sMeshes);
	EXPECT_STREQ("meshes=F->B:2 B->F:1(1) char:1(1) post:1", sMeshes);

	// A hidden main player is skipped; a disabled scene draws nothing.
	g_sceneDrawLog.clear();
	scene->ShowMainPlayer(false);
	EXPECT_EQ(0, scene->AdvanceScene(0.1, 1));
	EXPECT_EQ("BAFGL", g_sceneDrawLog);
	g_sceneDrawLog.clear();
	scene->EnableScene(false);
	EXPECT_EQ(CSceneObject::kSceneNotDrawn, scene->AdvanceScene(0.1, 1));
	scene->SetInitialized(false);
	EXPECT_EQ(CSceneObject::kSceneNotDrawn, scene->AdvanceScene(0.1, 1));
	EXPECT_EQ("", g_sceneDrawLog);
	scene->SetGenerateReport(false);
}

namespace
{
	/** Records the render groups of the stages it is drawn in. */
	class StageObject : public CTestSceneObject
	{
	public:
		using CTestSceneObject::CTestSceneObject;
		int Draw(SceneState* pState) override
		{
			stages.push_back(pState->m_nRenderGroups);
			return 0;
		}
		std::vector<uint32_t> stages;
	};
}

namespace
{
	/** A character whose physics shape is a box of its own. */
	class BoxedCharacter : public TestCharacter, public IBipedCharacter
	{
	public:
		explicit BoxedCharacter(const char* sName) : TestCharacter(sName)
		{
			box->SetBoundingBox(0.5f, 1.f, 0.5f, 0.f);
		}
		IBipedCharacter* QueryBipedCharacter() override { return this; }
		bool IsFlying() override { return false; }
		void SetHeadTurningAngle(float) override {}
		void SetHeadUpdownAngle(float) override {}
		void SetFlyingDirection(const Vector3&) override {}
		CBaseObject* GetPhysicsBBObj() override
		{
			box->SetPosition(GetPosition());
			return box.get();
		}
		ref_ptr<CTestSceneObject> box{new CTestSceneObject("box")};
	};
}

TEST_F(SceneObjectTest, FrameDrawsTheSelectionStageBoxesAndTheSunsFog)
{
	const ListFixture f = PlaceListFixture();
	auto selected = Place<StageObject>("S", 100.0, 105.0);
	selected->SetSelectGroupIndex(0);
	Look();
	scene->SetCurrentPlayer(f.hero.get());
	scene->SetFogColorFactor(LinearColor(0.5f, 0.25f, 0.f, 1.f));
	scene->SetFogColor(LinearColor(0.f, 0.f, 1.f, 1.f));
	scene->SetFogDensity(1.f);

	g_sceneDrawLog.clear();
	ASSERT_EQ(0, scene->AdvanceScene(0.1, 1));
	// Listed with the opaque meshes, a selected object is drawn again in the selection stage.
	EXPECT_EQ(selected->stages, (std::vector<uint32_t>{RG_OPAQUE_MESHES, RG_SELECTION_GROUPS}));
	EXPECT_EQ("S", Names(scene->GetSceneState()->m_SelectionGroupList));
	// The frame's fog is the sun's fog colour times the factor, whatever was set before.
	const LinearColor sun = scene->GetSunLight()->ComputeFogColor();
	const LinearColor fog = scene->GetFogColor();
	EXPECT_NEAR(fog.r, std::min(1.f, sun.r * 0.5f), 1.f / 255.f);
	EXPECT_NEAR(fog.g, std::min(1.f, sun.g * 0.25f), 1.f / 255.f);
	EXPECT_EQ(fog.b, 0.f);
	// and its objects are lit by the sun's colours
	EXPECT_EQ(scene->GetSceneState()->GetGlobalMaterial().Ambient, scene->GetSunLight()->GetSunAmbientHue());
	EXPECT_EQ(scene->GetSceneState()->GetGlobalMaterial().Diffuse, scene->GetSunLight()->GetSunColor());

	// Bounding boxes go into the batched drawer only while they are shown.
	CBatchedElementDraw* drawer = scene->GetBatchedElementDrawer();
	drawer->ClearAll();
	ASSERT_EQ(0, scene->AdvanceScene(0.1, 1));
	EXPECT_TRUE(drawer->IsEmpty());
	scene->ShowBoundingBox(true);
	ASSERT_EQ(0, scene->AdvanceScene(0.1, 1));
	EXPECT_FALSE(drawer->IsEmpty()) << "without a draw target the boxes stay queued";
	drawer->ClearAll();
	// An object marked to stay out of selection drawing shows no box; the character still does.
	for (CBaseObject* p : std::vector<CBaseObject*>{f.nearA.get(), f.nearB.get(), f.farSmall.get(), selected.get()})
		p->SetAttribute(OBJ_NO_SELECTION_DRAW, true);
	scene->RenderSelection(RG_BOUNDING_BOXES);
	EXPECT_FALSE(drawer->IsEmpty());
	drawer->ClearAll();
	f.hero->SetAttribute(OBJ_NO_SELECTION_DRAW, true);
	scene->RenderSelection(RG_BOUNDING_BOXES);
	EXPECT_TRUE(drawer->IsEmpty());

	// A character's physics box is drawn with it, in another colour.
	auto boxed = Place<BoxedCharacter>("K", 100.0, 104.0);
	scene->GetTileRoot()->GetTileByPoint(100.f, 104.f)->AddVisitor(boxed.get(), true);
	scene->PrepareRender(scene->GetCurrentCamera(), scene->GetSceneState());
	ASSERT_EQ("CK", Names(scene->GetSceneState()->m_CharacterList));
	scene->RenderSelection(RG_BOUNDING_BOXES);
	std::set<uint32_t> colours;
	for (const LINEVERTEX& v : drawer->GetLineVertices())
		colours.insert(v.color);
	EXPECT_EQ(colours.size(), 2u);
	drawer->ClearAll();

	// With shadows on, the report counts the frame's shadow casters and receivers.
	scene->SetGenerateReport(true);
	scene->SetShadow(true);
	ASSERT_EQ(0, scene->AdvanceScene(0.1, 1));
	char sShadow[128] = "";
	CGlobals::GetReport()->GetItemReport("shadow:", sShadow);
	const std::string shadow = sShadow;
	EXPECT_EQ(shadow.rfind("shadow:=casters:", 0), 0u) << shadow;
	EXPECT_NE(shadow.find(" receivers:0"), std::string::npos) << shadow;
	scene->SetShadow(false);
	scene->SetGenerateReport(false);
	drawer->ClearAll();
	scene->ShowBoundingBox(false);
}

TEST_F(SceneObjectTest, SimulatedSkyFogFollowsTheSunsAngle)
{
	Look();
	scene->SetFogDensity(1.f);
	ref_ptr<KelmTest::LoadedMeshEntity> mesh(new KelmTest::LoadedMeshEntity("dome.x", 3));
	ASSERT_TRUE(scene->CreateSkyBox("dome", mesh.get(), 1.f, 1.f, 1.f, 0.f));
	scene->GetCurrentSky()->EnableSimulatedSky(true);
	// noon (celestial angle 0) seen level: a = 1 and the camera does not face the sun
	scene->GetSunLight()->SetTimeOfDay(9000.f);
	ASSERT_FLOAT_EQ(scene->GetSunLight()->GetCelestialAngle(), 0.f);
	scene->UpdateFogColor();
	LinearColor fog = scene->GetFogColor();
	EXPECT_NEAR(fog.r, 0.7529412f, 1.f / 255.f);
	EXPECT_NEAR(fog.g, 0.84705883f, 1.f / 255.f);
	EXPECT_NEAR(fog.b, 1.f, 1.f / 255.f);
	// without sky rendering the sun's own fog colour is taken
	scene->EnableSkyRendering(false);
	scene->UpdateFogColor();
	fog = scene->GetFogColor();
	const LinearColor sun = scene->GetSunLight()->ComputeFogColor();
	EXPECT_NEAR(fog.r, std::min(1.f, sun.r), 1.f / 255.f);
	EXPECT_NEAR(fog.b, std::min(1.f, sun.b), 1.f / 255.f);
}

namespace
{
	/** Water over the whole world at one level. */
	class WaterWorld : public ISceneBlockWorld
	{
	public:
		WaterWorld() { SetInstance(this); }
		~WaterWorld() override { SetInstance(nullptr); }
		bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
		uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
		float GetWaterLevel(float, float, float, int) override { return level; }
		float level = -1000.f;
	};

	/** A player that walks or stands, bobs at a vertical speed and has a physics height. */
	class WadingCharacter : public BoxedCharacter
	{
	public:
		using BoxedCharacter::BoxedCharacter;
		bool IsStanding() override { return standing; }
		float GetVerticalSpeed() override { return verticalSpeed; }
		float GetPhysicsHeight() override { return 2.f; }
		bool standing = true;
		float verticalSpeed = 0.f;
	};
}

TEST_F(SceneObjectTest, AWadingPlayerRipplesEveryTenthOfASecond)
{
	WaterWorld water;
	auto player = Place<WadingCharacter>("P", 10.0, 20.0);
	scene->SetCurrentPlayer(player.get());
	COceanManager* ocean = COceanManager::GetInstance();
	struct Case
	{
		const char* what;
		bool standing;
		float verticalSpeed;
		float level; // the water's height over the player's feet at y = 0
		bool paused;
		int ripples; // after five steps of 0.1 seconds
	};
	const Case cases[] = {
		{"standing still up to the knees", true, 0.f, 0.5f, false, 0},
		{"walking up to the knees", false, 0.f, 0.5f, false, 3},
		{"standing but bobbing", true, -0.2f, 0.5f, false, 3},
		{"walking in water over 0.78 of its physics height", false, 0.f, 1.6f, false, 0},
		{"walking with the water below its feet", false, 0.f, -0.1f, false, 0},
		{"walking in a paused scene", false, 0.f, 0.5f, true, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ocean->SetGlobalWater(false, 0.f);
		player->standing = c.standing;
		player->verticalSpeed = c.verticalSpeed;
		water.level = c.level;
		scene->PauseScene(c.paused);
		// a dry step first, so every case starts ready to ripple at once
		const float level = water.level;
		water.level = -1000.f;
		scene->Animate(0.1);
		water.level = level;
		for (int i = 0; i < 5; ++i)
			scene->Animate(0.1);
		EXPECT_EQ((int)ocean->GetRipples().GetCount(), c.ripples);
		if (c.ripples > 0)
			EXPECT_EQ(ocean->GetRipples().GetRipples().back().m_vPos, Vector3(10.f, c.level, 20.f));
	}
	scene->PauseScene(false);
	ocean->SetGlobalWater(false, 0.f);
}

TEST_F(SceneObjectTest, FieldsReachTheSettings)
{
	CAttributeClass* pClass = scene->GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	EXPECT_STREQ("CSceneObject", scene->GetAttributeClassName());
	auto field = [pClass](const char* sName) {
		CAttributeField* pField = pClass->GetField(sName);
		EXPECT_NE(nullptr, pField) << sName;
		return pField;
	};
	scene->SetFogColor(LinearColor(1.f, 1.f, 1.f, 1.f));
	field("FogDensity")->Set<float>(scene.get(), 0.25f);
	EXPECT_NEAR(0.25f, scene->GetClearColor().r, 0.01f);
	field("FogColor")->Set<Vector3>(scene.get(), Vector3(0.5f, 0.f, 1.f));
	Vector3 v;
	field("FogColor")->Get(scene.get(), &v);
	EXPECT_EQ(Vector3(0.5f, 0.f, 1.f), v);

	field("SetShadow")->Set<bool>(scene.get(), true);
	field("MaxNumShadowCaster")->Set<int>(scene.get(), 0);
	bool bShadow = true;
	field("SetShadow")->Get(scene.get(), &bShadow);
	EXPECT_FALSE(bShadow);

	field("PasueScene")->Set<bool>(scene.get(), true);
	bool bPaused = false;
	field("PauseScene")->Get(scene.get(), &bPaused);
	EXPECT_TRUE(bPaused);
	field("EnableScene")->Set<bool>(scene.get(), false);
	EXPECT_FALSE(scene->IsSceneEnabled());
}

TEST_F(SceneObjectTest, PortalsAndZonesInViewAreListedAndDoorsClipTheirZones)
{
	// a room beyond a one-unit door 10 units ahead of the camera (looking along +z); in the
	// room one object the door shows and one it hides, and outside the view a second door
	CZoneNode* room = static_cast<CZoneNode*>(scene->CreateGetZoneNode("room"));
	room->SetPosition(DVector3(100.0, 0.0, 115.0));
	room->SetZonePlanes("4,0,0;-4,0,0;0,0,4;0,0,-4;0,3,0;0,0,0;");
	scene->GetTileRoot()->AttachLocalObject(room);
	CPortalNode* door = scene->CreateGetPortalNode("door");
	door->SetPosition(DVector3(100.0, 0.0, 110.0));
	door->SetHomeZone("room");
	scene->GetTileRoot()->AttachLocalObject(door);
	CPortalNode* behind = scene->CreateGetPortalNode("behind");
	behind->SetPosition(DVector3(100.0, 0.0, 90.0));
	scene->GetTileRoot()->AttachLocalObject(behind);
	// the doorway the camera stands in, between its eye and its near plane
	CPortalNode* threshold = scene->CreateGetPortalNode("threshold");
	threshold->SetPosition(DVector3(100.0, 1.0, 100.3));
	scene->GetTileRoot()->AttachLocalObject(threshold);
	auto shown = Place("S", 100.0, 115.0, 0.2f);
	auto hidden = Place("H", 103.0, 115.0, 0.2f);
	for (CBaseObject* p : {static_cast<CBaseObject*>(shown.get()), static_cast<CBaseObject*>(hidden.get())})
		p->SetHomeZone(room);

	CBaseCamera* pCamera = Look();
	SceneState* pState = scene->GetSceneState();
	scene->PrepareRender(pCamera, pState);
	// culled by their own bounds: the room, the door ahead and the doorway short of the near
	// plane, not the door behind the camera
	EXPECT_EQ("room", Names(pState->m_ZoneList));
	std::vector<std::string> portals;
	for (const PostRenderObject& e : pState->m_PortalList)
		portals.push_back(e.m_pRenderObject->GetIdentifier());
	std::sort(portals.begin(), portals.end());
	EXPECT_EQ((std::vector<std::string>{"door", "threshold"}), portals);

	// from outside, the door leads into the room: what it shows is marked -1, what it hides 1;
	// the door's corners follow the render origin once per frame number
	++pState->m_nFrameNumber;
	PostRenderObject outdoors;
	scene->ClipZone(pState, outdoors, *pCamera->GetPortalFrustum());
	auto occlusionOf = [&](CBaseObject* pObject) {
		for (const auto& e : pState->m_FadedMeshList)
			if (e.m_pRenderObject == pObject)
				return e.m_nOcclusion;
		for (const auto& e : pState->m_OpaqueMeshList)
			if (e.m_pRenderObject == pObject)
				return e.m_nOcclusion;
		return 99;
	};
	EXPECT_EQ(-1, occlusionOf(shown.get()));
	EXPECT_EQ(1, occlusionOf(hidden.get()));
	EXPECT_EQ(0, pState->m_ZoneList[0].m_nOcclusion) << "the zone entry is left as it was";

	// an object that wandered into the room without a home zone gets it from the listed zones
	auto wanderer = Place("W", 101.0, 114.0, 0.2f);
	scene->PrepareRender(pCamera, pState);
	EXPECT_EQ(nullptr, wanderer->GetHomeZone());
	scene->UpdateMovableObjectZone(pState, pState->m_OpaqueMeshList);
	std::vector<PostRenderObject> faded(pState->m_FadedMeshList.begin(), pState->m_FadedMeshList.end());
	scene->UpdateMovableObjectZone(pState, faded);
	EXPECT_EQ(room, wanderer->GetHomeZone());
}

TEST_F(SceneObjectTest, CursorConsoleShadowLevelAndCameras)
{
	int x = 0, y = 0;
	EXPECT_EQ("", scene->GetCursor(&x, &y));
	EXPECT_EQ(-1, x);
	scene->SetCursor("Texture/cursor.png", 3, 4);
	EXPECT_EQ("Texture/cursor.png", scene->GetCursor(&x, &y));
	EXPECT_EQ(4, y);
	scene->SetCursor(nullptr, 0, 0);
	EXPECT_EQ("", scene->GetCursor());

	// without a render device the level is the one every new shadow map starts with
	const int saved = CShadowMap::g_nShadowMapTexelSizeLevel;
	scene->SetShadowMapTexelSizeLevel(1);
	EXPECT_EQ(1, CShadowMap::g_nShadowMapTexelSizeLevel);
	CShadowMap::g_nShadowMapTexelSizeLevel = saved;

	// each reset makes the current camera and lists it; the clean-up leaves none
	ASSERT_EQ(1u, scene->GetCameras().size());
	EXPECT_EQ(scene->GetCurrentCamera(), static_cast<CBaseCamera*>(scene->GetCameras()[0]));
	scene->ResetScene();
	ASSERT_EQ(1u, scene->GetCameras().size());
	EXPECT_EQ(scene->GetCurrentCamera(), static_cast<CBaseCamera*>(scene->GetCameras()[0]));
	scene->Cleanup();
	EXPECT_TRUE(scene->GetCameras().empty());
	EXPECT_EQ(nullptr, scene->GetCurrentCamera());
	scene->ResetScene();
	EXPECT_TRUE(scene->IsShowMainPlayer());
	EXPECT_EQ("", scene->GetConsoleString());
}

TEST_F(SceneObjectTest, AnimationReportsThePlayerWhileReportsAreOn)
{
	auto hero = Place<TestCharacter>("P", 10.0, 20.0);
	hero->SetYaw(1.5f);
	scene->SetCurrentPlayer(hero.get());
	CGlobals::GetReport()->SetString("PInfo", "");
	scene->Animate(0.1, 0);
	char sText[300];
	CGlobals::GetReport()->GetItemReport("PInfo", sText);
	EXPECT_STREQ("PInfo=", sText) << "no report while reports are off";
	scene->SetGenerateReport(true);
	scene->Animate(0.1, 0);
	CGlobals::GetReport()->GetItemReport("PInfo", sText);
	EXPECT_NE(std::string(sText).find("pos<10.0,0.0, 20.0> 1.5"), std::string::npos) << sText;
	scene->SetGenerateReport(false);
}
