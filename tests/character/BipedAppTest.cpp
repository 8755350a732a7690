// A biped in a server-mode application as kelm runs it: made by the attributes
// manager, simulated by the root scene's environment simulation, steered by the
// auto camera's keys and reached by scripts through the scene's attribute tree.
#include "../app/AppTestEnvironment.h"

#include "app/IRootScene.h"
#include "app/KelmEngineAppOSX.h"
#include "character/KelmXModelRuntime.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "core/AttributesManager.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/SceneLayer.h"
#include "scene/camera/AutoCamera.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace KelmEngine;

namespace
{
	// Gives each test its own application, scene and walking biped. The members are plain pointers
	// into that application and must not be used after TearDown deletes it.
	class BipedAppTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			RegisterSceneLayer();
			RegisterCharacterLayer();
			// The folder is named after the running test, so tests do not write into each other's
			// files.
			m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
			m_app = CreateKelmEngineApp();
			const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
			// A failed ASSERT here makes gtest skip the test body but still call TearDown, which
			// may then delete a null m_app without harm.
			ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
			m_scene = GetHostedRootScene(m_app->GetRootScene());
			ASSERT_NE(nullptr, m_scene);
			m_scene->EnableScene(true);
			// made by name, as scripts and scene files make it
			ref_ptr<IAttributeFields> made(CAttributesManager::GetSingleton().CreateObject("CBipedObject"));
			m_biped = dynamic_cast<CBipedObject*>(made.get());
			ASSERT_NE(nullptr, m_biped);
			m_biped->SetIdentifier("walker");
			m_biped->SetPosition(DVector3(100.0, 0.0, 100.0));
			// The local reference ends with SetUp, so from then on m_biped depends on the scene
			// keeping the object alive.
			m_scene->AttachObject(m_biped);
			m_biped->SetAlwaysSentient(true);
			m_biped->MakeSentient(true);
		}
		void TearDown() override
		{
			// The application goes first, while the character layer its objects come from is still
			// registered.
			delete m_app;
			UnregisterCharacterLayer();
		}
		void Frames(int n)
		{
			for (int i = 0; i < n; ++i)
			{
				// FrameMove takes an absolute time in seconds, not a step, so the clock has to
				// keep growing by one frame of 1/30 second.
				m_time += 1.0 / 30.0;
				m_app->FrameMove(m_time);
			}
		}
		/** Runs a chunk in the application's main script state; "" or the error. */
		std::string Run(const std::string& code)
		{
			lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
			std::string error;
			// A load error skips the call. Whichever way this goes, one value is left on the
			// stack, the error message or the single result asked for, so the one pop below
			// balances it. A chunk that returns nothing counts as nil, meaning success.
			if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0)
				error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error";
			else if (!lua_isnil(L, -1))
				error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "non-string result";
			lua_pop(L, 1);
			return error;
		}

		std::string m_dir;
		CKelmEngineAppOSX* m_app = nullptr;
		CSceneObject* m_scene = nullptr;
		CBipedObject* m_biped = nullptr;
		// the frame clocks are process-wide: time runs on from test to test
		static inline double m_time = 1000.0;
	};
}

TEST_F(BipedAppTest, WalksUnderTheEnvironmentSimulation)
{
	m_biped->WalkTo(DVector3(101.0, 0.0, 100.0));
	// One unit at speed 4 takes 0.25 seconds, about 7.5 frames, so the 12 frames below leave room
	// to arrive and drop the way point.
	m_biped->SetSpeed(4.f);
	Frames(1);
	Frames(12);
	EXPECT_NEAR(101.0, m_biped->GetPosition().x, 1e-4);
	EXPECT_EQ(0, m_biped->GetWayPointCount());
}

