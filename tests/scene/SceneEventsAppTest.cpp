/*
 * Checks a windowless server-mode application end to end: scene objects raise events, the events
 * queue scripts, and later frames run those scripts in the main Lua state. The Lua files written
 * by a test store what they saw in globals, and MainString reads these back, so the globals are
 * the channel between script and assertion. One test steps the AI simulator directly, another runs
 * whole application frames on the wall clock. The remaining two look at the object factories and
 * the ocean's start, and at the render origin that effect parameters take from the current scene.
 */
#include "../app/AppTestEnvironment.h"

#include "app/AISimulator.h"
#include "app/IRootScene.h"
#include "app/KelmEngineAppOSX.h"
#include "core/AttributesManager.h"
#include "core/RefCounted.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "core/RenderParamProvider.h"
#include "scene/IScene.h"
#include "scene/SceneLayer.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/light/LightObject.h"
#include "scene/object/GameObject.h"
#include "scene/object/ContainerObject.h"
#include "scene/effects/OceanManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <thread>

using namespace KelmEngine;

namespace
{
/// A server-mode application as kelm runs it, with the scene layer registered.
class SceneEventsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The scene layer is registered before the application is created, because the tests use
		// the root scene and the factories straight after InitApp.
		RegisterSceneLayer();
		// File names are appended directly to this path, so it has to end in a slash. Naming it
		// after the running test keeps the scripts of different tests apart.
		m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
		m_app = CreateKelmEngineApp();
		const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
		ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
	}
	void TearDown() override { delete m_app; }

	// Reads a global of the main Lua state as text. A string keeps its bytes, a number loses its
	// fraction, and nil or another type gives an empty string, so an unset global and an empty one
	// look the same.
	static std::string MainString(const char* name)
	{
		lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
		lua_getglobal(L, name);
		std::string v;
		// The exact type is compared because lua_isstring also accepts numbers, and lua_objlen
		// keeps a zero byte from cutting the value short.
		if (lua_type(L, -1) == LUA_TSTRING)
			v.assign(lua_tostring(L, -1), lua_objlen(L, -1));
		else if (lua_type(L, -1) == LUA_TNUMBER)
			v = std::to_string((long long)lua_tonumber(L, -1));
		lua_pop(L, 1);
		return v;
	}
	void RunFrames(int count)
	{
		for (int i = 0; i < count; ++i)
			CAISimulator::GetSingleton()->FrameMove(0.01f);
	}

	std::string m_dir;
	CKelmEngineAppOSX* m_app = nullptr;
};
} // namespace

TEST_F(SceneEventsTest, AssetLoadedEventRunsTheFileInTheNextScriptFrame)
{
	// The script clears sensor_id and sensor_name at its end, so values left by one event cannot
	// pass for those of the next.
	const std::string file = m_dir + "loaded.lua";
	AppTest::WriteFile(file, "QEL.this(function() got_id = sensor_id; got_name = sensor_name; order = (order or '') .. tag;"
	                        " sensor_id = nil; sensor_name = nil end)\n");
	// The quote, backslash and line break would end or alter a Lua string literal if the name were
	// pasted in unescaped.
	const std::string name = "a\"b\\c\nd \xE5\x90\x8D\xC3\xA9";

	CBaseObject first, second;
	first.SetIdentifier(name);
	// The text after the semicolon is Lua that sets tag before the file's function appends it to
	// order, so '1' followed by '2' gives "12".
	first.SetOnAssetLoaded((file + ";tag='1'").c_str());
	second.SetOnAssetLoaded((file + ";tag='2'").c_str());
	ASSERT_TRUE(first.ActivateScript(Type_OnAssetLoaded));
	ASSERT_TRUE(second.ActivateScript(Type_OnAssetLoaded));
	ASSERT_EQ(m_app->GetRootScene()->GetScripts().size(), 2u);
	// Activation has queued both scripts without running either one.
	EXPECT_EQ(MainString("order"), "");

	RunFrames(3);
	EXPECT_TRUE(m_app->GetRootScene()->GetScripts().empty());
	EXPECT_EQ(MainString("order"), "12");
	// The second event ran last: its id, and no name for the unnamed object.
	EXPECT_EQ(MainString("got_id"), std::to_string(second.GetID()));
	EXPECT_EQ(MainString("got_name"), "");

	first.ActivateScript(Type_OnAssetLoaded);
	RunFrames(3);
	EXPECT_EQ(MainString("got_id"), std::to_string(first.GetID()));
	EXPECT_EQ(MainString("got_name"), name);
	EXPECT_EQ(MainString("order"), "121");
}

TEST_F(SceneEventsTest, FactoriesCreateTheirClasses)
{
	CAttributesManager& manager = CAttributesManager::GetSingleton();
	for (const char* className :
		{"CContainerObject", "CLightObject", "CMeshObject", "CMeshPhysicsObject", "CSkyMesh", "CWeatherEffect", "CScriptParticle", "CMissileObject", "COverlayObject"})
	{
		CObjectFactory* factory = manager.GetObjectFactory(className);
		ASSERT_NE(factory, nullptr) << className;
		ref_ptr<IAttributeFields> made(factory->Create());
		ASSERT_TRUE(made) << className;
		EXPECT_STREQ(made->GetAttributeClassName(), className);
		ref_ptr<IAttributeFields> byName(manager.CreateObject(className));
		ASSERT_TRUE(byName) << className;
		EXPECT_STREQ(byName->GetAttributeClassName(), className);
	}
	// block debris is made by a factory name of its own
	ref_ptr<IAttributeFields> piece(manager.CreateObject("BlockPieceParticle"));
	ASSERT_TRUE(piece);
	EXPECT_STREQ(piece->GetAttributeClassName(), "CBlockPieceParticle");
	ref_ptr<IAttributeFields> light(manager.CreateObject("CLightObject"));
	EXPECT_EQ(static_cast<CLightObject*>(light.get())->GetType(), 0x4000);
	// the global ocean was started right after the GUI's set-up
	EXPECT_TRUE(COceanManager::GetInstance()->IsCreated());
	EXPECT_EQ(COceanManager::GetInstance()->GetWindSpeed(), 32.f);
	// TearDown just deletes the application, so the pool is emptied here while the application
	// still exists.
	CObjectAutoReleasePool::GetInstance()->clear();
}

namespace
{
/** A scene whose render origin is away from zero. */
class FarScene : public IScene
{
public:
	DVector3 GetRenderOrigin() override { return DVector3(1000.0, 0.0, -64.0); }
};
} // namespace

TEST_F(SceneEventsTest, EffectParametersReadTheScenesRenderOrigin)
{
	FarScene scene;
	IScene::SetInstance(&scene);
	// A failed EXPECT carries on, so the instance is still reset before the local scene goes out
	// of scope.
	EXPECT_EQ(IRenderParamProvider::GetProvider().GetRenderOrigin(), Vector3(1000.f, 0.f, -64.f));
	IScene::SetInstance(nullptr);
	EXPECT_EQ(IRenderParamProvider::GetProvider().GetRenderOrigin(), Vector3(0.f, 0.f, 0.f));
}

namespace
{
/** Runs application frames on the wall clock until the predicate holds or the time is up. */
template <class Pred>
bool RunAppFramesUntil(CKelmEngineAppOSX* app, double& t, const std::chrono::steady_clock::time_point& start, double seconds, Pred done)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		// Time counts from the shared start, not from this call, so it keeps rising when several
		// calls follow each other; the limit above is measured per call.
		t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		app->FrameMove(t);
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return false;
}
} // namespace

TEST_F(SceneEventsTest, SentientGameObjectScriptsRunInTheNextFrames)
{
	CSceneObject* scene = GetHostedRootScene(m_app->GetRootScene());
	ASSERT_NE(scene, nullptr);
	scene->EnableScene(true);
	const std::string moveFile = m_dir + "move.lua";
	AppTest::WriteFile(moveFile, "QEL.this(function() fm_runs = (fm_runs or 0) + 1; fm_name = sensor_name; sensor_name = nil end)\n");
	const std::string loadFile = m_dir + "load.lua";
	AppTest::WriteFile(loadFile, "QEL.this(function() load_runs = (load_runs or 0) + 1 end)\n");
	const std::string name = "g_\"]]\\n\n\xE5\x90\x8D";

	ref_ptr<CGameObject> g(new CGameObject());
	g->SetIdentifier(name);
	g->SetPosition(DVector3(100.0, 0.0, 100.0));
	g->SetOnLoadScript(loadFile + ";");
	g->AddScriptCallback(Type_FrameMove, moveFile + ";");
	g->SetAlwaysSentient(true);
	scene->AttachObject(g.get());
	g->MakeSentient(true);

	const auto start = std::chrono::steady_clock::now();
	double t = 0.0;
	auto queued = [&] {
		// The load script may wait in the same list, hence the test of the event id.
		for (const PendingScript& s : scene->GetScripts())
			if (s.eventId == Type_FrameMove)
				return true;
		return false;
	};
	ASSERT_TRUE(RunAppFramesUntil(m_app, t, start, 5.0, queued));
	EXPECT_EQ(MainString("fm_runs"), "");
	ASSERT_TRUE(RunAppFramesUntil(m_app, t, start, 5.0, [] { return !MainString("fm_runs").empty(); }));
	// The predicate is tested after every frame, so the loop stops at the first run and the count
	// is exactly 1.
	EXPECT_EQ(MainString("fm_runs"), "1");
	EXPECT_EQ(MainString("fm_name"), name);

	// With an interval of 500 ms the script runs about twice a second.
	g->SetFrameMoveInterval(500);
	// Sleeping past the 500 ms interval makes the next run due at once.
	std::this_thread::sleep_for(std::chrono::milliseconds(600));
	const int before = std::stoi(MainString("fm_runs"));
	ASSERT_TRUE(RunAppFramesUntil(m_app, t, start, 5.0, [&] { return std::stoi(MainString("fm_runs")) > before; }));
	const int first = std::stoi(MainString("fm_runs"));
	RunAppFramesUntil(m_app, t, start, 1.0, [] { return false; });
	// The window opens on a run, which the + 1 adds back. If that run made the count 2 and it ends
	// at 3 or 4, the result is 2 or 3.
	const int perSecond = std::stoi(MainString("fm_runs")) - first + 1;
	EXPECT_GE(perSecond, 2);
	EXPECT_LE(perSecond, 3);
	EXPECT_EQ(MainString("load_runs"), "1");

	g->MakeSentient(false);
	scene->DetachObject(g.get());
}