TEST_F(BipedAppTest, ScriptsReadAndWriteItsFieldsThroughTheScene)
{
	// The script returns nil on success or a text naming what went wrong. In each row a nil second
	// entry means read only; the test is against nil, so false is still written. Row order
	// matters: PhysicsHeight reads 1.6 at first and 2.0 once the radius is 0.5. MovementStyle is
	// put back to 0 before the speed checks because its row left it at 3.
	EXPECT_EQ("", Run(R"LUA(
local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
if not scene:IsValid() then return "no scene" end
local list = scene:GetChildAt(9, 1)
if list:GetField("name", "") ~= "sentientGameObjects" and list:GetChildCount() < 1 then return "no sentient list" end
local biped
for i = 0, list:GetChildCount() - 1 do
    local o = list:GetChildAt(i)
    if o:IsValid() and o:GetField("name", "") == "walker" then biped = o end
end
if not biped then return "walker not found" end
local cases = {
    {"PhysicsHeight", nil, 1.6},
    {"Physics Radius", 0.5, 0.5},
    {"PhysicsHeight", nil, 2.0},
    {"Density", 0.75, 0.75},
    {"MovementStyle", 3, 3},
    {"AutoWalkupBlock", false, false},
}
for _, c in ipairs(cases) do
    if c[2] ~= nil then biped:SetField(c[1], c[2]) end
    local v = biped:GetField(c[1], -99)
    if type(v) == "number" then
        if math.abs(v - c[3]) > 1e-6 then return c[1] .. " reads " .. tostring(v) end
    elseif v ~= c[3] then return c[1] .. " reads " .. tostring(v) end
end
biped:SetField("MovementStyle", 0)
biped:SetField("CurrentSpeed", 2.5)
biped:SetField("CanFly", false)
if biped:GetField("VerticalSpeed", 0) ~= -2.5 then return "VerticalSpeed " .. tostring(biped:GetField("VerticalSpeed", 0)) end
biped:SetField("CurrentSpeed", 0)
biped:CallField("ForceMove")
if biped:GetField("GetLastWayPointType", 0) ~= 3 then return "way point " .. tostring(biped:GetField("GetLastWayPointType", 0)) end
return nil
)LUA"));
	// Reads the value the script wrote, which shows that the script reached this very biped and
	// not another object.
	EXPECT_FLOAT_EQ(0.75f, m_biped->GetDensity());
}

TEST_F(BipedAppTest, TheCameraWKeyWalksItForward)
{
	// a server-mode scene has no camera of its own: the player's camera follows the biped
	ref_ptr<CAutoCamera> owned(new CAutoCamera());
	CAutoCamera* camera = owned.get();
	camera->FollowBiped(m_biped, 1, 3, 0.0, 0.0, 0.0);
	camera->SetControlBiped(true);
	camera->SetKeyDownState(MOVE_FORWARD, true);
	// Called by hand because this camera is never attached to the scene. One call turns the held
	// key into a walk state, and the later frames run without the camera.
	camera->ControlBiped(m_biped, 1.0 / 30.0);
	CBipedStateManager* s = m_biped->GetBipedStateManager(true);
	EXPECT_GE(s->FindStateInMemory(CBipedStateManager::STATE_WALK_FORWARD), 0);
	// with a speed the state manager keeps it moving along its facing
	m_biped->SetSpeed(3.f);
	// The start is taken after the speed is set but before any frame, so the whole move is
	// measured.
	const double x0 = m_biped->GetPosition().x, z0 = m_biped->GetPosition().z;
	for (int k = 0; k < 3; ++k)
	{
		Frames(1);
	}
	const double moved = std::hypot(m_biped->GetPosition().x - x0, m_biped->GetPosition().z - z0);
	// Three frames at speed 3 cover at most about 3 * 3 / 30 = 0.3 units. One frame covers 0.1, so
	// passing takes more than a single frame of movement. The distance ignores direction, as the
	// test does not fix the facing.
	EXPECT_GT(moved, 0.1);
	EXPECT_EQ(BipedWayPoint::COMMAND_MOVING, m_biped->GetLastWayPoint().m_nType);
}
